// The extended background mode's rules on pictures of colour numbers:
// which cells it refuses and why, and that what it encodes shows every
// pixel as drawn.

#include "ecm_cells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "legal_pictures.h"

namespace {

constexpr EcmBackgrounds anyBackgrounds = {255, 255, 255, 255};

std::span<const uint8_t> pixelsOf(const Grid& g) { return g.colors; }

// The screen as the VIC-II shows it: code bits 0-5 the character, bits
// 6-7 the background, colour RAM the 1 bits.
Grid shown(const EcmScreen& e) {
  Grid g(320, 200);
  for (int cell = 0; cell < 1000; cell++) {
    const uint8_t code = e.screen[static_cast<size_t>(cell)];
    for (int y = 0; y < 8; y++) {
      const uint8_t byte = e.bitmap[static_cast<size_t>((code & 63) * 8 + y)];
      for (int x = 0; x < 8; x++)
        g.at(cell % 40 * 8 + x, cell / 40 * 8 + y) =
            byte >> (7 - x) & 1 ? e.colorRam[static_cast<size_t>(cell)] & 15 : e.backgrounds[code >> 6];
    }
  }
  return g;
}

// A cell of `back` with a shape of `own` pixels, the shape a number's bits.
void drawCell(Grid& g, int cell, uint8_t back, uint8_t own, uint64_t shape) {
  for (int i = 0; i < 64; i++) g.at(cell % 40 * 8 + i % 8, cell / 40 * 8 + i / 8) = shape >> i & 1 ? own : back;
}

std::vector<int> cellsOf(const std::vector<EcmMisfit>& misfits) {
  std::vector<int> cells;
  for (const EcmMisfit& m : misfits) cells.push_back(m.cell);
  return cells;
}

}  // namespace

TEST(EcmCells, LegalPicturesShowEveryPixel) {
  struct Case {
    unsigned seed;
    std::vector<uint8_t> backgrounds;
    int characters;
  } cases[] = {
      {1, {0}, 1}, {2, {6, 14}, 17}, {3, {0, 2, 5, 6}, 64}, {4, {15, 1, 9, 3}, 40}, {5, {11, 12, 13}, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    const Grid picture = ecmGrid(c.seed, c.backgrounds, c.characters);
    const EcmScreen e = encodeEcm(pixelsOf(picture), anyBackgrounds);
    ASSERT_TRUE(e.ok()) << e.colorMisfits.size() << " misfits, " << e.overflowCells.size() << " past 64";
    EXPECT_LE(e.characters, static_cast<size_t>(c.characters));
    EXPECT_EQ(shown(e).colors, picture.colors);
  }
}

TEST(EcmCells, CellsBreakingARuleAreNamedWithTheRule) {
  // A white screen with red dots: one background serves it all.
  Grid base(320, 200);
  for (int cell = 0; cell < 1000; cell++) drawCell(base, cell, 1, 2, uint64_t{1} << 27);

  Grid three = base;
  three.at(8 * 5 + 1, 0) = 7;  // cell 5: white, red and yellow

  // Cells 1-4 in pairs that share no colour with white or each other: one
  // of them is left without a background.
  Grid fifth = base;
  const uint8_t pairs[4][2] = {{5, 7}, {8, 9}, {10, 11}, {12, 13}};
  for (int k = 0; k < 4; k++) drawCell(fifth, 40 + k, pairs[k][0], pairs[k][1], 0xF0F0);

  // The dot and 63 shapes more fit; the 65th is named at the cell it
  // first appears in.
  Grid shapes64 = base, shapes65 = base;
  for (int k = 0; k < 63; k++) drawCell(shapes64, 100 + k, 1, 2, uint64_t{0x8040201} * (k + 3));
  for (int k = 0; k < 64; k++) drawCell(shapes65, 100 + k, 1, 2, uint64_t{0x8040201} * (k + 3));

  struct Case {
    const char* name;
    const Grid& picture;
    std::vector<int> misfits;  // cells
    std::string reason;        // of the first
    std::vector<int> overflow;
  } cases[] = {
      {"three colours", three, {5}, "colours [1 2 7]: three colours", {}},
      {"fifth background", fifth, {43}, "colours [12 13]: neither is one of the backgrounds [1 5 8 10]", {}},
      {"64 shapes", shapes64, {}, "", {}},
      {"65th shape", shapes65, {}, "", {163}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EcmScreen e = encodeEcm(pixelsOf(c.picture), anyBackgrounds);
    EXPECT_EQ(cellsOf(e.colorMisfits), c.misfits);
    if (!c.misfits.empty()) {
      EXPECT_EQ(e.colorMisfits[0].reason.rfind(c.reason, 0), 0u) << e.colorMisfits[0].reason;
      EXPECT_EQ(ecmCellsAtFault(e), c.misfits);
      continue;
    }
    EXPECT_EQ(e.overflowCells, c.overflow);
    EXPECT_EQ(ecmCellsAtFault(e), c.overflow);
    if (c.overflow.empty()) {
      EXPECT_EQ(shown(e).colors, c.picture.colors);
    }
  }
}

TEST(EcmCells, BackgroundRegisters) {
  // Cells of one colour need no character of their own where that colour
  // is a background; the backgrounds go to $D021-$D024 by how many cells
  // show them, unless -bitpair-colors fixes a register.
  Grid g(320, 200);
  for (int cell = 0; cell < 1000; cell++) {
    const uint8_t back = cell < 600 ? 6 : cell < 900 ? 14 : 3;
    drawCell(g, cell, back, cell % 2 ? 1 : back, 0x183C7E);
  }
  struct Case {
    EcmBackgrounds wanted;
    EcmBackgrounds registers;
  } cases[] = {
      {anyBackgrounds, {6, 14, 3, 0}},
      {{3, 255, 255, 255}, {3, 6, 14, 0}},
      {{255, 255, 255, 6}, {14, 3, 0, 6}},
      {{0, 255, 255, 255}, {0, 6, 14, 3}},
  };
  for (const Case& c : cases) {
    const EcmScreen e = encodeEcm(pixelsOf(g), c.wanted);
    ASSERT_TRUE(e.ok());
    EXPECT_EQ(e.backgrounds, c.registers);
    EXPECT_EQ(e.characters, 2u);  // the shape, and the empty cell
    EXPECT_EQ(shown(e).colors, g.colors);
  }
}
