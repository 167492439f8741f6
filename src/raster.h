/// Raster: a decoded picture as a flat RGB buffer with its bounding
/// rectangle in the decoder's coordinates (a GIF frame keeps its own).
#pragma once

#include <cstdint>
#include <vector>

#include "types.h"

struct Raster {
  int left = 0, top = 0, right = 0, bottom = 0;
  std::vector<uint8_t> pixels;  // 3 bytes per pixel, rows top to bottom

  int width() const { return right - left; }
  int height() const { return bottom - top; }

  /// The colour at (x, y) in raster coordinates; (0,0,0) outside.
  RGB at(int x, int y) const {
    if (x < left || y < top || x >= right || y >= bottom) return RGB{};
    const uint8_t* p = &pixels[(static_cast<size_t>(y - top) * static_cast<size_t>(width()) +
                                static_cast<size_t>(x - left)) * 3];
    return RGB{p[0], p[1], p[2]};
  }

  /// A raster of the given size at (left, top), all black.
  static Raster make(int width, int height, int left = 0, int top = 0) {
    Raster r;
    r.left = left;
    r.top = top;
    r.right = left + width;
    r.bottom = top + height;
    r.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
    return r;
  }
  void set(int x, int y, RGB c) {
    uint8_t* p = &pixels[(static_cast<size_t>(y - top) * static_cast<size_t>(width()) +
                          static_cast<size_t>(x - left)) * 3];
    p[0] = c.R;
    p[1] = c.G;
    p[2] = c.B;
  }
};
