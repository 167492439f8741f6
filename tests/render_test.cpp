// The renderer against files built byte by byte here, from the layouts
// alone: every bit, bitpair and colour nibble of each mode lands on the
// pixel and in the colour it must. (tests/cli/render_test.cpp checks it
// against what pixfold writes.)
#include "render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "displayers.h"
#include "inspect.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes withHeader(std::span<const uint8_t> header, const Bytes& data) {
  Bytes file(header.begin(), header.end());
  file.insert(file.end(), data.begin(), data.end());
  return file;
}
const Bytes loadAddress = {0x00, 0x20};

Rendering render(graphicsType mode, const Bytes& file, const RenderHints& hints = {}) {
  Rendering r;
  Status s = renderFile(mode, file, hints, &r);
  EXPECT_TRUE(s.ok()) << s.message();
  return r;
}

// The eight pixels of row y from column x.
std::vector<int> row8(const C64Picture& p, int x, int y) {
  std::vector<int> out;
  for (int i = 0; i < 8; i++) out.push_back(p.at(x + i, y));
  return out;
}

// Koala data: cell 41 (column 1, row 1), row 7 holds the four bitpairs
// 00 01 10 11; its screen byte gives 01 and 10, colour RAM (high nibble
// ignored) gives 11; the last byte is border and background.
Bytes koalaData() {
  Bytes d(10001, 0);
  d[41 * 8 + 7] = 0b00011011;
  d[8000 + 41] = 0x5A;
  d[9000 + 41] = 0xF3;
  d[10000] = 0xE6;
  return d;
}

}  // namespace

TEST(Render, KoalaBitpairsScreenColourRamAndRegisters) {
  for (const auto& header : {std::span<const uint8_t>(loadAddress), koalaDisplayer}) {
    Rendering r = render(graphicsType::koala, withHeader(header, koalaData()));
    EXPECT_EQ(r.withDisplayer, header.size() > 2);
    ASSERT_EQ(r.picture.width, 320);
    ASSERT_EQ(r.picture.height, 200);
    EXPECT_EQ(row8(r.picture, 8, 15), (std::vector<int>{6, 6, 5, 5, 10, 10, 3, 3}));
    EXPECT_EQ(row8(r.picture, 8, 14), (std::vector<int>(8, 6))) << "row above is background";
    EXPECT_EQ(r.picture.at(0, 0), 6);
    EXPECT_EQ(r.picture.at(319, 199), 6);
    EXPECT_EQ(r.border, 14);
  }
}

TEST(Render, HiresBitsAndScreenNibbles) {
  Bytes d(9001, 0);
  d[999 * 8 + 0] = 0b10000001;  // last cell, top row
  d[8000 + 999] = 0x27;         // 1 bits in 2, 0 bits in 7
  d[9000] = 0x1D;               // the VIC-II keeps the low nibble
  Rendering r = render(graphicsType::hires, withHeader(loadAddress, d));
  EXPECT_EQ(row8(r.picture, 312, 192), (std::vector<int>{2, 7, 7, 7, 7, 7, 7, 2}));
  EXPECT_EQ(r.picture.at(312, 193), 7);
  EXPECT_EQ(r.picture.at(0, 0), 0);
  EXPECT_EQ(r.border, 13);
}

// Cell 40 shows character 5, whose row 3 has its last bit set.
TEST(Render, SingleColorCharsetWithGivenColoursOrTheDisplayers) {
  Bytes d(3048, 0);
  d[5 * 8 + 3] = 0x01;
  d[2048 + 40] = 5;
  RenderHints hints;
  hints.colors = {9, 13, 0, 0};
  hints.border = 4;
  Rendering bare = render(graphicsType::singleColorCharset, withHeader(loadAddress, d), hints);
  EXPECT_EQ(row8(bare.picture, 0, 11), (std::vector<int>{9, 9, 9, 9, 9, 9, 9, 13}));
  EXPECT_EQ(bare.picture.at(7, 3), 9) << "cell 0 shows character 0";
  EXPECT_EQ(bare.border, 4);
  Rendering shown = render(graphicsType::singleColorCharset, withHeader(sccharsetDisplayer, d), hints);
  EXPECT_EQ(row8(shown.picture, 0, 11), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(shown.border, 0);
}

// Character 2 in cell 999, row 0 bitpairs 00 01 10 11. The colour RAM value
// shows 11 in its low three bits when bit 3 is set; without bit 3 the cell is
// a singlecolor character in that colour. The displayer always sets bit 3.
TEST(Render, MultiColorCharsetColourRamDecidesTheCell) {
  struct Case {
    const char* what;
    std::span<const uint8_t> header;
    uint8_t charColor;
    std::vector<int> row;
  } cases[] = {
      {"flag set, colour 13 shows as 5", loadAddress, 0x0D, {11, 11, 8, 8, 14, 14, 5, 5}},
      {"flag clear: singlecolor in 5", loadAddress, 0x05, {11, 11, 11, 5, 5, 11, 5, 5}},
      {"the displayer sets the flag", mccharsetDisplayer, 0x05, {11, 11, 8, 8, 14, 14, 5, 5}},
  };
  for (const Case& c : cases) {
    Bytes d(3053, 0);
    d[2 * 8] = 0b00011011;
    d[2048 + 999] = 2;
    d[3048] = c.charColor;
    d[3049] = 0xFB;  // background 11
    d[3050] = 8;
    d[3051] = 14;
    d[3052] = 7;
    Rendering r = render(graphicsType::multiColorCharset, withHeader(c.header, d));
    EXPECT_EQ(row8(r.picture, 312, 192), c.row) << c.what;
    EXPECT_EQ(r.picture.at(0, 0), 11) << c.what;
    EXPECT_EQ(r.border, 7) << c.what;
  }
}

namespace {

// Three sprites; sprite 1, last row, last byte: bits 0000 0001 (pairs 00 00 00 01).
Bytes threeSprites() {
  Bytes s(3 * 64, 0);
  s[64 + 20 * 3 + 2] = 0x01;
  s[2 * 64] = 0b11100100;  // sprite 2, top left: pairs 11 10 01 00
  return s;
}

}  // namespace

TEST(Render, SpriteSheetsFromParametersOrHints) {
  Bytes sc = threeSprites();
  RenderHints hints;
  hints.colors = {12, 10, 0, 0};
  hints.columns = 3;
  Rendering bare = render(graphicsType::singleColorSprites, withHeader(loadAddress, sc), hints);
  ASSERT_EQ(bare.picture.width, 72);
  ASSERT_EQ(bare.picture.height, 21);
  EXPECT_EQ(bare.picture.at(47, 20), 10);
  EXPECT_EQ(bare.picture.at(46, 20), 12);
  EXPECT_EQ(row8(bare.picture, 48, 0), (std::vector<int>{10, 10, 10, 12, 12, 10, 12, 12}));

  // With the displayer: 1 column, 3 rows, background 6, $d025 2, sprite colour 7, $d026 9.
  Bytes mc = {1, 3, 6, 2, 7, 9};
  mc.insert(mc.end(), sc.begin(), sc.end());
  hints.columns = 99;  // the parameters win
  Rendering shown = render(graphicsType::multiColorSprites, withHeader(mcspritesDisplayer, mc), hints);
  ASSERT_EQ(shown.picture.width, 24);
  ASSERT_EQ(shown.picture.height, 63);
  EXPECT_EQ(shown.picture.at(22, 41), 2);
  EXPECT_EQ(shown.picture.at(23, 41), 2);
  EXPECT_EQ(shown.picture.at(21, 41), 6);
  EXPECT_EQ(row8(shown.picture, 0, 42), (std::vector<int>{9, 9, 7, 7, 2, 2, 6, 6}));
  EXPECT_EQ(shown.background, 6);
  EXPECT_EQ(shown.border, 0);
}

// The screen of a VICE screenshot: the border around the 320x200 picture;
// sprites where the displayer puts them, eight at most.
TEST(Render, ScreenGeometry) {
  Rendering k = render(graphicsType::koala, withHeader(loadAddress, koalaData()));
  C64Picture shot = screenOf(k);
  ASSERT_EQ(shot.width, 384);
  ASSERT_EQ(shot.height, 272);
  EXPECT_EQ(shot.at(0, 0), 14);
  EXPECT_EQ(shot.at(31, 35), 14);
  EXPECT_EQ(shot.at(32, 35), 6);
  EXPECT_EQ(shot.at(351, 234), 6);
  EXPECT_EQ(shot.at(352, 234), 14);
  EXPECT_EQ(shot.at(351, 235), 14);
  EXPECT_EQ(row8(shot, 40, 50), (std::vector<int>{6, 6, 5, 5, 10, 10, 3, 3}));

  // Ten sprites of 5 columns, each with its top-left pixel set: sprites 0-7
  // stand at 40 + 24*column, 21*row of the screen; 8 and 9 do not show.
  Bytes sprites = {5, 2, 11, 3};
  for (int n = 0; n < 10; n++) {
    Bytes sprite(64, 0);
    sprite[0] = 0x80;
    sprites.insert(sprites.end(), sprite.begin(), sprite.end());
  }
  C64Picture grid = screenOf(render(graphicsType::singleColorSprites, withHeader(scspritesDisplayer, sprites)));
  int set = 0;
  for (int y = 0; y < 272; y++)
    for (int x = 0; x < 384; x++) {
      bool inner = x >= 32 && x < 352 && y >= 35 && y < 235;
      if (!inner) {
        ASSERT_EQ(grid.at(x, y), 0) << x << "," << y;
      } else if (grid.at(x, y) == 3) {
        set++;
        int column = (x - 32 - 40) / 24, row = (y - 35) / 21;
        EXPECT_EQ(x, 32 + 40 + 24 * column);
        EXPECT_EQ(y, 35 + 21 * row);
        EXPECT_LT(row * 5 + column, 8);
      } else {
        ASSERT_EQ(grid.at(x, y), 11) << x << "," << y;
      }
    }
  EXPECT_EQ(set, 8);
}

namespace {

// A frame file: 00 20, then the given chunks, then 00.
Bytes frame(const std::vector<Bytes>& chunks) {
  Bytes f = {0x00, 0x20};
  for (const Bytes& c : chunks) f.insert(f.end(), c.begin(), c.end());
  f.push_back(0x00);
  return f;
}

// A chunk of `count` cells from `cell`, every bitmap byte `fill`, screen
// byte `screen`, colour RAM byte `ram`.
Bytes chunkOf(int cell, int count, uint8_t fill, uint8_t screen, uint8_t ram) {
  Bytes c = {static_cast<uint8_t>(count), static_cast<uint8_t>(cell * 8), static_cast<uint8_t>(cell * 8 >> 8),
             static_cast<uint8_t>(cell), static_cast<uint8_t>(cell >> 8)};
  for (int i = 0; i < count; i++) {
    for (int r = 0; r < 8; r++) c.push_back(fill);
    c.push_back(screen);
    c.push_back(ram);
  }
  return c;
}

}  // namespace

// Each frame changes only its cells and keeps the background and border of
// the first file; the pictures accumulate.
TEST(Render, KoalaAnimationAppliesFramesInOrder) {
  Bytes first = withHeader(koalaDisplayer, koalaData());
  Bytes one = frame({chunkOf(0, 2, 0x55, 0x12, 0x03), chunkOf(999, 1, 0xFF, 0, 0x04)});
  Bytes two = frame({chunkOf(1, 1, 0xAA, 0x12, 0x03)});
  Bytes empty = frame({});
  std::vector<Rendering> pictures;
  Status s = renderKoalaAnimation(first, {one, two, empty}, &pictures);
  ASSERT_TRUE(s.ok()) << s.message();
  ASSERT_EQ(pictures.size(), 3u);
  EXPECT_EQ(pictures[0].picture.at(0, 0), 1);
  EXPECT_EQ(pictures[0].picture.at(8, 7), 1);
  EXPECT_EQ(pictures[0].picture.at(319, 199), 4);
  EXPECT_EQ(row8(pictures[0].picture, 8, 15), (std::vector<int>{6, 6, 5, 5, 10, 10, 3, 3})) << "cell 41 stays";
  EXPECT_EQ(pictures[1].picture.at(8, 7), 2);
  EXPECT_EQ(pictures[1].picture.at(0, 0), 1);
  EXPECT_EQ(pictures[2].picture, pictures[1].picture);
  for (const Rendering& r : pictures) {
    EXPECT_EQ(r.border, 14);
    EXPECT_EQ(r.picture.at(100, 100), 6);
  }
}

TEST(Render, RefusesWhatNoPixfoldFileLooksLike) {
  Bytes koalaFile = withHeader(loadAddress, koalaData());
  struct Case {
    const char* what;
    graphicsType mode;
    Bytes file;
    RenderHints hints;
  } cases[] = {
      {"a byte short", graphicsType::koala, Bytes(koalaFile.begin(), koalaFile.end() - 1), {}},
      {"a byte too many", graphicsType::hires, withHeader(loadAddress, Bytes(9002, 0)), {}},
      {"another load address", graphicsType::koala, [&] { Bytes f = koalaFile; f[1] = 0x60; return f; }(), {}},
      {"another mode's displayer", graphicsType::hires, withHeader(koalaDisplayer, Bytes(9001, 0)), {}},
      {"empty", graphicsType::multiColorCharset, {}, {}},
      {"no sprite parameters", graphicsType::multiColorSprites, withHeader(mcspritesDisplayer, {1, 1, 0}), {}},
      {"half a sprite", graphicsType::singleColorSprites, withHeader(loadAddress, Bytes(32, 0)), {{}, 0, 1}},
      {"no columns given", graphicsType::singleColorSprites, withHeader(loadAddress, Bytes(64, 0)), {}},
      {"sprites short of the grid", graphicsType::singleColorSprites,
       withHeader(scspritesDisplayer, [] { Bytes d = {2, 2, 0, 1}; d.resize(4 + 3 * 64); return d; }()), {}},
      {"unknown mode", graphicsType::unknown, koalaFile, {}},
  };
  for (const Case& c : cases) {
    Rendering r;
    EXPECT_FALSE(renderFile(c.mode, c.file, c.hints, &r).ok()) << c.what;
  }
}

TEST(Render, RefusesBrokenFrames) {
  Bytes first = withHeader(loadAddress, koalaData());
  Bytes good = frame({chunkOf(3, 1, 0, 0, 0)});
  struct Case {
    const char* what;
    Bytes frame;
  } cases[] = {
      {"no load address", Bytes(good.begin() + 2, good.end())},
      {"no end mark", Bytes(good.begin(), good.end() - 1)},
      {"chunk cut short", Bytes(good.begin(), good.begin() + 10)},
      {"bytes after the end mark", [&] { Bytes f = good; f.push_back(0); return f; }()},
      {"chunk beyond the last cell", frame({chunkOf(999, 2, 0, 0, 0)})},
  };
  for (const Case& c : cases) {
    std::vector<Rendering> pictures;
    Status s = renderKoalaAnimation(first, {good, c.frame}, &pictures);
    EXPECT_FALSE(s.ok()) << c.what;
    EXPECT_NE(s.message().find("frame file 1"), std::string::npos) << c.what << ": " << s.message();
  }
  std::vector<Rendering> pictures;
  EXPECT_FALSE(renderKoalaAnimation(Bytes(first.begin(), first.end() - 1), {good}, &pictures).ok());
}
