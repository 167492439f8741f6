// The check after every conversion: each way a file can silently show
// something else than what was drawn gives its warning line, the exit
// status stays 0, and with -strict it is an error and nothing is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fixtures.h"

namespace {

namespace fs = std::filesystem;

// Pixel pairs: x is a pair column (0 to 159).
void setPair(Picture& p, int x, int y, RGB c) {
  p.set(2 * x, y, c);
  p.set(2 * x + 1, y, c);
}

// Hires detail at odd x in every cell, in 7 colours over all, and one cell
// of three colours: the picture is detected as koala, and every odd detail
// and the right pixel of the brown pair are lost.
Picture hiresWithOneKoalaCell() {
  Picture p(320, 200, pepto(0));
  for (int cell = 0; cell < 1000; cell++) p.set(cell % 40 * 8 + 1, cell / 40 * 8, pepto(1 + cell % 6));
  p.set(2, 1, pepto(9));
  return p;
}

// Four colours that never meet in the fullest cell: most cells hold black,
// red and blue, every tenth black and yellow instead.
Picture charsetMissingAColour() {
  Picture p(320, 200, pepto(0));
  for (int cell = 0; cell < 1000; cell++) {
    int x = cell % 40 * 4, y = cell / 40 * 8;
    if (cell % 10 == 9) {
      setPair(p, x, y, pepto(7));
    } else {
      setPair(p, x, y, pepto(2));
      setPair(p, x + 1, y + 1, pepto(6));
    }
  }
  return p;
}

// Four colours of 8 and up in every cell: whichever takes bitpair 11 shows
// only in its low three bits.
Picture charsetOfHighColours() {
  Picture p(320, 200, pepto(8));
  for (int cell = 0; cell < 1000; cell++) {
    int x = cell % 40 * 4, y = cell / 40 * 8;
    setPair(p, x, y, pepto(9));
    setPair(p, x + 1, y, pepto(12));
    setPair(p, x + 2, y, pepto(15));
  }
  return p;
}

// Koala cells over `background`: two more colours in each. Over blue, in
// every fifth cell the first of them is the background too.
Picture koalaOver(int background) {
  Picture p(320, 200, pepto(background));
  for (int cell = 0; cell < 1000; cell++) {
    int x = cell % 40 * 4, y = cell / 40 * 8;
    setPair(p, x, y, pepto(2 + cell % 5));
    setPair(p, x + 1, y + 2, pepto(8 + cell % 5));
  }
  return p;
}

// Koala cells of two colour sets: forced into a multicolor charset, the
// colours outside the fullest cell (orange, brown) show as its bitpair 00.
Picture koalaOfTwoColourSets() {
  Picture p(320, 200, pepto(0));
  for (int cell = 0; cell < 1000; cell++) {
    int x = cell % 40 * 4, y = cell / 40 * 8;
    const int set = cell % 2 ? 3 : 0;
    setPair(p, x, y, pepto(2 + set));
    setPair(p, x + 1, y, pepto(5 + set));
    setPair(p, x + 2, y, pepto(6 + set));
  }
  return p;
}

// Pepto colours and one almost white.
Picture nearWhite() {
  Picture p = koalaOver(0);
  p.set(100, 100, RGB{250, 250, 250});
  p.set(101, 100, RGB{250, 250, 250});
  p.set(110, 100, pepto(1));
  p.set(111, 100, pepto(1));
  return p;
}

// A sheet of 2x2 sprites, black with a white dot at an odd x in the
// second row of cells: forced into a bitmap, the dot is lost in the cell
// the screen shows it in.
Picture sheetWithOddDot() {
  Picture p(48, 42, pepto(0));
  p.set(1, 8, pepto(1));
  p.set(3, 9, pepto(2));
  return p;
}

// A screen picture forced into sprites: its 13x9 sprites leave the last 8
// columns and 11 rows out, 5032 pixels. With `dot`, a white dot at an odd x in the
// second sprite of the second row is lost in multicolor too.
Picture screenForSprites(bool dot) {
  Picture p(320, 200, pepto(0));
  p.fillRect(0, 0, 320, 1, pepto(1));
  if (dot) p.set(24 + 3, 21 + 2, pepto(1));
  return p;
}

struct Case {
  const char* what;
  std::vector<Picture> pictures;  // written as pic0.png, pic1.png, ...
  std::vector<std::string> options;
  std::vector<std::string> warnings;  // the logger lines, without date
  std::vector<std::string> files;     // what a run without -strict writes
};

std::vector<Case> cases() {
  return {
      {"odd pixels lost in koala", {hiresWithOneKoalaCell()}, {},
       {"warning: \"pic0.prg\" will not show as drawn: 1001 pixels in 1000 cells differ, the first in cell 0 at "
        "x 1, y 0: drawn white, shown black",
        "warning: \"pic0.png\" written as koala, not as hires: 1 chars hold more than 2 colors, the first: char 0 "
        "(x=0, y=0) 3 > 2 : map[0:1 1:1 9:1]"},
       {"pic0.prg"}},
      {"colours missing from the charset's fullest cell", {charsetMissingAColour()}, {},
       {"warning: \"pic0.prg\" will not show as drawn: 200 pixels in 100 cells differ, the first in cell 9 at "
        "x 72, y 0: drawn yellow, shown black"},
       {"pic0.prg"}},
      {"bitpair 11 from colour 8 up in a multicolor charset", {charsetOfHighColours()}, {},
       {"the bitpair 11 can only contain colors 0-7, singlecolor-mixed mode is not supported, you may want to "
        "consider using -bitpair-colors",
        "warning: \"pic0.prg\" will not show as drawn: 2000 pixels in 1000 cells differ, the first in cell 0 at "
        "x 4, y 0: drawn light grey, shown yellow"},
       {"pic0.prg"}},
      // The frames share one background, so nothing is lost.
      {"koala frames over a different background", {koalaOver(0), koalaOver(6)}, {}, {},
       {"pic0.frame0.prg", "pic0.frame1.prg", "pic0.prg"}},
      {"a forced mode that drops colours", {koalaOfTwoColourSets()}, {"-m", "mccharset"},
       {"warning: \"pic0.prg\" will not show as drawn: 2000 pixels in 500 cells differ, the first in cell 1 at "
        "x 10, y 0: drawn orange, shown blue"},
       {"pic0.prg"}},
      {"colours merged by the palette mapping", {nearWhite()}, {},
       {"\"pic0.png\": 1 colors are not exact in the pepto palette, the worst: {250 250 250} is nearest to white "
        "at distance 15",
        "warning: \"pic0.prg\": the colors {250 250 250} and {255 255 255} both become white"},
       {"pic0.prg"}},
      {"a picture that shows as drawn", {koalaOver(0)}, {}, {}, {"pic0.prg"}},
      // Cells are numbered 40 to a row as the screen shows them, sprites as
      // the sheet holds them; pixels beyond both are in none.
      {"a sprite sheet forced into a bitmap", {sheetWithOddDot()}, {"-m", "koala"},
       {"warning: \"pic0.prg\" will not show as drawn: 2 pixels in 1 cells differ, the first in cell 40 at x 1, y 8: "
        "drawn white, shown black"},
       {"pic0.prg"}},
      {"a screen picture forced into sprites", {screenForSprites(false)}, {"-m", "mcsprites"},
       {"warning: \"pic0.prg\" will not show as drawn: 5032 pixels outside the sprites differ, the first outside the "
        "sprites at x 312, y 0: drawn white, shown nothing"},
       {"pic0.prg"}},
      {"a screen picture forced into multicolor sprites", {screenForSprites(true)}, {"-m", "mcsprites"},
       {"warning: \"pic0.prg\" will not show as drawn: 1 pixels in 1 sprites and 5032 outside them differ, the first "
        "outside the sprites at x 312, y 0: drawn white, shown nothing"},
       {"pic0.prg"}},
  };
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".prg") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(Check, EverySilentLossIsWarned) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::vector<std::string> args = c.options;
    for (size_t i = 0; i < c.pictures.size(); i++) {
      const std::string name = "pic" + std::to_string(i) + ".png";
      writePng(dir.file(name), c.pictures[i]);
      args.push_back(name);
    }
    RunResult plain = runPixfold(args, dir.path());
    EXPECT_EQ(plain.status, 0) << plain.errWithoutDates();
    EXPECT_EQ(lines(plain.errWithoutDates()), c.warnings);
    EXPECT_EQ(filesIn(dir.path()), c.files);

    // -q silences progress, never the warnings.
    if (!c.warnings.empty()) {
      std::vector<std::string> quiet = args;
      quiet.insert(quiet.begin(), "-q");
      RunResult q = runPixfold(quiet, dir.path());
      EXPECT_EQ(q.out, "");
      EXPECT_EQ(lines(q.errWithoutDates()).back(), c.warnings.back());
    }

    TempDir strictDir;
    for (size_t i = 0; i < c.pictures.size(); i++) writePng(strictDir.file("pic" + std::to_string(i) + ".png"), c.pictures[i]);
    std::vector<std::string> strict = args;
    strict.insert(strict.begin(), "-strict");
    RunResult s = runPixfold(strict, strictDir.path());
    if (c.warnings.empty()) {
      EXPECT_EQ(s.status, 0);
      EXPECT_EQ(filesIn(strictDir.path()), c.files);
      continue;
    }
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(lines(s.errWithoutDates()).back(),
              "processFiles failed: " + std::string(c.pictures.size() > 1 ? "handleAnimation failed: " : "") +
                  "-strict: \"pic0.prg\" will not show as drawn, nothing written");
    EXPECT_EQ(filesIn(strictDir.path()), std::vector<std::string>{}) << "-strict wrote files";
  }
}

// -s is -strict.
TEST(Check, ShortStrict) {
  TempDir dir;
  writePng(dir.file("pic.png"), hiresWithOneKoalaCell());
  RunResult r = runPixfold({"-s", "pic.png"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists(dir.file("pic.prg")));
}
