/// The -bitpair-colors text: colour indexes separated by commas, as
/// "0,6,14,3", position j naming the colour wanted for bitpair j and -1
/// skipping a position.
///
/// Each entry is a decimal integer: an optional sign, then one or more
/// digits and nothing else, its value within 64 bits. Errors, for the text
/// as given and the entry at fault:
///   converting "0,x" to integers failed: parsing "x": invalid syntax
///   converting "..." to integers failed: parsing "...": value out of range
///   incorrect color 16            (a value outside -1..15)
#pragma once

#include <string>
#include <string_view>

#include "status.h"
#include "types.h"

/// Parses the list. On error the entries parsed so far are returned in *out
/// together with the error.
Status parseBitPairColors(std::string_view text, bitpairColors* out);

/// -bitpair-colors parsed once for the run: the text as given, the list
/// and the outcome. A bad text fails the loading of each picture, with the
/// messages of its path, before the picture's file is touched.
struct BitpairPreferences {
  std::string text;  // empty: none given
  bitpairColors colors;
  Status parsed;

  BitpairPreferences() = default;
  explicit BitpairPreferences(std::string_view given) : text(given) {
    if (!text.empty()) parsed = parseBitPairColors(text, &colors);
  }
};
