/// A sourceImage as a level (-map): its whole area read as colour indexes,
/// its form chosen or forced, and encoded (level.h).
///
/// Nothing here logs: the cells at fault come back as lines for the caller
/// to report.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "level.h"
#include "picture_settings.h"
#include "records.h"
#include "source_image.h"
#include "status.h"

/// The form of the level: -mode sccharset or mccharset forces one; else a
/// level of 2 colours is singlecolor and one of 3 or 4 multicolor, and with
/// -char-colors (colour per cell, or per character with colorPerChar) the
/// singlecolor form where every cell fits it, else the multicolor one.
/// Fails for any other -mode.
/// `picture` is the image's area as colour indexes (areaIndexes).
Status chooseLevelForm(const sourceImage& img, std::span<const uint8_t> picture, const LevelSettings& level,
                       LevelForm* form);

/// Chooses the form and fills the record; on failure *lines names the
/// cells at fault.
/// The cells that keep the picture from the level's form (encodeLevel's
/// faultCells), numbered row by row over the level's width; none when it
/// converts or its form is refused as a whole.
std::vector<int> levelCellsAtFault(const sourceImage& img, const LevelSettings& level);

Status convertToLevel(const sourceImage& img, const LevelSettings& level, CharsetLevel* out,
                      std::vector<std::string>* lines);
