/// areaRow: a run of picture pixels of one row as packed RGB bytes, for the
/// loops that read every pixel of a picture.
///
/// A run wholly inside the raster is returned in place; any other run is
/// copied into the caller's scratch through sourceImage::pixel, so it reads
/// black outside the raster exactly as single reads do.
#pragma once

#include <cstdint>
#include <cstring>

#include "source_image.h"

/// count pixels of picture row y from x on: 3 bytes each (R, G, B).
/// scratch must hold 3 * count bytes; count must be at least 1.
inline const uint8_t* areaRow(const sourceImage& img, int x, int y, int count, uint8_t* scratch) {
  const Raster& r = img.image;
  int rx = img.xOffset + x, ry = img.yOffset + y;
  if (rx >= r.left && rx + count <= r.right && ry >= r.top && ry < r.bottom) {
    return r.pixels.data() + (static_cast<size_t>(ry - r.top) * static_cast<size_t>(r.width()) +
                              static_cast<size_t>(rx - r.left)) * 3;
  }
  for (int i = 0; i < count; i++) {
    RGB c = img.pixel(x + i, y);
    scratch[3 * i] = c.R;
    scratch[3 * i + 1] = c.G;
    scratch[3 * i + 2] = c.B;
  }
  return scratch;
}

/// The packed colour (RGB::packed) of the pixel at p.
inline uint32_t packedAt(const uint8_t* p) {
  return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

/// Whether the 8 pixels (24 bytes) at a and b are equal; three word compares.
inline bool sameRun8(const uint8_t* a, const uint8_t* b) {
  uint64_t a0, a1, a2, b0, b1, b2;
  std::memcpy(&a0, a, 8);
  std::memcpy(&a1, a + 8, 8);
  std::memcpy(&a2, a + 16, 8);
  std::memcpy(&b0, b, 8);
  std::memcpy(&b1, b + 8, 8);
  std::memcpy(&b2, b + 16, 8);
  return ((a0 ^ b0) | (a1 ^ b1) | (a2 ^ b2)) == 0;
}
