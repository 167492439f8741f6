#include "images.h"

#include "console_capture.h"

sourceImage imageOf(const Picture& picture) {
  sourceImage img;
  img.sourceFilename = "pic.png";
  img.image = picture.toRaster();
  img.width = picture.width;
  img.height = picture.height;
  img.console = silentConsole();
  return img;
}

sourceImage withCellMaps(const Picture& picture) {
  sourceImage img = imageOf(picture);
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
