/*
 * Turns a picture into an extended background colour charset by handing its colour indexes to
 * encodeEcm and translating the result into messages or a record. The three public functions all
 * go through ecmOf, which encodes from scratch at each call, so the check, the conversion and the
 * list of cells follow the same rules. Nothing is kept between calls.
 */
#include "ecm_convert.h"

#include "color_convert.h"
#include "ecm_cells.h"
#include "text_format.h"

namespace {

EcmScreen ecmOf(const sourceImage& img) {
  EcmBackgrounds wanted;
  for (size_t i = 0; i < wanted.size(); i++) {
    // A missing entry, or one of 16 and above, leaves its register open: entries 0,6 fix the first
    // two and leave two to the choice.
    const bool given = i < img.preferredBitpairColors.size() && img.preferredBitpairColors[i] < 16;
    wanted[i] = given ? img.preferredBitpairColors[i] : openColor;
  }
  return encodeEcm(areaIndexes(img, pictureWidth, pictureHeight), wanted);
}

// Cell 41 is at x=8, y=8.
std::string placeOf(int cell) { return sformat("char %d (x=%d, y=%d)", cell, cell % 40 * 8, cell / 40 * 8); }

}  // namespace

bool fitsExtendedColors(const sourceImage& img) { return ecmOf(img).ok(); }

Status convertToExtendedColorCharset(const sourceImage& img, ExtendedColorCharset* out,
                                     std::vector<std::string>* lines) {
  const EcmScreen e = ecmOf(img);
  for (const EcmMisfit& m : e.colorMisfits) lines->push_back(placeOf(m.cell) + " " + m.reason);
  // encodeEcm stops at colour misfits before it counts shapes, so the two kinds of fault are never
  // reported together.
  if (!e.colorMisfits.empty()) {
    return errorf("the extended background mode cannot show %d of the 1000 cells", e.colorMisfits.size());
  }
  // One entry per new shape, not per cell using it; the first needs character 64 + 1 + 0 = 65.
  for (size_t i = 0; i < e.overflowCells.size(); i++) {
    lines->push_back(sformat("%s needs character %d, past the 64 of the extended background mode",
                             placeOf(e.overflowCells[i]), ecmCharacters + 1 + i));
  }
  if (!e.overflowCells.empty()) {
    return errorf("image packs to %d unique chars, the max is 64 in the extended background mode", e.characters);
  }
  ExtendedColorCharset& c = *out;
  c.SourceFilename = img.sourceFilename;
  c.Bitmap = e.bitmap;
  c.Screen = e.screen;
  c.ColorRam = e.colorRam;
  c.BackgroundColor = e.backgrounds[0];
  c.D022Color = e.backgrounds[1];
  c.D023Color = e.backgrounds[2];
  c.D024Color = e.backgrounds[3];
  c.BorderColor = img.borderColor.ColorIndex;
  img.console.verbosef("backgrounds: $d021 %d, $d022 %d, $d023 %d, $d024 %d", c.BackgroundColor, c.D022Color,
                       c.D023Color, c.D024Color);
  img.console.verbosef("used %d unique chars in the charset", e.characters);
  return Status::OK();
}

std::vector<int> extendedColorCellsAtFault(const sourceImage& img) { return ecmCellsAtFault(ecmOf(img)); }
