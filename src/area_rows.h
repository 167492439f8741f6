/// areaRow: a run of picture pixels of one row as packed RGB bytes, for the
/// loops that read every pixel of a picture.
///
/// A run wholly inside the raster is returned in place; any other run is
/// copied into the caller's scratch through sourceImage::pixel, so it reads
/// black outside the raster exactly as single reads do.
#pragma once

#include <bit>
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

/// The 8 rows of the 8x8 block at picture (x, y), as areaRow gives them;
/// a block wholly inside the raster is located once rather than row by row.
inline void blockRows(const sourceImage& img, int x, int y, uint8_t (&scratch)[8][8 * 3], const uint8_t* (&rows)[8]) {
  const Raster& r = img.image;
  const int rx = img.xOffset + x, ry = img.yOffset + y;
  if (rx >= r.left && rx + 8 <= r.right && ry >= r.top && ry + 8 <= r.bottom) {
    const size_t stride = static_cast<size_t>(r.width()) * 3;
    const uint8_t* p =
        r.pixels.data() + static_cast<size_t>(ry - r.top) * stride + static_cast<size_t>(rx - r.left) * 3;
    for (int dy = 0; dy < 8; dy++) rows[dy] = p + static_cast<size_t>(dy) * stride;
    return;
  }
  for (int dy = 0; dy < 8; dy++) rows[dy] = areaRow(img, x, y + dy, 8, scratch[dy]);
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

/// Whether the 8 pixels (24 bytes) at p are all of one colour: bytes 0-20
/// equal bytes 3-23, in three word compares.
inline bool sameRun8Shifted3(const uint8_t* p) {
  uint64_t a0, a1, a2, b0, b1, b2;
  std::memcpy(&a0, p, 8);
  std::memcpy(&a1, p + 8, 8);
  std::memcpy(&a2, p + 13, 8);
  std::memcpy(&b0, p + 3, 8);
  std::memcpy(&b1, p + 11, 8);
  std::memcpy(&b2, p + 16, 8);
  return ((a0 ^ b0) | (a1 ^ b1) | (a2 ^ b2)) == 0;
}

/// The key (see runKeys8) of the pixel at p.
inline uint32_t keyAt(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }

/// The key of pixel i of the run of 8 at p, by one 4-byte read that stays
/// inside the run's 24 bytes (the last pixel is the top three of p + 20).
inline uint32_t keyAt4(const uint8_t* p, int i) {
  uint32_t w;
  std::memcpy(&w, p + 3 * i - (i == 7), 4);
  return i == 7 ? w >> 8 : w & 0xFFFFFF;
}

/// The colours of the 8 pixels (24 bytes) at p as keys, read as three
/// words: key = R | G << 8 | B << 16, the bytes in memory order. Equal
/// colours have equal keys; the order of keys is not the order of RGB
/// (rgbOfKey turns a key back).
inline void runKeys8(const uint8_t* p, uint32_t keys[8]) {
  static_assert(std::endian::native == std::endian::little, "keys are read as little-endian words");
  uint64_t w0, w1, w2;
  std::memcpy(&w0, p, 8);
  std::memcpy(&w1, p + 8, 8);
  std::memcpy(&w2, p + 16, 8);
  constexpr uint64_t pixel = 0xFFFFFF;
  keys[0] = static_cast<uint32_t>(w0 & pixel);
  keys[1] = static_cast<uint32_t>((w0 >> 24) & pixel);
  keys[2] = static_cast<uint32_t>(((w0 >> 48) | (w1 << 16)) & pixel);
  keys[3] = static_cast<uint32_t>((w1 >> 8) & pixel);
  keys[4] = static_cast<uint32_t>((w1 >> 32) & pixel);
  keys[5] = static_cast<uint32_t>(((w1 >> 56) | (w2 << 8)) & pixel);
  keys[6] = static_cast<uint32_t>((w2 >> 16) & pixel);
  keys[7] = static_cast<uint32_t>((w2 >> 40) & pixel);
}

/// The key runKeys8 gives a colour, and the colour of a key.
inline uint32_t keyOf(const RGB& c) { return uint32_t(c.R) | uint32_t(c.G) << 8 | uint32_t(c.B) << 16; }
inline RGB rgbOfKey(uint32_t key) {
  return RGB{static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key >> 16)};
}
