/// The known C64 palettes and nearest-colour matching against one.
///
/// `c64Palettes` is a constant table in creation order: the seven published
/// palettes ("vice" first, "ste" last), then the palettes VICE 3.9 ships,
/// in the order VICE lists them, leaving out the two equal to one of the
/// seven (pepto-pal is "pepto", pixcen is "archmage"). The palette search
/// walks it in that order, so of equal totals the palette listed first
/// wins: a picture drawn exactly in one of the seven still selects it. The sourceImage operations that
/// pick a palette for a picture (analyzePalette, setSourceColors,
/// setSourceColorsFromCells, choosePalette, distanceAndMap) are declared
/// in source_image.h and defined in palettes.cpp.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "picture_settings.h"
#include "types.h"

struct NamedPalette {
  std::string_view name;
  Palette colors;
};

/// Built at compile time; never changes.
extern const std::array<NamedPalette, 27> c64Palettes;

/// The position of the palette entry nearest to c (sum of channel
/// differences) and the distance to it. Ties go to the lower position.
std::pair<uint8_t, double> colorIndexAndDistance(const RGB& c, const Palette& palette);

/// A picture's map of more colours than this is looked up per pixel through
/// PaletteLanes: every colour's entry is its nearest in the chosen palette.
inline constexpr size_t manyColors = 256;

/// One palette laid out for many lookups: the nearest entry of a colour,
/// as colorIndexAndDistance finds it (ties to the lower position), in whole
/// numbers. For the pictures of many colours, whose every colour is looked
/// up where a small picture's few would be found in its map.
class PaletteLanes {
 public:
  explicit PaletteLanes(const Palette& palette);
  std::pair<uint8_t, int32_t> nearest(const RGB& c) const {
    // The sixteen distances side by side (the compiler makes vector code of
    // it), then the first of the smallest.
    std::array<int16_t, 16> d;
    for (size_t i = 0; i < 16; i++) {
      d[i] = static_cast<int16_t>(absDiff(c.R, r_[i]) + absDiff(c.G, g_[i]) + absDiff(c.B, b_[i]));
    }
    int16_t best = d[0];
    for (size_t i = 1; i < 16; i++) best = std::min(best, d[i]);
    uint8_t at = 0;
    while (d[at] != best) at++;
    return {at, best};
  }

 private:
  static int16_t absDiff(uint8_t a, int16_t b) {
    const int16_t d = static_cast<int16_t>(a - b);
    return d < 0 ? static_cast<int16_t>(-d) : d;
  }
  std::array<int16_t, 16> r_{}, g_{}, b_{};
};

/// "black", "white", ... "light grey" for colour numbers 0 to 15.
std::string_view colorName(uint8_t index);
