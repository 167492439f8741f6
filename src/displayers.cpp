#include "displayers.h"

std::span<const uint8_t> displayerProgram(GraphicsType mode) {
  switch (mode) {
    case GraphicsType::hires: return hiresDisplayer;
    case GraphicsType::koala: return koalaDisplayer;
    case GraphicsType::singleColorCharset: return sccharsetDisplayer;
    case GraphicsType::multiColorCharset: return mccharsetDisplayer;
    case GraphicsType::singleColorSprites: return scspritesDisplayer;
    case GraphicsType::multiColorSprites: return mcspritesDisplayer;
    case GraphicsType::singleColorCharsetPerCell: return sccharcolorsDisplayer;
    case GraphicsType::multiColorCharsetPerCell: return mccharcolorsDisplayer;
    case GraphicsType::singleColorSpritesPerSprite:
    case GraphicsType::multiColorSpritesPerSprite: return spritecolorsDisplayer;
    default: return {};
  }
}
