// The colour ids are a faster way to the same results: every step that
// reads them must give what it gives from the pixels (the path a picture of
// too many colours takes). Each picture runs both ways and all results are
// compared.
#include "color_ids.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cells.h"
#include "check.h"
#include "fixtures.h"
#include "images.h"
#include "legal_pictures.h"
#include "records.h"
#include "source_image.h"

namespace {

// The analysis steps of a screen picture up to the background; with
// byPixels the ids are dropped and the cell maps read from the pixels.
sourceImage analysed(const Picture& picture, bool byPixels, int xOffset = 0, int yOffset = 0) {
  // The size is set by hand after imageOf, whatever the raster measures. The screenshot case reads
  // a 320x200 window that starts at its offset, and the narrow case is only 300 pixels wide, so x
  // 300 to 319 lies beside its raster.
  sourceImage img = imageOf(picture);
  img.xOffset = xOffset;
  img.yOffset = yOffset;
  img.width = 320;
  img.height = 200;
  img.readCharColors();
  if (byPixels) {
    // The place of this step matters. It follows readCharColors, so the maps made there are
    // replaced, and it precedes the source colours and the palette, so the steps below start from
    // maps that owe nothing to the ids.
    img.colorIds.clear();
    for (int c = 0; c < cellCount; c++) img.charColors[static_cast<size_t>(c)] = img.colorMapFromChar(c);
  }
  img.setSourceColorsFromCells();
  img.choosePalette();
  (void)img.indexCharColors();
  return img;
}

struct Case {
  std::string what;
  // A function and not a finished picture, so each call draws afresh and the fast and slow image
  // of a case never share a raster.
  std::function<Picture()> picture;
  // An expected value, not a switch: the first test compares it with what the analysis did. 64
  // colours still get ids, 65 do not.
  bool ids;  // whether the picture gets colour ids
  int xOffset = 0, yOffset = 0;
};

// A 320x200 picture of n distinct colours, in bands.
Picture bands(int n) {
  Picture p(320, 200);
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 320; x++) {
      // The picture has 320 * 200 = 64000 pixels, so k runs from 0 to n - 1. With n = 64 a band is
      // 1000 pixels long and the last pixel gives 63999 * 64 / 64000 = 63.
      const int k = (x + 320 * y) * n / 64000;
      // Red alone keeps the bands distinct as long as n is at most 256; blue may wrap in the cast
      // without making two bands equal.
      p.set(x, y, RGB{static_cast<uint8_t>(k), static_cast<uint8_t>(255 - k), static_cast<uint8_t>(k * 3)});
    }
  return p;
}

// Checks each image against its own conversion and compares the two reports. A failed ASSERT
// leaves only this helper, so the calling test goes on with its next converter.
void expectSameCheck(const sourceImage& fast, const sourceImage& slow, const PrgWriter& a, const PrgWriter& b,
                     const std::string& what) {
  PictureCheck one, two;
  ASSERT_TRUE(checkConversion(fast, a, &one).ok()) << what;
  ASSERT_TRUE(checkConversion(slow, b, &two).ok()) << what;
  EXPECT_EQ(one.loss.pixels, two.loss.pixels) << what;
  EXPECT_EQ(one.loss.cells, two.loss.cells) << what;
  EXPECT_EQ(one.loss.cell, two.loss.cell) << what;
  EXPECT_EQ(std::pair(one.loss.x, one.loss.y), std::pair(two.loss.x, two.loss.y)) << what;
  EXPECT_EQ(std::pair(one.loss.drawn, one.loss.shown), std::pair(two.loss.drawn, two.loss.shown)) << what;
  EXPECT_EQ(one.loss.lost, two.loss.lost) << what;
  EXPECT_EQ(one.merged.count, two.merged.count) << what;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"koala", [] { return draw(bitmapGrid(3, true), paletteNamed("pepto")); }, true},
      {"hires", [] { return draw(bitmapGrid(4, false), paletteNamed("vice")); }, true},
      {"charset", [] { return draw(charsetGrid(5, {0, 6, 14, 3}, 40), paletteNamed("pepto")); }, true},
      {"screenshot", [] { return draw(bitmapGrid(6, true), paletteNamed("pepto"), 14); }, true, 32, 35},
      {"colours off the palette, some merging",
       [] {
         Picture p = draw(bitmapGrid(7, true, 0), paletteNamed("pepto"));
         // Flipping the lowest red bit gives some pixels a near twin of their colour, so that
         // several RGB values have to merge into one C64 colour. The start y % 7 shifts the
         // columns from row to row: row 3 begins at x = 3, row 9 at x = 2.
         for (int y = 0; y < 200; y += 3)
           for (int x = y % 7; x < 320; x += 11) {
             RGB c = p.at(x, y);
             c.R = static_cast<uint8_t>(c.R ^ 1);
             p.set(x, y, c);
           }
         return p;
       },
       true},
      {"narrower raster: the rest reads black",
       [] {
         Picture p = draw(bitmapGrid(8, true), paletteNamed("pepto"));
         Picture narrow(300, 200);
         for (int y = 0; y < 200; y++)
           for (int x = 0; x < 300; x++) narrow.set(x, y, p.at(x, y));
         return narrow;
       },
       true},
      {"64 colours", [] { return bands(64); }, true},
      {"65 colours: no ids", [] { return bands(65); }, false},
  };
  return all;
}

TEST(ColorIds, EveryPixelHasTheIdOfItsColourAndEveryCellItsColours) {
  for (const Case& c : cases()) {
    const sourceImage img = analysed(c.picture(), false, c.xOffset, c.yOffset);
    ASSERT_EQ(img.colorIds.empty(), !c.ids) << c.what;
    if (!c.ids) continue;
    const ColorIds& ids = img.colorIds;
    // A rank is a position in this ascending list. Ids have an order of their own and must go
    // through rankOfId first.
    ASSERT_TRUE(std::is_sorted(ids.colors.begin(), ids.colors.end())) << c.what;
    for (int y = 0; y < 200; y++)
      for (int x = 0; x < 320; x++) {
        const uint8_t id = ids.row(y)[x];
        // Two lookups lead from a pixel to its colour: the row gives the id, rankOfId turns it
        // into a rank, and the rank selects the RGB value.
        ASSERT_EQ(ids.colors[ids.rankOfId[id]], img.pixel(x, y)) << c.what << " at " << x << "," << y;
        // The shift binds tighter than the &, so this tests one bit of the cell's mask. The bits
        // are numbered by rank, not by id.
        ASSERT_TRUE(ids.masks[static_cast<size_t>(cellAt(x, y))] >> ids.rankOfId[id] & 1) << c.what;
      }
    // The two tables must undo each other: going from a rank to its id and back has to end at the
    // same rank.
    for (size_t rank = 0; rank < ids.colors.size(); rank++) ASSERT_EQ(ids.rankOfId[ids.idOfRank[rank]], rank);
  }
}

TEST(ColorIds, AnalysisConversionAndCheckAsFromThePixels) {
  for (const Case& c : cases()) {
    sourceImage fast = analysed(c.picture(), false, c.xOffset, c.yOffset);
    sourceImage slow = analysed(c.picture(), true, c.xOffset, c.yOffset);
    ASSERT_TRUE(slow.colorIds.empty());
    EXPECT_EQ(fast.charColors, slow.charColors) << c.what;
    EXPECT_EQ(fast.sourceColors, slow.sourceColors) << c.what;
    EXPECT_EQ(fast.palette, slow.palette) << c.what;
    const ColorCount a = fast.countColors(), b = slow.countColors();
    EXPECT_EQ(a.count, b.count) << c.what;
    EXPECT_EQ(a.indexes, b.indexes) << c.what;
    EXPECT_EQ(a.sumColors, b.sumColors) << c.what;
    EXPECT_EQ(fast.maxColorsPerChar().first, slow.maxColorsPerChar().first) << c.what;
    EXPECT_EQ(drawnColors(fast).colors, drawnColors(slow).colors) << c.what;

    // Every converter that reads the ids, with and without preferences.
    for (const std::vector<uint8_t>& preferred : {std::vector<uint8_t>{}, std::vector<uint8_t>{0, 6, 14, 3}}) {
      // Both images live through all conversions of a case, and a converter may write into an
      // empty preference list. Mode and preferences are therefore set again before each one;
      // otherwise a later run would start from what an earlier one left.
      for (sourceImage* img : {&fast, &slow}) {
        img->preferredBitpairColors.values = preferred;
        img->graphicsType = graphicsType::koala;
        (void)img->findBackgroundColor();
      }
      Koala k1, k2;
      const Status s1 = fast.convertToKoala(&k1), s2 = slow.convertToKoala(&k2);
      // Not each picture fits each mode. A failure is accepted here if both ways fail with the
      // same message, and the outputs are compared even then.
      EXPECT_EQ(s1.message(), s2.message()) << c.what;
      EXPECT_EQ(k1.Bitmap, k2.Bitmap) << c.what;
      EXPECT_EQ(k1.ScreenColor, k2.ScreenColor) << c.what;
      EXPECT_EQ(k1.D800Color, k2.D800Color) << c.what;
      // The hires pictures lose their odd pixels as koala: the loss is compared too.
      if (s1.ok()) expectSameCheck(fast, slow, k1, k2, c.what + " as koala");

      for (sourceImage* img : {&fast, &slow}) {
        img->preferredBitpairColors.values = preferred;
        img->graphicsType = graphicsType::hires;
      }
      Hires h1, h2;
      const Status t1 = fast.convertToHires(&h1), t2 = slow.convertToHires(&h2);
      EXPECT_EQ(t1.message(), t2.message()) << c.what;
      EXPECT_EQ(h1.Bitmap, h2.Bitmap) << c.what;
      EXPECT_EQ(h1.ScreenColor, h2.ScreenColor) << c.what;
      if (t1.ok()) expectSameCheck(fast, slow, h1, h2, c.what + " as hires");

      for (bool pack : {true, false}) {
        // The reset sits inside the pack loop because the multicolor charset conversion fills an
        // empty list, which would turn the second pass into one with preferences.
        for (sourceImage* img : {&fast, &slow}) {
          img->preferredBitpairColors.values = preferred;
          img->graphicsType = graphicsType::multiColorCharset;
        }
        MultiColorCharset m1, m2;
        const Status u1 = fast.convertToMultiColorCharset(&m1, {.pack = pack});
        const Status u2 = slow.convertToMultiColorCharset(&m2, {.pack = pack});
        EXPECT_EQ(u1.message(), u2.message()) << c.what;
        EXPECT_EQ(m1.Bitmap, m2.Bitmap) << c.what;
        EXPECT_EQ(m1.Screen, m2.Screen) << c.what;
        if (u1.ok()) expectSameCheck(fast, slow, m1, m2, c.what + " as mccharset");

        for (sourceImage* img : {&fast, &slow}) {
          // Only the first preference is handed on, so {0, 6, 14, 3} becomes {0}. The test for
          // empty guards the read of element 0.
          img->preferredBitpairColors.values = preferred.empty() ? preferred : std::vector<uint8_t>{preferred[0]};
          img->graphicsType = graphicsType::singleColorCharset;
        }
        SingleColorCharset c1, c2;
        const Status v1 = fast.convertToSingleColorCharset(&c1, {.pack = pack});
        const Status v2 = slow.convertToSingleColorCharset(&c2, {.pack = pack});
        EXPECT_EQ(v1.message(), v2.message()) << c.what;
        EXPECT_EQ(c1.Bitmap, c2.Bitmap) << c.what;
        EXPECT_EQ(c1.Screen, c2.Screen) << c.what;
      }
    }
  }
}

}  // namespace
