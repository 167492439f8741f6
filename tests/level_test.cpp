// Levels on pictures of colour numbers: packing over the whole level (the
// 257th character and tile named), colours per character splitting a
// shape, tiles, the file layout, and random legal levels that read back
// through charset, map and tiles pixel for pixel.

#include "level.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check.h"
#include "legal_pictures.h"
#include "render.h"

namespace {

std::span<const uint8_t> pixelsOf(const Grid& g) { return g.colors; }

// Cell (cx, cy) of a level `width` pixels wide: `back` with the bits of
// `shape` (bit i: pixel i, row by row) in `own`.
void drawCell(Grid& g, int cx, int cy, uint8_t back, uint8_t own, uint64_t shape) {
  for (int i = 0; i < 64; i++) g.at(cx * 8 + i % 8, cy * 8 + i / 8) = shape >> i & 1 ? own : back;
}

// Distinct shapes from a number: its bits spread over the cell.
uint64_t shapeOf(int n) { return (uint64_t(n + 1) * 0x9E3779B97F4A7C15ull) | 1; }

// The level read back from its file.
C64Picture readBack(const CharsetLevel& level) {
  std::vector<uint8_t> file;
  EXPECT_TRUE(bareFile(level, &file).ok());
  Rendering r;
  const Status s = renderFile(level.mode(), file, {}, &r);
  EXPECT_TRUE(s.ok()) << s.message();
  return r.picture;
}

LevelForm formOf(bool multicolor, LevelColors colors, int tile = 1) {
  LevelForm f;
  f.multicolor = multicolor;
  f.colors = colors;
  f.tileWidth = f.tileHeight = tile;
  return f;
}

}  // namespace

TEST(Level, PackingOverTheWholeLevel) {
  // 64x32 cells: the first n cells each a new shape, the rest copies of
  // the first; white on black, one own colour.
  auto shapes = [](int n) {
    Grid g(512, 256);
    for (int cell = 0; cell < 64 * 32; cell++)
      drawCell(g, cell % 64, cell / 64, 0, 1, cell < n ? shapeOf(cell) : shapeOf(0));
    return g;
  };
  // Cells 0-99 one shape; even cells red, odd cells cyan.
  Grid twoColors(512, 256);
  for (int cell = 0; cell < 64 * 32; cell++) drawCell(twoColors, cell % 64, cell / 64, 0, cell % 2 ? 3 : 2, shapeOf(7));

  struct Case {
    const char* name;
    Grid picture;
    LevelForm form;
    size_t characters;  // 0: refused
    std::string line;   // the cell named
  } cases[] = {
      {"256 characters", shapes(256), formOf(false, LevelColors::shared), 256, ""},
      {"257 characters", shapes(257), formOf(false, LevelColors::shared), 0,
       "cell 256 (column 0, row 4; x=0, y=32) needs character 257, past the 256 of a charset"},
      {"one shape in two colours, a colour per cell", twoColors, formOf(false, LevelColors::perCell), 1, ""},
      {"one shape in two colours, a colour per character", twoColors, formOf(false, LevelColors::perChar), 2, ""},
      {"two own colours shared by all cells", twoColors, formOf(false, LevelColors::shared), 0, ""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    CharsetLevel level;
    std::vector<std::string> lines;
    const Status s = encodeLevel(pixelsOf(c.picture), c.picture.width, c.picture.height, c.form, &level, &lines);
    ASSERT_EQ(s.ok(), c.characters > 0) << s.message();
    if (!s.ok()) {
      if (!c.line.empty()) {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.line);
      }
      continue;
    }
    EXPECT_EQ(level.Characters, c.characters);
    EXPECT_EQ(readBack(level).colors, c.picture.colors);
  }
}

TEST(Level, Tiles) {
  struct Case {
    int tile;
    int tiles;  // distinct tiles drawn; more than 256 are refused
  } cases[] = {{2, 40}, {3, 100}, {4, 256}, {2, 257}, {4, 257}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tile) + "x" + std::to_string(c.tile) + ", " + std::to_string(c.tiles) + " tiles");
    // Tiles 0..n-1 in row order, then tile 0 again: tile k's cells are
    // shapes of k, so tiles differ while characters repeat.
    const int across = 48 / c.tile * c.tile, down = 144 / c.tile * c.tile;
    Grid g(8 * across, 8 * down);
    for (int ty = 0; ty < down / c.tile; ty++)
      for (int tx = 0; tx < across / c.tile; tx++) {
        const int t = ty * (across / c.tile) + tx;
        const int k = t < c.tiles ? t : 0;
        for (int i = 0; i < c.tile * c.tile; i++)
          drawCell(g, tx * c.tile + i % c.tile, ty * c.tile + i / c.tile, 0, 1,
                   shapeOf(i == 0 ? k % 200 : k / 200 + i));
      }
    CharsetLevel level;
    std::vector<std::string> lines;
    const Status s =
        encodeLevel(pixelsOf(g), g.width, g.height, formOf(false, LevelColors::shared, c.tile), &level, &lines);
    if (c.tiles > 256) {
      ASSERT_FALSE(s.ok());
      const int tile = 256, tx = tile % (across / c.tile), ty = tile / (across / c.tile);
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], "tile 256 (column " + std::to_string(tx) + ", row " + std::to_string(ty) +
                              "; x=" + std::to_string(tx * c.tile * 8) + ", y=" + std::to_string(ty * c.tile * 8) +
                              ") needs tile 257, past the 256 of a tile set");
      continue;
    }
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(level.mode(), graphicsType::tiledCharsetLevel);
    EXPECT_EQ(level.Tiles.size(), static_cast<size_t>(c.tiles * c.tile * c.tile));
    EXPECT_EQ(level.TileMap.size(), static_cast<size_t>(across / c.tile * (down / c.tile)));
    EXPECT_EQ(readBack(level).colors, g.colors);
  }
}

TEST(Level, FileLayout) {
  // 40x26 cells, multicolor with a colour per cell, 2x2 tiles.
  Grid g = tiledGrid(5, {0, 2, 5, 6}, 12, 9, 2, 2, 320, 208);
  CharsetLevel level;
  std::vector<std::string> lines;
  LevelForm form = formOf(true, LevelColors::perCell, 2);
  ASSERT_TRUE(encodeLevel(pixelsOf(g), 320, 208, form, &level, &lines).ok());
  level.BorderColor = 14;
  std::vector<uint8_t> file;
  ASSERT_TRUE(bareFile(level, &file).ok());
  const size_t tiles = level.Tiles.size() / 4;
  ASSERT_EQ(file.size(), 2 + 2048 + 16 + 4 * tiles + 20 * 13 + 40 * 26);
  EXPECT_EQ(file[0], 0x00);
  EXPECT_EQ(file[1], 0x20);
  const uint8_t* h = &file[2 + 2048];
  const size_t bytes = file.size() - 2;
  const std::vector<uint8_t> header(h, h + 16);
  EXPECT_EQ(header, (std::vector<uint8_t>{40, 0, 26, 0, 2, 2, 1 | 1 << 1, level.BackgroundColor, level.D022Color,
                                          level.D023Color, 14, 0, static_cast<uint8_t>(tiles), 0,
                                          static_cast<uint8_t>(bytes), static_cast<uint8_t>(bytes >> 8)}));
  EXPECT_EQ(level.memoryBytes(), bytes);
  // The tile set, the tile map, then the colour map of every cell.
  EXPECT_TRUE(std::equal(level.Tiles.begin(), level.Tiles.end(), h + 16));
  EXPECT_TRUE(std::equal(level.TileMap.begin(), level.TileMap.end(), h + 16 + 4 * tiles));
  EXPECT_TRUE(std::equal(level.ColorMap.begin(), level.ColorMap.end(), h + 16 + 4 * tiles + 260));
  EXPECT_EQ(readBack(level).colors, g.colors);
}

TEST(Level, RandomLegalLevelsReadBackPixelForPixel) {
  const std::vector<uint8_t> two = {0, 1}, four = {0, 2, 5, 6};
  for (unsigned seed = 1; seed <= 12; seed++) {
    const bool multicolor = seed % 2 == 0;
    const int tile = static_cast<int>(seed % 4) + 1;  // 1: none
    const LevelColors colors = seed % 3 == 0   ? LevelColors::perCell
                               : seed % 3 == 1 ? LevelColors::shared
                                               : LevelColors::perChar;
    SCOPED_TRACE(seed);
    const int w = 8 * tile * (60 / tile), h = 8 * tile * (36 / tile);
    Grid g = tiledGrid(seed, multicolor ? four : two, 20 + static_cast<int>(seed) * 10, 30, tile, tile, w, h);
    CharsetLevel level;
    std::vector<std::string> lines;
    const Status s = encodeLevel(pixelsOf(g), w, h, formOf(multicolor, colors, tile), &level, &lines);
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(readBack(level).colors, g.colors);
  }
}

TEST(Level, TileSizes) {
  struct Case {
    const char* text;
    int width, height;  // 0: refused
  } cases[] = {{"2x2", 2, 2}, {"4x3", 4, 3}, {"1x1", 1, 1}, {"4X4", 4, 4}, {"1x2", 0, 0},
               {"5x5", 0, 0}, {"2x", 0, 0},  {"22", 0, 0},  {"", 0, 0}};
  for (const Case& c : cases) {
    int w = 0, h = 0;
    const Status s = parseTileSize(c.text, &w, &h);
    EXPECT_EQ(s.ok(), c.width > 0) << c.text;
    if (s.ok()) {
      EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.width, c.height)) << c.text;
    }
  }
}
