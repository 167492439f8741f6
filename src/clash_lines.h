/// The lines that name the cells at fault, with their place and colours,
/// for the refusals that give neither by themselves: hires cells of more
/// than 2 colours, and koala cells of 4 colours that share no background.
/// Each reads the cell maps of the analysis (charColors) as they are.
#pragma once

#include <string>
#include <vector>

#include "small_map.h"
#include "source_image.h"

/// The colour numbers of a cell, each once.
using CellColorSet = SmallMap<uint8_t, int>;

struct CellColors {
  int cell = 0;
  CellColorSet colors;
};

/// The cells of more than `limit` colour numbers, in cell order.
std::vector<CellColors> cellsOver(const sourceImage& img, size_t limit);

/// "amount of colors in char 5 (x=40, y=0) 3 > 2 : map[0:1 1:1 9:1]"
std::string cellClashLine(const CellColors& cell, size_t limit);

/// Why no background fits every cell of 4 colours: the first of them, and
/// the cell where the last of its colours that the cells between kept goes,
/// their colours in RGB with their numbers. "" when they share one.
std::string backgroundClashLine(const sourceImage& img);
