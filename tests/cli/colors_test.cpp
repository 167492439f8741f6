// The forms with a colour per cell (-char-colors) or per sprite, through
// the command line: which form a picture gets, the messages for cells and
// sprites that fit none, the fallbacks and the files written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode.h"
#include "fixtures.h"

namespace {

// A 320x200 picture of black with one diagonal in every cell, each cell in
// the colour color(cell).
template <typename ColorOf>
Picture diagonals(ColorOf color) {
  Picture p(320, 200, pepto(0));
  for (int cell = 0; cell < 1000; cell++)
    for (int i = 0; i < 8; i++) p.set(cell % 40 * 8 + i, cell / 40 * 8 + i, pepto(color(cell)));
  return p;
}

// Pixel pairs of brown (9) and dark grey (11) on black with an own colour
// per cell: multicolor characters whose $d022/$d023 can only be 9 and 11.
void multicolorCell(Picture& p, int cell, int own) {
  const int x0 = cell % 40 * 8, y0 = cell / 40 * 8;
  const int colors[3] = {9, 11, own};
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x += 2) p.fillRect(x0 + x, y0 + y, 2, 1, pepto(colors[(x / 2 + y) % 3]));
}

struct Conversion {
  RunResult result;
  std::vector<uint8_t> file;  // empty when none was written
};

Conversion convert(const Picture& picture, const std::vector<std::string>& options) {
  TempDir dir;
  writePng(dir.file("pic.png"), picture);
  std::vector<std::string> args = options;
  args.push_back("pic.png");
  Conversion run{runPixfold(args, dir.path()), {}};
  if (run.result.status == 0) {
    std::string bytes = readFile(dir.file("pic.prg"));
    run.file.assign(bytes.begin(), bytes.end());
  }
  return run;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(ColorsCli, ModeDetectionWithCharColors) {
  // Twelve colours on black, two per cell: a charset only with -cc.
  const Picture rainbow = diagonals([](int cell) { return 1 + cell % 12; });
  // Colours 1-7 with brown and dark grey pairs in some cells: multicolor.
  const Picture low = diagonals([](int cell) { return 1 + cell % 7; });
  Picture mixed = low;
  for (int cell = 0; cell < 1000; cell += 7) multicolorCell(mixed, cell, cell % 8);
  // A cell of hires pixels in two colours beside the background fits no
  // charset form; at most two colours a cell makes it hires.
  Picture bitmapOnly = rainbow;
  bitmapOnly.set(1, 0, pepto(13));
  // Cells of white and red dots, and one of cyan and purple: no colour
  // they all share.
  Picture twoPerCell(320, 200, pepto(1));
  for (int cell = 0; cell < 1000; cell++) twoPerCell.set(cell % 40 * 8 + 3, cell / 40 * 8 + 3, pepto(2));
  twoPerCell.fillRect(0, 0, 8, 8, pepto(3));
  twoPerCell.set(5, 5, pepto(4));
  // Four more cells of two colours each, none of them white: no four
  // backgrounds serve every cell.
  Picture sixBackgrounds = twoPerCell;
  const int pairs[4][2] = {{5, 7}, {8, 9}, {10, 11}, {12, 13}};
  for (int k = 0; k < 4; k++) {
    sixBackgrounds.fillRect(8 * (k + 1), 0, 8, 8, pepto(pairs[k][0]));
    sixBackgrounds.set(8 * (k + 1) + 3, 3, pepto(pairs[k][1]));
  }

  struct Case {
    const char* name;
    const Picture& picture;
    std::vector<std::string> options;
    std::string mode;
  } cases[] = {
      {"rainbow without -cc", rainbow, {}, "hires"},
      {"rainbow", rainbow, {"-cc"}, "singlecolor charset, colour per cell"},
      {"mixed", mixed, {"-cc"}, "multicolor charset, colour per cell"},
      {"no charset form, more than two colours in a cell", bitmapOnly, {"-cc"}, "koala"},
      {"two colours a cell, two backgrounds", twoPerCell, {"-cc"}, "extended background charset"},
      {"two colours a cell, six backgrounds", sixBackgrounds, {"-cc"}, "hires"},
      {"forced", low, {"-cc", "-m", "mccharset"}, "multicolor charset, colour per cell"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Conversion run = convert(c.picture, c.options);
    ASSERT_EQ(run.result.status, 0) << run.result.errWithoutDates();
    EXPECT_TRUE(contains(run.result.out, "converted \"pic.png\" to \"pic.prg\" in \"" + c.mode + "\" format"))
        << run.result.out;
  }
}

TEST(ColorsCli, CharsetFileWithAColourPerCell) {
  Picture p = diagonals([](int cell) { return 1 + cell % 7; });
  multicolorCell(p, 41, 5);
  Conversion run = convert(p, {"-cc"});
  ASSERT_EQ(run.result.status, 0) << run.result.errWithoutDates();
  ASSERT_EQ(run.file.size(), 2u + 2048 + 1000 + 1000 + 4);
  EXPECT_EQ(run.file[0], 0x00);
  EXPECT_EQ(run.file[1], 0x20);
  const uint8_t* screen = &run.file[2 + 2048];
  const uint8_t* colorRam = &run.file[2 + 2048 + 1000];
  // One diagonal character for every cell of any colour, one for cell 41.
  EXPECT_EQ(screen[0], 0);
  EXPECT_EQ(screen[999], 0);
  EXPECT_EQ(screen[41], 1);
  EXPECT_EQ(run.file[2 + 0], 0x80);
  EXPECT_EQ(run.file[2 + 7], 0x01);
  // Singlecolor characters keep bit 3 clear; cell 41 is multicolor in 5.
  EXPECT_EQ(colorRam[0], 1);
  EXPECT_EQ(colorRam[11], 5);
  EXPECT_EQ(colorRam[12], 6);
  EXPECT_EQ(colorRam[41], 5 | 8);
  // $d021, $d022, $d023, border.
  EXPECT_EQ(std::vector<uint8_t>(run.file.end() - 4, run.file.end()), (std::vector<uint8_t>{0, 9, 11, 0}));
}

TEST(ColorsCli, CellsThatFitNoFormAreNamed) {
  // Light red in hires pixels cannot be a character colour in multicolor
  // mode.
  Picture lightRed = diagonals([](int cell) { return 1 + cell % 7; });
  for (int i = 0; i < 8; i++) lightRed.set(8 + i, 8 + i, pepto(10));
  Conversion run = convert(lightRed, {"-cc", "-m", "mccharset"});
  EXPECT_EQ(run.result.status, 1);
  std::string err = run.result.errWithoutDates();
  {
    // -preview frames that cell in the clash map (magenta, the picture not
    // using it), 4x4 a pixel.
    TempDir dir;
    writePng(dir.file("pic.png"), lightRed);
    EXPECT_EQ(runPixfold({"-q", "-p", "-cc", "-m", "mccharset", "pic.png"}, dir.path()).status, 1);
    Raster map;
    ASSERT_TRUE(decodeImage(readFile(dir.file("pic.clashes.png")), &map).ok());
    ASSERT_EQ(map.width(), 1280);
    const RGB magenta{255, 0, 255};
    EXPECT_TRUE(map.at(4 * 8, 4 * 8) == magenta) << "top-left corner of cell 41";
    EXPECT_FALSE(map.at(4 * 8 - 1, 4 * 8 - 1) == magenta) << "cell 0 is not at fault";
  }
  EXPECT_TRUE(contains(err, "char 41 (x=8, y=8) colours [0 10]: its pixels are not all in pairs, so it must be a "
                            "singlecolor character, and colour 10 cannot be a character colour in multicolor mode, "
                            "0-7 only\n"))
      << err;
  EXPECT_TRUE(contains(err, "processFiles failed: convertToCharsetWithColors \"pic.png\" failed: 1 of the 1000 "
                            "cells fit no form of a multicolor charset with a colour per cell\n"))
      << err;

  // Three colours in a cell are too many for a singlecolor character.
  Picture three = diagonals([](int cell) { return 1 + cell % 7; });
  three.set(8 * 5 + 7, 0, pepto(9));
  run = convert(three, {"-cc", "-m", "sccharset"});
  EXPECT_EQ(run.result.status, 1);
  err = run.result.errWithoutDates();
  EXPECT_TRUE(contains(err, "char 5 (x=40, y=0) colours [0 6 9]: a singlecolor character shows the background 0 and "
                            "one colour of its own\n"))
      << err;
}

TEST(ColorsCli, MoreThan256CharactersFallBackOrNameTheCells) {
  // 300 distinct shapes: the first 300 cells show their number in binary
  // in their top two rows (cell 0 as empty as the rest).
  Picture p(320, 200, pepto(0));
  for (int cell = 0; cell < 300; cell++)
    for (int bit = 0; bit < 16; bit++)
      if (cell >> bit & 1) p.set(cell % 40 * 8 + bit % 8, cell / 40 * 8 + bit / 8, pepto(1 + cell % 15));
  Conversion detected = convert(p, {"-cc"});
  ASSERT_EQ(detected.result.status, 0) << detected.result.errWithoutDates();
  EXPECT_TRUE(contains(detected.result.out,
                       "falling back to hires because convertToCharsetWithColors \"pic.png\" failed: image packs to"))
      << detected.result.out;
  EXPECT_EQ(detected.file.size(), 9003u);

  Conversion forced = convert(p, {"-cc", "-m", "sccharset"});
  EXPECT_EQ(forced.result.status, 1);
  const std::string err = forced.result.errWithoutDates();
  EXPECT_TRUE(contains(err, "needs character 257, past the 256 of a charset\n")) << err;
  EXPECT_TRUE(contains(err, "failed: image packs to")) << err;
}

TEST(ColorsCli, SpriteSheetsWithAColourPerSprite) {
  // Two hires sprites over black, in white and red: three colours, which
  // without -cc make multicolor sprites as ever.
  Picture two(48, 21, pepto(0));
  two.set(1, 1, pepto(1));
  two.set(24 + 3, 2, pepto(2));
  Conversion plain = convert(two, {});
  EXPECT_TRUE(contains(plain.result.out, "in \"multicolor sprites\" format")) << plain.result.out;
  EXPECT_EQ(plain.file.size(), 2u + 128);
  EXPECT_EQ(plain.file[2 + 63], 0);

  Conversion perSprite = convert(two, {"-cc"});
  EXPECT_TRUE(contains(perSprite.result.out, "in \"singlecolor sprites, colour per sprite\" format"))
      << perSprite.result.out;
  ASSERT_EQ(perSprite.file.size(), 2u + 128 + 3);
  EXPECT_EQ(perSprite.file[2 + 3], 0x40);  // line 1: pixel 1 at full resolution
  EXPECT_EQ(perSprite.file[2 + 63], 1);
  EXPECT_EQ(perSprite.file[2 + 64 + 6], 0x10);
  EXPECT_EQ(perSprite.file[2 + 127], 2);
  EXPECT_EQ(std::vector<uint8_t>(perSprite.file.end() - 3, perSprite.file.end()), (std::vector<uint8_t>{0, 0, 0}));

  // Forced singlecolor: a sprite of two colours besides black is named.
  Picture many = two;
  for (int x = 0; x < 4; x++) many.set(x, 10, pepto(5 + x));
  Conversion forced = convert(many, {"-m", "scsprites"});
  EXPECT_EQ(forced.result.status, 1);
  EXPECT_TRUE(contains(forced.result.errWithoutDates(),
                       "sprite 0 (column 0, row 0) colours [0 1 5 6 7 8]: a singlecolor sprite shows the background 0 "
                       "and one colour of its own\n"))
      << forced.result.errWithoutDates();
  EXPECT_TRUE(contains(forced.result.errWithoutDates(),
                       "1 of the 2 sprites fit no form of singlecolor sprites with a colour per sprite"))
      << forced.result.errWithoutDates();
  // The count is of the sprites at fault: one of three here.
  Picture three(72, 21, pepto(0));
  three.fillRect(0, 0, 72, 21, pepto(0));
  for (int x = 0; x < 72; x += 24) three.set(x + 1, 1, pepto(1));
  for (int x = 0; x < 4; x++) three.set(x, 10, pepto(5 + x));
  Conversion oneOfThree = convert(three, {"-m", "scsprites"});
  EXPECT_EQ(oneOfThree.result.status, 1);
  EXPECT_TRUE(contains(oneOfThree.result.errWithoutDates(), "failed: 1 of the 3 sprites fit no form of singlecolor "
                                                            "sprites with a colour per sprite\n"))
      << oneOfThree.result.errWithoutDates();

  // Forced into a screen mode, a sheet of more than 4 colours stays refused.
  Conversion koala = convert(many, {"-m", "koala"});
  EXPECT_EQ(koala.result.status, 1);
  EXPECT_TRUE(contains(koala.result.errWithoutDates(), "failed: too many colors 7 > 4\n"))
      << koala.result.errWithoutDates();
}

// The background of a sheet with a colour per sprite is the colour on the
// most pixels, as for every sheet, wherever every sprite can take it; only
// where one cannot does another colour take its place, with a line saying so.
TEST(ColorsCli, SpriteBackgroundIsTheColourOnMostPixels) {
  // Eight ships over light blue, in pixel pairs: a black hull, a white
  // cockpit and a colour of their own. Black as the background, with light
  // blue shared, would fit as well: every sprite would show a light blue box.
  Picture ships(4 * 24, 2 * 21, pepto(14));
  for (int k = 0; k < 8; k++) {
    const int x = k % 4 * 24, y = k / 4 * 21;
    ships.fillRect(x + 4, y + 8, 16, 4, pepto(0));
    ships.fillRect(x + 8, y + 4, 4, 4, pepto(1));
    ships.fillRect(x + 12, y + 4, 4, 4, pepto(2 + k));
  }
  // The same with the first ship drawn hires in black and white on no light
  // blue: a singlecolor sprite of two colours beside light blue.
  Picture hiresShip = ships;
  hiresShip.fillRect(0, 0, 24, 21, pepto(0));
  for (int y = 0; y < 21; y += 2) hiresShip.set(3, y, pepto(1));
  const std::string note = "colour 14, on the most pixels, cannot be the background of every sprite; the background is "
                           "colour 0";

  struct Case {
    const char* name;
    const Picture& picture;
    std::vector<uint8_t> shared;  // background, $D025, $D026 behind the sprites
    bool noted;
  } cases[] = {
      {"light blue on most pixels", ships, {14, 0, 1}, false},
      {"one sprite without light blue", hiresShip, {0, 1, 14}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Conversion run = convert(c.picture, {});
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    ASSERT_EQ(run.file.size(), 2u + 8 * 64 + 3);
    EXPECT_EQ(std::vector<uint8_t>(run.file.end() - 3, run.file.end()), c.shared);
    EXPECT_EQ(contains(run.result.err, note), c.noted) << run.result.err;
    EXPECT_FALSE(contains(run.result.err, "will not show as drawn")) << run.result.err;
  }
}

TEST(ColorsCli, RawFilesOfTheNewForms) {
  TempDir dir;
  writePng(dir.file("pic.png"), diagonals([](int cell) { return 1 + cell % 12; }));
  Picture sheet(48, 21, pepto(0));
  sheet.set(1, 1, pepto(1));
  sheet.set(30, 2, pepto(2));
  writePng(dir.file("sheet.png"), sheet);
  ASSERT_EQ(runPixfold({"-q", "-cc", "-f", "raw", "pic.png"}, dir.path()).status, 0);
  ASSERT_EQ(runPixfold({"-q", "-cc", "-f", "raw", "sheet.png"}, dir.path()).status, 0);
  EXPECT_EQ(readFile(dir.file("pic.charset.bin")).size(), 2048u);
  EXPECT_EQ(readFile(dir.file("pic.screen.bin")).size(), 1000u);
  const std::string colorRam = readFile(dir.file("pic.colorram.bin"));
  ASSERT_EQ(colorRam.size(), 1000u);
  EXPECT_EQ(colorRam[13], 2);
  EXPECT_EQ(readFile(dir.file("pic.colors.bin")), std::string("\0\0\0\0", 4));
  const std::string sprites = readFile(dir.file("sheet.sprites.bin"));
  ASSERT_EQ(sprites.size(), 128u);
  EXPECT_EQ(sprites[63], 1);
  EXPECT_EQ(sprites[127], 2);
  EXPECT_EQ(readFile(dir.file("sheet.colors.bin")), std::string("\0\0\0", 3));
}

// An animation file holds one shared-colour mode: its frames convert as
// without -cc.
TEST(ColorsCli, AnimationsIgnoreCharColors) {
  TempDir dir;
  for (int i = 0; i < 2; i++) {
    Picture frame(24, 21, pepto(0));
    frame.set(1 + i, 1, pepto(1));
    frame.set(3, 2 + i, pepto(2));
    writePng(dir.file("f" + std::to_string(i) + ".png"), frame);
  }
  ASSERT_EQ(runPixfold({"-q", "-o", "plain.prg", "f0.png", "f1.png"}, dir.path()).status, 0);
  RunResult r = runPixfold({"-q", "-cc", "-o", "cc.prg", "f0.png", "f1.png"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.errWithoutDates();
  EXPECT_EQ(readFile(dir.file("cc.prg")), readFile(dir.file("plain.prg")));
}

// -bitpair-colors fixes the shared colours by bitpair: a charset's $d021,
// $d022, $d023 are entries 0-2; sprites' background, $d025 and $d026 are
// entries 0, 1 and 3.
TEST(ColorsCli, BitpairColorsFixTheSharedColours) {
  Picture cells = diagonals([](int cell) { return 1 + cell % 7; });
  multicolorCell(cells, 41, 5);
  Conversion swapped = convert(cells, {"-cc", "-bpc", "0,11,9"});
  ASSERT_EQ(swapped.result.status, 0) << swapped.result.errWithoutDates();
  EXPECT_EQ(std::vector<uint8_t>(swapped.file.end() - 4, swapped.file.end() - 1), (std::vector<uint8_t>{0, 11, 9}));

  Picture sheet(48, 21, pepto(0));
  for (int x = 0; x < 24; x += 2) {
    sheet.fillRect(x, 0, 2, 1, pepto(x % 6 == 0 ? 1 : x % 6 == 2 ? 11 : 5));
    sheet.fillRect(24 + x, 0, 2, 1, pepto(x % 6 == 0 ? 1 : x % 6 == 2 ? 11 : 6));
  }
  Conversion sprites = convert(sheet, {"-bpc", "0,11,-1,1"});
  ASSERT_EQ(sprites.result.status, 0) << sprites.result.errWithoutDates();
  EXPECT_EQ(std::vector<uint8_t>(sprites.file.end() - 3, sprites.file.end()), (std::vector<uint8_t>{0, 11, 1}));
  EXPECT_EQ(sprites.file[2 + 63], 0x80 | 5);
  EXPECT_EQ(sprites.file[2 + 127], 0x80 | 6);
}
