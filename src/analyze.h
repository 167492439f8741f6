/// The analysis of a sourceImage: the colour map of every 8x8 cell and the
/// counts over them, the border and background colours, the guess of the
/// bitpair colours and the graphics mode. For a screen picture the cell
/// maps are read first and the palette is chosen from their colours, then
/// the maps get their indexes. The operations are members of sourceImage
/// (source_image.h) and defined in analyze.cpp; the settings they
/// take are in picture_settings.h.
///
/// A cell map holds all 64 pixels of its cell, so no pixel of a horizontal
/// pair is skipped and a hires colour at odd x is seen like any other.
#pragma once

#include "picture_settings.h"
