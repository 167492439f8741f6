/*
 * Converts names between UTF-8 and UTF-16 one code point at a time. utf16FromUtf8() has
 * decodeOne() check and measure each sequence, then writes one unit or a surrogate pair;
 * utf8FromUtf16() joins pairs and writes one to four bytes. Neither reports an error: a bad byte
 * is replaced, and a lone surrogate is carried through like any other three-byte value.
 */
#include "utf16.h"

#include <cstdint>

namespace {

// The length of a valid sequence starting at text[i] and its code point,
// or 0 for an invalid byte. Surrogates pass, so that WTF-8 round-trips.
size_t decodeOne(std::string_view text, size_t i, char32_t* code) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t lead = byte(i);
  size_t length = 0;
  char32_t value = 0, least = 0;
  if (lead < 0x80) {
    *code = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; k++) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    value = value << 6 | (byte(i + k) & 0x3F);
  }
  // The least value rejects overlong forms: C0 80 decodes to 0, which is below 0x80, so a code
  // point has only one accepted spelling.
  if (value < least || value > 0x10FFFF) return 0;
  *code = value;
  return length;
}

}  // namespace

std::u16string utf16FromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t code = 0;
    const size_t length = decodeOne(text, i, &code);
    if (length == 0) {
      out += u'\uFFFD';
      // Only one byte is skipped, so that a valid character right after a broken lead survives: E2
      // 41 gives U+FFFD and then "A".
      i++;
      continue;
    }
    i += length;
    if (code >= 0x10000) {
      // U+1F600 leaves 0xF600 here: its upper ten bits, 0x3D, give D83D and its lower ten, 0x200,
      // give DE00.
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
  return out;
}

std::string utf8FromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    char32_t code = text[i];
    const bool high = code >= 0xD800 && code < 0xDC00;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | code >> 18);
      out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}
