/// The size guard of the decoders: the largest picture ever decoded, and
/// the caller's say on a declared size before any pixel is allocated
/// (decode.h says how the decoders apply both).
#pragma once

#include <functional>

/// The widest and highest picture that is ever decoded. The largest sheet
/// the sprite records can describe is 255 x 255 sprites, 6120 x 5355
/// pixels; 8192 leaves room above that and caps one raster at 192 MiB.
inline constexpr int maxRasterSide = 8192;

/// Says from a declared width and height whether the pixels are wanted.
using SizeFilter = std::function<bool(int width, int height)>;
