/*
 * Turns a picture into a charset with a colour per cell, or into sprites with a colour per sprite.
 * Pixels first become palette indexes, and these are gathered into one set of colours per cell or
 * sprite. The shared colours are chosen from all those sets together, so every set must exist
 * before a single block can be checked or encoded. The fits functions stop after the check, the
 * encode functions go on to the bytes, and the convert functions copy these into the output
 * record. Blocks at fault are appended to the caller's lines before the error is returned.
 */
#include "color_convert.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "area_rows.h"
#include "palettes.h"
#include "text_format.h"

namespace {

// Picks three entries of the preference list by position. An entry past the end of the list, or of
// 16 and more, such as a skipped 255, leaves its colour open. With the list {0, 255, 11} and
// positions 0, 1 and 3 the background is 0 and both others stay open: one is skipped, the other
// lies past the end.
SharedColors wantedAt(const bitpairColors& preferred, size_t background, size_t shared1, size_t shared2) {
  auto at = [&](size_t i) { return i < preferred.size() && preferred[i] < 16 ? preferred[i] : openColor; };
  return SharedColors{at(background), at(shared1), at(shared2)};
}

const char* formName(const BlockRules& rules) { return rules.multicolor ? "multicolor" : "singlecolor"; }

// The whole sprites of the sheet as colour indexes; the view is made from
// the pixels where it is used, so it never outlives them.
struct Sheet {
  std::vector<uint8_t> pixels;
  int columns = 0, rows = 0;
  SpriteSheet view() const { return SpriteSheet{pixels, 24 * columns, columns, rows}; }
};

// The divisions drop a partial sprite at the right or bottom edge: 50 x 45 pixels give 2 columns
// and 2 rows, read from an area of 48 x 42. An image narrower than 24 or lower than 21 pixels
// gives a count of 0 and no pixels, which callers have to expect.
Sheet sheetOf(const sourceImage& img) {
  Sheet s;
  s.columns = img.width / 24;
  s.rows = img.height / 21;
  s.pixels = areaIndexes(img, 24 * s.columns, 21 * s.rows);
  return s;
}

}  // namespace

std::vector<uint8_t> areaIndexes(const sourceImage& img, int width, int height) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * static_cast<size_t>(height));
  // Neighbouring pixels mostly share a colour: look the palette up only
  // where it changes.
  RGB last{};
  uint8_t lastIndex = 0;
  // Until a pixel has been looked up, last holds no real colour. Without this flag a first pixel
  // equal to the initial value would take index 0 unasked.
  bool any = false;
  // Every colour's entry is its nearest in the chosen palette: for a picture
  // of very many colours that is found faster than the entry itself.
  const std::optional<PaletteLanes> nearest =
      img.palette.size() > manyColors && img.chosenPalette ? std::optional(PaletteLanes(*img.chosenPalette))
                                                           : std::nullopt;
  // Each colour met is looked up once and then found in a small table by
  // its hash (a colour that collides is looked up again).
  constexpr int tableBits = 8;
  constexpr uint32_t none = 0xFFFFFFFFu;  // no colour packs to this
  std::array<uint32_t, 1 << tableBits> keys;
  std::array<uint8_t, 1 << tableBits> found{};
  // The array starts uninitialised, and a slot left at 0 would pass for a colour that packs to 0.
  keys.fill(none);
  auto indexOf = [&](const RGB& c) {
    const uint32_t packed = c.packed();
    // The product wraps at 32 bits and its top 8 bits are the slot: a packed value of 1 gives
    // 0x9E3779B1 and so slot 158.
    const size_t slot = (packed * 2654435761u) >> (32 - tableBits);
    if (keys[slot] == packed) return found[slot];
    const uint8_t* index = nearest ? nullptr : img.palette.find(c);
    const uint8_t value = nearest ? nearest->nearest(c).first : index ? *index : 0;
    // A colliding colour simply takes the slot over. That costs repeated lookups but gives no
    // wrong index, because the whole packed colour is compared above.
    keys[slot] = packed;
    found[slot] = value;
    return value;
  };
  // Rows are read in place where the raster holds them, and a row like the
  // one above gives the same indexes.
  const size_t rowBytes = static_cast<size_t>(std::max(width, 0)) * 3;
  std::vector<uint8_t> scratch[2] = {std::vector<uint8_t>(rowBytes), std::vector<uint8_t>(rowBytes)};
  const uint8_t* previous = nullptr;
  // With a width of 0 the output is empty, so the loop must not run and take the address of an
  // element.
  for (int y = 0; width > 0 && y < height; y++) {
    uint8_t* indexes = &out[static_cast<size_t>(y) * static_cast<size_t>(width)];
    const uint8_t* row = areaRow(img, 0, y, width, scratch[y & 1].data());
    if (previous && std::memcmp(row, previous, rowBytes) == 0) {
      std::memcpy(indexes, indexes - width, static_cast<size_t>(width));
      continue;
    }
    previous = row;
    for (int x = 0; x < width; x++) {
      const RGB c{row[3 * x], row[3 * x + 1], row[3 * x + 2]};
      if (!any || !(c == last)) {
        lastIndex = indexOf(c);
        last = c;
        any = true;
      }
      indexes[x] = lastIndex;
    }
  }
  return out;
}

SharedColors wantedCharColors(const bitpairColors& preferred) { return wantedAt(preferred, 0, 1, 2); }
SharedColors wantedSpriteColors(const bitpairColors& preferred) { return wantedAt(preferred, 0, 1, 3); }

namespace {

// The picture's cells and the shared colours the choice gives them.
struct ChosenCells {
  std::vector<uint8_t> picture;
  std::vector<BlockColors> cells;
  SharedColors shared;
};

// The checks and the encoder all start here, so for the same image and rules they judge the cells
// under the same choice of shared colours.
ChosenCells chooseCells(const sourceImage& img, const BlockRules& rules) {
  ChosenCells c;
  c.picture = areaIndexes(img, pictureWidth, pictureHeight);
  c.cells = cellBlocks(c.picture);
  c.shared = chooseSharedColors(c.cells, wantedCharColors(img.preferredBitpairColors), rules);
  return c;
}

// Entry i belongs to cell i. Callers come here only once no cell is a misfit; colorRam may be null
// when just the patterns are wanted, and otherwise bounds the cells to 1000.
std::vector<uint64_t> cellPatterns(const ChosenCells& c, const BlockRules& rules, std::array<uint8_t, 1000>* colorRam) {
  std::vector<uint64_t> patterns(c.cells.size());
  for (size_t i = 0; i < c.cells.size(); i++) {
    const EncodedCell e = encodeCell(c.picture, static_cast<int>(i), c.cells[i], c.shared, rules);
    patterns[i] = e.pattern;
    if (colorRam) (*colorRam)[i] = e.colorRam;
  }
  return patterns;
}

}  // namespace

// Judges colours only: a picture that fits may still need more than 256 characters and fail in
// encodeCharColors.
bool fitsCharColors(const sourceImage& img, const BlockRules& rules) {
  const ChosenCells c = chooseCells(img, rules);
  return fittingBlocks(c.cells, c.shared, rules) == c.cells.size();
}

std::vector<int> charColorCellsAtFault(const sourceImage& img, bool multicolor) {
  const BlockRules& rules = charsetRules(multicolor);
  const ChosenCells c = chooseCells(img, rules);
  std::vector<int> cells;
  for (const CellMisfit& m : cellMisfits(c.cells, c.shared, rules)) cells.push_back(m.cell);
  // Misfits come first; characters are counted only when every cell has a form to be encoded in.
  if (!cells.empty()) return cells;
  return packCharacters(cellPatterns(c, rules, nullptr), true).overflowCells;
}

// Lines are appended, not cleared. On failure out may be partly filled: the shared colours are set
// before the check and the colour RAM before the character count, while bitmap and screen are
// written only on success.
Status encodeCharColors(const sourceImage& img, const BlockRules& rules, bool pack, CellColorCharset* out,
                        std::vector<std::string>* lines) {
  const ChosenCells c = chooseCells(img, rules);
  out->shared = c.shared;
  const std::vector<CellMisfit> misfits = cellMisfits(c.cells, out->shared, rules);
  for (const CellMisfit& m : misfits) {
    // The position is that of the cell's top left pixel, at 40 cells a row: cell 85 is in column 5
    // of row 2, so x=40, y=16.
    lines->push_back(sformat("char %d (x=%d, y=%d) colours %s: %s", m.cell, m.cell % 40 * 8, m.cell / 40 * 8,
                             colorList(m.colors.colors), m.reason));
  }
  if (!misfits.empty()) {
    return errorf("%d of the 1000 cells fit no form of a %s charset with a colour per cell", misfits.size(),
                  formName(rules));
  }

  PackedCharacters packed = packCharacters(cellPatterns(c, rules, &out->colorRam), pack);
  for (size_t i = 0; i < packed.overflowCells.size(); i++) {
    const int cell = packed.overflowCells[i];
    lines->push_back(sformat("char %d (x=%d, y=%d) needs character %d, past the 256 of a charset", cell,
                             cell % 40 * 8, cell / 40 * 8, 257 + i));
  }
  if (!packed.overflowCells.empty()) {
    return errorf("image packs to %d unique chars, the max is 256.", packed.characters);
  }
  out->bitmap = packed.bitmap;
  out->screen = packed.screen;
  out->characters = packed.characters;
  return Status::OK();
}

namespace {

// The shared colours of a sheet with a colour per sprite. Its background is
// that of every sprite sheet: the first -bitpair-colors entry, else the
// colour on the most pixels (the lower number of equals). Only where that
// colour cannot be the background of every sprite does the next colour by
// pixels that can take its place; *note then says so. Where none can, the
// choice that fits the most sprites stands, and the misfits are named.
SharedColors spriteSharedColors(const Sheet& sheet, std::span<const BlockColors> sprites, const sourceImage& img,
                                const BlockRules& rules, std::string* note) {
  const SharedColors wanted = wantedSpriteColors(img.preferredBitpairColors);
  // A background fixed by the user is kept even if some sprites then fit no form; no other is
  // tried.
  if (wanted.background != openColor) return chooseSharedColors(sprites, wanted, rules);
  std::array<int64_t, 16> pixels{};
  for (const uint8_t c : sheet.pixels) pixels[c & 15]++;
  std::array<uint8_t, 16> byPixels;
  for (uint8_t c = 0; c < 16; c++) byPixels[c] = c;
  // The list starts in ascending order and the sort is stable, so equal counts keep the lower
  // number first: with 900 pixels of colour 6 and 500 each of 0 and 11, the order begins 6, 0, 11.
  std::stable_sort(byPixels.begin(), byPixels.end(), [&](uint8_t a, uint8_t b) { return pixels[a] > pixels[b]; });
  for (const uint8_t background : byPixels) {
    // Starts from the wanted colours each time, so that preferences for the other two shared
    // colours hold for every background tried.
    SharedColors fixed = wanted;
    fixed.background = background;
    const SharedColors shared = chooseSharedColors(sprites, fixed, rules);
    if (fittingBlocks(sprites, shared, rules) != sprites.size()) continue;
    if (background != byPixels[0] && note) {
      *note = sformat("%q: colour %d, on the most pixels, cannot be the background of every sprite; the background "
                      "is colour %d",
                      img.sourceFilename, byPixels[0], background);
    }
    return shared;
  }
  return chooseSharedColors(sprites, wanted, rules);
}

}  // namespace

bool fitsColorSprites(const sourceImage& img, const BlockRules& rules) {
  const Sheet sheet = sheetOf(img);
  const std::vector<BlockColors> sprites = spriteBlocks(sheet.view());
  const SharedColors shared = spriteSharedColors(sheet, sprites, img, rules, nullptr);
  // Without sprites both counts are 0 and would match, so an empty sheet is ruled out separately.
  return !sprites.empty() && fittingBlocks(sprites, shared, rules) == sprites.size();
}

Status encodeColorSprites(const sourceImage& img, const BlockRules& rules, SpriteColorSheet* out,
                          std::vector<std::string>* lines) {
  const Sheet sheet = sheetOf(img);
  const SpriteSheet view = sheet.view();
  out->columns = view.columns;
  out->rows = view.rows;
  if (out->columns == 0 || out->rows == 0) {
    return errorf("%d Xsprites x %d Ysprites: cant have 0 sprites", out->columns, out->rows);
  }
  // This limit is what lets convertToSpritesWithColors narrow both counts to a byte without loss.
  if (out->columns > 255 || out->rows > 255) {
    return errorf("%d Xsprites x %d Ysprites: too many sprites, the max is 255 x 255", out->columns, out->rows);
  }
  const std::vector<BlockColors> sprites = spriteBlocks(view);
  std::string note;
  out->shared = spriteSharedColors(sheet, sprites, img, rules, &note);
  // Logged even when the console is quiet. fitsColorSprites passes no note, so a mere check prints
  // nothing about the background.
  if (!note.empty()) img.console.logf("%s", note);
  const std::vector<SpriteMisfit> misfits = spriteMisfits(view, sprites, out->shared, rules);
  for (const SpriteMisfit& m : misfits) {
    lines->push_back(sformat("sprite %d (column %d, row %d) colours %s: %s", m.sprite, m.column, m.row,
                             colorList(m.colors.colors), m.reason));
  }
  if (!misfits.empty()) {
    return errorf("%d of the %d sprites fit no form of %s sprites with a colour per sprite", misfits.size(),
                  sprites.size(), formName(rules));
  }
  // Calls the overload that takes the view and the chosen colours, not this function again.
  out->sprites = encodeColorSprites(view, sprites, out->shared, rules);
  return Status::OK();
}

Status convertToCharsetWithColors(const sourceImage& img, bool multicolor, const ConversionSettings& settings,
                                  CharsetWithColors* out, std::vector<std::string>* lines) {
  CharsetWithColors& c = *out;
  c.Mode = multicolor ? graphicsType::multiColorCharsetPerCell : graphicsType::singleColorCharsetPerCell;
  c.SourceFilename = img.sourceFilename;
  c.BorderColor = img.borderColor.ColorIndex;
  CellColorCharset charset;
  // Encodes into a local charset, so a failure leaves the record's bitmap, screen and colour RAM
  // untouched.
  Status s = encodeCharColors(img, charsetRules(multicolor), settings.pack, &charset, lines);
  if (!s.ok()) return s;
  c.Bitmap = charset.bitmap;
  c.Screen = charset.screen;
  c.ColorRam = charset.colorRam;
  c.BackgroundColor = charset.shared.background;
  c.D022Color = charset.shared.shared1;
  c.D023Color = charset.shared.shared2;
  img.console.verbosef("charset colours: background %d, $d022 %d, $d023 %d", c.BackgroundColor, c.D022Color,
                       c.D023Color);
  if (settings.pack) img.console.verbosef("used %d unique chars in the charset", charset.characters);
  return Status::OK();
}

Status convertToSpritesWithColors(const sourceImage& img, bool multicolor, SpritesWithColors* out,
                                  std::vector<std::string>* lines) {
  SpritesWithColors& r = *out;
  r.Mode = multicolor ? graphicsType::multiColorSpritesPerSprite : graphicsType::singleColorSpritesPerSprite;
  r.SourceFilename = img.sourceFilename;
  SpriteColorSheet sheet;
  Status s = encodeColorSprites(img, spriteRules(multicolor), &sheet, lines);
  if (!s.ok()) return s;
  // The sheet is local, so its bytes can be moved out; the colours and counts read below are
  // separate members and remain valid.
  r.Bitmap = std::move(sheet.sprites);
  r.BackgroundColor = sheet.shared.background;
  r.D025Color = sheet.shared.shared1;
  r.D026Color = sheet.shared.shared2;
  r.Columns = static_cast<uint8_t>(sheet.columns);
  r.Rows = static_cast<uint8_t>(sheet.rows);
  img.console.verbosef("sprite colours: background %d, $d025 %d, $d026 %d", r.BackgroundColor, r.D025Color,
                       r.D026Color);
  img.console.verbosef("converted %d sprites", sheet.columns * sheet.rows);
  return Status::OK();
}
