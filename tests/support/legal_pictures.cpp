/*
 * Draws random pictures as grids of colour numbers and turns them into RGB. Each generator starts
 * its own random engine from the seed and passes it through the small helpers, so the order of the
 * draws is part of the result: an added, dropped or moved draw changes what the same seed gives
 * from there on. The generators pick colours per cell, per character or per pixel, and draw looks
 * them up in a palette at the end.
 */
#include "legal_pictures.h"

#include <algorithm>
#include <array>
#include <random>
#include <stdexcept>
#include <string>

#include "palettes.h"

namespace {

using Rng = std::mt19937;

// The plain remainder keeps the result the same everywhere, as the standard fixes the output of
// mt19937 but not that of its distributions; n must be above 0.
int pick(Rng& rng, int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

// Draws again on a repeat, so n and the different colours in `taken` may not exceed 16 together,
// or the loop never ends.
std::vector<uint8_t> distinct(Rng& rng, int n, std::vector<uint8_t> taken) {
  std::vector<uint8_t> out;
  while (static_cast<int>(out.size()) < n) {
    const uint8_t c = static_cast<uint8_t>(pick(rng, 16));
    if (std::find(taken.begin(), taken.end(), c) != taken.end()) continue;
    taken.push_back(c);
    out.push_back(c);
  }
  return out;
}

// Looks only at the first `used` entries, so the order of `colors` decides which ones a sparse
// cell can hold.
uint8_t anyOf(Rng& rng, const std::vector<uint8_t>& colors, int used) {
  return colors[static_cast<size_t>(pick(rng, used))];
}

}  // namespace

std::vector<uint8_t> distinctColors(unsigned seed, int n, std::vector<uint8_t> taken) {
  Rng rng(seed);
  return distinct(rng, n, std::move(taken));
}

Grid bitmapGrid(unsigned seed, bool multicolor, int background) {
  Rng rng(seed);
  Grid g(320, 200);
  // A given background skips this draw, so the cells differ from those of a random background even
  // when both are the same colour.
  if (background < 0) background = pick(rng, 16);
  const int step = multicolor ? 2 : 1;
  for (int cell = 0; cell < 1000; cell++) {
    std::vector<uint8_t> colors;
    if (multicolor) {
      colors = distinct(rng, 3, {static_cast<uint8_t>(background)});
      // The background goes first so that a cell cut down to one colour shows the background.
      colors.insert(colors.begin(), static_cast<uint8_t>(background));
    } else {
      colors = distinct(rng, 2, {});
    }
    const int all = static_cast<int>(colors.size());
    // About one cell in five is limited to its first 1 to `all` colours; the others may draw on
    // the full list, though chance can still leave a colour out.
    const int used = pick(rng, 5) == 0 ? 1 + pick(rng, all) : all;
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x += step) {
        const uint8_t c = anyOf(rng, colors, used);
        for (int i = 0; i < step; i++) g.at(cell % 40 * 8 + x + i, cell / 40 * 8 + y) = c;
      }
  }
  return g;
}

Grid charsetGrid(unsigned seed, const std::vector<uint8_t>& colors, int characters, int width, int height) {
  Rng rng(seed);
  const int step = colors.size() == 4 ? 2 : 1;
  std::vector<std::array<uint8_t, 64>> patterns(static_cast<size_t>(characters));
  // Patterns are drawn independently and may coincide, so `characters` is an upper limit on the
  // different ones.
  for (auto& p : patterns)
    for (size_t i = 0; i < 64; i += static_cast<size_t>(step)) {
      p[i] = anyOf(rng, colors, static_cast<int>(colors.size()));
      if (step == 2) p[i + 1] = p[i];
    }
  Grid g(width, height);
  const int across = width / 8;
  for (int cell = 0; cell < across * (height / 8); cell++) {
    const auto& p = patterns[static_cast<size_t>(pick(rng, characters))];
    for (int i = 0; i < 64; i++) g.at(cell % across * 8 + i % 8, cell / across * 8 + i / 8) = p[static_cast<size_t>(i)];
  }
  return g;
}

Grid tiledGrid(unsigned seed, const std::vector<uint8_t>& colors, int characters, int tiles, int tileWidth,
               int tileHeight, int width, int height) {
  // The characters drawn once as a strip, the tiles as lists of them.
  const Grid strip = charsetGrid(seed, colors, characters, 8 * characters, 8);
  // Another seed keeps the tile lists from replaying the draws that made the strip.
  Rng rng(seed + 1);
  std::vector<std::vector<int>> set(static_cast<size_t>(tiles));
  for (auto& t : set)
    for (int i = 0; i < tileWidth * tileHeight; i++) t.push_back(pick(rng, characters));
  Grid g(width, height);
  for (int ty = 0; ty < height / (8 * tileHeight); ty++)
    for (int tx = 0; tx < width / (8 * tileWidth); tx++) {
      const auto& t = set[static_cast<size_t>(pick(rng, tiles))];
      for (int i = 0; i < tileWidth * tileHeight; i++) {
        // With 2x2 tiles, tx 1, ty 0 and i 3 give x0 = (2 + 1) * 8 = 24 and y0 = (0 + 1) * 8 = 8.
        const int x0 = (tx * tileWidth + i % tileWidth) * 8, y0 = (ty * tileHeight + i / tileWidth) * 8;
        // Strip cell k is whichever character charsetGrid put there.
        const int k = t[static_cast<size_t>(i)];
        for (int p = 0; p < 64; p++) g.at(x0 + p % 8, y0 + p / 8) = strip.at(k * 8 + p % 8, p / 8);
      }
    }
  return g;
}

Grid ecmGrid(unsigned seed, const std::vector<uint8_t>& backgrounds, int characters) {
  Rng rng(seed);
  std::vector<uint64_t> shapes(static_cast<size_t>(characters));
  for (uint64_t& s : shapes) s = uint64_t{rng()} << 32 | rng();
  Grid g(320, 200);
  for (int cell = 0; cell < 1000; cell++) {
    const uint64_t shape = shapes[static_cast<size_t>(pick(rng, characters))];
    const uint8_t back = anyOf(rng, backgrounds, static_cast<int>(backgrounds.size()));
    // Only this cell's background is ruled out, so its own colour may equal one of the other
    // backgrounds.
    const uint8_t own = distinct(rng, 1, {back})[0];
    // Bit i is pixel i counted row by row from the top left: bit 9 lands at x 1, y 1 of the cell.
    for (int i = 0; i < 64; i++) g.at(cell % 40 * 8 + i % 8, cell / 40 * 8 + i / 8) = shape >> i & 1 ? own : back;
  }
  return g;
}

Grid spriteGrid(unsigned seed, int columns, int rows, const std::vector<uint8_t>& colors) {
  Rng rng(seed);
  const int step = colors.size() == 4 ? 2 : 1;
  Grid g(24 * columns, 21 * rows);
  for (int y = 0; y < g.height; y++)
    for (int x = 0; x < g.width; x += step) {
      const uint8_t c = anyOf(rng, colors, static_cast<int>(colors.size()));
      for (int i = 0; i < step; i++) g.at(x + i, y) = c;
    }
  return g;
}

Picture draw(const Grid& g, const Palette& palette, int border) {
  auto rgb = [&](int c) { return palette[static_cast<size_t>(c)].rgb; };
  // Border 0 is a real colour, so only negative values mean no border.
  const bool shot = border >= 0;
  Picture p(shot ? 384 : g.width, shot ? 272 : g.height, shot ? rgb(border) : RGB{});
  const int left = shot ? 32 : 0, top = shot ? 35 : 0;
  for (int y = 0; y < g.height; y++)
    for (int x = 0; x < g.width; x++) p.set(left + x, top + y, rgb(g.at(x, y)));
  return p;
}

const Palette& paletteNamed(std::string_view name) {
  for (const NamedPalette& p : c64Palettes)
    if (p.name == name) return p.colors;
  throw std::runtime_error("no palette " + std::string(name));
}

Picture variedSpriteSheet(int columns, int rows) {
  Picture p(24 * columns, 21 * rows, pepto(0));
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < columns; c++) {
      const int k = r * columns + c;
      // Even positions and widths keep the double-wide pixels whole. For k = 7 the bar covers x 14
      // to 17 and the block, drawn later, hides its last two columns on rows 7 to 10. The block
      // starts at row 16 at the latest and so ends within the 21 rows.
      p.fillRect(24 * c + 2 * (k % 8), 21 * r, 4, 21, pepto(2));
      p.fillRect(24 * c + 16, 21 * r + k % 17, 6, 4, pepto(5));
    }
  }
  return p;
}
