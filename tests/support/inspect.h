/// What tests look at in the program's values and files, beside what the
/// program itself needs: the %v text of a value, whether a decoder filled a
/// raster, the pictures of a koala animation file by file.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "raster.h"
#include "render.h"
#include "status.h"
#include "text_format.h"

/// The %v form of any value as a string.
template <typename T>
std::string toString(const T& value) {
  std::string s;
  appendValue(s, value);
  return s;
}

/// Whether a Raster from the decoders holds its pixels (false when only the
/// declared size was read).
inline bool hasPixels(const Raster& raster) {
  return raster.pixels.size() == static_cast<size_t>(raster.width()) * static_cast<size_t>(raster.height()) * 3;
}

/// A koala animation: its first file (with or without displayer), then its
/// frame files in the order they are applied. *out gets the picture after
/// each frame, one per frame file.
Status renderKoalaAnimation(std::span<const uint8_t> first, const std::vector<std::span<const uint8_t>>& frames,
                            std::vector<Rendering>* out);
