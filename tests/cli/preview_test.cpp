// -preview: the pictures pixfold writes beside its files, read back with
// pixfold's own decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "decode.h"
#include "text_format.h"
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

namespace {

// The grid with a pixel at (x, y), the right one of a pair, unlike its left
// neighbour in a colour its cell already holds (or the background): a pair
// shows one colour, so the pixel is lost and nothing else.
Grid withOddPixel(Grid g, int x, int y) {
  const uint8_t left = g.at(x - 1, y);
  uint8_t odd = left == 0 ? 1 : 0;
  for (int cy = y / 8 * 8; cy < y / 8 * 8 + 8; cy++)
    for (int cx = x / 8 * 8; cx < x / 8 * 8 + 8; cx++)
      if (g.at(cx, cy) != left) odd = g.at(cx, cy);
  g.at(x, y) = odd;
  return g;
}

// The grid with a colour in cell `cell` that the cell lacks, on a pixel pair.
Grid withFifthColour(Grid g, int cell) {
  const int x0 = cell % 40 * 8, y0 = cell / 40 * 8;
  std::vector<bool> inCell(16, false);
  for (int y = y0; y < y0 + 8; y++)
    for (int x = x0; x < x0 + 8; x++) inCell[g.at(x, y)] = true;
  for (uint8_t c = 0; c < 16; c++)
    if (!inCell[c]) {
      g.at(x0 + 4, y0 + 4) = c;
      g.at(x0 + 5, y0 + 4) = c;
      break;
    }
  return g;
}

// Cells of four colours where every tenth lacks the colour the others share.
Picture missingBackground() {
  Picture p(320, 200, pepto(0));
  for (int cell = 0; cell < 1000; cell++) {
    const int x = cell % 40 * 8, y = cell / 40 * 8;
    if (cell % 10 == 3) p.fillRect(x, y, 8, 8, pepto(1));
    p.fillRect(x, y, 2, 1, pepto(2 + cell % 3));
    p.fillRect(x + 2, y, 2, 1, pepto(6 + cell % 3));
    p.fillRect(x + 4, y, 2, 1, pepto(10 + cell % 3));
  }
  return p;
}

// As the maps dim the cells that are not at fault.
RGB dimmedColour(RGB c) {
  auto d = [](uint8_t v) { return static_cast<uint8_t>(v / 3 + 85); };
  return {d(c.R), d(c.G), d(c.B)};
}

// The pixels where a map differs from the map of `shown`: every pixel a
// 4x4 block with its colour inside, bright in the cells `bright` names and
// dimmed elsewhere, the block's top-left corner in the mark colour where
// `marked` says (a ringed pixel, or the top and left edge of a framed
// cell). Counts the blocks that differ, and tells the first.
int64_t mapDifferences(const Raster& map, const Picture& shown, const std::function<bool(int cx, int cy)>& bright,
                       const std::function<bool(int x, int y)>& marked, std::string* first) {
  if (map.width() != 4 * shown.width || map.height() != 4 * shown.height) {
    *first = "size " + std::to_string(map.width()) + "x" + std::to_string(map.height());
    return int64_t{shown.width} * shown.height;
  }
  int64_t n = 0;
  for (int y = 0; y < shown.height; y++)
    for (int x = 0; x < shown.width; x++) {
      const RGB inside = bright(x / 8, y / 8) ? shown.at(x, y) : dimmedColour(shown.at(x, y));
      const RGB corner = marked(x, y) ? RGB{255, 0, 255} : inside;
      if (blockAt(map, x, y, 1, 1) == inside && blockAt(map, x, y, 0, 0) == corner) continue;
      if (n++ == 0) *first = "pixel " + std::to_string(x) + ", " + std::to_string(y);
    }
  return n;
}

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Writes the pictures as separate PNG files a0.png, a1.png, ... or as the
// frames of anim.gif; returns the file names.
std::vector<std::string> writeAnimation(const TempDir& dir, const std::vector<Picture>& pictures, bool gif) {
  if (!gif) {
    std::vector<std::string> names;
    for (size_t i = 0; i < pictures.size(); i++) {
      names.push_back("a" + std::to_string(i) + ".png");
      writePng(dir.file(names.back()), pictures[i]);
    }
    return names;
  }
  std::vector<GifFrame> frames;
  for (const Picture& p : pictures) frames.push_back(gifFrameOf(p));
  writeGif(dir.file("anim.gif"), frames);
  return {"anim.gif"};
}

}  // namespace

// An animation that loses pixels gets one lost map, of its first picture
// that loses any (the one the warning names), with that picture's lost
// pixels ringed; the lost pixels of later pictures are not on it. With
// -strict the map is written and no file of the animation.
TEST(Preview, AnimationLostMapShowsTheFirstPictureThatLosesPixels) {
  const Palette& pepto = paletteNamed("pepto");
  struct Case {
    const char* what;
    std::vector<Grid> grids;
    bool gif;
    std::vector<std::string> options;
    size_t shown;               // the picture on the map
    int x, y;                   // its lost pixel
    std::string map;            // the map's name
    std::vector<std::string> files;  // written besides the inputs and the map, without -strict
  } cases[] = {
      {"koala files, the second picture loses",
       {bitmapGrid(70, true, 0), withOddPixel(bitmapGrid(71, true, 0), 11, 10),
        withOddPixel(bitmapGrid(72, true, 0), 161, 100)},
       false, {}, 1, 11, 10, "a0.lost.png",
       {"a0.frame0.prg", "a0.frame1.prg", "a0.frame2.prg", "a0.preview.gif", "a0.prg"}},
      // Picture 0 is told last, after frame 0 brings it back.
      {"koala GIF, the first picture loses, and the third",
       {withOddPixel(bitmapGrid(73, true, 0), 201, 57), bitmapGrid(74, true, 0),
        withOddPixel(bitmapGrid(75, true, 0), 11, 10)},
       true, {"-o", "loop.prg"}, 0, 201, 57, "loop.lost.png",
       {"loop.frame0.prg", "loop.frame1.prg", "loop.frame2.prg", "loop.preview.gif", "loop.prg"}},
      {"multicolor sprite GIF, the third picture loses",
       {spriteGrid(76, 2, 1, {0, 2, 5, 7}), spriteGrid(77, 2, 1, {0, 2, 5, 7}),
        withOddPixel(spriteGrid(78, 2, 1, {0, 2, 5, 7}), 29, 13)},
       true, {}, 2, 29, 13, "anim.lost.png", {"anim.preview.gif", "anim.prg"}},
  };
  for (const Case& c : cases) {
    for (bool strict : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (strict ? ", -strict" : ""));
      TempDir dir;
      std::vector<Picture> pictures;
      for (const Grid& g : c.grids) pictures.push_back(draw(g, pepto));
      std::vector<std::string> args = {"-p"};
      if (strict) args.push_back("-s");
      args.insert(args.end(), c.options.begin(), c.options.end());
      const std::vector<std::string> inputs = writeAnimation(dir, pictures, c.gif);
      args.insert(args.end(), inputs.begin(), inputs.end());
      RunResult r = runPixfold(args, dir.path());
      EXPECT_EQ(r.status, strict ? 1 : 0) << r.errWithoutDates();
      EXPECT_NE(r.err.find(sformat("the first in picture %d, ", c.shown)), std::string::npos) << r.err;
      EXPECT_NE(r.out.find(sformat("lost pixels %q\n", c.map)), std::string::npos) << r.out;
      std::vector<std::string> expected = inputs;
      expected.push_back(c.map);
      if (!strict) expected.insert(expected.end(), c.files.begin(), c.files.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(namesIn(dir.path()), expected);

      std::string first;
      const int cx = c.x / 8, cy = c.y / 8;
      EXPECT_EQ(mapDifferences(
                    decoded(dir.file(c.map)), pictures[c.shown], [&](int x, int y) { return x == cx && y == cy; },
                    [&](int x, int y) { return x == c.x && y == c.y; }, &first),
                0)
          << first;
    }
  }
}

// A frame of an animation refused for its cells gets the clash map a
// single picture would, named after the animation's output; the lines and
// the exit status stay as without -p, and no file of the animation is written.
TEST(Preview, ClashMapOfARefusedAnimationFrame) {
  const Palette& pepto = paletteNamed("pepto");
  struct Case {
    const char* what;
    std::vector<Picture> pictures;
    bool gif;
    std::vector<std::string> options;
    size_t refused;  // the frame on the map
    std::function<bool(int cell)> atFault;
    std::string map;
  } cases[] = {
      {"koala files, a fifth colour in the second",
       {draw(bitmapGrid(80, true, 0), pepto), draw(withFifthColour(bitmapGrid(81, true, 0), 41), pepto),
        draw(bitmapGrid(82, true, 0), pepto)},
       false, {"-o", "out.prg"}, 1, [](int cell) { return cell == 41; }, "out.clashes.png"},
      {"GIF forced to hires, three colours in a cell of the third",
       {draw(bitmapGrid(83, false), pepto), draw(bitmapGrid(84, false), pepto),
        draw(withFifthColour(bitmapGrid(85, false), 607), pepto)},
       true, {"-m", "hires"}, 2, [](int cell) { return cell == 607; }, "anim.clashes.png"},
      {"koala files, the background missing in the first",
       {missingBackground(), draw(bitmapGrid(86, true, 0), pepto)},
       false, {}, 0, [](int cell) { return cell % 10 == 3; }, "a0.clashes.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir plainDir, dir;
    std::vector<std::string> args = c.options;
    const std::vector<std::string> inputs = writeAnimation(dir, c.pictures, c.gif);
    writeAnimation(plainDir, c.pictures, c.gif);
    args.insert(args.end(), inputs.begin(), inputs.end());
    RunResult plain = runPixfold(args, plainDir.path());
    args.insert(args.begin(), "-p");
    RunResult r = runPixfold(args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(r.errWithoutDates(), plain.errWithoutDates());
    EXPECT_EQ(r.out, plain.out + sformat("clash map %q\n", c.map));
    std::vector<std::string> expected = inputs;
    expected.push_back(c.map);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dir.path()), expected);

    std::string first;
    EXPECT_EQ(mapDifferences(
                  decoded(dir.file(c.map)), c.pictures[c.refused], [&](int x, int y) { return c.atFault(y * 40 + x); },
                  [&](int x, int y) { return (x % 8 == 0 || y % 8 == 0) && c.atFault(y / 8 * 40 + x / 8); }, &first),
              0)
        << first;
  }
}

// The lost and clash map names of an animation are claimed with its other
// outputs: one that is an input fails before anything is written.
TEST(Preview, AnimationMapNamedAsAnInputIsRefused) {
  const Palette& pepto = paletteNamed("pepto");
  struct Case {
    const char* what;
    Picture second;  // written as a.lost.png or a.clashes.png, after a.png
    std::string name;
  } cases[] = {
      {"lost map", draw(withOddPixel(bitmapGrid(90, true, 0), 11, 10), pepto), "a.lost.png"},
      {"clash map", draw(withFifthColour(bitmapGrid(91, true, 0), 41), pepto), "a.clashes.png"},
  };
  for (const Case& c : cases) {
    for (bool strict : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (strict ? ", -strict" : ""));
      TempDir dir;
      writePng(dir.file("a.png"), draw(bitmapGrid(92, true, 0), pepto));
      writePng(dir.file(c.name), c.second);
      const std::string before = readFile(dir.file(c.name));
      std::vector<std::string> args = {"-q", "-p", "a.png", c.name};
      if (strict) args.insert(args.begin(), "-s");
      RunResult r = runPixfold(args, dir.path());
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(sformat("output %q is the same file as input %q", c.name, c.name)), std::string::npos)
          << r.err;
      std::vector<std::string> expected = {"a.png", c.name};
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(namesIn(dir.path()), expected);
      EXPECT_EQ(readFile(dir.file(c.name)), before);
    }
  }
}
