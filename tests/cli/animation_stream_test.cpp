// Animations as they stream: one background for every koala frame, hires
// animations, GIFs optimised as tools save them, and the player's limits.
// The files pixfold writes are read back with the renderer and compared
// with the frames as drawn, after every frame file.

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "animated_gif.h"
#include "fixtures.h"
#include "inspect.h"
#include "player.h"
#include "render.h"

namespace {

namespace fs = std::filesystem;

// A picture drawn in colour numbers, written in "pepto".
struct Drawing {
  int width = 320, height = 200;
  std::vector<uint8_t> colors = std::vector<uint8_t>(320 * 200, 0);
  void set(int x, int y, uint8_t c) { colors[static_cast<size_t>(y) * width + x] = c; }
  uint8_t at(int x, int y) const { return colors[static_cast<size_t>(y) * width + x]; }
  Picture picture() const {
    Picture p(width, height);
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) p.set(x, y, pepto(at(x, y)));
    return p;
  }
};

// Koala cells of the four colours `cellColors(cell)` gives, the first of
// them on most pixel pairs, the others on one pair each.
template <typename Colors>
Drawing koalaDrawing(Colors cellColors) {
  Drawing d;
  for (int cell = 0; cell < 1000; cell++) {
    const std::array<uint8_t, 4> c = cellColors(cell);
    const int x0 = cell % 40 * 8, y0 = cell / 40 * 8;
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x += 2) {
        const int pair = y == 1 && x < 6 ? 1 + x / 2 : 0;
        d.set(x0 + x, y0 + y, c[pair]);
        d.set(x0 + x + 1, y0 + y, c[pair]);
      }
  }
  return d;
}

std::vector<uint8_t> bytesOf(const std::string& path) {
  std::string s = readFile(path);
  return {s.begin(), s.end()};
}

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Pixels where the shown picture differs from the drawing.
int64_t misses(const C64Picture& shown, const Drawing& drawn) {
  if (shown.width != drawn.width || shown.height != drawn.height) return -1;
  int64_t n = 0;
  for (int y = 0; y < drawn.height; y++)
    for (int x = 0; x < drawn.width; x++) n += shown.at(x, y) != drawn.at(x, y);
  return n;
}

// Plays a koala animation's files: the main file, then frames 1..n-1, 0.
void expectKoalaFramesAsDrawn(const TempDir& dir, const std::string& stem, const std::vector<Drawing>& drawings) {
  const std::vector<uint8_t> first = bytesOf(dir.file(stem + ".prg"));
  std::vector<std::vector<uint8_t>> frames;
  for (size_t k = 0; k < drawings.size(); k++) frames.push_back(bytesOf(dir.file(stem + ".frame" + std::to_string(k) + ".prg")));
  std::vector<std::span<const uint8_t>> order;
  for (size_t step = 1; step <= drawings.size(); step++) order.push_back(frames[step % drawings.size()]);
  std::vector<Rendering> shown;
  Status s = renderKoalaAnimation(first, order, &shown);
  ASSERT_TRUE(s.ok()) << s.message();
  ASSERT_EQ(shown.size(), drawings.size());
  for (size_t step = 1; step <= drawings.size(); step++) {
    const size_t picture = step % drawings.size();
    EXPECT_EQ(misses(shown[step - 1].picture, drawings[picture]), 0) << "after frame file " << picture;
  }
}

// A koala picture over `background` with two more colours in every cell:
// no cell of four colours, so any background serves it.
Drawing koalaOver(uint8_t background, int variant) {
  Drawing d;
  std::fill(d.colors.begin(), d.colors.end(), background);
  for (int cell = 0; cell < 1000; cell++) {
    const int x = cell % 40 * 8, y = cell / 40 * 8;
    for (int dx = 0; dx < 2; dx++) {
      d.set(x + dx, y, static_cast<uint8_t>(1 + (cell + variant) % 2));
      d.set(x + 4 + dx, y + 3, static_cast<uint8_t>(5 + (cell + variant) % 3));
    }
  }
  return d;
}

TEST(StreamedAnimation, KoalaFramesOfOtherBackgroundsShareOne) {
  const Drawing a = koalaOver(3, 0), b = koalaOver(14, 1);
  TempDir dir;
  writePng(dir.file("a.png"), a.picture());
  writePng(dir.file("b.png"), b.picture());
  // Each alone takes a background of its own.
  ASSERT_EQ(runPixfold({"-q", "-o", "alone-a.prg", "a.png"}, dir.path()).status, 0);
  ASSERT_EQ(runPixfold({"-q", "-o", "alone-b.prg", "b.png"}, dir.path()).status, 0);
  EXPECT_EQ(bytesOf(dir.file("alone-a.prg"))[2 + 10000] & 15, 3);  // border << 4 | background
  EXPECT_EQ(bytesOf(dir.file("alone-b.prg"))[2 + 10000] & 15, 14);

  RunResult r = runPixfold({"-q", "a.png", "b.png"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  expectKoalaFramesAsDrawn(dir, "a", {a, b});
  EXPECT_EQ(bytesOf(dir.file("a.prg"))[2 + 10000] & 15, 3);
}

TEST(StreamedAnimation, SecondPassWhenTheFirstBackgroundDoesNotFitALaterFrame) {
  // The first picture could take 3 or 9, and its analysis picks 3; the
  // second has no 3 in its cells: both are converted again over 9.
  const Drawing a = koalaDrawing([](int cell) { return std::array<uint8_t, 4>{3, 9, uint8_t(10 + cell % 3), uint8_t(13 + cell % 2)}; });
  const Drawing b = koalaDrawing([](int cell) { return std::array<uint8_t, 4>{9, 7, 8, uint8_t(10 + cell % 2)}; });
  const Drawing c = koalaDrawing([](int cell) { return std::array<uint8_t, 4>{3, 9, 5, uint8_t(6 + cell % 2)}; });
  TempDir dir;
  writePng(dir.file("a.png"), a.picture());
  writePng(dir.file("b.png"), b.picture());
  writePng(dir.file("c.png"), c.picture());
  RunResult r = runPixfold({"-q", "a.png", "b.png", "c.png"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(bytesOf(dir.file("a.prg"))[2 + 10000] & 15, 9);
  expectKoalaFramesAsDrawn(dir, "a", {a, b, c});
}

TEST(StreamedAnimation, NoSharedBackgroundFailsNamingFramesAndCells) {
  // Every cell of the first holds 3 and 5, every cell of the second 14 and
  // 9 (cell 41 the first of them with 0 in the place of 12).
  const Drawing a = koalaDrawing([](int cell) { return std::array<uint8_t, 4>{3, 5, uint8_t(6 + cell % 3), uint8_t(12 + cell % 2)}; });
  const Drawing b = koalaDrawing([](int cell) {
    return std::array<uint8_t, 4>{14, 9, uint8_t(10 + cell % 2), uint8_t(cell >= 41 ? 0 : 12 + cell % 2)};
  });
  TempDir dir;
  writePng(dir.file("a.png"), a.picture());
  writePng(dir.file("b.png"), b.picture());
  RunResult r = runPixfold({"-q", "a.png", "b.png"}, dir.path());
  EXPECT_EQ(r.status, 1);
  const std::string err = r.errWithoutDates();
  EXPECT_NE(err.find("handleAnimation failed: no background colour fits every frame (colour 0 by frame 1 cell 0, "),
            std::string::npos)
      << err;
  for (const char* reason : {"3 by frame 2 cell 0, ", "5 by frame 2 cell 0, ", "9 by frame 1 cell 0, ", "14 by frame 1 cell 0, "})
    EXPECT_NE(err.find(reason), std::string::npos) << reason << "\n" << err;
  EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a.png", "b.png"}));
}

// A hires file with each frame file applied: 9 bytes a cell, no colour RAM.
std::vector<uint8_t> applyHiresFrame(std::vector<uint8_t> file, const std::vector<uint8_t>& frame) {
  EXPECT_EQ(frame[0], 0x00);
  EXPECT_EQ(frame[1], 0x20);
  size_t at = 2;
  while (at < frame.size() && frame[at] != 0) {
    const int count = frame[at];
    EXPECT_LE(count, 254) << "a chunk holds 1 to 254 cells";
    const int bitmap = frame[at + 1] | frame[at + 2] << 8, cell = frame[at + 3] | frame[at + 4] << 8;
    EXPECT_EQ(bitmap, 8 * cell);
    at += 5;
    for (int k = 0; k < count; k++, at += 9) {
      std::copy_n(frame.begin() + static_cast<std::ptrdiff_t>(at), 8,
                  file.begin() + 2 + 8 * (cell + k));
      file[2 + 8000 + static_cast<size_t>(cell + k)] = frame[at + 8];
    }
  }
  EXPECT_EQ(at, frame.size() - 1) << "a frame ends with its 00";
  return file;
}

TEST(StreamedAnimation, HiresFramesOfNineBytesACell) {
  std::vector<Drawing> drawings(3);
  for (int f = 0; f < 3; f++) {
    for (int cell = 0; cell < 1000; cell++) {
      const bool changed = f > 0 && cell >= 300 * f && cell < 300 * f + 260;  // runs past 254 cells
      const uint8_t fg = static_cast<uint8_t>(changed ? (cell + f) % 16 : cell % 16), bg = static_cast<uint8_t>((fg + 5) % 16);
      for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
          drawings[static_cast<size_t>(f)].set(cell % 40 * 8 + x, cell / 40 * 8 + y, (x + y + f * changed) % 3 ? bg : fg);
    }
  }
  TempDir dir;
  std::vector<std::string> args = {"-q"};
  for (int f = 0; f < 3; f++) {
    writePng(dir.file("h" + std::to_string(f) + ".png"), drawings[static_cast<size_t>(f)].picture());
    args.push_back("h" + std::to_string(f) + ".png");
  }
  RunResult r = runPixfold(args, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<uint8_t> file = bytesOf(dir.file("h0.prg"));
  ASSERT_EQ(file.size(), 9003u);
  for (int step = 1; step <= 3; step++) {
    const int picture = step % 3;
    file = applyHiresFrame(file, bytesOf(dir.file("h0.frame" + std::to_string(picture) + ".prg")));
    Rendering shown;
    Status s = renderFile(graphicsType::hires, file, {}, &shown);
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(misses(shown.picture, drawings[static_cast<size_t>(picture)]), 0) << "after frame file " << picture;
  }
}

TEST(StreamedAnimation, OptimisedGifsReadAsAViewerShowsThem) {
  // A koala GIF whose later frames hold only the changed rectangle, as
  // "gifsicle -O3" saves it.
  const Drawing a = koalaDrawing([](int cell) { return std::array<uint8_t, 4>{0, 2, 5, uint8_t(6 + cell % 2)}; });
  Drawing b = a;
  for (int y = 16; y < 29; y++)
    for (int x = 16; x < 32; x++) b.set(x, y, y < 24 && x < 24 ? 7 : b.at(x, y));
  Picture patch(16, 13);
  for (int y = 0; y < 13; y++)
    for (int x = 0; x < 16; x++) patch.set(x, y, pepto(b.at(16 + x, 16 + y)));
  TempDir dir;
  writeFile(dir.file("opt.gif"),
            timedGifBytes(320, 200, {{a.picture(), 0, 0, 10, 1}, {patch, 16, 16, 10, 1}}));
  RunResult r = runPixfold({"-q", "opt.gif"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  expectKoalaFramesAsDrawn(dir, "opt", {a, b});

  // Sprites whose second frame marks the unchanged pixels transparent: it
  // converts as the picture a viewer shows.
  Picture first(24, 21, pepto(0)), second(24, 21, pepto(0));
  for (int y = 0; y < 21; y++)
    for (int x = 0; x < 24; x += 2) {
      const int c = (x / 2 + y) % 4;
      const int d = x < 12 ? c : (c + 1) % 4;
      const int colors[4] = {0, 2, 5, 7};
      first.fillRect(x, y, 2, 1, pepto(colors[c]));
      second.fillRect(x, y, 2, 1, pepto(colors[d]));
    }
  GifFrame delta = gifFrameOf(second);
  delta.colors.push_back({255, 0, 255});
  const uint8_t clear = static_cast<uint8_t>(delta.colors.size() - 1);
  delta.transparentIndex = clear;
  for (int y = 0; y < 21; y++)
    for (int x = 0; x < 12; x++) delta.indexes[static_cast<size_t>(y * 24 + x)] = clear;
  writeGif(dir.file("delta.gif"), {gifFrameOf(first), delta});
  writePng(dir.file("second.png"), second);
  r = runPixfold({"-q", "-m", "mcsprites", "-bpc", "0,2,5,7", "delta.gif"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  r = runPixfold({"-q", "-m", "mcsprites", "-bpc", "0,2,5,7", "second.png"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<uint8_t> animation = bytesOf(dir.file("delta.prg")), alone = bytesOf(dir.file("second.prg"));
  ASSERT_EQ(animation.size(), 2u + 2 * 64);
  EXPECT_EQ(std::vector<uint8_t>(animation.begin() + 66, animation.end()),
            std::vector<uint8_t>(alone.end() - 64, alone.end()));
}

TEST(StreamedAnimation, PlayerThatDoesNotFitWritesNothing) {
  // Every picture changes every cell: about 10 KB a frame, more than the
  // C64 holds beside the player after four of them.
  std::vector<std::string> args = {"-q", "-play"};
  TempDir dir;
  for (int f = 0; f < 6; f++) {
    const Drawing d = koalaDrawing([f](int cell) {
      return std::array<uint8_t, 4>{0, uint8_t(1 + (cell + f) % 5), uint8_t(6 + (cell + f) % 4), uint8_t(10 + (cell + f) % 5)};
    });
    writePng(dir.file("f" + std::to_string(f) + ".png"), d.picture());
    args.push_back("f" + std::to_string(f) + ".png");
  }
  RunResult r = runPixfold(args, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errWithoutDates().find("handleAnimation failed: the player does not fit: the animation needs "),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.errWithoutDates().find(" bytes of C64 memory behind the player, but "), std::string::npos);
  for (const std::string& name : filesIn(dir.path())) EXPECT_EQ(fs::path(name).extension(), ".png") << name;

  // Three of them fit; the player comes beside the usual files.
  args.resize(5);
  r = runPixfold(args, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<uint8_t> player = bytesOf(dir.file("f0.play.prg"));
  EXPECT_LE(0x0801 + player.size() - 2, 0xcc00u);
  // Separate files show for 1/10 s: 5 refreshes, behind the first picture.
  const size_t firstDelay = playkoalaDisplayer.size() + 10001;
  ASSERT_GT(player.size(), firstDelay + 2);
  EXPECT_EQ(player[firstDelay], 5);
  EXPECT_EQ(player[firstDelay + 1], 0);
  EXPECT_EQ(player.back(), 0xff) << "the end of the frames";

  // A single picture has nothing to play.
  r = runPixfold({"-play", "f0.png"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errWithoutDates().find("-play needs an animation"), std::string::npos) << r.err;
}

}  // namespace
