#include "mode_change.h"

#include "cells.h"
#include "clash_lines.h"
#include "text_format.h"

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

Status strictRefusal(const std::string& output, const ModeChange& change) {
  return errorf("-strict: %q would be %s, not %s, nothing written", output, change.written, change.meant);
}
