/*
 * Draws the benchmark's test scenes and saves them under the file names that the lookup functions
 * hand out, so writer and readers agree on the paths. Each scene starts as a grid of colour
 * indexes and ends as an RGB PNG, a palette PNG or a GIF frame. The still pictures' names are
 * spelled out both in the table and in the writer, so a rename must change both. Failures of the
 * GIF library surface as exceptions.
 */
#include "inputs.h"

#include <gif_lib.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "fixtures.h"
#include "scenes.h"

const std::vector<PictureInput>& pictureInputs() {
  static const std::vector<PictureInput> inputs = {
      {"koala", "koala.png", graphicsType::koala},
      {"hires", "hires.png", graphicsType::hires},
      {"mccharset", "mccharset.png", graphicsType::multiColorCharset},
      {"mcsprites", "mcsprites.png", graphicsType::multiColorSprites},
      {"koala-p4", "koala-p4.png", graphicsType::koala},
      {"koala-p8", "koala-p8.png", graphicsType::koala},
      {"screenshot", "screenshot.png", graphicsType::koala},
  };
  return inputs;
}

// The number is padded to three digits, so names sort in frame order up to 999; the longest
// animation ends at 499.
std::string animationFramePng(int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frames/frame%03d.png", frame);
  return name;
}

std::string animationGif(int frames) { return "anim" + std::to_string(frames) + ".gif"; }

namespace {

// An animated GIF of full frames over the sixteen "pepto" colours.
void writeAnimationGif(const std::string& path, const std::vector<IndexPicture>& frames) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) throw std::runtime_error("cannot create " + path + ": " + GifErrorString(error));
  // Closes the handle before throwing, since nothing else would release it.
  auto fail = [&](const char* what) {
    EGifCloseFile(gif, &error);
    throw std::runtime_error(std::string(what) + " failed for " + path);
  };
  GifColorType colors[16];
  for (int i = 0; i < 16; i++) {
    const RGB c = pepto(i);
    colors[i] = GifColorType{c.R, c.G, c.B};
  }
  ColorMapObject* palette = GifMakeMapObject(16, colors);
  // Graphics control extensions belong to GIF89a, and the version goes out with the screen
  // descriptor, so it is set first.
  EGifSetGifVersion(gif, true);
  const int width = frames.front().width, height = frames.front().height;
  const bool described = EGifPutScreenDesc(gif, width, height, 4, 0, palette) == GIF_OK;
  // The library keeps its own copy of the palette, so this one is freed before the result is
  // checked, on either path.
  GifFreeMapObject(palette);
  if (!described) fail("EGifPutScreenDesc");
  for (const IndexPicture& frame : frames) {
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, 2, NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK) fail("EGifPutExtension");
    // With no local colour map, the frame uses the global palette.
    if (EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) != GIF_OK) fail("EGifPutImageDesc");
    std::vector<GifPixelType> row(static_cast<size_t>(width));
    for (int y = 0; y < height; y++) {
      for (int x = 0; x < width; x++) row[static_cast<size_t>(x)] = frame.at(x, y);
      if (EGifPutLine(gif, row.data(), width) != GIF_OK) fail("EGifPutLine");
    }
  }
  // Throws directly instead of through fail, which would close the handle a second time.
  if (EGifCloseFile(gif, &error) != GIF_OK) throw std::runtime_error("closing " + path + " failed");
}

// The picture as a palette PNG of the sixteen "pepto" colours, its
// indexes stored at `bitDepth` bits.
void writePalettePng(const std::string& path, const IndexPicture& picture, int bitDepth) {
  PngSamples png{picture.width, picture.height, PngColorType::palette, bitDepth, {}};
  png.samples.assign(picture.index.begin(), picture.index.end());
  for (int i = 0; i < 16; i++) png.palette.push_back(pepto(i));
  writePng(path, png);
}

// An emulator's screenshot: the picture inside a light blue border of 32
// pixels left and right, 35 above and 37 below.
IndexPicture screenshotOf(const IndexPicture& screen) {
  // For a 320x200 screen, the last pixel (319, 199) lands at (351, 234), leaving columns 352-383
  // and rows 235-271 as border.
  IndexPicture shot(384, 272, 14);
  for (int y = 0; y < screen.height; y++)
    for (int x = 0; x < screen.width; x++) shot.at(32 + x, 35 + y) = screen.at(x, y);
  return shot;
}

}  // namespace

void writeInputs(const std::string& dir) {
  writePng(dir + "/koala.png", koalaPicture().toPicture());
  writePng(dir + "/hires.png", hiresPicture().toPicture());
  writePng(dir + "/mccharset.png", multiColorCharsetPicture().toPicture());
  writePng(dir + "/mcsprites.png", multiColorSpriteSheet().toPicture());
  writePalettePng(dir + "/koala-p4.png", koalaPicture(), 4);
  writePalettePng(dir + "/koala-p8.png", koalaPicture(), 8);
  writePng(dir + "/screenshot.png", screenshotOf(koalaPicture()).toPicture());

  std::filesystem::create_directories(dir + "/frames");
  std::vector<IndexPicture> frames;
  frames.reserve(longAnimationFrames);
  for (int i = 0; i < longAnimationFrames; i++) {
    frames.push_back(koalaAnimationFrame(i));
    writePng(dir + "/" + animationFramePng(i), frames.back().toPicture());
  }
  writeAnimationGif(dir + "/" + animationGif(longAnimationFrames), frames);
  // Cuts 500 frames down to the first 50, so the short GIF is a prefix of the long one, which must
  // be written before this.
  frames.erase(frames.begin() + shortAnimationFrames, frames.end());
  writeAnimationGif(dir + "/" + animationGif(shortAnimationFrames), frames);
}
