/// Shared value types: colours, colour maps, bitpair lists; the graphics
/// modes in modes.h.
///
/// Colour maps are small (never more than 64 entries), so they are sorted
/// arrays rather than hash maps: every walk visits the keys in ascending
/// order, which for RGB keys means by R, then G, then B. That order is also
/// the order in which maps print, and it makes every output repeatable.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modes.h"
#include "small_map.h"

/// One colour at 8 bits per channel; the key of every colour map.
struct RGB {
  uint8_t R = 0, G = 0, B = 0;

  uint32_t packed() const { return (uint32_t(R) << 16) | (uint32_t(G) << 8) | B; }
  friend bool operator==(const RGB& a, const RGB& b) { return a.packed() == b.packed(); }
  friend bool operator<(const RGB& a, const RGB& b) { return a.packed() < b.packed(); }

  /// Sum of the absolute channel differences (0 to 765).
  double distanceTo(const RGB& other) const;
};

/// A C64 colour index with the RGB it was found under.
struct colorInfo {
  uint8_t ColorIndex = 0;
  RGB rgb;
  friend bool operator==(const colorInfo&, const colorInfo&) = default;
};

/// Map from RGB to C64 colour index.
using ColorMap = SmallMap<RGB, uint8_t>;

/// Preferred colour index per bitpair: position j is the colour wanted for
/// bitpair j. 255 stands for a skipped position (-1 on the command line).
struct bitpairColors {
  std::vector<uint8_t> values;

  size_t size() const { return values.size(); }
  bool empty() const { return values.empty(); }
  uint8_t operator[](size_t i) const { return values[i]; }
  friend bool operator==(const bitpairColors&, const bitpairColors&) = default;
};

/// Text form: entries in decimal joined by ",", as "0,255,255,3".
std::string String(const bitpairColors& list);
