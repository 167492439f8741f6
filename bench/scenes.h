/// The benchmark's pictures, drawn from a fixed seed so that every run
/// measures the same pixels.
///
/// Each picture keeps to the C64 rules of its mode and looks the way such
/// pictures usually do: smooth areas with dithered edges, repeated tiles,
/// a few small objects. A picture is a grid of C64 colour indexes; the
/// writers turn it into "pepto" RGB.
#pragma once

#include <cstdint>
#include <vector>

#include "fixtures.h"

/// A picture as one C64 colour index per pixel, row by row.
struct IndexPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> index;

  IndexPicture(int w, int h, uint8_t fill = 0) : width(w), height(h), index(static_cast<size_t>(w) * h, fill) {}
  uint8_t& at(int x, int y) { return index[static_cast<size_t>(y) * width + x]; }
  uint8_t at(int x, int y) const { return index[static_cast<size_t>(y) * width + x]; }
  /// The picture in "pepto" colours.
  Picture toPicture() const;
};

/// 320x200 multicolor bitmap: a dithered landscape with scattered objects,
/// black in every four-colour cell.
IndexPicture koalaPicture();
/// 320x200 hires bitmap: regions of ink on black or blue, two colours a cell.
IndexPicture hiresPicture();
/// 320x200 multicolor charset: a level map of 43 tiles in four colours.
IndexPicture multiColorCharsetPicture();
/// 96x84 multicolor sprite sheet: 4x4 sprites of blobs in four colours.
IndexPicture multiColorSpriteSheet();
/// Frame `frame` of a koala animation: the landscape with a ball flying
/// over it, so that each frame changes a few dozen cells.
IndexPicture koalaAnimationFrame(int frame);
