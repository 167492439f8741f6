/// The analysis of a sourceImage: the colour map of every 8x8 cell and the
/// counts over them, the border and background colours, the guess of the
/// bitpair colours and the graphics mode. For a screen picture the cell
/// maps are read first and the palette is chosen from their colours, then
/// the maps get their indexes. The operations are members of sourceImage
/// (source_image.h) and defined in analyze.cpp; this header declares the
/// settings they take.
///
/// A cell map holds all 64 pixels of its cell, so no pixel of a horizontal
/// pair is skipped and a hires colour at odd x is seen like any other.
#pragma once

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
