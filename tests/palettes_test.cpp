#include "palettes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "console_capture.h"
#include "fixtures.h"
#include "images.h"
#include "text_format.h"
#include "test_options.h"

namespace {

// Returns a reference into the table, not a copy, so a test can compare its address with
// chosenPalette. An unknown name throws and thereby fails the test.
const Palette& named(std::string_view name) {
  for (const auto& p : c64Palettes)
    if (p.name == name) return p.colors;
  throw std::runtime_error("no palette " + std::string(name));
}


// All sixteen entries are white, far from the dark colours tested, so only the entries a test
// overwrites can be nearest.
Palette farPalette() {
  Palette p;
  for (int i = 0; i < 16; i++) p[static_cast<size_t>(i)] = colorInfo{static_cast<uint8_t>(i), RGB{255, 255, 255}};
  return p;
}

}  // namespace

TEST(C64Palettes, TableIsConsistent) {
  std::vector<std::string_view> names;
  std::map<uint32_t, uint8_t> indexOf;
  for (size_t n = 0; n < c64Palettes.size(); n++) {
    const NamedPalette& p = c64Palettes[n];
    names.push_back(p.name);
    for (size_t i = 0; i < 16; i++) EXPECT_EQ(p.colors[i].ColorIndex, i) << p.name;
    // Compares with all earlier entries, so every pair in the table is checked once, for its name
    // and for its colours.
    for (size_t earlier = 0; earlier < n; earlier++) {
      EXPECT_NE(c64Palettes[earlier].name, p.name);
      EXPECT_FALSE(c64Palettes[earlier].colors == p.colors) << p.name << " repeats " << c64Palettes[earlier].name;
    }
    if (n >= 7) continue;
    // Within the seven published palettes black and white agree and no RGB
    // value stands for two different colours.
    EXPECT_EQ(p.colors[0].rgb, (RGB{0, 0, 0})) << p.name;
    EXPECT_EQ(p.colors[1].rgb, (RGB{255, 255, 255})) << p.name;
    for (size_t i = 0; i < 16; i++) {
      // emplace inserts only an RGB value not seen before and otherwise returns the existing
      // entry. Black enters with index 0 from the first palette; each later black finds that entry
      // and must have index 0 as well.
      auto [it, fresh] = indexOf.emplace(p.colors[i].rgb.packed(), p.colors[i].ColorIndex);
      EXPECT_EQ(it->second, p.colors[i].ColorIndex) << p.name << " " << i;
    }
  }
  // The search walks in this order, so it decides ties.
  EXPECT_EQ(std::vector<std::string_view>(names.begin(), names.begin() + 7),
            (std::vector<std::string_view>{"vice", "vice old lum", "pepto", "pantaloon", "archmage",
                                           "electric cocillana", "ste"}));
  // Ties the pepto() helper of the fixtures to the table, because other tests paint with the
  // helper and expect results from the table.
  for (int i = 0; i < 16; i++) EXPECT_EQ(named("pepto")[static_cast<size_t>(i)].rgb, pepto(i)) << i;
}

// The table behind the seven is VICE 3.9's list (name and 16 colours a
// line, colour 0 first), in its order, without the palettes equal to an
// earlier one. The list lives beside the source tree; a clone without it
// skips this check.
TEST(C64Palettes, ViceTableFollowsVicesList) {
  std::ifstream tsv(VICE_PALETTES_TSV);
  if (!tsv) GTEST_SKIP() << "no VICE palette list at " << VICE_PALETTES_TSV;
  std::vector<NamedPalette> want(c64Palettes.begin(), c64Palettes.begin() + 7);
  std::vector<std::string> names;  // owns the names of `want` beyond the seven
  // The palettes in `want` refer to these strings without owning them. If the vector grew past its
  // capacity, the strings would move and the earlier names would dangle; 64 is ample for the 22
  // entries expected below.
  names.reserve(64);
  std::string line;
  int listed = 0;
  while (std::getline(tsv, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    // Reads up to the tab because names may contain spaces; the colours after it are split at
    // white space.
    std::getline(fields, name, '\t');
    Palette colors;
    for (size_t i = 0; i < 16; i++) {
      std::string hex;
      ASSERT_TRUE(fields >> hex) << line;
      // One number holds all three channels: 6C5EB5 gives 6C after a shift by 16, 5E as the low
      // byte after a shift by 8, and B5 as the low byte itself.
      uint32_t v = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
      colors[i] = colorInfo{static_cast<uint8_t>(i), RGB{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                                                         static_cast<uint8_t>(v)}};
    }
    listed++;
    // Compares colours only, against the seven and everything added so far, so of several equal
    // palettes the first keeps its place and name. The line was counted before this, so the total
    // of 22 includes repeats.
    bool repeated = std::any_of(want.begin(), want.end(), [&](const NamedPalette& p) { return p.colors == colors; });
    if (repeated) continue;
    names.push_back(name);
    want.push_back({names.back(), colors});
  }
  EXPECT_EQ(listed, 22);
  ASSERT_EQ(want.size(), c64Palettes.size());
  for (size_t n = 0; n < want.size(); n++) {
    EXPECT_EQ(c64Palettes[n].name, want[n].name) << n;
    EXPECT_TRUE(c64Palettes[n].colors == want[n].colors) << want[n].name;
  }
}

// A picture of all sixteen colours of any one palette is recognised as
// drawn in it, and every colour gets its own number.
TEST(AnalyzePalette, AllSixteenColoursOfEveryPalette) {
  for (const NamedPalette& p : c64Palettes) {
    Picture picture(320, 200);
    // Sixteen stripes of 8 columns fill x 0 to 127 and the next fill covers the other 192, so no
    // pixel keeps the picture's default colour.
    for (int i = 0; i < 16; i++) picture.fillRect(8 * i, 0, 8, 200, p.colors[static_cast<size_t>(i)].rgb);
    picture.fillRect(128, 0, 192, 200, p.colors[6].rgb);
    sourceImage img = imageOf(picture);
    img.analyzePalette();
    // Compares addresses: the record must point at this very entry of the table.
    EXPECT_EQ(img.chosenPalette, &p.colors) << p.name;
    ASSERT_EQ(img.palette.size(), 16u) << p.name;
    for (int i = 0; i < 16; i++) {
      const uint8_t* index = img.palette.find(p.colors[static_cast<size_t>(i)].rgb);
      ASSERT_NE(index, nullptr) << p.name << " " << i;
      EXPECT_EQ(*index, i) << p.name;
    }
  }
}

TEST(ColorIndexAndDistance, NearestAndTies) {
  // (0, 0, 10) lies 10 from both (0, 0, 0) and (0, 0, 20). In the second palette the two values
  // swap places, so the lower index has to win whether it holds the darker or the lighter colour.
  Palette tieAt5and9 = farPalette();
  tieAt5and9[5].rgb = {0, 0, 0};
  tieAt5and9[9].rgb = {0, 0, 20};
  Palette tieAt0and3 = farPalette();
  tieAt0and3[0].rgb = {0, 0, 20};
  tieAt0and3[3].rgb = {0, 0, 0};
  struct Case {
    const char* what;
    RGB color;
    Palette palette;
    uint8_t index;
    double distance;
  } cases[] = {
      {"pepto red, near", {106, 56, 43}, named("pepto"), 2, 3},
      {"pepto exact light blue", {0x6C, 0x5E, 0xB5}, named("pepto"), 14, 0},
      {"vice dark grey, near", {0x70, 0x72, 0x74}, named("vice"), 11, 4},
      {"halfway ties to the lower index", {0, 0, 10}, tieAt5and9, 5, 10},
      {"a tie with entry 0 keeps 0", {0, 0, 10}, tieAt0and3, 0, 10},
  };
  for (const auto& c : cases) {
    auto [index, distance] = colorIndexAndDistance(c.color, c.palette);
    EXPECT_EQ(index, c.index) << c.what;
    EXPECT_EQ(distance, c.distance) << c.what;
  }
}

// The lookup the pictures of many colours use finds what the plain one
// finds, ties to the lower position included, in every palette.
TEST(PaletteLanes, AgreesWithColorIndexAndDistance) {
  for (const NamedPalette& p : c64Palettes) {
    const PaletteLanes lanes(p.colors);
    for (int r = 0; r < 256; r += 15)
      for (int g = 0; g < 256; g += 15)
        for (int b = 0; b < 256; b += 15) {
          const RGB c{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
          const auto [index, distance] = colorIndexAndDistance(c, p.colors);
          ASSERT_EQ(lanes.nearest(c), (std::pair<uint8_t, int32_t>{index, static_cast<int32_t>(distance)}))
              << p.name << " " << r << "," << g << "," << b;
        }
  }
}

TEST(AnalyzePalette, BlackAndWhiteStopsAtFirstPalette) {
  TestOptions options;
  options.verbose = true;
  Picture p(320, 200, pepto(0));
  p.fillRect(0, 0, 8, 8, pepto(1));
  sourceImage img = imageOf(p);
  ConsoleCapture cap;
  img.console = cap.console(options.quiet, options.verbose);
  img.analyzePalette();
  // Black and white are exact in the first palette, so its total is 0 and no second distance line
  // may follow.
  EXPECT_EQ(cap.errWithoutDates(),
            "color distance: vice => 0\n"
            "pic.png palette found: vice distance: 0\n"
            "palette: map[{0 0 0}:0 {255 255 255}:1]\n");
  EXPECT_EQ(cap.out(), "");
  EXPECT_EQ(img.chosenPalette, &c64Palettes[0].colors);
}

TEST(AnalyzePalette, PeptoCyanChoosesPepto) {
  TestOptions options;
  options.verbose = true;
  Picture p(320, 200, pepto(0));
  p.fillRect(0, 0, 16, 8, pepto(3));
  p.fillRect(16, 0, 8, 8, pepto(6));
  sourceImage img = imageOf(p);
  ConsoleCapture cap;
  img.console = cap.console(options.quiet, options.verbose);
  img.analyzePalette();
  std::string err = cap.errWithoutDates();
  EXPECT_NE(err.find("color distance: pepto => 0\n"), std::string::npos) << err;
  // A zero total ends the walk.
  EXPECT_EQ(err.find("pantaloon"), std::string::npos) << err;
  EXPECT_NE(err.find("pic.png palette found: pepto distance: 0\n"), std::string::npos) << err;
  ColorMap want;
  want.set(pepto(0), 0);
  want.set(pepto(3), 3);
  want.set(pepto(6), 6);
  EXPECT_EQ(img.palette, want);
  EXPECT_EQ(img.chosenPalette, &named("pepto"));
}

TEST(AnalyzePalette, SilentWithoutVerbose) {
  TestOptions options;
  // The colour is exact in pepto, so the line about inexact colours is not due either.
  sourceImage img = imageOf(Picture(24, 21, pepto(5)));
  ConsoleCapture cap;
  img.console = cap.console(options.quiet, options.verbose);
  img.analyzePalette();
  EXPECT_EQ(cap.err(), "");
  EXPECT_EQ(cap.out(), "");
}

TEST(AnalyzePalette, EveryColourPastSixteenGetsItsNearest) {
  TestOptions options;
  Picture p(320, 200, RGB{0, 0, 0});
  for (int i = 1; i < 17; i++) p.set(i * 3, 0, RGB{static_cast<uint8_t>(i * 10), 0, 0});
  sourceImage img = imageOf(p);
  img.analyzePalette();
  ASSERT_EQ(img.sourceColors.size(), 17u);
  EXPECT_TRUE(std::is_sorted(img.sourceColors.begin(), img.sourceColors.end()));
  EXPECT_EQ(img.palette.size(), 17u);
  // The brightest red, the seventeenth colour in ascending order, is not
  // left to read as black: it takes its nearest colour like the others.
  ASSERT_TRUE(img.palette.contains(RGB{160, 0, 0}));
  EXPECT_EQ(*img.palette.find(RGB{160, 0, 0}), colorIndexAndDistance(RGB{160, 0, 0}, *img.chosenPalette).first);
  EXPECT_NE(*img.palette.find(RGB{160, 0, 0}), 0);
}

// The score counts every colour: sixteen near-blacks come first in RGB
// order and every palette with a pure black scores them alike, so only the
// pepto colours after them can choose pepto.
TEST(AnalyzePalette, ScoreCountsEveryColour) {
  TestOptions options;
  Picture p(320, 200, RGB{0, 0, 0});
  for (int i = 1; i < 16; i++) p.set(i, 0, RGB{static_cast<uint8_t>(i), 0, 0});
  for (int i = 1; i < 16; i++) p.set(i, 1, pepto(i));
  sourceImage img = imageOf(p);
  img.analyzePalette();
  ASSERT_EQ(img.sourceColors.size(), 31u);
  EXPECT_EQ(img.chosenPalette, &named("pepto"));
}

TEST(AnalyzePalette, ReadsEveryColumnOfTheAreaOnly) {
  TestOptions options;
  // A screenshot: border light blue, picture black with red at one odd x.
  Picture p(384, 272, pepto(14));
  p.fillRect(32, 35, 320, 200, pepto(0));
  // Column 33 of the picture is column 1 of the area; a scan that read only every second column
  // would miss this single pixel.
  p.set(32 + 1, 35, pepto(2));
  sourceImage img = imageOf(p);
  // The area is set by hand to the crop that checkBounds gives a 384 x 272 picture; the border
  // outside it must not reach the colours.
  img.xOffset = 32;
  img.yOffset = 35;
  img.width = 320;
  img.height = 200;
  img.analyzePalette();
  EXPECT_EQ(img.sourceColors, (std::vector<RGB>{pepto(0), pepto(2)}));
  ASSERT_TRUE(img.palette.contains(pepto(2)));
  EXPECT_EQ(*img.palette.find(pepto(2)), 2);
  EXPECT_FALSE(img.palette.contains(pepto(14)));
}

TEST(DistanceAndMap, TotalsTheMappedColours) {
  TestOptions options;
  Picture p(24, 21, pepto(0));
  p.set(1, 1, RGB{106, 56, 43});
  p.set(2, 1, RGB{0x6C, 0x5E, 0xB0});
  sourceImage img = imageOf(p);
  // Has to come first: distanceAndMap works on the colours gathered here.
  img.setSourceColors();
  auto [total, map] = img.distanceAndMap(named("pepto"));
  // Black is exact and adds 0, the red adds 3, and the last colour differs from light blue only in
  // its blue channel, B5 - B0 = 5.
  EXPECT_EQ(total, 3 + 5);
  EXPECT_EQ(sformat("%v", map), "map[{0 0 0}:0 {106 56 43}:2 {108 94 176}:14]");
}

TEST(SetSourceColors, ManyColoursStayDistinctAndSorted) {
  TestOptions options;
  // Every pixel a new colour after the first rows, each row repeated twice,
  // so duplicates reach both the small set and the bulk gathering.
  Picture p(320, 200);
  // Halving both coordinates gives every colour a block of 2 x 2 pixels: 160 * 100 = 16000
  // colours, the last one (319 / 2, 199 / 2) = (159, 99).
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 320; x++) p.set(x, y, RGB{static_cast<uint8_t>(x / 2), static_cast<uint8_t>(y / 2), 7});
  sourceImage img = imageOf(p);
  img.setSourceColors();
  ASSERT_EQ(img.sourceColors.size(), 160u * 100u);
  // Looks for a neighbour that is not strictly greater; finding none proves both the sorting and
  // the absence of duplicates.
  EXPECT_TRUE(std::adjacent_find(img.sourceColors.begin(), img.sourceColors.end(),
                                 [](const RGB& a, const RGB& b) { return !(a < b); }) == img.sourceColors.end());
  EXPECT_EQ(img.sourceColors.front(), (RGB{0, 0, 7}));
  EXPECT_EQ(img.sourceColors.back(), (RGB{159, 99, 7}));
}

// One line, always, when the palette fits some colour only approximately:
// how many, and the farthest with its nearest colour.
TEST(AnalyzePalette, InexactColoursAreLogged) {
  struct Case {
    const char* what;
    std::vector<RGB> extra;
    std::string line;  // empty: no line
  } cases[] = {
      {"all exact", {}, ""},
      {"one near red", {{106, 56, 43}},
       "\"pic.png\": 1 colors are not exact in the pepto palette, the worst: {106 56 43} is nearest to red at distance 3\n"},
      {"the farthest is named", {{106, 56, 43}, {0x70, 0xA4, 0xBA}, {0x6F, 0x3D, 0x87}},
       "\"pic.png\": 3 colors are not exact in the pepto palette, the worst: {112 164 186} is nearest to cyan at "
       "distance 8\n"},
  };
  for (const Case& c : cases) {
    Picture p(320, 200, pepto(0));
    p.fillRect(0, 0, 16, 8, pepto(3));
    p.fillRect(16, 0, 8, 8, pepto(6));
    for (size_t i = 0; i < c.extra.size(); i++) p.set(40 + static_cast<int>(i), 40, c.extra[i]);
    sourceImage img = imageOf(p);
    ConsoleCapture cap;
    // Quiet is on and verbose off, so the line must appear even in quiet mode, and nothing else
    // may.
    img.console = cap.console(true, false);
    img.analyzePalette();
    EXPECT_EQ(cap.errWithoutDates(), c.line) << c.what;
  }
}
