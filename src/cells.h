/// The cell geometry of a 320x200 screen: 40 x 25 cells of 8x8 pixels,
/// numbered row by row from the top left (cell 41 is the second cell of the
/// second row), and the 64 pixels of a cell numbered the same way.
#pragma once

#include <utility>

inline constexpr int cellsPerRow = 40;
inline constexpr int cellRows = 25;
inline constexpr int cellCount = cellsPerRow * cellRows;  // 1000
inline constexpr int pixelsPerCell = 64;

/// Picture position of the top-left pixel of a cell.
constexpr int cellX(int cell) { return 8 * (cell % cellsPerRow); }
constexpr int cellY(int cell) { return 8 * (cell / cellsPerRow); }
constexpr std::pair<int, int> xyFromChar(int cell) { return {cellX(cell), cellY(cell)}; }

/// The cell that holds picture pixel (x, y) of a 320x200 picture.
constexpr int cellAt(int x, int y) { return (y / 8) * cellsPerRow + x / 8; }
