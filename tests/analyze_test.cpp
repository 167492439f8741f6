/*
 * Tests the steps by which a sourceImage analyses a picture: colour maps per 8x8 cell, border and
 * background colour, guessed bitpair colours and, through analyze(), the graphics mode. The
 * helpers paint small pictures from palette indexes, and a ConsoleCapture set as the image's
 * console takes what the calls print, so that results and messages are checked together. Tests
 * that run the steps themselves keep their order: analyzePalette(), then readCharColors(), then
 * indexCharColors().
 */
#include "analyze.h"

#include <gtest/gtest.h>

#include <functional>

#include "cells.h"
#include "console_capture.h"
#include "fixtures.h"
#include "text_format.h"
#include "images.h"
#include "palettes.h"
#include "source_image.h"
#include "test_options.h"

namespace {

/// Paints the 64 pixels of a cell row by row with the pepto colours given,
/// cycling through them (a two-colour cell alternates every pixel).
void paintCell(Picture& p, int cell, const std::vector<int>& colours) {
  // The list of colours must not be empty, as its size is the divisor below. A cell row has eight
  // pixels, so two or four colours stand in vertical stripes, while three or five shift from row
  // to row.
  auto [x0, y0] = xyFromChar(cell);
  for (int i = 0; i < 64; i++) p.set(x0 + i % 8, y0 + i / 8, pepto(colours[static_cast<size_t>(i) % colours.size()]));
}

/// A black 320x200 picture with the given cells painted.
Picture screen(const std::vector<std::pair<int, std::vector<int>>>& cells) {
  // Cells that are not listed stay black and take part in the counts, which is why index 0 has by
  // far the largest sum in tests that paint only two or three cells.
  Picture p(320, 200, pepto(0));
  for (const auto& [cell, colours] : cells) paintCell(p, cell, colours);
  return p;
}

/// A screenshot: the picture inside a border of one colour, as checkBounds
/// leaves it.
sourceImage screenshotOf(const Picture& picture, RGB border) {
  // The picture leaves 32 columns on either side, 35 rows above and 37 below (272 - 35 - 200). The
  // offsets set further down must match the 32 and 35 of the copy, or the image's area would take
  // in part of the border.
  Picture shot(384, 272, border);
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 320; x++) shot.set(32 + x, 35 + y, picture.at(x, y));
  sourceImage img = imageOf(shot);
  img.xOffset = 32;
  img.yOffset = 35;
  img.width = 320;
  img.height = 200;
  return img;
}

// The place of an entry is its bitpair, so the fourth one is bitpair 11. The tests use 255 for a
// skipped entry, which matches no colour.
bitpairColors list(std::vector<uint8_t> values) { return bitpairColors{std::move(values)}; }

}  // namespace

// Two cells clash, so that the test sees the check go on after the first one. Cell 41 is the
// second cell of the second row (41 = 40 + 1, hence x=8, y=8), and cell 999 is the last of the
// 1000.
TEST(CellMaps, LogsEveryClashWithPositionAndFails) {
  TestOptions options;
  options.quiet = true;  // clashes are logged whatever -q says
  sourceImage img = imageOf(screen({{41, {0, 2, 6, 11, 14}}, {999, {1, 2, 3, 4, 5}}}));
  img.analyzePalette();
  // The capture starts after analyzePalette(), so the expected text holds only what the two cell
  // steps log.
  ConsoleCapture cap;
  img.console = cap.console(options.quiet, options.verbose);
  img.readCharColors();
  Status s = img.indexCharColors();
  EXPECT_EQ(s.message(), "fatal error: unable to convert \"pic.png\"");
  EXPECT_EQ(cap.errWithoutDates(),
            "amount of colors in char 41 (x=8, y=8) 5 > 4 : map[0:1 2:1 6:1 11:1 14:1]\n"
            "amount of colors in char 999 (x=312, y=192) 5 > 4 : map[1:1 2:1 3:1 4:1 5:1]\n");
  EXPECT_EQ(img.charColors.size(), 1000u);
  // A failed check leaves the maps in place, with all five colours of the clashing cell.
  EXPECT_EQ(img.charColors[41].size(), 5u);
}

// A scan in steps of two pixels, which the double width of multicolour pixels invites, would miss
// the red pixel at x=1.
TEST(CellMaps, ColourOnlyAtOddXIsSeen) {
  TestOptions options;
  Picture p(320, 200, pepto(0));
  p.set(1, 0, pepto(2));
  sourceImage img = withCellMaps(p);
  ColorMap want;
  want.set(pepto(0), 0);
  want.set(pepto(2), 2);
  EXPECT_EQ(img.charColors[0], want);

  // Four colours at even x and a fifth only at odd x exceed the limit.
  Picture clash(320, 200, pepto(0));
  for (int y = 0; y < 4; y++) clash.set(2, y, pepto(1 + y));
  clash.set(7, 7, pepto(5));
  sourceImage img2 = imageOf(clash);
  img2.analyzePalette();
  ConsoleCapture cap;
  img2.console = cap.console(options.quiet, options.verbose);
  img2.readCharColors();
  EXPECT_FALSE(img2.indexCharColors().ok());
  EXPECT_EQ(cap.errWithoutDates(), "amount of colors in char 0 (x=0, y=0) 6 > 4 : map[0:1 1:1 2:1 3:1 4:1 5:1]\n");
}

// The limit of four counts palette indexes and not RGB values. The off red maps to index 2 like
// the exact one, so the cell's map has five entries on four indexes and passes without a log line.
TEST(CellMaps, FiveRgbOnFourIndexesPass) {
  TestOptions options;
  Picture p = screen({{0, {0, 1, 2, 3}}});
  p.set(3, 3, RGB{106, 56, 43});  // pepto red, slightly off
  sourceImage img = imageOf(p);
  img.analyzePalette();
  ConsoleCapture cap;
  img.console = cap.console(options.quiet, options.verbose);
  img.readCharColors();
  EXPECT_TRUE(img.indexCharColors().ok());
  EXPECT_EQ(cap.err(), "");
  EXPECT_EQ(img.charColors[0].size(), 5u);
}

// The first preferred entry is the forced background, and it is looked for only in cells of four
// colours. The second case shows this: the 999 black cells lack 255 as well, yet only cell 7 is
// logged.
TEST(CellMaps, ForcedBackgroundMustBeInFourColourCells) {
  struct Case {
    const char* what;
    bitpairColors preferred;
    std::vector<int> cell;
    std::string log;  // empty: the cell passes
  } cases[] = {
      {"black missing", list({0}), {1, 2, 3, 4}, "forced bgcol 0 not possible in char 7 (x=56, y=0)\n"},
      {"a skipped first entry matches nothing", list({255, 6, 14, 3}), {0, 1, 2, 3},
       "forced bgcol 255 not possible in char 7 (x=56, y=0)\n"},
      {"black present", list({0, 6, 14, 3}), {0, 1, 2, 3}, ""},
      {"three colours are not checked", list({0}), {1, 2, 3}, ""},
  };
  for (const auto& c : cases) {
    TestOptions options;
    sourceImage img = imageOf(screen({{7, c.cell}}));
    img.preferredBitpairColors = c.preferred;
    img.analyzePalette();
    ConsoleCapture cap;
    img.console = cap.console(options.quiet, options.verbose);
    img.readCharColors();
    Status s = img.indexCharColors();
    // An empty log text is also the expectation that the call succeeds.
    EXPECT_EQ(s.ok(), c.log.empty()) << c.what;
    EXPECT_EQ(cap.errWithoutDates(), c.log) << c.what;
  }
}

// Cells 3 and 7 both have three colours, and the earlier one must win. The pointer leads into
// charColors itself and is no copy, so it must not be used after the maps are gone.
TEST(MaxColorsPerChar, FirstLargestCell) {
  TestOptions options;
  sourceImage img = withCellMaps(screen({{3, {0, 1, 2}}, {5, {0, 4}}, {7, {0, 5, 6}}}));
  auto [count, map] = img.maxColorsPerChar();
  EXPECT_EQ(count, 3);
  EXPECT_EQ(map, &img.charColors[3]);

  // Without cell maps there is no largest cell: the count is 0 and the pointer null, which a
  // caller has to expect.
  sourceImage empty;
  EXPECT_EQ(empty.maxColorsPerChar(), (std::pair<int64_t, const ColorMap*>{0, nullptr}));
}

// The count and the indexes go by RGB value, so both reds are listed and index 2 stands twice. The
// sums add up the entries of the cell maps: black is in all 1000 cells, white in one, and red once
// in cell 1 and twice in cell 2, which gives 3.
TEST(CountColors, CountsRgbValuesAndCells) {
  TestOptions options;
  Picture p = screen({{0, {0, 1}}, {1, {0, 2}}, {2, {0, 2}}});
  p.set(17, 0, RGB{106, 56, 43});  // a second red in cell 2
  sourceImage img = withCellMaps(p);
  ColorCount c = img.countColors();
  EXPECT_EQ(c.count, 4);
  EXPECT_EQ(c.indexes, (std::vector<uint8_t>{0, 1, 2, 2}));
  EXPECT_EQ(c.sumColors, (std::array<int64_t, 16>{1000, 1, 3}));
}

// Sprites are counted by pixels, not by cells. The palette is filled by hand without red, so the
// pixel at (23, 20) is left out of everything: of the 504 pixels, 10 count as white and 493 as
// black, and the 11 taken off are the white ones and the red one.
TEST(CountSpriteColors, CountsPixelsWithAPaletteEntry) {
  TestOptions options;
  Picture p(24, 21, pepto(0));
  p.fillRect(0, 0, 5, 2, pepto(1));
  p.set(23, 20, pepto(2));
  sourceImage img = imageOf(p);
  img.palette.set(pepto(0), 0);
  img.palette.set(pepto(1), 1);
  ColorCount c = img.countSpriteColors();
  EXPECT_EQ(c.count, 2);
  EXPECT_EQ(c.indexes, (std::vector<uint8_t>{0, 1}));
  EXPECT_EQ(c.sumColors, (std::array<int64_t, 16>{24 * 21 - 11, 10}));
}

// The result joins the index of the nearest palette colour with the RGB value as it stands in the
// raster: {110, 95, 180} is not an exact pepto colour, yet it is reported under index 14 with its
// own value.
TEST(FindBorderColor, ReadsTheBorderOfAScreenshot) {
  struct Case {
    const char* what;
    RGB border;
    bool inPicture;
    colorInfo want;
  } cases[] = {
      {"border colour also in the picture", pepto(14), true, {14, pepto(14)}},
      {"border colour nowhere else", pepto(14), false, {14, pepto(14)}},
      {"inexact border colour nowhere else", {110, 95, 180}, false, {14, {110, 95, 180}}},
  };
  for (const auto& c : cases) {
    TestOptions options;
    options.verbose = true;
    // Pepto cyan makes "pepto" the chosen palette.
    Picture inner = screen({{0, {0, 3}}});
    // This pixel lies inside the picture's area, so that the border colour is one of the picture's
    // own colours too.
    if (c.inPicture) inner.set(100, 100, c.border);
    sourceImage img = screenshotOf(inner, c.border);
    img.analyzePalette();
    ConsoleCapture cap;
    img.console = cap.console(options.quiet, options.verbose);
    EXPECT_TRUE(img.findBorderColor().ok()) << c.what;
    EXPECT_EQ(img.borderColor, c.want) << c.what;
    EXPECT_EQ(cap.errWithoutDates(), sformat("findBorderColor found: %v\n", c.want)) << c.what;
  }
}

// An image without offsets has no border to read, which the call reports as an error. For
// analyze() that error is not fatal: it logs the message and goes on, as VerboseAndQuiet shows.
TEST(FindBorderColor, NoBorderOrOutsideTheRaster) {
  TestOptions options;
  sourceImage plain = withCellMaps(screen({{0, {0, 1}}}));
  Status s = plain.findBorderColor();
  EXPECT_EQ(s.message(), "border color not found");
  EXPECT_EQ(plain.borderColor, (colorInfo{0, {0, 0, 0}}));

  // Offsets without a border around them: the border pixel lies outside the
  // raster and reads as black.
  sourceImage shifted = imageOf(Picture(330, 210, pepto(1)));
  shifted.xOffset = 5;
  shifted.yOffset = 5;
  shifted.width = 320;
  shifted.height = 200;
  shifted.analyzePalette();
  // White is set beforehand, so that the black found below can only come from the call and not
  // from the initial value.
  shifted.borderColor = {1, pepto(1)};
  EXPECT_TRUE(shifted.findBorderColor().ok());
  EXPECT_EQ(shifted.borderColor, (colorInfo{0, {0, 0, 0}}));
}

// The candidates start as the colours of the first four-colour cell, and a later such cell strikes
// out those it lacks: cell 0 gives 0, 6, 2 and 3, and cell 1 removes 2 and 3. The cells with fewer
// colours have no say; if they had, the black ones would remove 6 as well.
TEST(FindBackgroundColorCandidates, ColoursInEveryFourColourCell) {
  TestOptions options;
  options.verbose = true;
  sourceImage img = withCellMaps(screen({{0, {0, 6, 2, 3}}, {1, {0, 6, 4, 5}}, {2, {0, 6, 2}}}));
  ConsoleCapture cap;
  img.console = cap.console(options.quiet, options.verbose);
  img.findBackgroundColorCandidates();
  ColorMap want;
  want.set(pepto(0), 0);
  want.set(pepto(6), 6);
  ASSERT_TRUE(img.backgroundCandidates.has_value());
  EXPECT_EQ(*img.backgroundCandidates, want);
  EXPECT_EQ(cap.errWithoutDates(),
            sformat("all bgcol candidates: %v\n", img.charColors[0]) +
                sformat("not a bgcol candidate, delete: %v\n", pepto(2)) +
                sformat("not a bgcol candidate, delete: %v\n", pepto(3)) +
                sformat("final bgcol candidates = %v\n", want));

  // Without a four-colour cell every palette colour is a candidate.
  sourceImage hires = withCellMaps(screen({{0, {0, 1}}, {1, {0, 2, 3}}}));
  hires.findBackgroundColorCandidates();
  EXPECT_EQ(*hires.backgroundCandidates, hires.palette);
}

// The first choice is the preferred colour or else the one in the most cells, but it must also be
// a candidate. In the third case black is in 999 cells and missing from cell 1, so the call
// settles for 6, the only colour both four-colour cells share. That change is told on stdout,
// while a first choice that holds is only a verbose log line.
TEST(FindBackgroundColor, CellModes) {
  using Cells = std::vector<std::pair<int, std::vector<int>>>;
  struct Case {
    const char* what;
    Cells cells;
    bitpairColors preferred;
    colorInfo want;
    std::string out;   // stdout
    std::string log;   // verbose log, after the candidate lines
    std::string error;
  } cases[] = {
      {"most cells, in every four-colour cell", {{0, {0, 6, 2, 3}}, {1, {0, 6, 4, 5}}}, {}, {0, pepto(0)}, "",
       "findBackgroundColor: found background color 0\n", ""},
      {"preferred", {{0, {0, 6, 2, 3}}, {1, {0, 6, 4, 5}}}, list({6}), {6, pepto(6)}, "",
       "findBackgroundColor: found preferred background color 6\n", ""},
      {"most cells, missing from one", {{0, {0, 6, 2, 3}}, {1, {1, 6, 4, 5}}}, {}, {6, pepto(6)},
       "findBackgroundColor: we tried looking for color 0, but we have to settle for color 6\n", "", ""},
      {"skipped first entry", {{0, {0, 6, 2, 3}}, {1, {0, 6, 4, 5}}}, list({255, 6, 14, 3}), {0, pepto(0)},
       "findBackgroundColor: we tried looking for color 255, but we have to settle for color 0\n", "", ""},
      // The failure names the cells that leave no colour, always.
      {"no common colour", {{0, {0, 6, 2, 3}}, {1, {1, 7, 4, 5}}}, {}, {}, "",
       "no background: char 0 (x=0, y=0) holds map[{0 0 0}:0 {53 40 121}:6 {104 55 43}:2 {112 164 178}:3]; of "
       "these, the cells of 4 colors before char 1 (x=8, y=0) keep map[{0 0 0}:0 {53 40 121}:6 {104 55 43}:2 {112 "
       "164 178}:3], and it holds none of them: map[{88 141 67}:5 {111 61 134}:4 {184 199 111}:7 {255 255 255}:1]\n",
       "background color not found"},
  };
  for (const auto& c : cases) {
    TestOptions options;
    sourceImage img = withCellMaps(screen(c.cells));
    img.graphicsType = graphicsType::koala;
    // The candidates are worked out before the capture starts, so that their own lines stay out of
    // the expected log.
    img.findBackgroundColorCandidates();
    img.preferredBitpairColors = c.preferred;
    options.verbose = true;
    ConsoleCapture cap;
    img.console = cap.console(options.quiet, options.verbose);
    Status s = img.findBackgroundColor();
    EXPECT_EQ(s.message(), c.error) << c.what;
    EXPECT_EQ(img.backgroundColor, c.want) << c.what;
    EXPECT_EQ(cap.out(), c.out) << c.what;
    EXPECT_EQ(cap.errWithoutDates(), c.log) << c.what;
  }
}

// Quiet mode drops the settle line from stdout but leaves the choice as it is: 6 is still found,
// as in the third case above.
TEST(FindBackgroundColor, SettleLineIsProgress) {
  TestOptions options;
  options.quiet = true;
  sourceImage img = withCellMaps(screen({{0, {0, 6, 2, 3}}, {1, {1, 6, 4, 5}}}));
  img.graphicsType = graphicsType::koala;
  ConsoleCapture cap;
  img.console = cap.console(options.quiet, options.verbose);
  EXPECT_TRUE(img.findBackgroundColor().ok());
  EXPECT_EQ(img.backgroundColor, (colorInfo{6, pepto(6)}));
  EXPECT_EQ(cap.out(), "");
}

// Pixels decide for sprites. A sprite has 504 of them, so 300 leave 204 for the minority, and 252
// are exactly half, where index 2 wins although 5 comes first in the raster. A skipped first entry
// is an error here, whereas the cell modes settle for another colour.
TEST(FindBackgroundColor, Sprites) {
  struct Case {
    const char* what;
    int majority, minority;
    int majorityPixels;
    bitpairColors preferred;
    colorInfo want;
    std::string error;
  } cases[] = {
      {"most pixels", 5, 2, 300, {}, {5, pepto(5)}, ""},
      {"equal pixels go to the lower index", 5, 2, 252, {}, {2, pepto(2)}, ""},
      {"preferred", 5, 2, 300, list({2}), {2, pepto(2)}, ""},
      {"skipped first entry", 5, 2, 300, list({255}), {}, "background color not found in sprites"},
  };
  for (const auto& c : cases) {
    TestOptions options;
    Picture p(24, 21, pepto(c.minority));
    // The majority colour fills the sprite row by row from the top: 300 pixels are twelve full
    // rows and half of the next.
    for (int i = 0; i < c.majorityPixels; i++) p.set(i % 24, i / 24, pepto(c.majority));
    sourceImage img = imageOf(p);
    img.analyzePalette();
    img.graphicsType = graphicsType::singleColorSprites;
    img.preferredBitpairColors = c.preferred;
    options.verbose = true;
    ConsoleCapture cap;
    img.console = cap.console(options.quiet, options.verbose);
    Status s = img.findBackgroundColor();
    EXPECT_EQ(s.message(), c.error) << c.what;
    EXPECT_EQ(img.backgroundColor, c.want) << c.what;
    EXPECT_EQ(cap.errWithoutDates(),
              c.error.empty() ? sformat("findBackgroundColor: found background color %d\n", c.want.ColorIndex) : "")
        << c.what;
  }
}

// Colours are added by falling sum, with ties going to the lower index, until there are maxColors
// entries. Koala puts the background first unless entries are given, and fills up with 0 when the
// colours run out; a charset ranks the background like the others. A full list of given entries is
// left as it is, even with 15 at the end.
TEST(GuessPreferredBitpairColors, Examples) {
  struct Case {
    const char* what;
    ::graphicsType mode;
    uint8_t background;
    bitpairColors given;
    int64_t maxColors;
    // The place in the array is the palette index, and sums that are left out are 0.
    std::array<int64_t, 16> sums;
    // In a multicolour charset the last entry is the character's own colour from colour RAM, where
    // bit 3 switches the cell to multicolour, so that only colours 0 to 7 can be shown. In the
    // light colour case the sums give 6,14,3,15; 15 does not fit there and changes places with 6.
    bitpairColors want;
    std::string log;  // without -v
  } cases[] = {
      {"koala, tie to the lower index", graphicsType::koala, 0, {}, 4, {1000, 0, 0, 300, 0, 0, 500, 0, 0, 0, 0, 0, 0, 0, 300},
       list({0, 6, 3, 14}), ""},
      {"koala, two colours", graphicsType::koala, 0, {}, 4, {1000, 0, 0, 0, 0, 700}, list({0, 5, 0, 0}), ""},
      {"koala, background not inserted again", graphicsType::koala, 5, list({0}), 4,
       {1000, 0, 0, 300, 0, 0, 500, 0, 0, 0, 0, 0, 0, 0, 200}, list({0, 6, 3, 14}), ""},
      {"mccharset, black to bitpair 11", graphicsType::multiColorCharset, 0, {}, 4, {800, 0, 0, 600, 0, 0, 900, 0, 0, 0, 0, 0, 0, 0, 700},
       list({6, 3, 14, 0}), ""},
      {"mccharset, light colour off bitpair 11", graphicsType::multiColorCharset, 0, {}, 4,
       {0, 0, 0, 700, 0, 0, 900, 0, 0, 0, 0, 0, 0, 0, 800, 600}, list({15, 14, 3, 6}),
       "had to avoid mixed singlecolor/multicolor mode, -bitpair-colors 15,14,3,6\n"},
      {"all given: no guess, no swap", graphicsType::multiColorCharset, 0, list({0, 6, 14, 15}), 4,
       {0, 0, 0, 700, 0, 0, 900, 0, 0, 0, 0, 0, 0, 0, 800, 600}, list({0, 6, 14, 15}), ""},
      {"hires takes two", graphicsType::hires, 0, {}, 2, {3, 9, 5}, list({1, 2}), ""},
  };
  for (const auto& c : cases) {
    TestOptions options;
    options.quiet = true;  // the mixed-mode line is logged whatever -q says
    sourceImage img;
    img.graphicsType = c.mode;
    img.backgroundColor = {c.background, {}};
    img.preferredBitpairColors = c.given;
    ConsoleCapture cap;
    img.console = cap.console(options.quiet, options.verbose);
    img.guessPreferredBitpairColors(c.maxColors, c.sums);
    EXPECT_EQ(img.preferredBitpairColors, c.want) << c.what;
    EXPECT_EQ(cap.errWithoutDates(), c.log) << c.what;
  }
}

// The lines show the two steps of the guess. The sums 900, 800, 700 and 600 give 6,0,14,3, and
// then black changes places with the last entry to become the character colour. Fifteen sums are
// passed and sixteen printed, the last one 0.
TEST(GuessPreferredBitpairColors, VerboseLines) {
  TestOptions options;
  options.verbose = true;
  sourceImage img;
  img.graphicsType = graphicsType::multiColorCharset;
  ConsoleCapture cap;
  img.console = cap.console(options.quiet, options.verbose);
  img.guessPreferredBitpairColors(4, {800, 0, 0, 600, 0, 0, 900, 0, 0, 0, 0, 0, 0, 0, 700});
  EXPECT_EQ(cap.errWithoutDates(),
            "sumColors: [800 0 0 600 0 0 900 0 0 0 0 0 0 0 700 0]\n"
            "guessed some -bitpair-colors 6,0,14,3\n"
            "but by default, prefer black as charcolor, to override use all 4 -bitpair-colors 6,0,14,3\n"
            "now using -bitpair-colors 6,3,14,0\n");
}

// Two numbers lead to the mode: the colours in the whole picture and the most in one cell. Two
// colours in all give a single-colour charset, and more than that with two per cell give hires.
// With three or four in a cell, a picture of up to four colours becomes a multicolour charset and
// one of five becomes koala.
TEST(Analyze, DetectsTheMode) {
  using Cells = std::vector<std::pair<int, std::vector<int>>>;
  struct Case {
    const char* what;
    Cells cells;
    ::graphicsType want;
  } cases[] = {
      {"two colours", {{0, {0, 1}}, {500, {0, 1}}}, graphicsType::singleColorCharset},
      {"three colours, two per cell", {{0, {0, 1}}, {1, {0, 2}}}, graphicsType::hires},
      {"three colours in one cell", {{0, {0, 1, 2}}}, graphicsType::multiColorCharset},
      {"four colours, a four-colour cell", {{0, {0, 1, 2, 3}}}, graphicsType::multiColorCharset},
      {"five colours, two per cell", {{0, {0, 1}}, {1, {0, 2}}, {2, {0, 3}}, {3, {0, 4}}}, graphicsType::hires},
      {"five colours, three in a cell", {{0, {0, 1, 2}}, {1, {0, 3, 4}}}, graphicsType::koala},
  };
  for (const auto& c : cases) {
    TestOptions options;
    sourceImage img = imageOf(screen(c.cells));
    ConsoleCapture cap;
    img.console = cap.console(options.quiet, options.verbose);
    Status s = img.analyze(options.analysis());
    EXPECT_TRUE(s.ok()) << c.what << ": " << s.message();
    EXPECT_EQ(img.graphicsType, c.want) << c.what;
    // The comparison is exact, so a detected mode prints this one line and nothing more.
    EXPECT_EQ(cap.out(), sformat("file \"pic.png\" has graphics mode: %s\n", c.want)) << c.what;
    EXPECT_EQ(cap.err(), "") << c.what;
  }
}

// The pictures stop analyze() at different steps. The one for sccharset is otherwise detected as
// hires, as ForcedMode shows, so only the forced mode makes it fail. In the koala case the first
// two cells hold 0 to 3 and 4 to 7, which leaves no colour that could be the background of both.
TEST(Analyze, Failures) {
  struct Case {
    const char* what;
    Picture picture;
    // An empty text leaves the mode to the detection.
    std::string mode;
    std::string error;
  } cases[] = {
      {"blank", screen({}), "", "max colors per char 1 < 2, is this a blank image?"},
      {"cell clash", screen({{0, {0, 1, 2, 3, 4}}}), "",
       "img.makeCharColors failed: fatal error: unable to convert \"pic.png\""},
      {"forced sccharset on three colours", screen({{0, {0, 1}}, {1, {0, 2}}}), "sccharset",
       "unable to convert to singlecolor charset, too many colors: 3 > 2"},
      {"koala without a common colour", screen({{0, {0, 1, 2, 3}}, {1, {4, 5, 6, 7}}, {2, {0, 8, 9}}}), "",
       "findBackgroundColor failed: background color not found"},
  };
  for (const auto& c : cases) {
    TestOptions options;
    options.mode = c.mode;
    sourceImage img = imageOf(c.picture);
    ConsoleCapture cap;
    img.console = cap.console(options.quiet, options.verbose);
    EXPECT_EQ(img.analyze(options.analysis()).message(), c.error) << c.what;
  }
}

// The detected mode is printed in every case, the forced one only where it differs, so forcing
// hires adds no line. A name that is not known is no error: the mode becomes unknown, and two
// colours are guessed as for hires.
TEST(Analyze, ForcedMode) {
  struct Case {
    std::string mode;
    bool noGuess;
    ::graphicsType want;
    std::string out;
    bitpairColors guess;
  } cases[] = {
      // A forced koala gets a background and four guessed colours.
      {"koala", false, graphicsType::koala, "graphics mode forced: koala\n", list({0, 1, 2, 0})},
      {"hires", false, graphicsType::hires, "", list({0, 1})},
      {"bogus", false, graphicsType::unknown, "graphics mode forced: unknown\n", list({0, 1})},
      {"mccharset", true, graphicsType::multiColorCharset, "graphics mode forced: multicolor charset\n", {}},
  };
  for (const auto& c : cases) {
    TestOptions options;
    options.mode = c.mode;
    options.noGuess = c.noGuess;
    sourceImage img = imageOf(screen({{0, {0, 1}}, {1, {0, 2}}}));
    ConsoleCapture cap;
    img.console = cap.console(options.quiet, options.verbose);
    ASSERT_TRUE(img.analyze(options.analysis()).ok()) << c.mode;
    EXPECT_EQ(img.graphicsType, c.want) << c.mode;
    EXPECT_EQ(cap.out(), "file \"pic.png\" has graphics mode: hires\n" + c.out) << c.mode;
    // The three colours have the sums 1000, 1 and 1. Koala takes the background 0, then 1 and 2 in
    // index order, and fills the fourth place with 0; hires stops after two.
    EXPECT_EQ(img.preferredBitpairColors, c.guess) << c.mode;
    if (c.want == graphicsType::koala) {
      EXPECT_EQ(img.backgroundColor, (colorInfo{0, pepto(0)}));
    }
  }
}

// The two options act on different streams: quiet empties stdout, while the verbose lines still
// reach stderr. The lines are searched for one by one, so their order and other lines between them
// do not matter.
TEST(Analyze, VerboseAndQuiet) {
  TestOptions options;
  options.verbose = true;
  options.quiet = true;
  sourceImage img = imageOf(screen({{0, {0, 1}}, {1, {0, 2}}}));
  ConsoleCapture cap;
  img.console = cap.console(options.quiet, options.verbose);
  ASSERT_TRUE(img.analyze(options.analysis()).ok());
  EXPECT_EQ(cap.out(), "");
  std::string err = cap.errWithoutDates();
  for (const char* line : {"max colors per char: 2\n", "total colors: 3 ([0 1 2])\n",
                           "skipping: findBorderColor failed: border color not found\n",
                           "guessed some -bitpair-colors 0,1\n"}) {
    EXPECT_NE(err.find(line), std::string::npos) << line << " in\n" << err;
  }
}

// Only the area at the offsets is analysed: the border's 14 must not enter the palette, where it
// would be a sixth colour. Colours 1 to 4 are in one cell each, so the tie goes to the lower
// indexes and 4 finds no place in the guess.
TEST(Analyze, ScreenshotIsItsInnerPicture) {
  TestOptions options;
  Picture inner = screen({{0, {0, 1, 2}}, {1, {0, 3, 4}}});
  sourceImage img = screenshotOf(inner, pepto(14));
  ASSERT_TRUE(img.analyze(options.analysis()).ok());
  EXPECT_EQ(img.graphicsType, graphicsType::koala);
  EXPECT_FALSE(img.palette.contains(pepto(14)));
  EXPECT_EQ(img.borderColor, (colorInfo{14, pepto(14)}));
  EXPECT_EQ(img.backgroundColor, (colorInfo{0, pepto(0)}));
  EXPECT_EQ(img.preferredBitpairColors, list({0, 1, 2, 3}));
}

// A sprite is 24x21 pixels, so 48x42 holds two by two. Colours are counted by RGB value, which is
// how there can be seventeen. The mode is set and printed before the background is looked for, so
// the last case expects both a mode and an error.
TEST(AnalyzeSprites, ModesAndErrors) {
  struct Case {
    const char* what;
    int width, height, colours;
    std::string mode;
    bitpairColors preferred;
    ::graphicsType want;
    std::string out;
    std::string error;
  } cases[] = {
      {"three colours", 48, 42, 3, "", {}, graphicsType::multiColorSprites, "graphics mode found: multicolor sprites\n", ""},
      {"two colours", 24, 21, 2, "", {}, graphicsType::singleColorSprites, "graphics mode found: singlecolor sprites\n", ""},
      {"forced", 24, 21, 2, "mcsprites", {}, graphicsType::multiColorSprites,
       "graphics mode found: singlecolor sprites\ngraphics mode forced: multicolor sprites\n", ""},
      {"five colours", 48, 42, 5, "", {}, graphicsType::unknown, "", "too many colors 5 > 4"},
      {"seventeen colours", 48, 42, 17, "", {}, graphicsType::unknown, "", "too many colors 17 > 4"},
      {"no sprite", 0, 21, 1, "", {}, graphicsType::unknown, "", "0 X-sprites x 1 Y-sprites: cant have 0 sprites"},
      {"skipped background", 24, 21, 2, "", list({255}), graphicsType::singleColorSprites,
       "graphics mode found: singlecolor sprites\n",
       "findBackgroundColor failed: background color not found in sprites"},
  };
  for (const auto& c : cases) {
    TestOptions options;
    options.mode = c.mode;
    Picture p(c.width, c.height, pepto(0));
    // Colour k on k+1 pixels of the first row(s), the rest black; the
    // seventeenth colour is an off-palette grey.
    int at = 0;
    // The position runs on from colour to colour: seventeen colours take 2 + 3 + ... + 17 = 152
    // pixels, a little over three rows of 48. The case of width 0 has one colour, so the loop does
    // not run and the division by the width is not reached.
    for (int k = 1; k < c.colours; k++) {
      RGB colour = k < 16 ? pepto(k) : RGB{1, 2, 3};
      for (int i = 0; i <= k; i++, at++) p.set(at % c.width, at / c.width, colour);
    }
    sourceImage img = imageOf(p);
    img.preferredBitpairColors = c.preferred;
    ConsoleCapture cap;
    img.console = cap.console(options.quiet, options.verbose);
    Status s = img.analyze(options.analysis());
    EXPECT_EQ(s.message(), c.error) << c.what;
    EXPECT_EQ(img.graphicsType, c.want) << c.what;
    EXPECT_EQ(cap.out(), c.out) << c.what;
    // Sprites are not divided into cells, so the maps stay empty whether the analysis succeeds or
    // fails.
    EXPECT_TRUE(img.charColors.empty()) << c.what;
  }
}

// Fifteen rows make 360 pixels of colour 5, the red strip has 10, and 134 stay black. The
// background is therefore 5, and black comes before red in the guess although red was painted.
// Three colours give three entries; nothing is filled up here as it is for koala.
TEST(AnalyzeSprites, GuessCountsPixels) {
  TestOptions options;
  Picture p(24, 21, pepto(0));
  p.fillRect(0, 0, 24, 15, pepto(5));
  p.fillRect(0, 15, 10, 1, pepto(2));
  sourceImage img = imageOf(p);
  ASSERT_TRUE(img.analyze(options.analysis()).ok());
  EXPECT_EQ(img.graphicsType, graphicsType::multiColorSprites);
  EXPECT_EQ(img.backgroundColor, (colorInfo{5, pepto(5)}));
  EXPECT_EQ(img.preferredBitpairColors, list({5, 0, 2}));
}

// Pixels past the right edge count as black, so black is one of the source colours although the
// raster has none.
TEST(CellMaps, AreaOutsideTheRasterReadsBlack) {
  TestOptions options;
  // A raster narrower than the area: columns 300 to 319 lie outside it.
  Picture p(300, 200, pepto(1));
  p.set(299, 0, pepto(2));
  sourceImage img = imageOf(p);
  img.width = 320;
  img.analyzePalette();
  // The colours are expected in rising RGB order and not as they are met: white is at (0, 0) and
  // still stands last.
  EXPECT_EQ(img.sourceColors, (std::vector<RGB>{pepto(0), pepto(2), pepto(1)}));
  img.readCharColors();
  ASSERT_TRUE(img.indexCharColors().ok());
  ColorMap outside, straddling;
  outside.set(pepto(0), 0);
  straddling = outside;
  straddling.set(pepto(1), 1);
  straddling.set(pepto(2), 2);
  // Cell 39 covers columns 312 to 319, all of them outside. Cell 37 covers 296 to 303, so it holds
  // white, the red pixel at 299 and black from column 300 on.
  EXPECT_EQ(img.charColors[39], outside);
  EXPECT_EQ(img.charColors[37], straddling);
}
