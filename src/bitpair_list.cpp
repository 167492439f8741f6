/*
 * Splits the text at its commas and turns each piece into one byte. parseInt settles the syntax
 * and the 64-bit range first, and only then is the colour range checked, so "99" parses well and
 * is still refused as a colour. The first bad entry ends the work.
 */
#include "bitpair_list.h"

#include <cstdint>

#include "text_format.h"

namespace {

// An optional sign, then one or more digits, nothing else; the value must
// fit 64 bits. An overflow is reported where it happens, before any later
// bad character is seen.
Status parseInt(std::string_view part, int64_t* value) {
  size_t i = 0;
  bool negative = false;
  if (i < part.size() && (part[i] == '+' || part[i] == '-')) {
    negative = part[i] == '-';
    i++;
  }
  if (i == part.size()) return errorf("parsing %q: invalid syntax", part);
  uint64_t magnitude = 0;
  for (; i < part.size(); i++) {
    char c = part[i];
    if (c < '0' || c > '9') return errorf("parsing %q: invalid syntax", part);
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, because unsigned arithmetic would wrap silently. With magnitude
    // 1844674407370955161 a digit 5 still fits and gives UINT64_MAX, while a digit 6 is refused.
    if (magnitude > (UINT64_MAX - digit) / 10) return errorf("parsing %q: value out of range", part);
    magnitude = magnitude * 10 + digit;
  }
  // The negative side reaches one further, so -9223372036854775808 passes although its magnitude
  // exceeds INT64_MAX.
  const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  if (magnitude > limit) return errorf("parsing %q: value out of range", part);
  *value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return Status::OK();
}

}  // namespace

Status parseBitPairColors(std::string_view text, bitpairColors* out) {
  out->values.clear();
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    // After a trailing comma start equals text.size(), which substr accepts: the part is empty and
    // parseInt refuses it. An empty text fails the same way.
    std::string_view part = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    int64_t number = 0;
    Status s = parseInt(part, &number);
    if (!s.ok()) return errorf("converting %q to integers failed: %v", text, s);
    if (number < -1 || number > 15) return errorf("incorrect color %d", number);
    // The cast turns -1 into 255, the value of openColor in color_choice.h.
    out->values.push_back(static_cast<uint8_t>(number));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return Status::OK();
}
