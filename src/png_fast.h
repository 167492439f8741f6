/// The PNG fast path: the forms pictures for pixfold come in, read with
/// libdeflate instead of libpng, into the same Raster decode.h promises.
///
/// It takes non-interlaced files of 8-bit or fewer bits: palette (1, 2, 4,
/// 8 bits), grey (1, 2, 4, 8), grey with alpha, RGB and RGBA (8), with or
/// without tRNS. It walks the chunks up to the end of the first run of
/// IDAT chunks, checks the CRC of each, joins the IDAT data, inflates it in
/// one call with its Adler-32 checked, makes sure zlib would take the
/// stream too (zlib_rules.h), undoes the row filters and expands the rows
/// to RGB (png_rows.h).
///
/// Everything else it leaves to libpng, so that what is accepted and every
/// message stay libpng's: other forms (interlaced, 16-bit), a size that
/// the size guard (size_guard.h) or `wanted` refuses (looked at right after
/// the header, before any other work), any chunk it does not know to be
/// harmless (an unknown critical chunk, a PLTE in a picture without a
/// palette, a second PLTE or tRNS, a tRNS out of range), and every error:
/// a bad CRC, a damaged or short data stream, a stream of more data than
/// the picture holds, an unknown filter. It never accepts a file libpng
/// refuses; it may hand over one libpng reads.
///
/// Built for fuzzing (FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION), it skips
/// the CRC and Adler-32 checks as the libpng reader then does.
#pragma once

#include <string_view>

#include "raster.h"
#include "size_guard.h"

/// Decodes `data` (a whole file that starts with the PNG signature) and
/// returns true, or returns false with `out` holding no pixels, for libpng
/// to read the file. `wanted` may then be asked again by the caller.
bool decodePngFast(std::string_view data, Raster* out, const SizeFilter& wanted);
