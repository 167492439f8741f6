/// A file written in another mode than the picture was taken for: a
/// charset that did not fit and became a bitmap, or hires detail in a
/// picture that one fuller cell made koala. Such a run gets one warning
/// line on standard error, which -quiet keeps (the notice on standard
/// output stays as it was), and -strict refuses to write the file.
#pragma once

#include <memory>
#include <string>

#include "convert.h"
#include "records.h"
#include "source_image.h"
#include "status.h"
#include "types.h"

struct ModeChange {
  graphicsType meant = graphicsType::unknown;  // unknown: the file has the mode the picture was taken for
  graphicsType written = graphicsType::unknown;
  std::string why;  // what kept the picture out of the meant mode
  bool happened() const { return meant != graphicsType::unknown; }
};

/// A detected koala picture that loses pixels because some cells hold more
/// than 2 colours: the hires the rest of it was drawn for, with the count
/// and the first of those cells. No change when no cell holds more than 2.
ModeChange koalaForHires(const sourceImage& img);

/// `warning: "level.png" written as koala, not as a multicolor charset: why`
std::string modeChangeWarning(const std::string& source, const ModeChange& change);

/// The -strict refusal of such a file.
Status strictRefusal(const std::string& output, const ModeChange& change);

/// The single picture's conversion policy, beside convertAs (convert.h):
/// completes the preferences and converts by the analysed mode. A detected
/// mode whose conversion fails may fall back, resetting img's mode and
/// running the analysis steps the new mode needs: a singlecolor charset
/// becomes hires, a multicolor charset koala (with its background found),
/// a charset with a colour per cell hires where no cell holds more than two
/// colours, else koala; *change then says so. A mode forced with -mode
/// (`forced`) fails as it is, after lines naming the cells or sprites at
/// fault where the converter gives them (and every hires cell of more than
/// two colours).
Status convertWithFallback(sourceImage& img, const ConversionSettings& settings, bool forced,
                           std::unique_ptr<PrgWriter>* out, ModeChange* change);
