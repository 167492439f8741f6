/// The converters turn an analysed sourceImage into the output record of
/// its mode, all of them through convertAs. Those of the shared-colour
/// modes are const members of sourceImage (source_image.h), defined in
/// convert.cpp with the pieces they share, those with a colour per cell or
/// sprite are in color_convert.h; this header declares the
/// sprite sheet limit and the one shared piece others use (the settings
/// they take are in picture_settings.h).
///
/// sortColors turns a colour map into a list ordered by colour index. The
/// sort is stable over the map's ascending-RGB walk, so two RGB values of the
/// same C64 colour always come out in the same order and every output is
/// repeatable byte for byte.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "picture_settings.h"
#include "records.h"
#include "status.h"
#include "types.h"

struct sourceImage;

/// The most sprites a sheet may have across and down: the sprite records
/// hold Columns and Rows in one byte each. The loader refuses a larger
/// sheet by its declared size, in the converters' words.
inline constexpr int maxSprites = 255;

/// Every entry of the map once, by ColorIndex ascending; equal indexes keep
/// ascending RGB order.
std::vector<colorInfo> sortColors(const ColorMap& colors);

/// What a converter makes: the record of its mode and, when it fails, the
/// lines naming every cell or sprite at fault (the forms with a colour per
/// cell or sprite; the others fail with their status alone).
struct Conversion {
  std::unique_ptr<PrgWriter> record;
  std::vector<std::string> lines;
};

/// Converts the analysed picture (completePreferences run) into the record
/// of `mode`, whatever mode it was analysed for; the picture is not
/// changed. The record is set only on success. The status is the
/// converter's own, without the name of the picture.
Status convertAs(graphicsType mode, const sourceImage& img, const ConversionSettings& settings, Conversion* out);

/// The name messages give the converter of a mode, as in "convertToKoala
/// %q failed: %v".
std::string_view converterName(graphicsType mode);
