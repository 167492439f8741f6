#include "image.h"

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "bitpair_list.h"
#include "convert.h"
#include "decode.h"
#include "files.h"
#include "level.h"
#include "message_texts.h"
#include "text_format.h"

namespace {

// The sizes checkBounds accepts as such: a screen, an emulator screenshot,
// or a sprite sheet no larger than the decoders ever decode.
bool acceptedSize(int width, int height) {
  if (width == 320 && height == 200) return true;
  if (width == 384 && height == 272) return true;
  return width % 24 == 0 && height % 21 == 0 && width <= maxRasterSide && height <= maxRasterSide;
}

// A sheet the sprite converters refuse: more than 255 sprites across or
// down, that is wider than 6120 or higher than 5355 pixels. One without
// area holds nothing to decode and keeps the message of its own.
bool tooManySprites(int width, int height) {
  return width > 0 && height > 0 && width % 24 == 0 && height % 21 == 0 &&
         (width / 24 > maxSprites || height / 21 > maxSprites);
}

// The decoders skip the pixels of a picture whose size checkBounds would
// refuse anyway, so a huge declared size never allocates anything and a
// sheet that can never convert costs no decoding.
bool decodeWanted(int width, int height) { return acceptedSize(width, height) && !tooManySprites(width, height); }

}  // namespace

bool wantedPictureSize(int width, int height) { return decodeWanted(width, height); }

namespace {

// A level: whole cells, at least a screen, at most maxLevelCells.
bool levelSize(int width, int height) {
  return width % 8 == 0 && height % 8 == 0 && width >= 320 && height >= 200 &&
         static_cast<size_t>(width / 8) * static_cast<size_t>(height / 8) <= maxLevelCells;
}

}  // namespace

namespace {

// The name's extension in lower case: from the last "." after the last
// "/" or "\", or empty when there is none.
std::string lowerExtension(const std::string& name) {
  size_t dot = name.find_last_of('.');
  size_t separator = name.find_last_of("/\\");
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return "";
  std::string extension = name.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

}  // namespace

bool isGifName(const std::string& filename) { return lowerExtension(filename) == ".gif"; }

Status newSourceImage(const std::string& filename, const LoadSettings& settings, sourceImage* out) {
  sourceImage img;
  img.sourceFilename = filename;
  img.console = settings.console;
  // A bad -bitpair-colors text fails before any file is touched.
  if (Status s = img.setPreferredBitpairColors(settings.bitpairColors); !s.ok()) {
    return errorf(text::setPreferencesFailed, s);
  }
  std::string data;
  if (Status s = settings.files.readFile(filename, &data); !s.ok()) return errorf("open %q failed: %v", filename, s);
  if (Status s = decodeImage(data, &img.image, settings.levels ? levelSize : decodeWanted); !s.ok()) {
    return errorf("decode %q failed: %v", filename, s);
  }
  if (settings.levels) {
    img.xOffset = img.image.left;
    img.yOffset = img.image.top;
    img.width = img.image.width();
    img.height = img.image.height();
    if (!levelSize(img.width, img.height)) {
      return errorf(
          "a level is whole cells of 8x8 pixels, from 320x200 up to %d cells (4096x4096 pixels), not %d x %d "
          "pixels",
          maxLevelCells, img.width, img.height);
    }
  } else if (Status s = img.checkBounds(); !s.ok()) {
    return errorf(text::checkBoundsFailed, filename, s);
  }
  if (img.xOffset != 0 || img.yOffset != 0) img.console.verbosef("img.xOffset, yOffset = %d, %d\n", img.xOffset, img.yOffset);
  *out = std::move(img);
  return Status::OK();
}

Status sourceImage::checkBounds() {
  xOffset = image.left;
  yOffset = image.top;
  width = image.width();
  height = image.height();
  if (!acceptedSize(width, height)) {
    return errorf("image is not 320x200, 384x272 or x*24 x y*21 pixels, but %d x %d pixels", width, height);
  }
  if (tooManySprites(width, height)) {
    return errorf("%d Xsprites x %d Ysprites: too many sprites, the max is 255 x 255", width / 24, height / 21);
  }
  if (width == 384 && height == 272) {
    // An emulator screenshot: the screen lies inside the default border.
    xOffset += 32;
    yOffset += 35;
    width = 320;
    height = 200;
  }
  return Status::OK();
}

bool sourceImage::hasSpriteDimensions() const { return width % 24 == 0 && height % 21 == 0; }

Status sourceImage::setPreferredBitpairColors(const BitpairPreferences& given) {
  if (given.text.empty()) return Status::OK();
  preferredBitpairColors = given.colors;
  if (!given.parsed.ok()) return errorf(text::parseBitpairColorsFailed, given.text, given.parsed);
  console.verbosef("will prefer bitpair colors: %v", preferredBitpairColors);
  return Status::OK();
}
