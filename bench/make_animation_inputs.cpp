// Writes the inputs of the animation benchmark (bench/animation.sh): the
// koala animation of the landscape with the flying ball as one GIF of each
// length and as separate PNG files for the longest, each frame drawn and
// written in turn so that the writer itself stays small.
// Usage: pixfold_animation_inputs DIR FRAMES...
#include <gif_lib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures.h"
#include "scenes.h"

namespace {

// An animated GIF of full frames over the sixteen "pepto" colours, with a
// delay of 2/100 s, as GIF tools write it.
void writeGif(const std::string& path, int frames) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) throw std::runtime_error("cannot create " + path);
  GifColorType colors[16];
  for (int i = 0; i < 16; i++) colors[i] = GifColorType{pepto(i).R, pepto(i).G, pepto(i).B};
  ColorMapObject* palette = GifMakeMapObject(16, colors);
  EGifSetGifVersion(gif, true);
  bool ok = EGifPutScreenDesc(gif, 320, 200, 4, 0, palette) == GIF_OK;
  GifFreeMapObject(palette);
  std::vector<GifPixelType> row(320);
  for (int f = 0; ok && f < frames; f++) {
    const IndexPicture frame = koalaAnimationFrame(f);
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, 2, NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
         EGifPutImageDesc(gif, 0, 0, 320, 200, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < 200; y++) {
      for (int x = 0; x < 320; x++) row[static_cast<size_t>(x)] = frame.at(x, y);
      ok = EGifPutLine(gif, row.data(), 320) == GIF_OK;
    }
  }
  if (EGifCloseFile(gif, &error) != GIF_OK || !ok) throw std::runtime_error("writing " + path + " failed");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DIR FRAMES...\n", argv[0]);
    return 2;
  }
  try {
    const std::string dir = argv[1];
    std::filesystem::create_directories(dir + "/frames");
    int longest = 0;
    for (int i = 2; i < argc; i++) {
      const int frames = std::atoi(argv[i]);
      longest = std::max(longest, frames);
      writeGif(dir + "/anim" + std::to_string(frames) + ".gif", frames);
    }
    for (int f = 0; f < longest; f++) {
      char name[32];
      std::snprintf(name, sizeof name, "/frames/frame%04d.png", f);
      writePng(dir + name, koalaAnimationFrame(f).toPicture());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
