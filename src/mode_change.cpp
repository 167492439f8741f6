#include "mode_change.h"

#include "cells.h"
#include "small_map.h"
#include "text_format.h"

ModeChange koalaForHires(const sourceImage& img) {
  int64_t cells = 0;
  int first = -1;
  SmallMap<uint8_t, int> firstColors;
  for (size_t c = 0; c < img.charColors.size(); c++) {
    SmallMap<uint8_t, int> colors;
    for (const auto& [rgb, index] : img.charColors[c]) colors.set(index, 1);
    if (colors.size() <= 2) continue;
    if (cells++ == 0) {
      first = static_cast<int>(c);
      firstColors = colors;
    }
  }
  if (cells == 0) return {};
  const auto [x, y] = xyFromChar(first);
  return ModeChange{graphicsType::hires, graphicsType::koala,
                    sformat("%d chars hold more than 2 colors, the first: char %d (x=%d, y=%d) %d > 2 : %v", cells,
                            first, x, y, firstColors.size(), firstColors)};
}

std::string modeChangeWarning(const std::string& source, const ModeChange& change) {
  return sformat("warning: %q written as %s, not as %s: %s", source, change.written, change.meant, change.why);
}

Status strictRefusal(const std::string& output, const ModeChange& change) {
  return errorf("-strict: %q would be %s, not %s, nothing written", output, change.written, change.meant);
}
