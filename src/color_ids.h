/// ColorIds: every pixel of a 320x200 screen picture as a one-byte id of its
/// colour, and the colours of each of the 1000 cells as a bit mask.
///
/// A pixel's id numbers its colour in the order the colours were met, so
/// that one pass over the pixels gives them. The masks number the colours
/// by rank, their place in ascending RGB order (rank 0 is the lowest), so
/// walking a mask from bit 0 up visits a cell's colours in the order every
/// colour map walks, without a sort. The steps after the analysis look up
/// per-id tables (idTable) instead of comparing or hashing RGB values. A
/// picture of more than maxColors colours gets no ids (empty holds): its
/// steps take the RGB path.
///
///   pixels     320 x 200 ids, row by row; the 8 pixels of one cell row
///              are 8 consecutive bytes (cellRow reads them as one word,
///              the leftmost pixel in the lowest byte)
///   colors     rank -> RGB, ascending
///   idOfRank   rank -> id; rankOfId the other way
///   masks      per cell: bit r set when the colour of rank r occurs in it
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cells.h"
#include "raster.h"
#include "types.h"

struct ColorIds {
  static constexpr int width = 8 * cellsPerRow, height = 8 * cellRows;
  static constexpr size_t maxColors = 64;

  PixelBuffer pixels;
  std::vector<RGB> colors;
  std::array<uint8_t, maxColors> idOfRank{}, rankOfId{};
  std::vector<uint64_t> masks;

  bool empty() const { return pixels.empty(); }
  void clear() {
    PixelBuffer().swap(pixels);
    std::vector<RGB>().swap(colors);
    std::vector<uint64_t>().swap(masks);
  }

  /// A table for the pixel loops: entry id holds f(rank) of that id's colour.
  template <typename F>
  std::array<uint8_t, maxColors> idTable(F f) const {
    std::array<uint8_t, maxColors> table{};
    for (size_t rank = 0; rank < colors.size(); rank++) table[idOfRank[rank]] = f(rank);
    return table;
  }

  /// The ids of picture row y.
  const uint8_t* row(int y) const { return pixels.data() + static_cast<size_t>(y) * width; }

  /// The 8 ids of row dy of a cell as one word, the leftmost pixel in the lowest byte.
  uint64_t cellRow(int cell, int dy) const {
    static_assert(std::endian::native == std::endian::little, "cell rows are read as little-endian words");
    uint64_t word;
    std::memcpy(&word, row(cellY(cell) + dy) + cellX(cell), 8);
    return word;
  }
};

/// Calls f(rank) for every rank of a mask, lowest first: ascending RGB.
template <typename F>
void forEachRank(uint64_t mask, F f) {
  while (mask) {
    f(static_cast<uint8_t>(std::countr_zero(mask)));
    mask &= mask - 1;
  }
}
