// Pictures of more than sixteen distinct colours: every colour reads as its
// nearest C64 colour, never as black for want of a palette entry, and two
// that become one are named.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "decode.h"
#include "fixtures.h"
#include "legal_pictures.h"

namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every cell holds black and, on its left half in pixel pairs, pepto colour
// cell % 16; one cell beside a brown one is drawn in (70,60,3) instead, a
// near brown: 17 colours, a legal hires picture.
Picture sixteenAndANearBrown() {
  Picture p(320, 200, pepto(0));
  for (int cell = 0; cell < 1000; cell++) p.fillRect(cell % 40 * 8, cell / 40 * 8, 4, 8, pepto(cell % 16));
  p.fillRect(10 * 8, 0, 4, 8, RGB{70, 60, 3});  // cell 10, beside cell 9 in brown
  return p;
}

// 7x3 singlecolor sprites on black, each a square in a colour of its own:
// the fifteen pepto colours after black, then six off by one from six of them.
Picture twentyOneColourSprites() {
  Picture p(7 * 24, 3 * 21, pepto(0));
  for (int k = 0; k < 21; k++) {
    RGB c = pepto(k < 15 ? k + 1 : k - 13);
    if (k >= 15) c.B = static_cast<uint8_t>(c.B ^ 1);
    p.fillRect(k % 7 * 24 + 4, k / 7 * 21 + 4, 12, 12, c);
  }
  return p;
}

}  // namespace

TEST(ManyColours, EveryColourShowsAsItsNearest) {
  struct Case {
    const char* name;
    Picture picture;
    std::vector<std::string> options;
    std::string merged;  // the warning naming two colours that became one
  } cases[] = {
      {"16 colours and a near brown", sixteenAndANearBrown(), {}, "the colors {67 57 0} and {70 60 3} both become brown"},
      {"16 colours and a near brown, forced koala", sixteenAndANearBrown(), {"-m", "koala"}, "both become brown"},
      {"21-colour sprite sheet", twentyOneColourSprites(), {}, "(and 5 more colors merged)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writePng(dir.file("pic.png"), c.picture);
    std::vector<std::string> args = c.options;
    args.push_back("pic.png");
    const RunResult r = runPixfold(args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(contains(r.err, "will not show as drawn")) << r.err;
    EXPECT_TRUE(contains(r.err, c.merged)) << r.err;
    // The picture as the file shows it is the picture as drawn.
    const RunResult strict = runPixfold([&] {
      std::vector<std::string> a = {"-s", "-o", "strict.prg"};
      a.insert(a.end(), args.begin(), args.end());
      return a;
    }(), dir.path());
    EXPECT_EQ(strict.status, 1) << "merged colours are a loss for -strict";
  }
}

// JPEG pictures: the compression adds colours near the drawn ones, and
// each reads as its nearest C64 colour. Flat areas keep to their colours
// and show as drawn; around detail the noise reaches other C64 colours, and
// a cell that then holds too many is refused with its place, not written
// black.
TEST(ManyColours, JpegColoursReadAsTheirNearest) {
  {
    SCOPED_TRACE("whole cells of light blue on blue");
    TempDir dir;
    Picture p(320, 200, pepto(6));
    for (int cell = 0; cell < 1000; cell += 3) p.fillRect(cell % 40 * 8, cell / 40 * 8, 8, 8, pepto(14));
    writeJpeg(dir.file("pic.jpg"), p, 95);
    const RunResult r = runPixfold({"-p", "pic.jpg"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    Raster shown;
    ASSERT_TRUE(decodeImage(readFile(dir.file("pic.preview.png")), &shown).ok());
    // The preview is a screen with its border; the picture sits at 32,35.
    int wrong = 0;
    for (int cell = 0; cell < 1000; cell++) {
      const int x = cell % 40 * 8 + 4, y = cell / 40 * 8 + 4;
      wrong += !(shown.at(shown.left + 32 + x, shown.top + 35 + y) == p.at(x, y));
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(contains(r.err, "both become")) << r.err;
  }
  {
    SCOPED_TRACE("a detailed multicolor picture");
    TempDir dir;
    writeJpeg(dir.file("pic.jpg"), draw(bitmapGrid(1, true, 0), paletteNamed("pepto")), 95);
    const RunResult r = runPixfold({"pic.jpg"}, dir.path());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "amount of colors in char ")) << r.err;
    EXPECT_FALSE(fs::exists(dir.file("pic.prg")));
  }
}
