/// Colour analysis of a sourceImage: the colour map of every 8x8 cell and
/// the counts over them, the border and background colours, the guess of
/// the bitpair colours and the graphics mode. For a screen picture the cell
/// maps are read first and the palette is chosen from their colours, then
/// the maps get their indexes (analyze). The operations are declared on sourceImage (source_image.h) and
/// defined in analyze.cpp; this header names the cell geometry they share.
///
/// A cell map holds all 64 pixels of its cell: xyFromPixel(p) for p in
/// 0..63 is (p mod 8, p div 8), so no pixel of a horizontal pair is
/// skipped and a hires colour at odd x is seen like any other.
#pragma once

#include "source_image.h"

inline constexpr int cellsPerRow = 40;
inline constexpr int cellCount = 1000;
inline constexpr int samplesPerCell = 64;
