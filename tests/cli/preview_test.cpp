// -preview: the pictures pixfold writes beside its files, read back with
// pixfold's own decoder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "decode.h"
#include "fixtures.h"
#include "legal_pictures.h"

namespace {

namespace fs = std::filesystem;

Raster decoded(const std::string& path) {
  Raster r;
  Status s = decodeImage(readFile(path), &r);
  EXPECT_TRUE(s.ok()) << path << ": " << s.message();
  return r;
}

// How many pixels of the raster differ from the picture (all when the sizes differ).
int64_t differences(const Raster& r, const Picture& p) {
  if (r.width() != p.width || r.height() != p.height) return int64_t{p.width} * p.height;
  int64_t n = 0;
  for (int y = 0; y < p.height; y++)
    for (int x = 0; x < p.width; x++) n += !(r.at(r.left + x, r.top + y) == p.at(x, y));
  return n;
}

}  // namespace

// A picture within its mode's rules previews exactly as drawn, in the
// palette it was drawn in: a screenshot as 384x272 with its border, a
// sprite sheet whole.
TEST(Preview, ShowsWhatWasDrawnInItsPalette) {
  struct Case {
    const char* what;
    Picture picture;
    std::vector<std::string> options;
  } cases[] = {
      {"koala screenshot in colodore", draw(bitmapGrid(41, true), paletteNamed("colodore"), 10), {}},
      {"hires screenshot in pepto, with displayer", draw(bitmapGrid(42, false), paletteNamed("pepto"), 3), {"-d"}},
      {"multicolor sprites in godot", draw(spriteGrid(43, 3, 2, {0, 5, 7, 11}), paletteNamed("godot")),
       {"-bpc", "0,5,7,11"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writePng(dir.file("pic.png"), c.picture);
    std::vector<std::string> args = {"-q", "-p"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("pic.png");
    RunResult r = runPixfold(args, dir.path());
    ASSERT_EQ(r.status, 0) << r.errWithoutDates();
    EXPECT_EQ(r.errWithoutDates(), "");
    ASSERT_TRUE(fs::exists(dir.file("pic.prg")));
    EXPECT_EQ(differences(decoded(dir.file("pic.preview.png")), c.picture), 0);
    EXPECT_FALSE(fs::exists(dir.file("pic.lost.png")));
  }
}

// A 320x200 picture previews inside the border it gets; the singlecolor
// charset displayer shows white on black, and the preview says so.
TEST(Preview, ScreenOfACharsetWithDisplayer) {
  TempDir dir;
  Grid grid = charsetGrid(44, {2, 14}, 100);
  writePng(dir.file("pic.png"), draw(grid, paletteNamed("pepto")));
  RunResult r = runPixfold({"-q", "-p", "-d", "-bpc", "2", "pic.png"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.errWithoutDates();
  Grid shown = grid;
  for (uint8_t& c : shown.colors) c = c == 2 ? 0 : 1;
  EXPECT_EQ(differences(decoded(dir.file("pic.preview.png")), draw(shown, paletteNamed("pepto"), 0)), 0);
}

namespace {

// Koala cells with an odd hires pixel in cell 41: that pixel is lost.
Picture koalaWithOneOddPixel() {
  Picture p = draw(bitmapGrid(45, true, 0), paletteNamed("pepto"));
  const int x = 8 + 3, y = 8 + 2;  // cell 41, the right pixel of a pair
  p.set(x, y, p.at(x - 1, y) == pepto(0) ? pepto(1) : pepto(0));
  return p;
}

// The map's 4x4 block of source pixel (x, y).
RGB blockAt(const Raster& map, int x, int y, int dx, int dy) { return map.at(map.left + 4 * x + dx, map.top + 4 * y + dy); }

bool isMark(RGB c) { return c == RGB{255, 0, 255}; }

}  // namespace

// The lost pixel is ringed in the mark colour with its own colour inside;
// its cell stays bright, the others are dimmed. With -strict the map is
// written and the file is not.
TEST(Preview, LostMapRingsTheLostPixels) {
  for (bool strict : {false, true}) {
    SCOPED_TRACE(strict ? "-strict" : "");
    TempDir dir;
    const Picture source = koalaWithOneOddPixel();
    writePng(dir.file("pic.png"), source);
    std::vector<std::string> args = {"-q", "-p", "pic.png"};
    if (strict) args.insert(args.begin(), "-s");
    RunResult r = runPixfold(args, dir.path());
    EXPECT_EQ(r.status, strict ? 1 : 0) << r.errWithoutDates();
    EXPECT_EQ(fs::exists(dir.file("pic.prg")), !strict);
    EXPECT_EQ(fs::exists(dir.file("pic.preview.png")), !strict);
    Raster map = decoded(dir.file("pic.lost.png"));
    ASSERT_EQ(map.width(), 1280);
    ASSERT_EQ(map.height(), 800);
    EXPECT_TRUE(isMark(blockAt(map, 11, 10, 0, 0)));
    EXPECT_TRUE(isMark(blockAt(map, 11, 10, 3, 2)));
    EXPECT_EQ(blockAt(map, 11, 10, 1, 1), source.at(11, 10));
    EXPECT_EQ(blockAt(map, 10, 10, 1, 1), source.at(10, 10)) << "the lost pixel's cell is bright";
    EXPECT_FALSE(blockAt(map, 0, 0, 1, 1) == source.at(0, 0)) << "other cells are dimmed";
    EXPECT_FALSE(isMark(blockAt(map, 10, 10, 0, 0)));
  }
}

// A refused picture gets its clash map, named after the output it would
// have had: the cell at fault framed, the others dimmed; no file.
TEST(Preview, ClashMapFramesTheCellsAtFault) {
  TempDir dir;
  Picture p = draw(bitmapGrid(46, true, 0), paletteNamed("pepto"));
  // A fifth colour in cell 41.
  for (int c = 0; c < 16; c++) {
    bool inCell = false;
    for (int y = 8; y < 16; y++)
      for (int x = 8; x < 16; x++) inCell |= p.at(x, y) == pepto(c);
    if (!inCell) {
      p.set(12, 12, pepto(c));
      p.set(13, 12, pepto(c));
      break;
    }
  }
  writePng(dir.file("pic.png"), p);
  RunResult r = runPixfold({"-q", "-p", "-o", "out.prg", "pic.png"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists(dir.file("out.prg")));
  Raster map = decoded(dir.file("out.clashes.png"));
  ASSERT_EQ(map.width(), 1280);
  EXPECT_TRUE(isMark(blockAt(map, 8, 8, 0, 0))) << "top-left corner of cell 41";
  EXPECT_TRUE(isMark(blockAt(map, 15, 15, 3, 3))) << "bottom-right corner of cell 41";
  EXPECT_EQ(blockAt(map, 12, 12, 1, 1), p.at(12, 12));
  EXPECT_FALSE(isMark(blockAt(map, 12, 12, 0, 0))) << "inside the cell no mark";
  EXPECT_FALSE(blockAt(map, 0, 0, 1, 1) == p.at(0, 0)) << "other cells are dimmed";
}

// pixfold never writes over a picture it reads: a preview name that is an
// input fails before anything is written.
TEST(Preview, NameOfAnInputIsRefused) {
  TempDir dir;
  writePng(dir.file("shot.preview.png"), draw(bitmapGrid(47, true), paletteNamed("pepto")));
  const std::string before = readFile(dir.file("shot.preview.png"));
  RunResult r = runPixfold({"-q", "-p", "-o", "shot.prg", "shot.preview.png"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("output \"shot.preview.png\" is the same file as input \"shot.preview.png\""), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(dir.file("shot.prg")));
  EXPECT_EQ(readFile(dir.file("shot.preview.png")), before);
}

// An animation previews as one GIF of its pictures in order, each as the
// player shows it after its frame.
TEST(Preview, AnimationIsOneGifOfEveryPicture) {
  TempDir dir;
  std::vector<Picture> pictures;
  for (unsigned i = 0; i < 3; i++) {
    pictures.push_back(draw(bitmapGrid(50 + i, true, 6), paletteNamed("pepto"), 14));
    writePng(dir.file("a" + std::to_string(i) + ".png"), pictures.back());
  }
  RunResult r = runPixfold({"-q", "-p", "-d", "a0.png", "a1.png", "a2.png"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.errWithoutDates();
  std::vector<Raster> frames;
  Status s = decodeGifFrames(readFile(dir.file("a0.preview.gif")), &frames);
  ASSERT_TRUE(s.ok()) << s.message();
  ASSERT_EQ(frames.size(), 3u);
  for (size_t i = 0; i < 3; i++) EXPECT_EQ(differences(frames[i], pictures[i]), 0) << "picture " << i;
}

// A GIF's frames keep their delays in the preview.
TEST(Preview, AnimatedGifKeepsItsDelays) {
  TempDir dir;
  std::vector<GifFrame> frames;
  const int delays[] = {25, 0, 7};
  for (unsigned i = 0; i < 3; i++) {
    frames.push_back(gifFrameOf(draw(spriteGrid(60 + i, 2, 1, {0, 2, 5, 7}), paletteNamed("pepto"))));
    frames.back().delay = delays[i];
  }
  writeGif(dir.file("spin.gif"), frames);
  RunResult r = runPixfold({"-q", "-p", "spin.gif"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.errWithoutDates();
  // The graphic control blocks of the preview, in order: 21 f9 04, flags, delay.
  const std::string gif = readFile(dir.file("spin.preview.gif"));
  std::vector<int> found;
  for (size_t at = gif.find("\x21\xf9\x04"); at != std::string::npos; at = gif.find("\x21\xf9\x04", at + 1))
    found.push_back(static_cast<uint8_t>(gif[at + 4]) | static_cast<uint8_t>(gif[at + 5]) << 8);
  EXPECT_EQ(found, (std::vector<int>{25, 0, 7}));
}

// Background missing: the cells of four colours without the colour most of
// them share are the ones framed.
TEST(Preview, ClashMapOfAMissingBackground) {
  TempDir dir;
  Picture p(320, 200, pepto(0));
  std::vector<bool> atFault(1000, false);
  for (int cell = 0; cell < 1000; cell++) {
    const int x = cell % 40 * 8, y = cell / 40 * 8;
    atFault[static_cast<size_t>(cell)] = cell % 10 == 3;
    if (atFault[static_cast<size_t>(cell)]) p.fillRect(x, y, 8, 8, pepto(1));
    p.fillRect(x, y, 2, 1, pepto(2 + cell % 3));
    p.fillRect(x + 2, y, 2, 1, pepto(6 + cell % 3));
    p.fillRect(x + 4, y, 2, 1, pepto(10 + cell % 3));
  }
  writePng(dir.file("pic.png"), p);
  RunResult r = runPixfold({"-q", "-p", "pic.png"}, dir.path());
  EXPECT_EQ(r.status, 1);
  Raster map = decoded(dir.file("pic.clashes.png"));
  ASSERT_EQ(map.width(), 1280);
  for (int cell = 0; cell < 1000; cell++)
    ASSERT_EQ(isMark(blockAt(map, cell % 40 * 8, cell / 40 * 8, 0, 0)), atFault[static_cast<size_t>(cell)]) << cell;
}
