/*
 * Builds the texts that explain a refusal, from the colour maps of the cells. Too many colours is
 * judged by distinct colour numbers, but a missing common background is judged by RGB, so two RGB
 * colours with one number count once in the first and stay apart in the second.
 */
#include "clash_lines.h"

#include "cells.h"
#include "text_format.h"

namespace {

CellColorSet colorsOf(const ColorMap& cell) {
  CellColorSet colors;
  // The map serves as a set: the number is the key and the 1 carries no meaning, so a repeated
  // number adds no entry.
  for (const auto& [rgb, index] : cell) colors.set(index, 1);
  return colors;
}

// Cell 41 gives "char 41 (x=8, y=8)".
std::string place(int cell) {
  const auto [x, y] = xyFromChar(cell);
  return sformat("char %d (x=%d, y=%d)", cell, x, y);
}

}  // namespace

std::vector<CellColors> cellsOver(const sourceImage& img, size_t limit) {
  std::vector<CellColors> out;
  for (size_t c = 0; c < img.charColors.size(); c++) {
    CellColorSet colors = colorsOf(img.charColors[c]);
    if (colors.size() > limit) out.push_back(CellColors{static_cast<int>(c), std::move(colors)});
  }
  return out;
}

std::string cellClashLine(const CellColors& cell, size_t limit) {
  return sformat("amount of colors in %s %d > %d : %v", place(cell.cell), cell.colors.size(), limit, cell.colors);
}

std::string backgroundClashLine(const sourceImage& img) {
  // As the background search walks them: by colour (RGB), the cells of 4.
  int first = -1;
  ColorMap left;
  for (size_t c = 0; c < img.charColors.size(); c++) {
    const ColorMap& cell = img.charColors[c];
    if (cell.size() != 4) continue;
    if (first < 0) {
      first = static_cast<int>(c);
      left = cell;
      continue;
    }
    // Keeps the colours this cell shares with all earlier cells of 4. From {A, B, C, D}, a cell
    // {A, B, E, F} leaves {A, B}, and a later cell with neither is the one reported.
    ColorMap kept;
    for (const auto& [rgb, index] : left) {
      if (cell.contains(rgb)) kept.set(rgb, index);
    }
    if (kept.empty()) {
      // Colours as the search compares them, RGB with their numbers.
      return sformat("no background: %s holds %v; of these, the cells of 4 colors before %s keep %v, and it holds "
                     "none of them: %v",
                     place(first), img.charColors[static_cast<size_t>(first)], place(static_cast<int>(c)), left,
                     cell);
    }
    left = std::move(kept);
  }
  return "";
}
