#include "color_choice.h"

#include <gtest/gtest.h>

#include <vector>

#include "char_colors.h"
#include "sprite_colors.h"

namespace {

uint16_t set(std::initializer_list<int> colors) {
  uint16_t bits = 0;
  for (int c : colors) bits |= static_cast<uint16_t>(1u << c);
  return bits;
}

BlockColors block(std::initializer_list<int> colors, bool pairs) { return BlockColors{set(colors), pairs}; }

// A 320x200 picture of colour indexes, all `fill`.
std::vector<uint8_t> picture(uint8_t fill) { return std::vector<uint8_t>(pictureWidth * pictureHeight, fill); }

void setPixel(std::vector<uint8_t>& p, int x, int y, uint8_t c) { p[static_cast<size_t>(y) * pictureWidth + x] = c; }

uint8_t row(uint64_t pattern, int dy) { return static_cast<uint8_t>(pattern >> (8 * dy)); }

}  // namespace

TEST(BlockColors, PairsAndColorsOfABlock) {
  // 4x2: colours 1 and 2 in pairs, one odd pixel of 3 at the end.
  const uint8_t pixels[] = {1, 1, 2, 2, 0, 0,  //
                            2, 2, 1, 1, 3, 0};
  EXPECT_EQ(blockColorsOf(pixels, 4, 2, 6), block({1, 2}, true));
  EXPECT_EQ(blockColorsOf(pixels, 6, 2, 6), block({0, 1, 2, 3}, false));
  EXPECT_EQ(colorList(set({0, 6, 14})), "[0 6 14]");
}

// Cells and sprites that just fit each form, and the first that does not,
// with what the message says the form needs.
TEST(BlockColors, FormsAndWhatTheyNeed) {
  const SharedColors background6{6, 0, 0};
  const SharedColors mc{0, 2, 3};  // background, then $D022/$D025 and $D023/$D026
  struct Case {
    const char* name;
    BlockColors colors;
    SharedColors shared;
    BlockRules rules;
    BlockForm form;
    uint8_t own;
    const char* reason;
  } cases[] = {
      {"sc cell: background and light grey", block({6, 15}, false), background6, singleColorCellRules,
       BlockForm::singlecolor, 15, ""},
      {"sc cell: a colour only, background absent", block({9}, false), background6, singleColorCellRules,
       BlockForm::singlecolor, 9, ""},
      {"sc cell: two own colours", block({6, 1, 2}, false), background6, singleColorCellRules, BlockForm::none, 0,
       "a singlecolor character shows the background 6 and one colour of its own"},
      {"mc cell: shared three and own 7", block({0, 2, 3, 7}, true), mc, multiColorCellRules, BlockForm::multicolor,
       7, ""},
      {"mc cell: own 8", block({0, 2, 3, 8}, true), mc, multiColorCellRules, BlockForm::none, 0,
       "colour 8 cannot be a character colour in multicolor mode, 0-7 only"},
      {"mc cell: shared only, own colour 0", block({2, 3}, true), mc, multiColorCellRules, BlockForm::multicolor, 0,
       ""},
      {"mc cell: light red in pairs only as a shared colour", block({0, 10}, true), SharedColors{0, 10, 3},
       multiColorCellRules, BlockForm::multicolor, 0, ""},
      {"mc cell: two own colours", block({0, 6, 7}, true), mc, multiColorCellRules, BlockForm::none, 0,
       "colours [6 7] are not shared (background 0, 2, 3): a multicolor character has one colour of its own"},
      {"mc cell, not in pairs: background and 7", block({0, 7}, false), mc, multiColorCellRules,
       BlockForm::singlecolor, 7, ""},
      {"mc cell, not in pairs: background and 8", block({0, 8}, false), mc, multiColorCellRules, BlockForm::none, 0,
       "its pixels are not all in pairs, so it must be a singlecolor character, and colour 8 cannot be a character "
       "colour in multicolor mode, 0-7 only"},
      {"mc cell, not in pairs: a shared colour does not help", block({0, 2, 5}, false), mc, multiColorCellRules,
       BlockForm::none, 0,
       "its pixels are not all in pairs, so it must be a singlecolor character: the background 0 and one colour 0-7"},
      {"sc sprite: background and 14", block({0, 14}, false), SharedColors{0, 0, 0}, singleColorSpriteRules,
       BlockForm::singlecolor, 14, ""},
      {"sc sprite: two own colours", block({0, 14, 1}, false), SharedColors{0, 0, 0}, singleColorSpriteRules,
       BlockForm::none, 0, "a singlecolor sprite shows the background 0 and one colour of its own"},
      {"mc sprite: own 15", block({0, 2, 3, 15}, true), mc, multiColorSpriteRules, BlockForm::multicolor, 15, ""},
      {"mc sprite, not in pairs: own 15", block({0, 15}, false), mc, multiColorSpriteRules, BlockForm::singlecolor,
       15, ""},
      {"mc sprite, not in pairs: two colours", block({0, 15, 14}, false), mc, multiColorSpriteRules, BlockForm::none,
       0, "its pixels are not all in pairs, so it must be a singlecolor sprite: the background 0 and one colour"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BlockForm form = blockForm(c.colors, c.shared, c.rules);
    EXPECT_EQ(form, c.form);
    if (form != BlockForm::none) {
      EXPECT_EQ(ownColor(c.colors, c.shared, form), c.own);
    }
    EXPECT_EQ(misfitReason(c.colors, c.shared, c.rules), c.reason);
  }
}

TEST(SharedColorChoice, PicksTheColorsThatLetTheMostBlocksFit) {
  // Cells of background 0 with 9 and 12 in pairs, which only work when 9
  // and 12 are $D022/$D023; and hires cells of 0 with 1.
  std::vector<BlockColors> cells(10, block({0, 9, 12, 5}, true));
  cells.push_back(block({0, 1}, false));
  cells.push_back(block({0, 9, 12, 3}, true));
  SharedColors chosen = chooseSharedColors(cells, SharedColors{openColor, openColor, openColor}, multiColorCellRules);
  EXPECT_EQ(chosen, (SharedColors{0, 9, 12}));
  EXPECT_EQ(fittingBlocks(cells, chosen, multiColorCellRules), cells.size());

  // Forced shared colours stay, even where fewer cells then fit: with 5
  // shared, 9 or 12 would be a cell's own colour, which cannot exceed 7.
  chosen = chooseSharedColors(cells, SharedColors{0, 5, openColor}, multiColorCellRules);
  EXPECT_EQ(chosen.shared1, 5);
  EXPECT_EQ(chosen.background, 0);
  EXPECT_EQ(fittingBlocks(cells, chosen, multiColorCellRules), 1u);

  // A cell that no choice rescues does not change the choice.
  cells.push_back(block({0, 1, 2, 3, 4}, true));
  EXPECT_EQ(chooseSharedColors(cells, SharedColors{openColor, openColor, openColor}, multiColorCellRules),
            (SharedColors{0, 9, 12}));
}

TEST(SharedColorChoice, BackgroundIsTheColourOfTheMostBlocksAmongEquals) {
  // Every cell holds 6, some also 1 or 2: 6 fits as background (every cell
  // one own colour) and so would nothing else.
  std::vector<BlockColors> cells = {block({6, 1}, false), block({6, 2}, false), block({6}, false)};
  EXPECT_EQ(chooseSharedColors(cells, SharedColors{openColor, 0, 0}, singleColorCellRules).background, 6);
  // Cells of one colour each fit under any background: the most frequent wins.
  cells = {block({3}, false), block({5}, false), block({5}, false)};
  EXPECT_EQ(chooseSharedColors(cells, SharedColors{openColor, 0, 0}, singleColorCellRules).background, 5);
  // A forced background is kept.
  EXPECT_EQ(chooseSharedColors(cells, SharedColors{3, 0, 0}, singleColorCellRules).background, 3);
}

TEST(CharColors, CellsEncodeInTheirFormWithTheirColourRam) {
  std::vector<uint8_t> p = picture(0);
  // Cell 0, singlecolor form: light red (10) in the left column.
  for (int y = 0; y < 8; y++) setPixel(p, 0, y, 10);
  // Cell 1: pairs of $D022 (2), $D023 (3) and own 5 in row 0.
  for (int x = 0; x < 2; x++) {
    setPixel(p, 10 + x, 0, 2);
    setPixel(p, 12 + x, 0, 3);
    setPixel(p, 14 + x, 0, 5);
  }
  // Cell 2: one odd pixel of 7: a singlecolor character in the multicolor form.
  setPixel(p, 17, 1, 7);
  const std::vector<BlockColors> cells = cellBlocks(p);

  EncodedCell sc = encodeCell(p, 0, cells[0], SharedColors{0, 0, 0}, singleColorCellRules);
  EXPECT_EQ(row(sc.pattern, 0), 0x80);
  EXPECT_EQ(row(sc.pattern, 7), 0x80);
  EXPECT_EQ(sc.colorRam, 10);

  const SharedColors mc{0, 2, 3};
  EncodedCell multi = encodeCell(p, 1, cells[1], mc, multiColorCellRules);
  EXPECT_EQ(row(multi.pattern, 0), 0b00011011);
  EXPECT_EQ(row(multi.pattern, 1), 0);
  EXPECT_EQ(multi.colorRam, 5 | 8);
  EncodedCell hiresInMc = encodeCell(p, 2, cells[2], mc, multiColorCellRules);
  EXPECT_EQ(row(hiresInMc.pattern, 1), 0x40);
  EXPECT_EQ(hiresInMc.colorRam, 7);
  EXPECT_TRUE(cellMisfits(cells, mc, multiColorCellRules).size() == 1);  // cell 0: colour 10, not in pairs
  EXPECT_EQ(cellMisfits(cells, mc, multiColorCellRules)[0].cell, 0);
}

TEST(CharColors, PackingIsByShapeAloneUpTo256Characters) {
  std::vector<uint8_t> p = picture(0);
  // Cells 0 and 1: one shape, colours 1 and 2; cell 2 another shape.
  setPixel(p, 3, 3, 1);
  setPixel(p, 11, 3, 2);
  setPixel(p, 16, 0, 1);
  const std::vector<BlockColors> cells = cellBlocks(p);
  std::vector<uint64_t> patterns;
  std::vector<uint8_t> colorRam;
  for (int cell = 0; cell < 1000; cell++) {
    EncodedCell e = encodeCell(p, cell, cells[static_cast<size_t>(cell)], SharedColors{0, 0, 0}, singleColorCellRules);
    patterns.push_back(e.pattern);
    colorRam.push_back(e.colorRam);
  }
  PackedCharacters packed = packCharacters(patterns, true);
  EXPECT_EQ(packed.characters, 3u);
  EXPECT_EQ(packed.screen[0], 0);
  EXPECT_EQ(packed.screen[1], 0);
  EXPECT_EQ(packed.screen[2], 1);
  EXPECT_EQ(packed.screen[3], 2);  // the empty cell
  EXPECT_EQ(colorRam[0], 1);
  EXPECT_EQ(colorRam[1], 2);
  EXPECT_EQ(packed.bitmap[3], 0x10);
  EXPECT_TRUE(packed.overflowCells.empty());

  // Exactly 256 distinct patterns pack; the cell of the 257th is named.
  std::vector<uint64_t> many(1000, 0);
  for (size_t i = 0; i < 256; i++) many[i] = i;
  EXPECT_TRUE(packCharacters(many, true).overflowCells.empty());
  many[700] = 999;
  many[800] = 998;
  packed = packCharacters(many, true);
  EXPECT_EQ(packed.characters, 258u);
  EXPECT_EQ(packed.overflowCells, (std::vector<int>{700, 800}));

  // Without packing: the first 256 cells as they are, the rest character 0.
  packed = packCharacters(patterns, false);
  EXPECT_EQ(packed.screen[1], 1);
  EXPECT_EQ(packed.screen[255], 255);
  EXPECT_EQ(packed.screen[256], 0);
  EXPECT_EQ(packed.bitmap[8 + 3], 0x10);
}

TEST(SpriteColors, EverySpriteCarriesItsColourAndMode) {
  // Two sprites side by side over background 0: a multicolor one of
  // $D025 (2), own 13 and $D026 (3) in pairs, and a hires one in 15.
  const int width = 48;
  std::vector<uint8_t> sheet(static_cast<size_t>(width) * 21, 0);
  auto at = [&](int x, int y) -> uint8_t& { return sheet[static_cast<size_t>(y) * width + x]; };
  for (int x = 0; x < 2; x++) {
    at(0 + x, 0) = 2;
    at(2 + x, 0) = 13;
    at(4 + x, 0) = 3;
  }
  at(24 + 23, 20) = 15;
  const SpriteSheet s{sheet, width, 2, 1};
  const std::vector<BlockColors> sprites = spriteBlocks(s);
  const SharedColors shared = chooseSharedColors(sprites, SharedColors{openColor, openColor, openColor},
                                                 multiColorSpriteRules);
  ASSERT_EQ(shared.background, 0);
  EXPECT_TRUE(spriteMisfits(s, sprites, shared, multiColorSpriteRules).empty());
  const std::vector<uint8_t> bytes = encodeColorSprites(s, sprites, shared, multiColorSpriteRules);
  ASSERT_EQ(bytes.size(), 128u);
  // Bitpairs 01 $D025, 10 own colour, 11 $D026, whichever of 2 and 3 the choice made $D025.
  const uint8_t d025 = shared.shared1 == 2 ? 1 : 3, d026 = shared.shared1 == 2 ? 3 : 1;
  EXPECT_EQ(bytes[0], d025 << 6 | 2 << 4 | d026 << 2);
  EXPECT_EQ(bytes[63], 0x80 | 13);
  EXPECT_EQ(bytes[64 + 62], 0x01);
  EXPECT_EQ(bytes[64 + 63], 15);

  // A third sprite in two own colours, not in pairs, is named by its place.
  std::vector<uint8_t> wide(static_cast<size_t>(72) * 42, 0);
  wide[static_cast<size_t>(21) * 72 + 24] = 4;
  wide[static_cast<size_t>(21) * 72 + 25] = 5;
  const SpriteSheet bad{wide, 72, 3, 2};
  const std::vector<BlockColors> badSprites = spriteBlocks(bad);
  std::vector<SpriteMisfit> misfits = spriteMisfits(bad, badSprites, SharedColors{0, 1, 2}, multiColorSpriteRules);
  ASSERT_EQ(misfits.size(), 1u);
  EXPECT_EQ(misfits[0].sprite, 4);
  EXPECT_EQ(misfits[0].column, 1);
  EXPECT_EQ(misfits[0].row, 1);
  EXPECT_EQ(misfits[0].colors.colors, set({0, 4, 5}));
}
