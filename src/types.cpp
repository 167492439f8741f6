#include "types.h"

double RGB::distanceTo(const RGB& o) const {
  auto diff = [](uint8_t a, uint8_t b) { return a > b ? double(a - b) : double(b - a); };
  return diff(R, o.R) + diff(G, o.G) + diff(B, o.B);
}

std::string String(GraphicsType t) {
  switch (t) {
    case GraphicsType::hires: return "hires";
    case GraphicsType::koala: return "koala";
    case GraphicsType::singleColorCharset: return "singlecolor charset";
    case GraphicsType::multiColorCharset: return "multicolor charset";
    case GraphicsType::singleColorSprites: return "singlecolor sprites";
    case GraphicsType::multiColorSprites: return "multicolor sprites";
    case GraphicsType::singleColorCharsetPerCell: return "singlecolor charset, colour per cell";
    case GraphicsType::multiColorCharsetPerCell: return "multicolor charset, colour per cell";
    case GraphicsType::singleColorSpritesPerSprite: return "singlecolor sprites, colour per sprite";
    case GraphicsType::multiColorSpritesPerSprite: return "multicolor sprites, colour per sprite";
    default: return "unknown";
  }
}

bool isSpriteMode(GraphicsType t) {
  return t == GraphicsType::singleColorSprites || t == GraphicsType::multiColorSprites ||
         t == GraphicsType::singleColorSpritesPerSprite || t == GraphicsType::multiColorSpritesPerSprite;
}

bool hasColorPerBlock(GraphicsType t) {
  return t == GraphicsType::singleColorCharsetPerCell || t == GraphicsType::multiColorCharsetPerCell ||
         t == GraphicsType::singleColorSpritesPerSprite || t == GraphicsType::multiColorSpritesPerSprite;
}

GraphicsType stringToGraphicsType(std::string_view text) {
  if (text == "hires") return GraphicsType::hires;
  if (text == "koala") return GraphicsType::koala;
  if (text == "sccharset") return GraphicsType::singleColorCharset;
  if (text == "mccharset") return GraphicsType::multiColorCharset;
  if (text == "scsprites") return GraphicsType::singleColorSprites;
  if (text == "mcsprites") return GraphicsType::multiColorSprites;
  return GraphicsType::unknown;
}

std::string String(const BitpairColors& list) {
  std::string s;
  for (size_t i = 0; i < list.size(); i++) {
    if (i) s += ',';
    s += std::to_string(list[i]);
  }
  return s;
}
