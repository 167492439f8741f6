/// Whether zlib's inflate, as libpng drives it, takes a deflate stream that
/// libdeflate has inflated: libdeflate is more lenient in a few places, so
/// the PNG fast path checks these rules before it keeps a picture, and a
/// stream that breaks one goes to libpng, which then reports zlib's error.
///
/// zlib refuses, where libdeflate reads on: a literal/length code for
/// symbol 286 or 287 and a distance code for 30 or 31 (fixed codes
/// include them); a dynamic header with more than 286 literal/length or
/// 30 distance codes; a code length code that does not fill its code space;
/// an incomplete literal/length or distance code other than one code of one
/// bit, and that code's unused bit pattern; any distance where the distance
/// code is empty; and a distance past the stream's window (libpng inflates
/// a row at a time, so only the window is sure to hold what went before).
/// Besides, everything either library refuses is refused here too: a
/// reserved block type, stored lengths that do not match, an over-full
/// code, a length repeat with nothing to repeat or past the end, a missing
/// end-of-block code, a distance before the start, input that ends early.
#pragma once

#include <cstddef>
#include <cstdint>

/// `stream` is a whole zlib stream whose header libdeflate has checked
/// (2-byte header with the window size, deflate data, Adler-32, which is
/// not looked at). True when every block up to the last one's end follows
/// zlib's rules.
bool zlibTakesStream(const uint8_t* stream, size_t size);
