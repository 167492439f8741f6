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

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "types.h"

/// One C64 palette: entry i has ColorIndex i.
using Palette = std::array<colorInfo, 16>;

struct NamedPalette {
  std::string_view name;
  Palette colors;
};

/// Built at compile time; never changes.
extern const std::array<NamedPalette, 27> c64Palettes;

/// The position of the palette entry nearest to c (sum of channel
/// differences) and the distance to it. Ties go to the lower position.
std::pair<uint8_t, double> colorIndexAndDistance(const RGB& c, const Palette& palette);

/// "black", "white", ... "light grey" for colour numbers 0 to 15.
std::string_view colorName(uint8_t index);
