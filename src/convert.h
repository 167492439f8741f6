/// Shared pieces of the six converters (the converters themselves and
/// multiColorIndexes are operations of sourceImage, see source_image.h).
///
/// sortColors turns a colour map into a list ordered by colour index. The
/// sort is stable over the map's ascending-RGB walk, so two RGB values of the
/// same C64 colour always come out in the same order and every output is
/// repeatable byte for byte.
#pragma once

#include <vector>

#include "types.h"

/// Every entry of the map once, by ColorIndex ascending; equal indexes keep
/// ascending RGB order.
std::vector<colorInfo> sortColors(const ColorMap& colors);
