/*
 * Turns modes and bitpair lists into text, reads mode words, sorts modes into groups and measures
 * how far two colours lie apart. Printing and reading a mode are not inverses: koala prints as
 * "koala", but the singlecolor charset is read from "sccharset", and the forms with a colour per
 * block have no word here.
 */
#include "types.h"

// Each channel takes the larger value minus the smaller: from (10, 20, 30) to (13, 18, 30) is 3 +
// 2 + 0 = 5.
double RGB::distanceTo(const RGB& o) const {
  auto diff = [](uint8_t a, uint8_t b) { return a > b ? double(a - b) : double(b - a); };
  return diff(R, o.R) + diff(G, o.G) + diff(B, o.B);
}

std::string String(graphicsType t) {
  switch (t) {
    case graphicsType::hires: return "hires";
    case graphicsType::koala: return "koala";
    case graphicsType::singleColorCharset: return "singlecolor charset";
    case graphicsType::multiColorCharset: return "multicolor charset";
    case graphicsType::singleColorSprites: return "singlecolor sprites";
    case graphicsType::multiColorSprites: return "multicolor sprites";
    case graphicsType::singleColorCharsetPerCell: return "singlecolor charset, colour per cell";
    case graphicsType::multiColorCharsetPerCell: return "multicolor charset, colour per cell";
    case graphicsType::singleColorSpritesPerSprite: return "singlecolor sprites, colour per sprite";
    case graphicsType::multiColorSpritesPerSprite: return "multicolor sprites, colour per sprite";
    default: return "unknown";
  }
}

bool isSpriteMode(graphicsType t) {
  return t == graphicsType::singleColorSprites || t == graphicsType::multiColorSprites ||
         t == graphicsType::singleColorSpritesPerSprite || t == graphicsType::multiColorSpritesPerSprite;
}

// The per-sprite forms belong to this group and to isSpriteMode, so another such form needs an
// entry in both.
bool hasColorPerBlock(graphicsType t) {
  return t == graphicsType::singleColorCharsetPerCell || t == graphicsType::multiColorCharsetPerCell ||
         t == graphicsType::singleColorSpritesPerSprite || t == graphicsType::multiColorSpritesPerSprite;
}

graphicsType stringToGraphicsType(std::string_view text) {
  if (text == "hires") return graphicsType::hires;
  if (text == "koala") return graphicsType::koala;
  if (text == "sccharset") return graphicsType::singleColorCharset;
  if (text == "mccharset") return graphicsType::multiColorCharset;
  if (text == "scsprites") return graphicsType::singleColorSprites;
  if (text == "mcsprites") return graphicsType::multiColorSprites;
  return graphicsType::unknown;
}

std::string String(const bitpairColors& list) {
  std::string s;
  for (size_t i = 0; i < list.size(); i++) {
    if (i) s += ',';
    // to_string widens the byte to a number; appended directly it would become a character.
    s += std::to_string(list[i]);
  }
  return s;
}
