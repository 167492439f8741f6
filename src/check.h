/// The check after a conversion: what the C64 will show, read back from the
/// bytes of the file (render.h), against what was drawn.
///
/// Drawn is each picture pixel's colour number as the analysis maps it (the
/// image palette, or the nearest colour of the chosen palette for a colour
/// it holds no entry for). In the multicolor modes a pixel pair shows one
/// colour, so both of its pixels are compared with it. The blocks are read
/// without displayer: they are the same with one, and the singlecolor
/// charset displayer's own white on black is the viewer's choice, not a
/// loss of the file.
///
/// Two picture colours that become one C64 colour are a loss too, since
/// the file cannot tell them apart.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console.h"
#include "records.h"
#include "render.h"
#include "source_image.h"
#include "status.h"

/// Where the shown picture differs from the drawn one.
struct PixelLoss {
  int64_t pixels = 0;
  int64_t cells = 0;  // 8x8 cells of the screen, or whole sprites of the sheet
  int64_t outside = 0;  // of the pixels: those in no cell or sprite (beyond the screen or the sheet)
  bool sprites = false;
  // The first lost pixel, row by row; its cell numbered 40 to a row, or its
  // sprite as the sheet holds them (-1: in none).
  int64_t cell = -1;
  int x = 0, y = 0;
  uint8_t drawn = 0, shown = 0;
  /// One byte per pixel of the picture, 1 where it is lost; empty when
  /// none is.
  int width = 0, height = 0;
  std::vector<uint8_t> lost;
};

/// Two picture colours that become the same C64 colour.
struct MergedColors {
  int64_t count = 0;  // colours that share a C64 colour with an earlier one
  RGB first, second;  // the first such pair, in ascending RGB order
  uint8_t color = 0;
};

struct PictureCheck {
  PixelLoss loss;
  MergedColors merged;
  bool any() const { return loss.pixels > 0 || merged.count > 0; }
};

/// The colour number of every pixel of the picture area, as drawn.
C64Picture drawnColors(const sourceImage& img);

/// Pixel by pixel; cells of 8x8 pixels of the screen, or the sheet's
/// sprites of 24x21.
PixelLoss comparePictures(const C64Picture& drawn, const C64Picture& shown, bool sprites);

MergedColors findMergedColors(const sourceImage& img);

/// What the file of `record` will show against the drawing of img.
Status checkConversion(const sourceImage& img, const PrgWriter& record, PictureCheck* out);

/// The record's file without displayer, read back with the colours the
/// record holds for a file that holds none.
Status renderRecord(const PrgWriter& record, Rendering* out);

/// The bytes of the record's file without displayer, or with the one given.
Status bareFile(const PrgWriter& record, std::vector<uint8_t>* out, Displayer displayer = {});

/// One warning line per kind of loss, always (also with -quiet): `name` is
/// the output file.
void logLosses(const Console& console, const std::string& name, const PictureCheck& check);

/// The same for the pictures of one animation, in picture order: one line
/// per kind of loss for all of them, naming the first picture that has it.
void logAnimationLosses(const Console& console, const std::string& name, const std::vector<PictureCheck>& checks);
