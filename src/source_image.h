/// sourceImage: one decoded picture or GIF frame, the area of it to
/// convert, and everything the analysis learns about it.
///
/// Loading creates the record (image, offsets, size, preferences); the
/// analysis fills palette, cell colours, background, border, preferences
/// and mode; the converters read it and produce output records. Operations
/// are declared here and defined in the file of their area: loading in
/// image.cpp, palette matching in palettes.cpp, the rest of the analysis in
/// analyze.cpp, the converters in convert.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "raster.h"
#include "records.h"
#include "status.h"
#include "types.h"

/// One C64 palette: entry i has ColorIndex i.
using Palette = std::array<colorInfo, 16>;

/// Result of countColors / countSpriteColors.
struct ColorCount {
  int64_t count = 0;
  std::vector<uint8_t> indexes;     // ascending
  std::array<int64_t, 16> sumColors{};
};

/// Bitpair assignment of one cell or sheet (see multiColorIndexes).
using ColorIndex1 = SmallMap<RGB, uint8_t>;      // RGB -> bitpair
using ColorIndex2 = SmallMap<uint8_t, uint8_t>;  // bitpair -> colour index

struct sourceImage {
  std::string sourceFilename;
  Raster image;
  int xOffset = 0;
  int yOffset = 0;
  int width = 0;
  int height = 0;
  ColorMap palette;
  std::vector<RGB> colors;
  std::vector<ColorMap> charColors;  // 1000 cell maps once filled
  std::optional<ColorMap> backgroundCandidates;
  colorInfo backgroundColor;
  colorInfo borderColor;
  bitpairColors preferredBitpairColors;
  ::graphicsType graphicsType = unknownGraphicsType;
  // The palette analyzePalette chose, for colours found outside the picture.
  const Palette* chosenPalette = nullptr;

  /// The colour of picture pixel (x, y): raster position (xOffset+x, yOffset+y).
  RGB pixel(int x, int y) const { return image.at(xOffset + x, yOffset + y); }

  // loading (image.cpp)
  Status checkBounds();
  bool hasSpriteDimensions() const;
  Status setPreferredBitpairColors(std::string_view text);

  // palette matching (palettes.cpp)
  /// setSourceColors, then choosePalette.
  void analyzePalette();
  void setSourceColors();
  /// colors from the keys of charColors: for a screen picture, whose cells
  /// cover it exactly, the same colours as setSourceColors finds.
  void setSourceColorsFromCells();
  /// Scores every known palette on colors; sets palette and chosenPalette.
  void choosePalette();
  std::pair<double, ColorMap> distanceAndMap(const Palette& palette) const;

  // cell colour maps and counts (analyze.cpp)
  /// readCharColors, then indexCharColors.
  Status makeCharColors();
  /// charColors from the pixels, with the indexes of the palette as it is.
  void readCharColors();
  /// Gives the colours of charColors their index under palette and checks
  /// every cell against the mode limits and a forced background.
  Status indexCharColors();
  ColorMap colorMapFromChar(int cell) const;
  /// Largest cell map size and the first cell map of that size (nullptr when all are empty).
  std::pair<int64_t, const ColorMap*> maxColorsPerChar() const;
  ColorCount countColors() const;
  ColorCount countSpriteColors() const;

  // background and border (analyze.cpp)
  Status findBorderColor();
  void findBackgroundColorCandidates();
  Status findBackgroundColor();

  // bitpair guess and mode detection (analyze.cpp)
  void guessPreferredBitpairColors(int64_t maxColors, std::array<int64_t, 16> sumColors);
  Status analyze();
  Status analyzeSprites();

  // conversion (convert.cpp)
  Status multiColorIndexes(const std::vector<colorInfo>& colors, ColorIndex1* index1,
                           ColorIndex2* index2) const;
  Status convertToKoala(Koala* out);
  Status convertToHires(Hires* out);
  Status convertToSingleColorCharset(SingleColorCharset* out);
  Status convertToMultiColorCharset(MultiColorCharset* out);
  Status convertToSingleColorSprites(SingleColorSprites* out);
  Status convertToMultiColorSprites(MultiColorSprites* out);
};

/// Cell geometry: top-left pixel of cell c, and the offset in the cell of
/// sample p.
std::pair<int, int> xyFromChar(int cell);
std::pair<int, int> xyFromPixel(int sample);

/// Loads every file (GIFs by name as animations) into records, in order.
Status newSourceImages(const std::vector<std::string>& filenames, std::vector<sourceImage>* out);
/// Loads one single picture.
Status newSourceImage(const std::string& filename, sourceImage* out);
