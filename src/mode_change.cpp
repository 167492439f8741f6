/*
 * Converts an image in its detected mode and, where that fails, once more in a more capable mode,
 * noting what was meant, what was written and why. The note, a ModeChange, is then worded as a
 * warning or as the refusal under -strict. koalaForHires makes the same kind of note from the
 * colours of the cells alone, without converting.
 */
#include "mode_change.h"

#include "cells.h"
#include "clash_lines.h"
#include "message_texts.h"
#include "text_format.h"

namespace {

// The mode a detected mode falls back to when it does not convert;
// unknown where it fails as it is.
graphicsType fallbackOf(const sourceImage& img) {
  // Without a default, so a compiler can warn when a new mode is not listed.
  switch (img.graphicsType) {
    case graphicsType::singleColorCharset: return graphicsType::hires;
    case graphicsType::multiColorCharset: return graphicsType::koala;
    case graphicsType::singleColorCharsetPerCell:
    case graphicsType::multiColorCharsetPerCell:
      // hires keeps every pixel where it fits at all
      return img.maxColorsPerChar().first <= 2 ? graphicsType::hires : graphicsType::koala;
    case graphicsType::unknown:
    case graphicsType::hires:
    case graphicsType::koala:
    case graphicsType::singleColorSprites:
    case graphicsType::multiColorSprites:
    case graphicsType::singleColorSpritesPerSprite:
    case graphicsType::multiColorSpritesPerSprite:
    // Detected only where it converts; a level has no other form.
    case graphicsType::extendedColorCharset:
    case graphicsType::charsetLevel:
    case graphicsType::tiledCharsetLevel: return graphicsType::unknown;
  }
  return graphicsType::unknown;
}

}  // namespace

// Gives an empty ModeChange when no cell has more than 2 colours; otherwise the first such cell
// serves as the example in the reason.
ModeChange koalaForHires(const sourceImage& img) {
  const std::vector<CellColors> cells = cellsOver(img, 2);
  if (cells.empty()) return {};
  const auto [x, y] = xyFromChar(cells.front().cell);
  return ModeChange{graphicsType::hires, graphicsType::koala,
                    sformat("%d chars hold more than 2 colors, the first: char %d (x=%d, y=%d) %d > 2 : %v",
                            cells.size(), cells.front().cell, x, y, cells.front().colors.size(),
                            cells.front().colors)};
}

std::string modeChangeWarning(const std::string& source, const ModeChange& change) {
  return sformat("warning: %q written as %s, not as %s: %s", source, change.written, change.meant, change.why);
}

// Only words the error; the caller must return it before it writes anything.
Status strictRefusal(const std::string& output, const ModeChange& change) {
  return errorf("-strict: %q would be %s, not %s, nothing written", output, change.written, change.meant);
}

// Changes img: after a fallback it keeps the new mode, even if the second conversion fails.
// *change is set only when a fallback is tried, and *out only on success.
Status convertWithFallback(sourceImage& img, const ConversionSettings& settings, bool forced,
                           std::unique_ptr<PrgWriter>* out, ModeChange* change) {
  const std::string& name = img.sourceFilename;
  const graphicsType mode = img.graphicsType;
  if (mode == graphicsType::unknown) return errorf("unsupported graphicsType for %q", name);
  img.completePreferences();
  Conversion done;
  Status s = convertAs(mode, img, settings, &done);
  if (s.ok()) {
    *out = std::move(done.record);
    return s;
  }
  // A forced mode is never replaced, so its failure is final.
  const graphicsType fallback = forced ? graphicsType::unknown : fallbackOf(img);
  if (fallback == graphicsType::unknown) {
    // The first attempt's lines are logged only when its failure is final; before a fallback the
    // progress message gives the reason instead.
    for (const std::string& line : done.lines) img.console.logf("%s", line);
    // The hires converter names the first cell; these lines give every one with its colours.
    if (mode == graphicsType::hires) {
      for (const CellColors& cell : cellsOver(img, 2)) img.console.logf("%s", cellClashLine(cell, 2));
    }
    return errorf(text::converterFailed, converterName(mode), name, s);
  }
  *change = ModeChange{mode, fallback, s.message()};
  img.console.progress(text::fallingBack, String(fallback), converterName(mode), name, s);
  // The mode must change before the steps below, which prepare the image for the second
  // conversion.
  img.graphicsType = fallback;
  // The analysis seeks no background colour for charsets.
  if (fallback == graphicsType::koala) {
    if (s = img.findBackgroundColor(); !s.ok()) return errorf(text::findBackgroundOfFailed, name, s);
  }
  // Completed a second time, since the mode and for koala the background colour are no longer
  // those of the first attempt.
  img.completePreferences();
  s = convertAs(fallback, img, settings, &done);
  if (!s.ok()) return errorf(text::converterFailed, converterName(fallback), name, s);
  *out = std::move(done.record);
  return Status::OK();
}
