#include "images.h"

#include "console_capture.h"

SourceImage imageOf(const Picture& picture) {
  SourceImage img;
  img.sourceFilename = "pic.png";
  img.image = picture.toRaster();
  img.width = picture.width;
  img.height = picture.height;
  img.console = silentConsole();
  return img;
}

SourceImage withCellMaps(const Picture& picture) {
  SourceImage img = imageOf(picture);
  if (picture.width == 320 && picture.height == 200) {
    img.readCharColors();
    img.setSourceColorsFromCells();
    img.choosePalette();
    // A cell of more colours than a mode allows fails here, as in a run;
    // the fixtures that have one test what the converters make of it.
    (void)img.indexCharColors();
  } else {
    img.analyzePalette();
  }
  return img;
}
