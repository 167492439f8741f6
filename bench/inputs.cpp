/*
 * Draws the benchmark scenes and stores them under one directory as PNG files, with the animation
 * also as two GIFs. Each animation frame is drawn once and kept in memory, so the frame PNGs and
 * both GIFs hold the same pixels. Failures reported by giflib while writing become exceptions,
 * which end the whole run of writes.
 */
#include "inputs.h"

#include <gif_lib.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "fixtures.h"
#include "scenes.h"

// The file names here are spelled out again in writeInputs, so a rename must be made in both
// places.
const std::vector<PictureInput>& pictureInputs() {
  static const std::vector<PictureInput> inputs = {
      {"koala", "koala.png", graphicsType::koala},
      {"hires", "hires.png", graphicsType::hires},
      {"mccharset", "mccharset.png", graphicsType::multiColorCharset},
      {"mcsprites", "mcsprites.png", graphicsType::multiColorSprites},
  };
  return inputs;
}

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
  // Closes the handle before throwing, so gif must not be used after a call to it.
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
  // Must come before the screen descriptor, because that call writes the header with the version
  // in it.
  EGifSetGifVersion(gif, true);
  const int width = frames.front().width, height = frames.front().height;
  const bool described = EGifPutScreenDesc(gif, width, height, 4, 0, palette) == GIF_OK;
  // giflib keeps its own copy of the map, and freeing ours before the check covers the failing
  // path too.
  GifFreeMapObject(palette);
  if (!described) fail("EGifPutScreenDesc");
  for (const IndexPicture& frame : frames) {
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, 2, NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK) fail("EGifPutExtension");
    if (EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) != GIF_OK) fail("EGifPutImageDesc");
    std::vector<GifPixelType> row(static_cast<size_t>(width));
    for (int y = 0; y < height; y++) {
      // Colour number i sits at palette entry i, so pixels go out unmapped.
      for (int x = 0; x < width; x++) row[static_cast<size_t>(x)] = frame.at(x, y);
      if (EGifPutLine(gif, row.data(), width) != GIF_OK) fail("EGifPutLine");
    }
  }
  // Does not go through fail, which would close the handle a second time.
  if (EGifCloseFile(gif, &error) != GIF_OK) throw std::runtime_error("closing " + path + " failed");
}

}  // namespace

void writeInputs(const std::string& dir) {
  writePng(dir + "/koala.png", koalaPicture().toPicture());
  writePng(dir + "/hires.png", hiresPicture().toPicture());
  writePng(dir + "/mccharset.png", multiColorCharsetPicture().toPicture());
  writePng(dir + "/mcsprites.png", multiColorSpriteSheet().toPicture());

  std::filesystem::create_directories(dir + "/frames");
  std::vector<IndexPicture> frames;
  frames.reserve(longAnimationFrames);
  for (int i = 0; i < longAnimationFrames; i++) {
    frames.push_back(koalaAnimationFrame(i));
    writePng(dir + "/" + animationFramePng(i), frames.back().toPicture());
  }
  writeAnimationGif(dir + "/" + animationGif(longAnimationFrames), frames);
  // The long GIF has to be written first, since this cuts the list from 500 frames to its first
  // 50.
  frames.erase(frames.begin() + shortAnimationFrames, frames.end());
  writeAnimationGif(dir + "/" + animationGif(shortAnimationFrames), frames);
}
