/// sourceImage: one decoded picture or GIF frame, the area of it to
/// convert, and everything the analysis learns about it.
///
/// The steps run in this order, each writing its fields of the record and
/// reading only fields of the steps before it:
///
///   step          writes                                   defined in
///   loading       sourceFilename, image, preferences       image.cpp
///   bounds        xOffset, yOffset, width, height          image.cpp
///   palette       sourceColors, palette, chosenPalette     palettes.cpp
///   cell maps     colorIds, charColors (screen pictures    analyze.cpp
///                 only)
///   mode          graphicsType                             analyze.cpp
///   border        borderColor                              analyze.cpp
///   background    backgroundCandidates, backgroundColor    analyze.cpp
///   preferences   preferredBitpairColors (the guess)       analyze.cpp
///   completion    preferredBitpairColors (by mode, where   analyze.cpp
///                 still empty: completePreferences)
///   conversion    reads all of the above; makes a record   convert.cpp
///                 (convertAs; the record is const to it)
///
/// analyze() runs palette to preferences; completion runs once the mode is
/// final, just before conversion (the fallbacks in convert.h reset the mode
/// and run the steps it needs again). A field is valid from the end of its
/// step on and keeps its default before. The record has no settings of
/// its own: the loader gives it its console, and analyze and the converters
/// take theirs as arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bitpair_list.h"
#include "color_ids.h"
#include "console.h"
#include "picture_settings.h"
#include "raster.h"
#include "records.h"
#include "status.h"
#include "types.h"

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
  // loading: the file name as given, the decoded raster, the messages' way
  // out. Read by every step.
  std::string sourceFilename;
  Raster image;
  Console console;

  // bounds (checkBounds): the area to convert, in raster coordinates. Read
  // by every step from the palette on.
  int xOffset = 0;
  int yOffset = 0;
  int width = 0;
  int height = 0;

  // palette: every distinct colour of the area in ascending RGB order, its
  // map to colour indexes and the palette that map came from. Read by the
  // cell maps, border, background and the sprite converters.
  std::vector<RGB> sourceColors;
  ColorMap palette;
  const Palette* chosenPalette = nullptr;

  // cell maps: every pixel's colour id and the ids of each cell (empty for
  // sprite sheets and for pictures of too many colours), and the colours of
  // each of the 1000 cells with their indexes (empty for sprite sheets). Read
  // by mode, background, the converters and the check.
  ColorIds colorIds;
  std::vector<ColorMap> charColors;

  // mode: the graphics mode detected, or forced by the settings.
  ::graphicsType graphicsType = graphicsType::unknown;

  // border: from outside the picture area (screenshots only), else 0.
  colorInfo borderColor;

  // background: the colours every four-colour cell holds, and the one chosen
  // (koala and sprite modes). Read by the preferences and the converters.
  std::optional<ColorMap> backgroundCandidates;
  colorInfo backgroundColor;

  // preferences: -bitpair-colors as loaded, completed by the guess. Read by
  // the converters.
  bitpairColors preferredBitpairColors;

  /// The colour of picture pixel (x, y): raster position (xOffset+x, yOffset+y).
  RGB pixel(int x, int y) const { return image.at(xOffset + x, yOffset + y); }

  // loading (image.cpp)
  Status checkBounds();
  bool hasSpriteDimensions() const;
  Status setPreferredBitpairColors(const BitpairPreferences& given);

  // palette matching (palettes.cpp)
  /// setSourceColors, then choosePalette.
  void analyzePalette();
  void setSourceColors();
  /// sourceColors from the keys of charColors: for a screen picture, whose
  /// cells cover it exactly, the same colours as setSourceColors finds.
  void setSourceColorsFromCells();
  /// Scores every known palette on sourceColors; sets palette and chosenPalette.
  void choosePalette();
  /// Logs, always, how many sourceColors the chosen palette matches only
  /// approximately, and the farthest of them.
  void logInexactColors(std::string_view paletteName) const;
  std::pair<double, ColorMap> distanceAndMap(const Palette& palette) const;

  // cell colour maps and counts (analyze.cpp)
  /// colorIds from the pixels of the 320x200 area; empty when it holds
  /// more than ColorIds::maxColors colours.
  void readColorIds();
  /// colorIds, and charColors from them (or from the pixels, where there
  /// are no ids), with the indexes of the palette as it is.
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
  Status analyze(const AnalysisSettings& settings = {});
  Status analyzeSprites(const AnalysisSettings& settings = {});
  /// The preferences the converter of the mode starts from where neither
  /// -bitpair-colors nor the guess gave any: koala, the picture's colours
  /// when it has at most four; a multicolor charset, the fullest cell's
  /// colours by descending index; multicolor sprites, the sheet's colours.
  /// Run after the analysis, once the mode is final (a fallback runs it
  /// again for its mode), before converting.
  void completePreferences();

  // conversion (convert.cpp)
  Status multiColorIndexes(const std::vector<colorInfo>& colors, ColorIndex1* index1,
                           ColorIndex2* index2) const;
  // (all of them through convertAs, convert.h)
  Status convertToKoala(Koala* out) const;
  Status convertToHires(Hires* out) const;
  Status convertToSingleColorCharset(SingleColorCharset* out, const ConversionSettings& settings = {}) const;
  Status convertToMultiColorCharset(MultiColorCharset* out, const ConversionSettings& settings = {}) const;
  Status convertToSingleColorSprites(SingleColorSprites* out) const;
  Status convertToMultiColorSprites(MultiColorSprites* out) const;
};
