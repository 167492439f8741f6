/// Charsets with a colour per cell (-char-colors): the cells of a 320x200
/// picture of colour indexes as characters, a screen and colour RAM.
///
/// Characters are packed by their bitmap alone, since the colour belongs to
/// the cell: two cells of one shape in different colours share a character.
///
///   cell form     character bits                       colour RAM value
///   singlecolor   1 bit a pixel: 0 $D021, 1 own colour  own colour (0-15; 0-7 in the multicolor form)
///   multicolor    bitpairs, left pixel of each pair:    own colour (0-7) + 8
///                 00 $D021, 01 $D022, 10 $D023, 11 own
/// A cell with no colour of its own has 0 as its own colour.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "color_choice.h"

inline constexpr int pictureWidth = 320, pictureHeight = 200;

/// The colours of the 1000 cells of a picture given as 320x200 colour
/// indexes, row by row.
std::vector<BlockColors> cellBlocks(std::span<const uint8_t> picture);

/// A cell that fits no form under the shared colours.
struct CellMisfit {
  int cell = 0;
  BlockColors colors;
  std::string reason;
};

/// Every cell that fits no form, in cell order.
std::vector<CellMisfit> cellMisfits(std::span<const BlockColors> cells, const SharedColors& shared,
                                    const BlockRules& rules);

/// The 8 bytes of a cell in its form as one word, row 0 in the lowest byte,
/// and its colour RAM value.
struct EncodedCell {
  uint64_t pattern = 0;
  uint8_t colorRam = 0;
};
/// Cell `cell` of the picture; the cell must fit a form.
EncodedCell encodeCell(std::span<const uint8_t> picture, int cell, const BlockColors& colors,
                       const SharedColors& shared, const BlockRules& rules);
/// The 8x8 cell at `start` of a picture `stride` pixels wide.
EncodedCell encodeBlock(const uint8_t* start, size_t stride, const BlockColors& colors, const SharedColors& shared,
                        const BlockRules& rules);

/// The character set and screen of the cell patterns.
struct PackedCharacters {
  std::array<uint8_t, 2048> bitmap{};
  std::array<uint8_t, 1000> screen{};
  size_t characters = 0;             // distinct patterns met
  std::vector<int> overflowCells;    // cells whose pattern came after the 256th, in cell order
};

/// Identical patterns stored once, numbered by first appearance; with
/// pack false the first 256 cells are characters 0-255 as they are and the
/// other cells show character 0. Past 256 characters the bitmap holds the
/// first 256 and overflowCells names the cells that need more.
PackedCharacters packCharacters(std::span<const uint64_t> patterns, bool pack);
