/// The six converters turn an analysed sourceImage into the output record of
/// its mode. They are members of sourceImage (source_image.h), defined in
/// convert.cpp with the pieces they share; this header declares the
/// settings they take, the sprite sheet limit and the one shared piece
/// others use.
///
/// sortColors turns a colour map into a list ordered by colour index. The
/// sort is stable over the map's ascending-RGB walk, so two RGB values of the
/// same C64 colour always come out in the same order and every output is
/// repeatable byte for byte.
#pragma once

#include <vector>

#include "types.h"

struct ConversionSettings {
  /// Charsets: store identical characters once. -no-pack turns this off and
  /// keeps the first 256 cells as characters 0 to 255.
  bool pack = true;
};

/// The most sprites a sheet may have across and down: the sprite records
/// hold Columns and Rows in one byte each. The loader refuses a larger
/// sheet by its declared size, in the converters' words.
inline constexpr int maxSprites = 255;

/// Every entry of the map once, by ColorIndex ascending; equal indexes keep
/// ascending RGB order.
std::vector<colorInfo> sortColors(const ColorMap& colors);
