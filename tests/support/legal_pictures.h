/// Pictures that keep the rules of their mode, drawn at random from a
/// seed: what every conversion must show again exactly. Drawn as C64
/// colour numbers, then in any palette.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "fixtures.h"
#include "source_image.h"

/// Colour number per pixel.
struct Grid {
  int width = 0, height = 0;
  std::vector<uint8_t> colors;
  Grid(int w, int h) : width(w), height(h), colors(static_cast<size_t>(w) * h) {}
  uint8_t& at(int x, int y) { return colors[static_cast<size_t>(y) * width + x]; }
  uint8_t at(int x, int y) const { return colors[static_cast<size_t>(y) * width + x]; }
};

/// 320x200 in cells of their own colours: four with one background shared
/// by all cells (random when negative) for multicolor, two for hires. Some
/// cells use fewer colours, down to one.
Grid bitmapGrid(unsigned seed, bool multicolor, int background = -1);

/// 320x200 (or width x height, multiples of 8) of `characters` random
/// characters in the colours (two, or four in pixel pairs), spread over the
/// cells.
Grid charsetGrid(unsigned seed, const std::vector<uint8_t>& colors, int characters, int width = 320, int height = 200);

/// width x height (multiples of the tile) of `tiles` random tiles of
/// tileWidth x tileHeight cells, each cell one of `characters` random
/// characters in the colours as charsetGrid draws them.
Grid tiledGrid(unsigned seed, const std::vector<uint8_t>& colors, int characters, int tiles, int tileWidth,
               int tileHeight, int width, int height);

/// 320x200 for the extended background mode: `characters` random shapes
/// (at most 64), each cell one of them, its 0 bits in one of the
/// backgrounds (up to four), its 1 bits in any other colour.
Grid ecmGrid(unsigned seed, const std::vector<uint8_t>& backgrounds, int characters);

/// A sheet of columns x rows sprites in the colours (two, or four in pixel pairs).
Grid spriteGrid(unsigned seed, int columns, int rows, const std::vector<uint8_t>& colors);

/// A multicolor sprite sheet of columns x rows sprites in pepto, three
/// colours over black in double-wide pixels, varied from sprite to sprite
/// (for sheets of any size, up to the largest accepted).
Picture variedSpriteSheet(int columns, int rows);

/// n distinct colour numbers from the seed's sequence, none of `taken`.
std::vector<uint8_t> distinctColors(unsigned seed, int n, std::vector<uint8_t> taken = {});

/// The grid in the palette; with a border >= 0 as a 384x272 screenshot
/// with the grid at 32,35.
Picture draw(const Grid& g, const Palette& palette, int border = -1);

/// The palette of that name in the table.
const Palette& paletteNamed(std::string_view name);
