// The analysis as the binary runs it: which lines reach the logger always,
// which only with -v, which go to standard output unless -q, and how its
// failures end the run.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"

namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool matches(const std::string& line, const std::string& wanted) {
  if (!wanted.empty() && wanted.back() == '*') return line.rfind(wanted.substr(0, wanted.size() - 1), 0) == 0;
  return line == wanted;
}

/// Expects every wanted line among the lines of text, in this order (others
/// may come between). A wanted line ending in "*" matches any line that
/// starts with the text before the "*".
void expectLinesInOrder(const std::string& text, const std::vector<std::string>& wanted) {
  const std::vector<std::string> lines = linesOf(text);
  size_t next = 0;
  for (const std::string& w : wanted) {
    size_t i = next;
    while (i < lines.size() && !matches(lines[i], w)) i++;
    if (i == lines.size()) {
      ADD_FAILURE() << "missing, or out of order: \"" << w << "\"\nin:\n" << text;
      return;
    }
    next = i + 1;
  }
}

bool hasLine(const std::string& text, const std::string& wanted) {
  for (const std::string& line : linesOf(text)) {
    if (matches(line, wanted)) return true;
  }
  return false;
}

/// Paints horizontal pixel pair `pair` (0 to 31, four to a row) of a cell
/// in a pepto colour.
void paintPair(Picture& p, int cell, int pair, int colour) {
  p.fillRect(8 * (cell % 40) + 2 * (pair % 4), 8 * (cell / 40) + pair / 4, 2, 1, pepto(colour));
}

/// A cell holding the given pepto colours, one pixel pair each from pair 0.
void paintColours(Picture& p, int cell, const std::vector<int>& colours) {
  for (size_t i = 0; i < colours.size(); i++) paintPair(p, cell, static_cast<int>(i), colours[i]);
}

/// Koala: black, one four-colour cell (0) with blue, light blue and red,
/// and white in ten cells, so five colours with at most four per cell.
Picture koalaPicture() {
  Picture p(320, 200, pepto(0));
  paintColours(p, 0, {0, 6, 14, 2});
  for (int cell = 100; cell < 110; cell++) paintPair(p, cell, 5, 1);
  return p;
}

/// Hires: black with white in cell 0 and red in cell 1, three colours in
/// total and at most two per cell.
Picture hiresPicture() {
  Picture p(320, 200, pepto(0));
  paintPair(p, 0, 0, 1);
  paintPair(p, 1, 0, 2);
  return p;
}

/// Multicolor charset on blue: light blue in 20 cells, cyan in 10, light
/// grey in one, which holds all four colours.
Picture blueCharsetPicture() {
  Picture p(320, 200, pepto(6));
  for (int cell = 0; cell < 20; cell++) paintPair(p, cell, 1, 14);
  for (int cell = 0; cell < 10; cell++) paintPair(p, cell, 2, 3);
  paintPair(p, 0, 3, 15);
  return p;
}

/// The picture inside a 384x272 screenshot border of one colour.
Picture screenshotOf(const Picture& inner, RGB border) {
  Picture shot(384, 272, border);
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 320; x++) shot.set(32 + x, 35 + y, inner.at(x, y));
  return shot;
}

bool has(const std::vector<std::string>& options, const std::string& option) {
  return std::find(options.begin(), options.end(), option) != options.end();
}

/// Runs pixfold on the picture, written as PNG under `name`, with the
/// options; the file name comes last.
RunResult runOn(const Picture& picture, std::vector<std::string> options, const std::string& name, const TempDir& dir) {
  writePng(dir.file(name), picture);
  options.push_back(name);
  return runPixfold(options, dir.path());
}

const std::string koalaPalette = "palette: map[{0 0 0}:0 {53 40 121}:6 {104 55 43}:2 {108 94 181}:14 {255 255 255}:1]";

}  // namespace

TEST(AnalysisCli, VerboseKoalaRunLogsEveryStep) {
  TempDir dir;
  RunResult r = runOn(koalaPicture(), {"-v"}, "pic.png", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string err = r.errWithoutDates();
  // The palette walk stops at the first palette matching exactly.
  expectLinesInOrder(err, {
                              "processing file \"pic.png\"",
                              "color distance: vice => *",
                              "color distance: vice old lum => *",
                              "color distance: pepto => 0",
                              "pic.png palette found: pepto distance: 0",
                              koalaPalette,
                              "max colors per char: 4",
                              "total colors: 5 ([0 1 2 6 14])",
                              "skipping: findBorderColor failed: border color not found",
                              "all bgcol candidates: map[{0 0 0}:0 {53 40 121}:6 {104 55 43}:2 {108 94 181}:14]",
                              "findBackgroundColor: found background color 0",
                              "sumColors: [1000 10 1 0 0 0 1 0 0 0 0 0 0 0 1 0]",
                              "guessed some -bitpair-colors 0,1,2,6",
                          });
  EXPECT_FALSE(hasLine(err, "color distance: pantaloon => *")) << err;
  // Messages ending in a line break get no second one from the logger.
  EXPECT_FALSE(hasLine(err, "")) << err;
  expectLinesInOrder(r.out, {"file \"pic.png\" has graphics mode: koala",
                             "converted \"pic.png\" to \"pic.prg\" in \"koala\" format"});
}

TEST(AnalysisCli, QuietAndVerboseRouteIndependently) {
  const std::vector<std::string> verboseLines = {"processing file \"pic.png\"", koalaPalette,
                                                 "max colors per char: 4", "findBackgroundColor: found background color 0",
                                                 "guessed some -bitpair-colors 0,1,2,6"};
  const std::vector<std::vector<std::string>> optionSets = {{}, {"-q"}, {"-v"}, {"-q", "-v"}};
  for (const auto& options : optionSets) {
    SCOPED_TRACE(::testing::PrintToString(options));
    TempDir dir;
    RunResult r = runOn(koalaPicture(), options, "pic.png", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    if (has(options, "-v")) {
      expectLinesInOrder(r.errWithoutDates(), verboseLines);
    } else {
      EXPECT_EQ(r.err, "");
    }
    if (has(options, "-q")) {
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_TRUE(hasLine(r.out, "file \"pic.png\" has graphics mode: koala")) << r.out;
    }
  }
}

TEST(AnalysisCli, BackgroundColourLines) {
  // Black is in the most cells but not in the one four-colour cell, so the
  // search settles for that cell's first colour, blue.
  Picture noBlackCandidate = koalaPicture();
  noBlackCandidate.fillRect(0, 0, 8, 8, pepto(1));
  paintColours(noBlackCandidate, 0, {6, 14, 2});
  struct Case {
    std::string name;
    Picture picture;
    std::vector<std::string> options;
    std::vector<std::string> err;  // in order, after the date prefix
    bool settles;
  };
  const std::string settle = "findBackgroundColor: we tried looking for color 0, but we have to settle for color 6";
  const std::vector<Case> cases = {
      {"preferred", koalaPicture(), {"-v", "-bpc", "6"},
       {"will prefer bitpair colors: 6", "findBackgroundColor: found preferred background color 6",
        "guessed some -bitpair-colors 6,0,1,2"},
       false},
      {"settled for", noBlackCandidate, {}, {}, true},
      {"settled for, quietly", noBlackCandidate, {"-q"}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    RunResult r = runOn(c.picture, c.options, "pic.png", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    expectLinesInOrder(r.errWithoutDates(), c.err);
    if (c.settles) expectLinesInOrder(r.out, {"file \"pic.png\" has graphics mode: koala", settle});
    EXPECT_EQ(hasLine(r.out, settle), c.settles) << r.out;
  }
}

TEST(AnalysisCli, CellClashesAreLoggedAlwaysThenTheRunFails) {
  Picture fiveColours(320, 200, pepto(0));
  paintColours(fiveColours, 0, {0, 1, 2, 6, 14});
  paintColours(fiveColours, 41, {0, 1, 2, 6, 14});
  Picture noBlack(320, 200, pepto(0));
  noBlack.fillRect(40, 0, 8, 8, pepto(6));
  paintColours(noBlack, 5, {6, 1, 2, 14});

  const std::string clash0 = "amount of colors in char 0 (x=0, y=0) 5 > 4 : map[0:1 1:1 2:1 6:1 14:1]";
  const std::string clash41 = "amount of colors in char 41 (x=8, y=8) 5 > 4 : map[0:1 1:1 2:1 6:1 14:1]";
  struct Case {
    std::string name;
    Picture picture;
    std::vector<std::string> options;
    std::vector<std::string> clashes;
  };
  const std::vector<Case> cases = {
      {"every clash in cell order", fiveColours, {}, {clash0, clash41}},
      {"quiet", fiveColours, {"-q"}, {clash0, clash41}},
      {"positions inside a screenshot exclude the border", screenshotOf(fiveColours, pepto(14)), {"-q"},
       {clash0, clash41}},
      {"forced background missing from a four-colour cell", noBlack, {"-bpc", "0"},
       {"forced bgcol 0 not possible in char 5 (x=40, y=0)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    RunResult r = runOn(c.picture, c.options, "pic.png", dir);
    EXPECT_EQ(r.status, 1);
    std::string expected;
    for (const std::string& line : c.clashes) expected += line + "\n";
    expected +=
        "processFiles failed: analyze \"pic.png\" failed: img.makeCharColors failed: fatal error: unable to "
        "convert \"pic.png\"\n";
    EXPECT_EQ(r.errWithoutDates(), expected);
    if (has(c.options, "-q")) {
      EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(hasLine(r.out, "file \"pic.png\" has graphics mode: *")) << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir.file("pic.prg")));
  }
}

// The refusals whose own line names neither a place nor colours get lines
// that name both before it: each hires cell of more than two colours, and
// the cells of four colours that leave no background.
TEST(AnalysisCli, RefusalsNameTheCellsAndTheirColours) {
  Picture twoKoalaCells = koalaPicture();
  paintColours(twoKoalaCells, 41, {0, 1, 5});
  Picture noSharedColour(320, 200, pepto(0));
  paintColours(noSharedColour, 0, {0, 6, 14, 2});
  noSharedColour.fillRect(8, 0, 8, 8, pepto(1));
  paintColours(noSharedColour, 1, {1, 3, 4, 5});
  struct Case {
    std::string name;
    Picture picture;
    std::vector<std::string> options;
    std::vector<std::string> err;  // the added lines, then the refusal as ever
  };
  const std::vector<Case> cases = {
      {"koala forced to hires", twoKoalaCells, {"-m", "hires"},
       {"amount of colors in char 0 (x=0, y=0) 4 > 2 : map[0:1 2:1 6:1 14:1]",
        "amount of colors in char 41 (x=8, y=8) 3 > 2 : map[0:1 1:1 5:1]",
        "processFiles failed: convertToHires \"pic.png\" failed: Too many hires colors in char 0."}},
      {"cells of four colours without one in common", noSharedColour, {},
       {"no background: char 0 (x=0, y=0) holds map[{0 0 0}:0 {53 40 121}:6 {104 55 43}:2 {108 94 181}:14]; of "
        "these, the cells of 4 colors before char 1 (x=8, y=0) keep map[{0 0 0}:0 {53 40 121}:6 {104 55 43}:2 {108 "
        "94 181}:14], and it holds none of them: map[{88 141 67}:5 {111 61 134}:4 {112 164 178}:3 {255 255 255}:1]",
        "processFiles failed: analyze \"pic.png\" failed: findBackgroundColor failed: background color not found"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    RunResult r = runOn(c.picture, c.options, "pic.png", dir);
    EXPECT_EQ(r.status, 1);
    expectLinesInOrder(r.errWithoutDates(), c.err);
    EXPECT_TRUE(r.errWithoutDates().ends_with(c.err.back() + "\n")) << r.err;
  }
}

TEST(AnalysisCli, ForcedModes) {
  Picture blank(320, 200, pepto(6));
  struct Case {
    std::string name;
    Picture picture;
    std::vector<std::string> options;
    std::vector<std::string> out;  // standard output lines, in order
    std::vector<std::string> err;  // logger lines, in order; the last is the failure when status is 1
    int status;
  };
  const std::string detected = "file \"pic.png\" has graphics mode: hires";
  const std::vector<Case> cases = {
      {"the detected mode forces nothing", hiresPicture(), {"-m", "hires"}, {detected}, {}, 0},
      // A forced koala seeks a background and guesses four colours.
      {"hires forced to koala",
       hiresPicture(),
       {"-v", "-m", "koala"},
       {detected, "graphics mode forced: koala", "converted \"pic.png\" to \"pic.prg\" in \"koala\" format"},
       {"max colors per char: 2", "findBackgroundColor: found background color 0",
        "guessed some -bitpair-colors 0,1,2,0"},
       0},
      {"an unknown word forces unknown",
       hiresPicture(),
       {"-m", "bitmap"},
       {detected, "graphics mode forced: unknown"},
       {"processFiles failed: unsupported graphicsType for \"pic.png\""},
       1},
      {"singlecolor charset with three colours",
       hiresPicture(),
       {"-m", "sccharset"},
       {detected, "graphics mode forced: singlecolor charset"},
       {"processFiles failed: analyze \"pic.png\" failed: unable to convert to singlecolor charset, too many "
        "colors: 3 > 2"},
       1},
      {"a blank picture", blank, {}, {},
       {"processFiles failed: analyze \"pic.png\" failed: max colors per char 1 < 2, is this a blank image?"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    RunResult r = runOn(c.picture, c.options, "pic.png", dir);
    EXPECT_EQ(r.status, c.status) << r.err;
    expectLinesInOrder(r.out, c.out);
    expectLinesInOrder(r.errWithoutDates(), c.err);
    EXPECT_EQ(hasLine(r.out, "graphics mode forced: *"), c.out.size() > 1) << r.out;
    EXPECT_EQ(std::filesystem::exists(dir.file("pic.prg")), c.status == 0);
    if (c.status == 1) {
      EXPECT_FALSE(hasLine(r.out, "converted *")) << r.out;
      EXPECT_TRUE(r.errWithoutDates().ends_with(c.err.back() + "\n")) << r.err;
    }
  }
}

TEST(AnalysisCli, ScreenshotBorderColour) {
  // The light blue of the border is in the picture in one case and only in
  // the border in the other; both give colour 14 with the border's RGB.
  Picture withBorderColour = koalaPicture();
  Picture withoutBorderColour = koalaPicture();
  paintColours(withoutBorderColour, 0, {0, 6, 15, 2});
  for (const Picture& inner : {withBorderColour, withoutBorderColour}) {
    TempDir dir;
    RunResult r = runOn(screenshotOf(inner, pepto(14)), {"-v"}, "shot.png", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string err = r.errWithoutDates();
    expectLinesInOrder(err, {"img.xOffset, yOffset = 32, 35", "processing file \"shot.png\"",
                             "max colors per char: 4", "findBorderColor found: {14 {108 94 181}}"});
    EXPECT_FALSE(hasLine(err, "skipping: findBorderColor failed: *")) << err;
    // Only the inner picture is analysed: the border adds no colour.
    EXPECT_TRUE(hasLine(err, "total colors: 5 *")) << err;
    EXPECT_TRUE(hasLine(r.out, "file \"shot.png\" has graphics mode: koala")) << r.out;
  }
}

TEST(AnalysisCli, SpriteSheets) {
  Picture twoColours(24, 21, pepto(0));
  twoColours.fillRect(0, 0, 4, 4, pepto(1));
  Picture threeColours(48, 42, pepto(0));
  threeColours.fillRect(0, 0, 10, 10, pepto(2));  // 100 pixels
  threeColours.fillRect(24, 21, 10, 5, pepto(5));  // 50 pixels
  // Five colours: each sprite keeps to the rules with a colour of its own
  // (the last one multicolor, in pairs), or breaks them (single pixels of
  // two more colours beside 5 need a hires sprite of one colour).
  Picture fiveColours = threeColours;
  fiveColours.fillRect(40, 40, 2, 2, pepto(1));
  fiveColours.fillRect(44, 40, 2, 2, pepto(6));
  Picture fiveColoursClash = threeColours;
  fiveColoursClash.fillRect(40, 40, 1, 2, pepto(1));
  fiveColoursClash.fillRect(44, 40, 1, 2, pepto(6));

  struct Case {
    std::string name;
    Picture picture;
    std::vector<std::string> options;
    std::vector<std::string> out;
    std::vector<std::string> err;
    int status;
  };
  const std::vector<Case> cases = {
      {"two colours", twoColours, {}, {"graphics mode found: singlecolor sprites"}, {}, 0},
      {"three colours",
       threeColours,
       {"-v"},
       {"graphics mode found: multicolor sprites",
        "converted \"sheet.png\" to \"sheet.prg\" in \"multicolor sprites\" format"},
       {"processing file \"sheet.png\"", "findBackgroundColor: found background color 0",
        "sumColors: [1866 0 100 0 0 50 0 0 0 0 0 0 0 0 0 0]", "guessed some -bitpair-colors 0,2,5"},
       0},
      {"forced", twoColours, {"-m", "mcsprites"},
       {"graphics mode found: singlecolor sprites", "graphics mode forced: multicolor sprites"}, {}, 0},
      {"five colours, a colour per sprite", fiveColours, {},
       {"graphics mode found: multicolor sprites, colour per sprite",
        "converted \"sheet.png\" to \"sheet.prg\" in \"multicolor sprites, colour per sprite\" format"},
       {}, 0},
      {"five colours, a sprite breaking the rules", fiveColoursClash, {}, {},
       {"sprite 3 (column 1, row 1) colours [0 1 5 6]: its pixels are not all in pairs, so it must be a "
        "singlecolor sprite: the background 0 and one colour",
        "processFiles failed: analyze \"sheet.png\" failed: too many colors 5 > 4"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    RunResult r = runOn(c.picture, c.options, "sheet.png", dir);
    EXPECT_EQ(r.status, c.status) << r.err;
    expectLinesInOrder(r.out, c.out);
    const std::string err = r.errWithoutDates();
    expectLinesInOrder(err, c.err);
    // Sprites take their own path: no cell analysis, no border search.
    EXPECT_FALSE(hasLine(r.out, "file \"sheet.png\" has graphics mode: *")) << r.out;
    EXPECT_FALSE(hasLine(err, "max colors per char: *")) << err;
    EXPECT_FALSE(hasLine(err, "findBorderColor found: *")) << err;
    EXPECT_FALSE(hasLine(err, "skipping: findBorderColor failed: *")) << err;
  }
}

TEST(AnalysisCli, MixedModeSwapIsLoggedAlways) {
  // Guessed 6,14,3,15: light grey cannot stay on bitpair 11.
  const std::string swap = "had to avoid mixed singlecolor/multicolor mode, -bitpair-colors 15,14,3,6";
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"-q"}}) {
    SCOPED_TRACE(::testing::PrintToString(options));
    TempDir dir;
    RunResult r = runOn(blueCharsetPicture(), options, "pic.png", dir);
    const std::string err = r.errWithoutDates();
    EXPECT_TRUE(hasLine(err, swap)) << err;
    EXPECT_FALSE(hasLine(err, "guessed some -bitpair-colors *")) << err;
    EXPECT_EQ(hasLine(r.out, "file \"pic.png\" has graphics mode: multicolor charset"), options.empty()) << r.out;
  }
}
