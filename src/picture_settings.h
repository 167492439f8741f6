/// What the analysis and the converters take from the command line, and
/// the palette type: the value types the sourceImage record (source_image.h)
/// names, kept below it so that the record includes none of the stages that
/// fill and read it.
#pragma once

#include <array>

#include "types.h"

struct AnalysisSettings {
  /// -mode was given: the mode detected is replaced by forcedMode, which is
  /// graphicsType::unknown for a word that names no mode.
  bool forced = false;
  graphicsType forcedMode = graphicsType::unknown;
  /// -no-guess turns this off.
  bool guessBitpairColors = true;
  /// -char-colors: charsets with a colour per cell, and sprite sheets of up
  /// to 4 colours with a colour per sprite.
  bool charColors = false;
  /// The forms with a colour per cell or sprite at all; an animation, whose
  /// frames share one file of a shared-colour mode, turns them off.
  bool colorPerBlock = true;
};

/// What -map and the options beside it ask for (level.h).
struct LevelSettings {
  bool enabled = false;       // -map
  bool charColors = false;    // -char-colors: a colour per cell
  bool colorPerChar = false;  // -per-char-colors: a colour per character
  /// -mode: sccharset or mccharset forces the level's form; unknown lets
  /// the colours choose, any other mode is refused.
  bool forced = false;
  graphicsType forcedMode = graphicsType::unknown;
  int tileWidth = 1, tileHeight = 1;  // -tile WxH
};

struct ConversionSettings {
  /// Charsets: store identical characters once. -no-pack turns this off and
  /// keeps the first 256 cells as characters 0 to 255.
  bool pack = true;
  LevelSettings level{};
};

/// One C64 palette: entry i has ColorIndex i.
using Palette = std::array<colorInfo, 16>;
