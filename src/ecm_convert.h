/// A sourceImage in the extended background colour text mode (-mode ecm):
/// its 320x200 area read as colour indexes, the backgrounds chosen (or
/// taken from -bitpair-colors entries 0-3 for $D021-$D024) and every cell
/// encoded (ecm_cells.h).
///
/// Nothing here logs: the cells at fault come back as lines for the caller
/// to report.
#pragma once

#include <string>
#include <vector>

#include "records.h"
#include "source_image.h"
#include "status.h"

/// Whether every cell fits the mode, 64 characters included.
bool fitsExtendedColors(const sourceImage& img);

/// Fills the record; fails when cells break the mode's rules, and *lines
/// then names every such cell and the rule.
Status convertToExtendedColorCharset(const sourceImage& img, ExtendedColorCharset* out,
                                     std::vector<std::string>* lines);

/// The cells that keep the picture from the mode; none when it converts.
std::vector<int> extendedColorCellsAtFault(const sourceImage& img);
