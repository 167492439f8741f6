/*
 * Picks the prebuilt program for a graphics mode in a single switch and returns a view of its
 * bytes, so nothing is copied.
 */
#include "displayers.h"

std::span<const uint8_t> displayerProgram(graphicsType mode) {
  switch (mode) {
    case graphicsType::hires: return hiresDisplayer;
    case graphicsType::koala: return koalaDisplayer;
    case graphicsType::singleColorCharset: return sccharsetDisplayer;
    case graphicsType::multiColorCharset: return mccharsetDisplayer;
    case graphicsType::singleColorSprites: return scspritesDisplayer;
    case graphicsType::multiColorSprites: return mcspritesDisplayer;
    case graphicsType::singleColorCharsetPerCell: return sccharcolorsDisplayer;
    case graphicsType::multiColorCharsetPerCell: return mccharcolorsDisplayer;
    case graphicsType::singleColorSpritesPerSprite:
    case graphicsType::multiColorSpritesPerSprite: return spritecolorsDisplayer;
    // A mode added to the enum without a case of its own also ends here and yields an empty span.
    default: return {};
  }
}
