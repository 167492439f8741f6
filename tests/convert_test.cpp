/*
 * Checks the conversion of pictures to C64 koala, hires, charset and sprite data against bytes
 * worked out by hand. A test paints a Picture, turns it into a sourceImage with analysed, which
 * also sets the mode, the preferred bitpair colours and default background and border colours,
 * then calls one convertTo method and compares the result or the error message. Where a test
 * depends on preferences being filled in, completePreferences has to run between the analysis and
 * the conversion. Tests that check log text assign a ConsoleCapture console to the image before
 * those calls.
 */
#include "convert.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "console_capture.h"
#include "fixtures.h"
#include "images.h"
#include "inspect.h"
#include "source_image.h"
#include "test_options.h"
#include "text_format.h"

namespace {

class ConvertTest : public ::testing::Test {
 protected:
  // googletest builds a new fixture for each TEST_F, so a flag set in one test does not reach the
  // next. Within a test it stays set across loop passes until it is assigned again.
  TestOptions options;
};

colorInfo color(int index) { return colorInfo{static_cast<uint8_t>(index), pepto(index)}; }

// An RGB that is not pepto's but stands for the same C64 colour.
RGB shade(int index) {
  // Flipping the lowest bit of blue moves it by one step: pepto(6) is 53 40 121, so shade(6) is 53
  // 40 120. The XOR works on int, hence the cast back to a byte.
  RGB c = pepto(index);
  c.B = static_cast<uint8_t>(c.B ^ 1);
  return c;
}

// A picture as the analysis leaves it: the palette and cell maps of the
// real analysis, then the mode and colours a test wants to convert with.
sourceImage analysed(const Picture& picture, graphicsType mode, std::vector<uint8_t> preferred = {}) {
  // The background is set to 0 and the border to 14 whatever the picture holds. A test that needs
  // other values, or no background at all, must overwrite them after this call.
  sourceImage img = withCellMaps(picture);
  img.graphicsType = mode;
  img.backgroundColor = color(0);
  img.borderColor = color(14);
  img.preferredBitpairColors.values = std::move(preferred);
  return img;
}

// Top-left pixel of a cell.
int cx(int cell) { return 8 * (cell % 40); }
// Cells are numbered row by row, 40 to a row of 8x8 pixels. Cell 41 gives cx 8 and cy 8, the
// second cell of the second row.
int cy(int cell) { return 8 * (cell / 40); }

TEST_F(ConvertTest, SortColorsKeepsAscendingRgbWithinAnIndex) {
  // Enough shades per colour for an unstable sort to mix them up.
  ColorMap map;
  // r * 7 % 3 runs 0, 1, 2, 0 and so on, so neighbouring reds get different indexes and each index
  // ends up with 20 shades. Sorted, the reds must read 0, 3, 6 up to 57, then 1, 4, 7 and so on.
  for (int r = 0; r < 60; r++) map.set(RGB{static_cast<uint8_t>(r), 0, 0}, static_cast<uint8_t>((r * 7) % 3));
  std::vector<colorInfo> sorted = sortColors(map);
  ASSERT_EQ(sorted.size(), 60u);
  for (size_t i = 1; i < sorted.size(); i++) {
    const colorInfo& a = sorted[i - 1];
    const colorInfo& b = sorted[i];
    // The comparison is strict, so an entry that appears twice fails as well as one out of order.
    // Together with the size of 60 this shows that no shade was lost or repeated.
    ASSERT_TRUE(a.ColorIndex < b.ColorIndex || (a.ColorIndex == b.ColorIndex && a.rgb < b.rgb)) << "at " << i;
  }
}

struct IndexCase {
  std::string name;
  graphicsType mode;
  std::vector<uint8_t> preferred;
  std::vector<colorInfo> colors;  // ascending, as sortColors gives them
  // Keyed by the full colour, not by the index, because two shades of one C64 colour can land on
  // different bitpairs.
  std::vector<std::pair<colorInfo, int>> bitpairs;  // expected colorIndex1, when no error
  // Maps a bitpair to the C64 colour it shows. Two shades on the same bitpair give a single entry
  // here, as in the case where both shades of 6 take 00.
  std::map<int, int> shown;                         // expected colorIndex2
  std::string error;
};

TEST_F(ConvertTest, MultiColorIndexes) {
  const colorInfo c6b{6, shade(6)};
  // Preferred colours present in the cell take the bitpair of their position first, then the
  // others fill the free ones from 11 downwards. Bitpair 00 stays reserved for the background even
  // when the cell lacks it. With preferences 0 6 14 3 and colours 1 2 6 9, 6 takes 01, 1 takes 11,
  // 2 takes 10 and 9 finds nothing left, which is the error case.
  const std::vector<IndexCase> cases = {
      {"no preferences", graphicsType::koala, {}, {color(0), color(2), color(5), color(9)},
       {{color(0), 0}, {color(2), 3}, {color(5), 2}, {color(9), 1}}, {{0, 0}, {3, 2}, {2, 5}, {1, 9}}, ""},
      {"full preference list", graphicsType::koala, {0, 6, 14, 3}, {color(0), color(1), color(6), color(14)},
       {{color(0), 0}, {color(6), 1}, {color(14), 2}, {color(1), 3}}, {{0, 0}, {1, 6}, {2, 14}, {3, 1}}, ""},
      {"skipped preferences", graphicsType::koala, {0, 255, 255, 3}, {color(0), color(3), color(7), color(12)},
       {{color(0), 0}, {color(3), 3}, {color(7), 2}, {color(12), 1}}, {{0, 0}, {3, 3}, {2, 7}, {1, 12}}, ""},
      {"no background and four colours", graphicsType::koala, {0, 6, 14, 3}, {color(1), color(2), color(6), color(9)}, {}, {},
       "too many colors in char, no bitpairs left"},
      {"absent preference leaves its bitpair free", graphicsType::koala, {0, 6, 14, 3}, {color(0), color(5), color(14)},
       {{color(0), 0}, {color(14), 2}, {color(5), 3}}, {{0, 0}, {2, 14}, {3, 5}}, ""},
      {"positions past 11 are ignored", graphicsType::koala, {0, 6, 14, 3, 5}, {color(0), color(5), color(6)},
       {{color(0), 0}, {color(6), 1}, {color(5), 3}}, {{0, 0}, {1, 6}, {3, 5}}, ""},
      {"shades of the position 0 colour all take 00", graphicsType::koala, {6}, {color(0), color(6), c6b},
       {{color(0), 0}, {color(6), 0}, {c6b, 0}}, {{0, 6}}, ""},
      {"a free position goes to the first shade only", graphicsType::koala, {0, 6}, {color(0), color(6), c6b},
       {{color(0), 0}, {color(6), 1}, {c6b, 3}}, {{0, 0}, {1, 6}, {3, 6}}, ""},
      {"shades of another colour take two bitpairs", graphicsType::koala, {}, {color(0), color(6), c6b},
       {{color(0), 0}, {color(6), 3}, {c6b, 2}}, {{0, 0}, {3, 6}, {2, 6}}, ""},
      {"hires without preferences", graphicsType::hires, {}, {color(2), color(5)}, {{color(2), 1}, {color(5), 0}},
       {{1, 2}, {0, 5}}, ""},
      {"hires preferences", graphicsType::hires, {0, 1}, {color(0), color(6)}, {{color(0), 0}, {color(6), 1}},
       {{0, 0}, {1, 6}}, ""},
      {"hires positions past 1 are ignored", graphicsType::hires, {5, 255, 2}, {color(2), color(5)},
       {{color(5), 0}, {color(2), 1}}, {{0, 5}, {1, 2}}, ""},
      {"hires three colours", graphicsType::hires, {}, {color(1), color(2), color(3)}, {}, {},
       "too many colors in char, no bitpairs left"},
  };
  for (const IndexCase& c : cases) {
    SCOPED_TRACE(c.name);
    sourceImage img;
    img.graphicsType = c.mode;
    img.backgroundColor = color(0);
    img.preferredBitpairColors.values = c.preferred;
    ColorIndex1 index1;
    ColorIndex2 index2;
    Status s = img.multiColorIndexes(c.colors, &index1, &index2);
    if (!c.error.empty()) {
      // A failing case ends here: just the message is compared, and what the two index maps hold
      // after a failure is left open.
      EXPECT_EQ(s.message(), c.error);
      continue;
    }
    ASSERT_TRUE(s.ok()) << s.message();
    ColorIndex1 expected1;
    for (const auto& [info, bitpair] : c.bitpairs) expected1.set(info.rgb, static_cast<uint8_t>(bitpair));
    ColorIndex2 expected2;
    for (const auto& [bitpair, index] : c.shown) {
      expected2.set(static_cast<uint8_t>(bitpair), static_cast<uint8_t>(index));
    }
    // Comparing the maps as text makes a failure print both in full, so a wrong assignment can be
    // read straight from the test output.
    EXPECT_EQ(toString(index1), toString(expected1));
    EXPECT_EQ(toString(index2), toString(expected2));
  }
}

TEST_F(ConvertTest, KoalaCells) {
  Picture pic(320, 200, pepto(0));
  // Cell 0: pairs 9, 5, 2, background. Right pixels of a pair are not
  // encoded, also where they hold another colour of the cell.
  pic.fillRect(0, 0, 2, 8, pepto(9));
  pic.fillRect(2, 0, 2, 8, pepto(5));
  pic.fillRect(4, 0, 2, 8, pepto(2));
  pic.set(1, 0, pepto(5));
  pic.set(7, 0, pepto(2));
  // Cell 1 keeps only the background; cell 2 has bitpair 11 in row 3 only.
  pic.fillRect(cx(2) + 6, 3, 2, 1, pepto(7));
  // Preference 0 pins the background to 00. The other colours of cell 0 are handed out in
  // ascending order from 11 down: 2 gets 11, 5 gets 10 and 9 gets 01.
  sourceImage img = analysed(pic, graphicsType::koala, {0});
  img.backgroundColor = color(0);
  img.borderColor = color(14);
  Koala k;
  Status s = img.convertToKoala(&k);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(k.SourceFilename, "pic.png");
  EXPECT_EQ(k.BackgroundColor, 0);
  EXPECT_EQ(k.BorderColor, 14);
  // The pairs 9, 5, 2, 0 become 01 10 11 00. Row 0 must give the same byte as the other rows
  // although its pixels at x 1 and 7 differ, since the left pixel of a pair decides.
  for (int dy = 0; dy < 8; dy++) EXPECT_EQ(k.Bitmap[dy], 0b01101100) << "row " << dy;
  // Screen RAM holds the colour of 01 in the high nibble and that of 10 in the low one, so 9 and 5
  // make 0x95. The colour of 11 goes to D800.
  EXPECT_EQ(k.ScreenColor[0], 0x95);
  EXPECT_EQ(k.D800Color[0], 2);
  for (int dy = 0; dy < 8; dy++) EXPECT_EQ(k.Bitmap[8 + dy], 0);
  // Bitpairs that no colour took are written as colour 0, not left at some marker value.
  EXPECT_EQ(k.ScreenColor[1], 0);
  EXPECT_EQ(k.D800Color[1], 0);
  // A cell takes 8 bytes, so cell 2 starts at byte 16 and its row 3 is byte 19. Its one own colour
  // 7 takes 11 and is therefore found in D800.
  EXPECT_EQ(k.Bitmap[16 + 3], 0b00000011);
  EXPECT_EQ(k.D800Color[2], 7);
}

TEST_F(ConvertTest, KoalaCellWithoutRoomFails) {
  Picture pic(320, 200, pepto(0));
  // Four pairs fill the whole width of the cell, so background 0 does not occur in it. Its 00 is
  // still not given away, which leaves three bitpairs for colours 1 to 4. Cell 41 lies off the
  // first row and first column, so a number built from just one of them would not match.
  for (int k = 0; k < 4; k++) pic.fillRect(cx(41) + 2 * k, cy(41), 2, 8, pepto(k + 1));
  sourceImage img = analysed(pic, graphicsType::koala, {0});
  Koala k;
  EXPECT_EQ(img.convertToKoala(&k).message(), "error in char 41: too many colors in char, no bitpairs left");
}

TEST_F(ConvertTest, KoalaFillsEmptyPreferencesFromFewColors) {
  struct Case {
    int colors;
    std::vector<uint8_t> preferred;
    std::string log;
  };
  const std::vector<Case> cases = {
      {4, {0, 1, 2, 3}, "detected 4 unique colors, assuming preferredBitpairColors [0 1 2 3]\n"},
      {5, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colors);
    options.verbose = true;
    Picture pic(320, 200, pepto(0));
    // Colour i goes into cell i, so the picture has c.colors colours in total while no cell holds
    // more than two. The case with five colours therefore still converts, but its preferences stay
    // empty and nothing is logged.
    for (int i = 1; i < c.colors; i++) pic.fillRect(cx(i), 0, 2, 8, pepto(i));
    sourceImage img = analysed(pic, graphicsType::koala);
    Koala k;
    ConsoleCapture capture;
    img.console = capture.console(options.quiet, options.verbose);
    // Must come after the console is set, or the detection message would miss the capture, and
    // before the conversion, which uses the completed list.
    img.completePreferences();
    ASSERT_TRUE(img.convertToKoala(&k).ok());
    EXPECT_EQ(img.preferredBitpairColors.values, c.preferred);
    EXPECT_EQ(capture.errWithoutDates(), c.log);
  }
}

TEST_F(ConvertTest, HiresCells) {
  Picture pic(320, 200, pepto(5));
  // Cell 0: colour 2 in the left half, 5 on the right; colour 2 becomes bit 1.
  pic.fillRect(0, 0, 4, 8, pepto(2));
  // Every pixel is encoded: the right colour at odd x in row 2 clears its bit.
  pic.set(1, 2, pepto(5));
  // Cell 1: one colour only, every bit set.
  pic.fillRect(cx(1), 0, 8, 8, pepto(3));
  sourceImage img = analysed(pic, graphicsType::hires);
  img.borderColor = color(11);
  Hires h;
  Status s = img.convertToHires(&h);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(h.BorderColor, 11);
  // Colour 2 comes first in ascending order and takes bit 1, so the left half gives 0xF0. In row 2
  // the pixel at x 1 is colour 5, which turns 11110000 into 10110000, or 0xB0.
  EXPECT_EQ(h.Bitmap[0], 0xF0);
  EXPECT_EQ(h.Bitmap[2], 0xB0);
  // The high nibble is the colour of the set bits and the low nibble that of the clear bits. Cell
  // 1 has just colour 3, so its low nibble stays 0 and the byte is 0x30.
  EXPECT_EQ(h.ScreenColor[0], 0x25);
  for (int dy = 0; dy < 8; dy++) EXPECT_EQ(h.Bitmap[8 + dy], 0xFF);
  EXPECT_EQ(h.ScreenColor[1], 0x30);
}

TEST_F(ConvertTest, HiresCellWithThreeRgbValuesFails) {
  Picture pic(320, 200, pepto(0));
  pic.fillRect(cx(7), 0, 2, 8, pepto(6));
  // Colours 0, 6 and a shade of 6 are two C64 colours but three RGB values. The limit of two
  // counts RGB values, so the cell is refused.
  pic.fillRect(cx(7) + 2, 0, 2, 8, shade(6));
  sourceImage img = analysed(pic, graphicsType::hires);
  Hires h;
  EXPECT_EQ(img.convertToHires(&h).message(), "Too many hires colors in char 7.");
}

// Cell i shows pattern i for i below `distinct` (its number in the top two
// rows, colour 1 on 0), and pattern 0 from there on.
Picture charsetPicture(int distinct) {
  Picture pic(320, 200, pepto(0));
  for (int cell = 0; cell < distinct; cell++) {
    for (int bit = 0; bit < 16; bit++) {
      // Bit 7 lands on the leftmost pixel, so the first byte of a cell equals the low byte of its
      // number once colour 1 is encoded as a set bit. Cell 5 sets x 5 and 7, giving 00000101. Bits
      // 8 and up go to the second row, so cell 256 differs from cell 0 there.
      if (cell & (1 << bit)) pic.set(cx(cell) + 7 - bit % 8, cy(cell) + bit / 8, pepto(1));
    }
  }
  return pic;
}

TEST_F(ConvertTest, SingleColorCharsetBits) {
  struct Case {
    std::string name;
    std::vector<uint8_t> preferred;
    bool swapped;
    std::string log;
  };
  // Only the first preference matters here. In the last case colour 6 is not in the picture, and
  // the 1 behind it does not make 1 the background, so the bits stay as without preferences.
  const std::vector<Case> cases = {
      {"no preferences", {}, false, ""},
      {"background preference", {1}, true, "forced background color 1 was found\n"},
      {"skipped preference", {255}, false, ""},
      {"absent preference", {6, 1}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    options.verbose = true;
    // 129 patterns are the fewest that include number 128, whose single set bit is the leftmost
    // pixel.
    sourceImage img = analysed(charsetPicture(129), graphicsType::singleColorCharset, c.preferred);
    img.borderColor = color(3);
    SingleColorCharset r;
    ConsoleCapture capture;
    img.console = capture.console(options.quiet, options.verbose);
    Status s = img.convertToSingleColorCharset(&r, options.conversion());
    ASSERT_TRUE(s.ok()) << s.message();
    // Character 128 is colour 1 in its leftmost pixel only.
    EXPECT_EQ(r.Bitmap[8 * 128], c.swapped ? 0x7F : 0x80);
    // With 1 as background the meaning of the bits is reversed: the empty character 0 turns from
    // 0x00 to 0xFF, and 0x80 turns to 0x7F.
    EXPECT_EQ(r.Bitmap[0], c.swapped ? 0xFF : 0x00);
    EXPECT_EQ(r.BorderColor, 3);
    EXPECT_EQ(capture.errWithoutDates(), c.log + "used 129 unique chars in the charset\n");
  }
}

TEST_F(ConvertTest, SingleColorCharsetWithThreeColorsFails) {
  Picture pic(320, 200, pepto(0));
  pic.set(cx(3), 0, pepto(1));
  pic.set(cx(3) + 2, 0, pepto(2));
  sourceImage img = analysed(pic, graphicsType::singleColorCharset);
  SingleColorCharset r;
  EXPECT_EQ(img.convertToSingleColorCharset(&r, options.conversion()).message(), "Too many colors.");
}

TEST_F(ConvertTest, IdenticalCellsPackToOneCharacter) {
  Picture pic(320, 200, pepto(0));
  for (int cell = 0; cell < 1000; cell++) pic.set(cx(cell), cy(cell), pepto(1));
  sourceImage img = analysed(pic, graphicsType::singleColorCharset);
  SingleColorCharset r;
  ASSERT_TRUE(img.convertToSingleColorCharset(&r, options.conversion()).ok());
  // The right side is value-initialised, so this compares the whole screen with zeros: all 1000
  // cells must point to character 0.
  EXPECT_EQ(r.Screen, decltype(r.Screen){});
  std::array<uint8_t, 2048> expected{};
  expected[0] = 0x80;
  EXPECT_EQ(r.Bitmap, expected);
}

TEST_F(ConvertTest, PackingCountsEveryCellBeforeFailing) {
  struct Case {
    int distinct;
    std::string error;
  };
  // 256 is the last count that fits a byte-sized screen code. The case of 300 shows that counting
  // goes on past the limit, as the message names 300 and not 257.
  const std::vector<Case> cases = {
      {256, ""},
      {257, "image packs to 257 unique chars, the max is 256."},
      {300, "image packs to 300 unique chars, the max is 256."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distinct);
    sourceImage img = analysed(charsetPicture(c.distinct), graphicsType::singleColorCharset);
    SingleColorCharset r;
    Status s = img.convertToSingleColorCharset(&r, options.conversion());
    if (!c.error.empty()) {
      EXPECT_EQ(s.message(), c.error);
      continue;
    }
    ASSERT_TRUE(s.ok()) << s.message();
    // Numbered by first appearance; cells 256 on repeat character 0.
    for (int cell = 0; cell < 1000; cell++) ASSERT_EQ(r.Screen[cell], cell < 256 ? cell : 0) << "cell " << cell;
    for (int n = 0; n < 256; n++) {
      // The first row of a character holds its own number, so this proves that patterns are stored
      // in the order of their first cell. The second row is 0 because numbers below 256 use just
      // eight bits.
      ASSERT_EQ(r.Bitmap[8 * n], n) << "character " << n;
      ASSERT_EQ(r.Bitmap[8 * n + 1], 0) << "character " << n;
    }
  }
}

TEST_F(ConvertTest, NoPackStoresTheFirst256Cells) {
  options.noPack = true;
  Picture pic = charsetPicture(300);
  // Cell 0 repeated at cell 1: unpacked, both keep their own character.
  pic.fillRect(cx(1), 0, 8, 8, pepto(0));
  sourceImage img = analysed(pic, graphicsType::singleColorCharset);
  SingleColorCharset r;
  Status s = img.convertToSingleColorCharset(&r, options.conversion());
  ASSERT_TRUE(s.ok()) << s.message();
  // Cells 256 to 299 have patterns of their own, yet without packing they show character 0 and the
  // conversion still succeeds.
  for (int cell = 0; cell < 1000; cell++) ASSERT_EQ(r.Screen[cell], cell < 256 ? cell : 0) << "cell " << cell;
  EXPECT_EQ(r.Bitmap[8 * 1], 0);
  EXPECT_EQ(r.Bitmap[8 * 200], 200);
  EXPECT_EQ(r.Bitmap[8 * 255], 255);
}

// A multicolor charset picture: cell 0 holds `colors` as pairs left to right.
Picture multiColorPicture(const std::vector<int>& colors) {
  // The first colour also fills the rest of the picture, so the other cells bring in no further
  // colour. A cell has room for four pairs; a fifth colour would spill into cell 1.
  Picture pic(320, 200, pepto(colors.front()));
  for (size_t k = 0; k < colors.size(); k++) pic.fillRect(2 * static_cast<int>(k), 0, 2, 8, pepto(colors[k]));
  return pic;
}

TEST_F(ConvertTest, MultiColorCharsetColors) {
  struct Case {
    std::string name;
    std::vector<int> colors;
    std::vector<uint8_t> preferred;
    std::vector<uint8_t> preferredAfter;
    // charColor is the colour of bitpair 11 with bit 3 set, which selects multicolor for a
    // character. Colour 0 gives 0 | 8 = 8, while 12 already contains that bit and stays 12.
    uint8_t background, d022, d023, charColor;
    bool warning;
  };
  // An empty list is filled in descending order for charsets, so colours 0 3 6 14 become 14 6 3 0
  // and the background is 14. In the last case nothing takes 10 or 11, and their colours come out
  // as 0.
  const std::vector<Case> cases = {
      {"empty preferences, descending order", {0, 3, 6, 14}, {}, {14, 6, 3, 0}, 14, 6, 3, 8, false},
      {"bitpair 11 above 7 warns", {0, 1, 2, 12}, {0, 1, 2, 12}, {0, 1, 2, 12}, 0, 1, 2, 12 | 8, true},
      {"no colour at 11", {0, 5}, {0, 5}, {0, 5}, 0, 5, 0, 8, false},
  };
  for (bool quiet : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (quiet ? " quiet" : ""));
      options.quiet = quiet;
      sourceImage img = analysed(multiColorPicture(c.colors), graphicsType::multiColorCharset, c.preferred);
      img.backgroundColor = colorInfo{};  // the analysis seeks none for charsets
      img.borderColor = color(9);
      MultiColorCharset r;
      ConsoleCapture capture;
      img.console = capture.console(options.quiet, options.verbose);
      img.completePreferences();
      Status s = img.convertToMultiColorCharset(&r, options.conversion());
      ASSERT_TRUE(s.ok()) << s.message();
      EXPECT_EQ(img.preferredBitpairColors.values, c.preferredAfter);
      EXPECT_EQ(r.BackgroundColor, c.background);
      EXPECT_EQ(r.D022Color, c.d022);
      EXPECT_EQ(r.D023Color, c.d023);
      EXPECT_EQ(r.CharColor, c.charColor);
      EXPECT_EQ(r.BorderColor, 9);
      // Searched for as a part of the output, since other lines may be written too. Quiet mode
      // must suppress the warning but change nothing in the converted colours.
      const bool warned = capture.err().find("the bitpair 11 can only contain colors 0-7") != std::string::npos;
      EXPECT_EQ(warned, c.warning && !quiet);
    }
  }
}

TEST_F(ConvertTest, MultiColorCharsetEncoding) {
  options.verbose = true;
  sourceImage img = analysed(multiColorPicture({0, 6, 14, 3}), graphicsType::multiColorCharset, {0, 6, 14, 3});
  img.backgroundColor = colorInfo{};
  MultiColorCharset r;
  ConsoleCapture capture;
  img.console = capture.console(options.quiet, options.verbose);
  ASSERT_TRUE(img.convertToMultiColorCharset(&r, options.conversion()).ok());
  // Cell 0 is character 0: pairs 00 01 10 11; every other cell is all 00.
  for (int dy = 0; dy < 8; dy++) EXPECT_EQ(r.Bitmap[dy], 0b00011011);
  for (int dy = 0; dy < 8; dy++) EXPECT_EQ(r.Bitmap[8 + dy], 0);
  EXPECT_EQ(r.Screen[0], 0);
  EXPECT_EQ(r.Screen[1], 1);
  EXPECT_EQ(r.Screen[999], 1);
  // The colour list runs from the highest index down, the first map is ordered by RGB and the
  // second by bitpair. All three are fixed text, so a change of order in any of them fails here.
  EXPECT_EQ(capture.errWithoutDates(),
            "charset colors: [{14 {108 94 181}} {6 {53 40 121}} {3 {112 164 178}} {0 {0 0 0}}]\n"
            "colorIndex1: map[{0 0 0}:0 {53 40 121}:1 {108 94 181}:2 {112 164 178}:3]\n"
            "colorIndex2: map[0:0 1:6 2:14 3:3]\n"
            "used 2 unique chars in the charset\n");
}

TEST_F(ConvertTest, MultiColorCharsetFailureKeepsFilledPreferences) {
  Picture pic(320, 200, pepto(1));
  pic.fillRect(2, 0, 2, 8, pepto(2));
  pic.fillRect(4, 0, 2, 8, pepto(3));
  pic.fillRect(6, 0, 1, 8, pepto(4));
  pic.set(6, 1, shade(4));
  sourceImage img = analysed(pic, graphicsType::multiColorCharset);
  img.backgroundColor = colorInfo{};
  MultiColorCharset r;
  img.completePreferences();
  EXPECT_EQ(img.convertToMultiColorCharset(&r, options.conversion()).message(),
            "multiColorIndexes failed: too many colors in char, no bitpairs left");
  // The list gets one entry per RGB value, so colour 4 with its two shades appears twice and five
  // entries result. They remain in the image although the conversion after them failed.
  EXPECT_EQ(img.preferredBitpairColors.values, (std::vector<uint8_t>{4, 4, 3, 2, 1}));
}

// A sheet in colours 0 and 1; sprite k has k+1 in its first byte and the
// last pixel of its last line set.
Picture markedSheet(int columns, int rows) {
  Picture pic(24 * columns, 21 * rows, pepto(0));
  for (int r = 0; r < rows; r++) {
    for (int s = 0; s < columns; s++) {
      // Counting from 1 keeps the first sprite from having an empty marker. The mark has to fit
      // eight pixels, so a sheet may hold at most 255 sprites to stay distinguishable.
      const int mark = r * columns + s + 1;
      for (int p = 0; p < 8; p++) {
        if (mark & (0x80 >> p)) pic.set(24 * s + p, 21 * r, pepto(1));
      }
      pic.set(24 * s + 23, 21 * r + 20, pepto(1));
    }
  }
  return pic;
}

TEST_F(ConvertTest, SingleColorSpriteSheetOrder) {
  sourceImage img = analysed(markedSheet(3, 2), graphicsType::singleColorSprites);
  SingleColorSprites r;
  ConsoleCapture capture;
  img.console = capture.console(options.quiet, options.verbose);
  ASSERT_TRUE(img.convertToSingleColorSprites(&r).ok());
  EXPECT_EQ(r.Columns, 3);
  EXPECT_EQ(r.Rows, 2);
  ASSERT_EQ(r.Bitmap.size(), 384u);
  // Sprites follow each other row by row: sprite 3 is the first of the second row and starts with
  // 4. Three bytes by 21 lines make 63, so the last pixel is bit 0 of byte 62, and byte 63 is
  // filler that brings a sprite to 64 bytes.
  for (int k = 0; k < 6; k++) {
    SCOPED_TRACE(k);
    EXPECT_EQ(r.Bitmap[64 * k], k + 1);
    EXPECT_EQ(r.Bitmap[64 * k + 1], 0);
    EXPECT_EQ(r.Bitmap[64 * k + 62], 1);
    EXPECT_EQ(r.Bitmap[64 * k + 63], 0);
  }
  EXPECT_EQ(r.BackgroundColor, 0);
  EXPECT_EQ(r.SpriteColor, 1);
}

TEST_F(ConvertTest, SingleColorSpriteColors) {
  struct Case {
    std::string name;
    std::vector<uint8_t> preferred;
    uint8_t background, sprite, firstByte;
  };
  // The single pixel of colour 1 is the one set bit, 0x80. Preferring 1 as background swaps the
  // two colours and inverts the byte to 0x7F; 255 counts as no preference.
  const std::vector<Case> cases = {
      {"no preferences", {}, 0, 1, 0x80},
      {"background preference", {1}, 1, 0, 0x7F},
      {"skipped preference", {255}, 0, 1, 0x80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture pic(24, 21, pepto(0));
    pic.set(0, 0, pepto(1));
    sourceImage img = analysed(pic, graphicsType::singleColorSprites, c.preferred);
    SingleColorSprites r;
    ConsoleCapture capture;
    img.console = capture.console(options.quiet, options.verbose);
    ASSERT_TRUE(img.convertToSingleColorSprites(&r).ok());
    EXPECT_EQ(r.BackgroundColor, c.background);
    EXPECT_EQ(r.SpriteColor, c.sprite);
    EXPECT_EQ(r.Bitmap[0], c.firstByte);
  }
}

TEST_F(ConvertTest, SingleColorSpriteEdgeSheets) {
  struct Case {
    std::string name;
    Picture picture;
    std::string spr;
    std::string error;
  };
  Picture threeShades(24, 21, pepto(0));
  threeShades.set(0, 0, pepto(1));
  threeShades.set(2, 0, shade(1));
  // The last two numbers of the spr: line are columns and rows. A width of 23 gives 23 / 24 = 0
  // columns, and 256 columns also print as 0 because they do not fit a byte, while the error
  // message names the full 256.
  std::vector<Case> cases = {
      {"one colour", Picture(24, 21, pepto(6)), "spr: {s.png [] 0 0 1 1}\n", ""},
      {"three rgb values", threeShades, "spr: {s.png [] 0 0 1 1}\n", "Too many colors."},
      {"too narrow", Picture(23, 21, pepto(0)), "spr: {s.png [] 0 0 0 1}\n",
       "0 Xsprites x 1 Ysprites: cant have 0 sprites"},
      {"too wide", Picture(24 * 256, 21, pepto(0)), "spr: {s.png [] 0 0 0 1}\n",
       "256 Xsprites x 1 Ysprites: too many sprites, the max is 255 x 255"},
  };
  options.quiet = true;  // the spr: line is written all the same
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sourceImage img = analysed(c.picture, graphicsType::singleColorSprites);
    img.sourceFilename = "s.png";
    SingleColorSprites r;
    ConsoleCapture capture;
    img.console = capture.console(options.quiet, options.verbose);
    Status s = img.convertToSingleColorSprites(&r);
    // Checked for the failing cases too, because the line is written before the size and colour
    // checks end the conversion. It also precedes the encoding: the one-colour sheet shows an
    // empty bitmap and background 0 there, but ends with 64 bytes and background 6.
    EXPECT_EQ(capture.out(), c.spr);
    EXPECT_EQ(s.message(), c.error);
    if (c.error.empty()) {
      EXPECT_EQ(r.BackgroundColor, 6);
      EXPECT_EQ(r.SpriteColor, 0);
      EXPECT_EQ(r.Bitmap, std::vector<uint8_t>(64, 0));
    }
  }
}

TEST_F(ConvertTest, MultiColorSprites) {
  struct Case {
    std::string name;
    std::vector<int> colors;  // pairs of line 0, left to right; the rest is colors[0]
    std::vector<uint8_t> preferred;
    std::vector<uint8_t> preferredAfter;
    uint8_t background, d025, sprite, d026;
    uint8_t firstByte;
  };
  // Sprites fill an empty list in ascending order, unlike charsets: 0 15 12 11 gives 0 11 12 15,
  // and the pairs become 00 11 10 01. A skipped position reports the colour that was encoded
  // there, or 0 if none was. A preferred colour missing from the picture, like 5 in the last case,
  // is still reported.
  const std::vector<Case> cases = {
      {"complete preferences", {0, 11, 12, 15}, {0, 11, 12, 15}, {0, 11, 12, 15}, 0, 11, 12, 15, 0b00011011},
      {"empty preferences", {0, 15, 12, 11}, {}, {0, 11, 12, 15}, 0, 11, 12, 15, 0b00111001},
      {"skipped positions take the encoded colour", {0, 3, 7, 12}, {0, 255, 255, 3}, {0, 255, 255, 3}, 0, 12, 7,
       3, 0b00111001},
      {"unused positions never take 255", {0, 3}, {0, 255, 5, 3}, {0, 255, 5, 3}, 0, 0, 5, 3, 0b00110000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture pic(48, 21, pepto(c.colors[0]));
    for (size_t k = 0; k < c.colors.size(); k++) pic.set(2 * static_cast<int>(k), 0, pepto(c.colors[k]));
    pic.set(1, 0, pepto(c.colors.back()));  // right pixel of a pair: never read
    sourceImage img = analysed(pic, graphicsType::multiColorSprites, c.preferred);
    MultiColorSprites r;
    ConsoleCapture capture;
    img.console = capture.console(options.quiet, options.verbose);
    img.completePreferences();
    Status s = img.convertToMultiColorSprites(&r);
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(capture.out(), "");
    EXPECT_EQ(img.preferredBitpairColors.values, c.preferredAfter);
    EXPECT_EQ(r.BackgroundColor, c.background);
    EXPECT_EQ(r.D025Color, c.d025);
    EXPECT_EQ(r.SpriteColor, c.sprite);
    EXPECT_EQ(r.D026Color, c.d026);
    EXPECT_EQ(r.Columns, 2);
    EXPECT_EQ(r.Rows, 1);
    ASSERT_EQ(r.Bitmap.size(), 128u);
    EXPECT_EQ(r.Bitmap[0], c.firstByte);
    // Byte 63 is filler and carries no colour; the colours are in fields of their own. The second
    // sprite holds just the background, so it starts with 0.
    EXPECT_EQ(r.Bitmap[63], 0);
    EXPECT_EQ(r.Bitmap[64], 0);
  }
}

TEST_F(ConvertTest, MultiColorSpriteSheetErrors) {
  struct Case {
    std::string name;
    Picture picture;
    std::string error;
  };
  Picture fiveColors(24, 21, pepto(0));
  // With 0 on bitpair 00, colours 1, 2 and 3 take 11, 10 and 01, and 4 is left over. The sheet
  // shares one set of four colours, so the limit applies to all its sprites together.
  for (int k = 1; k < 5; k++) fiveColors.set(2 * k, 0, pepto(k));
  std::vector<Case> cases = {
      {"too low", Picture(24, 20, pepto(0)), "1 Xsprites x 0 Ysprites: cant have 0 sprites"},
      {"too high", Picture(24, 21 * 256, pepto(0)),
       "1 Xsprites x 256 Ysprites: too many sprites, the max is 255 x 255"},
      {"five colours", fiveColors, "multiColorIndexes failed: too many colors in char, no bitpairs left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sourceImage img = analysed(c.picture, graphicsType::multiColorSprites, {0});
    MultiColorSprites r;
    EXPECT_EQ(img.convertToMultiColorSprites(&r).message(), c.error);
  }
}

}  // namespace
