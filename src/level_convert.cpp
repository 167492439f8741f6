/*
 * Reads the image's area as colour indexes, settles the form of the level and hands both to
 * encodeLevel. The conversion and the search for faulty cells take the same steps, so the cells
 * reported are those that made the conversion fail.
 */
#include "level_convert.h"

#include <bit>

#include "color_convert.h"
#include "text_format.h"

Status chooseLevelForm(const sourceImage& img, std::span<const uint8_t> picture, const LevelSettings& level,
                       LevelForm* form) {
  const bool ownColors = level.charColors || level.colorPerChar;
  // colorPerChar wins over charColors and is enough by itself.
  form->colors = !ownColors ? LevelColors::shared : level.colorPerChar ? LevelColors::perChar : LevelColors::perCell;
  form->wanted = wantedCharColors(img.preferredBitpairColors);
  form->tileWidth = level.tileWidth;
  form->tileHeight = level.tileHeight;
  if (level.forced) {
    if (level.forcedMode != graphicsType::singleColorCharset && level.forcedMode != graphicsType::multiColorCharset) {
      return Status::Error("a level (-map) is a charset: -mode sccharset or mccharset");
    }
    form->multicolor = level.forcedMode == graphicsType::multiColorCharset;
    return Status::OK();
  }
  if (!ownColors) {
    // More than 4 colours also end up as multicolor here; the refusal comes from encodeLevel.
    form->multicolor = img.palette.size() > 2;
    return Status::OK();
  }
  // A trial on a copy: one cell that does not fit singlecolor makes the whole level multicolor.
  LevelForm single = *form;
  single.multicolor = false;
  form->multicolor = !levelFits(picture, img.width, img.height, single);
  return Status::OK();
}

std::vector<int> levelCellsAtFault(const sourceImage& img, const LevelSettings& level) {
  const std::vector<uint8_t> picture = areaIndexes(img, img.width, img.height);
  LevelForm form;
  if (!chooseLevelForm(img, picture, level, &form).ok()) return {};
  CharsetLevel unused;
  std::vector<std::string> lines;
  std::vector<int> cells;
  // The record and the lines are thrown away. A refusal that blames no cell, such as too many
  // colours in all, returns an empty list too.
  if (encodeLevel(picture, img.width, img.height, form, &unused, &lines, &cells).ok()) return {};
  return cells;
}

Status convertToLevel(const sourceImage& img, const LevelSettings& level, CharsetLevel* out,
                      std::vector<std::string>* lines) {
  const std::vector<uint8_t> picture = areaIndexes(img, img.width, img.height);
  LevelForm form;
  if (Status s = chooseLevelForm(img, picture, level, &form); !s.ok()) return s;
  // Set here because encodeLevel leaves these two fields alone.
  out->SourceFilename = img.sourceFilename;
  out->BorderColor = img.borderColor.ColorIndex;
  if (Status s = encodeLevel(picture, img.width, img.height, form, out, lines); !s.ok()) return s;
  img.console.verbosef("level of %dx%d chars, %d unique chars; colours: background %d, $d022 %d, $d023 %d",
                       out->Columns, out->Rows, out->Characters, out->BackgroundColor, out->D022Color, out->D023Color);
  return Status::OK();
}
