/// Small valid pictures, built in memory, for fuzz targets that need files
/// pixfold can convert: a koala screen, a hires screen and a sprite.
#pragma once

#include <map>
#include <string>

/// File name -> PNG bytes: "k.png" (koala), "h.png" (hires), "s.png" (one
/// multicolor sprite), "t.png" (another sprite, a second frame for "s.png").
const std::map<std::string, std::string>& samplePictures();
