/*
 * Encodes timed frames into a GIF held in one string, with giflib as the writer. Each frame's
 * pixels are first turned into indexes into a colour list gathered on the way; then its control
 * block, image descriptor and rows are written in that order. Once the encoder is open, its
 * failures collect in one flag that is examined after the file is closed.
 */
#include "animated_gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <stdexcept>

namespace {

// giflib takes any count other than the requested size for a write error, so the full size is
// returned.
int writeToString(GifFileType* gif, const GifByteType* bytes, int size) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
  return size;
}

}  // namespace

std::string timedGifBytes(int width, int height, const std::vector<TimedGifFrame>& frames) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, writeToString, &error);
  if (!gif) throw std::runtime_error("EGifOpen failed");
  // The version has to be chosen before the screen descriptor, which writes the header along with
  // it.
  EGifSetGifVersion(gif, true);
  bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, nullptr) == GIF_OK;
  for (const TimedGifFrame& f : frames) {
    const Picture& p = f.picture;
    std::vector<RGB> colors;
    std::vector<GifPixelType> indexes;
    for (int y = 0; y < p.height; y++)
      for (int x = 0; x < p.width; x++) {
        RGB c = p.at(x, y);
        auto it = std::find(colors.begin(), colors.end(), c);
        if (it == colors.end()) {
          if (colors.size() == 256) throw std::runtime_error("timedGifBytes: more than 256 colours in a frame");
          colors.push_back(c);
          it = colors.end() - 1;
        }
        indexes.push_back(static_cast<GifPixelType>(it - colors.begin()));
      }
    // giflib accepts only powers of two as map sizes: 5 colours get a table of 8, the last three
    // entries zero.
    int tableSize = 2;
    while (tableSize < static_cast<int>(colors.size())) tableSize *= 2;
    std::vector<GifColorType> table(static_cast<size_t>(tableSize));
    for (size_t i = 0; i < colors.size(); i++) table[i] = {colors[i].R, colors[i].G, colors[i].B};
    ColorMapObject* map = GifMakeMapObject(tableSize, table.data());
    GraphicsControlBlock control{f.disposal, false, f.delay, NO_TRANSPARENT_COLOR};
    GifByteType block[4];
    size_t length = EGifGCBToExtension(&control, block);
    ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block) == GIF_OK;
    ok = ok && EGifPutImageDesc(gif, f.left, f.top, p.width, p.height, false, map) == GIF_OK;
    for (int y = 0; ok && y < p.height; y++) {
      ok = EGifPutLine(gif, &indexes[static_cast<size_t>(y) * p.width], p.width) == GIF_OK;
    }
    // The image descriptor took its own copy of the map, so this one is released even after a
    // failure.
    GifFreeMapObject(map);
  }
  // The close stands left of && so that it runs, and frees the encoder, even when ok is already
  // false.
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  if (!ok) throw std::runtime_error("encoding the GIF failed");
  return out;
}
