/// sourceImage fixtures made the way the loader and the analysis make them.
#pragma once

#include <string>

#include "fixtures.h"
#include "source_image.h"

/// A picture as the loader leaves it: its raster, the whole picture as the
/// area, the name "pic.png" and a console whose text goes nowhere.
sourceImage imageOf(const Picture& picture);

/// imageOf, then the real palette and cell-map steps of the analysis (no
/// mode detection): every cell map holds all 64 pixels with their indexes.
/// A cell over the mode limits is left in its map as the analysis leaves it.
sourceImage withCellMaps(const Picture& picture);
