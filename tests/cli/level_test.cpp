// Levels through the command line: which sizes and options -map takes,
// the limits of a prg and of -f raw, and the files written.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "decode.h"
#include "fixtures.h"

namespace {

// Black with a white diagonal in every cell, and a red one in every
// second column of cells.
Picture level(int width, int height) {
  Picture p(width, height, pepto(0));
  for (int cy = 0; cy < height / 8; cy++)
    for (int cx = 0; cx < width / 8; cx++)
      for (int i = 0; i < 8; i++) p.set(cx * 8 + i, cy * 8 + i, pepto(cx % 2 ? 2 : 1));
  return p;
}

// Every cell a shape of its own number, for levels of many characters.
Picture manyShapes(int width, int height) {
  Picture p(width, height, pepto(0));
  for (int cell = 0; cell < width / 8 * (height / 8); cell++)
    for (int bit = 0; bit < 16; bit++)
      if (cell >> bit & 1) p.set(cell % (width / 8) * 8 + bit % 8, cell / (width / 8) * 8 + bit / 8, pepto(1));
  return p;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(LevelCli, RefusalsSayWhy) {
  struct Case {
    const char* name;
    Picture picture;
    std::vector<std::string> options;
    int status;
    std::string message;
  } cases[] = {
      {"not whole cells",
       level(324, 200),
       {"-map"},
       1,
       "a level is whole cells of 8x8 pixels, from 320x200 up to 262144 cells"},
      {"smaller than a screen", level(320, 192), {"-map"}, 1, "not 320 x 192 pixels"},
      {"three colours shared",
       level(640, 200),
       {"-map", "-m", "sccharset"},
       1,
       "the level has 3 colours; with colours shared by all cells a singlecolor level shows at most 2"},
      {"three colours, not in pixel pairs", level(640, 200), {"-map"}, 1, "and 1990 cells more\n"},
      {"a mode that is no charset",
       level(640, 200),
       {"-map", "-m", "koala"},
       1,
       "a level (-map) is a charset: -mode sccharset or mccharset"},
      {"257 characters",
       manyShapes(512, 200),
       {"-map"},
       1,
       "cell 256 (column 0, row 4; x=0, y=32) needs character 257, past the 256 of a charset"},
      {"tiles that do not divide the map",
       level(640, 200),
       {"-map", "-tile", "2x2"},
       1,
       "the level's 80x25 characters do not divide into tiles of 2x2"},
      {"-tile without -map", level(320, 200), {"-tile", "2x2"}, 2, "-tile shapes a level: it goes with -map"},
      {"-per-char-colors without -map",
       level(320, 200),
       {"-pcc"},
       2,
       "-per-char-colors shapes a level: it goes with -map"},
      {"a tile size past 4",
       level(640, 200),
       {"-map", "-tile", "5x5"},
       2,
       "invalid value \"5x5\" for flag -tile: want WxH, 2x2 to 4x4 characters, or 1x1 for no tiles"},
      {"two pictures", level(640, 200), {"-map", "pic.png"}, 1, "-map converts one picture at a time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writePng(dir.file("pic.png"), c.picture);
    std::vector<std::string> args = c.options;
    args.push_back("pic.png");
    RunResult run = runPixfold(args, dir.path());
    EXPECT_EQ(run.status, c.status) << run.errWithoutDates();
    EXPECT_TRUE(contains(run.errWithoutDates(), c.message)) << run.errWithoutDates();
    EXPECT_EQ(std::filesystem::exists(dir.file("pic.prg")), c.status == 0);
  }
}

TEST(LevelCli, ARefusedLevelGetsItsClashMap) {
  // 640x200: cells 0-79 fit a singlecolor level with a colour per cell;
  // cell 123 (column 43, row 1) holds a third colour.
  Picture p = level(640, 200);
  p.set(43 * 8 + 5, 8 + 1, pepto(7));
  TempDir dir;
  writePng(dir.file("pic.png"), p);
  RunResult run = runPixfold({"-p", "-map", "-cc", "-m", "sccharset", "pic.png"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.errWithoutDates(), "cell 123 (column 43, row 1; x=344, y=8) colours [0 2 7]"))
      << run.errWithoutDates();
  // The cell at fault is framed in magenta, 4x4 a pixel; its neighbour is not.
  Raster map;
  ASSERT_TRUE(decodeImage(readFile(dir.file("pic.clashes.png")), &map).ok());
  ASSERT_EQ(map.width(), 4 * 640);
  const RGB magenta{255, 0, 255};
  EXPECT_TRUE(map.at(4 * 344, 4 * 8) == magenta);
  EXPECT_FALSE(map.at(4 * 344 - 1, 4 * 8) == magenta);
}

TEST(LevelCli, PrgLimitAndRaw) {
  // 2048 + 16 + 2 * 22400 cells per cell colour: past the prg's 44800
  // bytes, within -f raw's limit.
  TempDir dir;
  writePng(dir.file("big.png"), level(8 * 224, 8 * 100));
  RunResult prg = runPixfold({"-map", "-cc", "big.png"}, dir.path());
  EXPECT_EQ(prg.status, 1);
  EXPECT_TRUE(contains(prg.errWithoutDates(),
                       "the level needs 46864 bytes from $2000, more than the 44800 up to $CEFF "
                       "that a prg holds; -format raw writes levels of up to 262144 cells"))
      << prg.errWithoutDates();
  RunResult raw = runPixfold({"-map", "-cc", "-f", "raw", "big.png"}, dir.path());
  ASSERT_EQ(raw.status, 0) << raw.errWithoutDates();
  EXPECT_EQ(readFile(dir.file("big.charset.bin")).size(), 2048u);
  EXPECT_EQ(readFile(dir.file("big.map.bin")).size(), 22400u);
  // The header as at $2800: 224 columns, 100 rows, no tiles, singlecolor
  // with a colour per cell, black behind.
  EXPECT_EQ(readFile(dir.file("big.level.bin")).substr(0, 8), std::string("\xe0\x00\x64\x00\x01\x01\x02\x00", 8));
  EXPECT_EQ(readFile(dir.file("big.colormap.bin")).size(), 22400u);
  // Two characters: the white diagonal and the red one, by colour alone
  // one shape, so one character; the colour map tells them apart.
  const std::string map = readFile(dir.file("big.map.bin"));
  EXPECT_EQ(map.find_first_not_of('\0'), std::string::npos);
  const std::string colors = readFile(dir.file("big.colormap.bin"));
  EXPECT_EQ(colors.substr(0, 4), std::string("\x01\x02\x01\x02", 4));

  // Tiles: one tile of two cells across; its tile set and tile map.
  RunResult tiled = runPixfold({"-map", "-cc", "-tile", "2x2", "-f", "raw", "-o", "tiled", "big.png"}, dir.path());
  ASSERT_EQ(tiled.status, 0) << tiled.errWithoutDates();
  EXPECT_EQ(readFile(dir.file("tiled.tiles.bin")), std::string(4, '\0'));
  EXPECT_EQ(readFile(dir.file("tiled.tilemap.bin")), std::string(112 * 50, '\0'));
}
