/// Loading: files become sourceImage records with their area to convert.
///
/// A file named *.gif (any case) is read as an animation, one record per
/// frame in stored order; any other file is one picture, its format told by
/// its leading bytes. Every record is checked against the accepted sizes
/// (checkBounds) and gets the -bitpair-colors preferences and the console.
#pragma once

#include <string>
#include <vector>

#include "bitpair_list.h"
#include "console.h"
#include "files.h"
#include "source_image.h"
#include "status.h"

struct LoadSettings {
  FileSystem& files;                   // where the inputs are read
  BitpairPreferences bitpairColors{};  // -bitpair-colors
  Console console{};                   // handed to every record
  /// -map: a picture (not a GIF) of any size of whole cells, from a screen
  /// up to maxLevelCells (level.h), instead of the sizes of the modes.
  bool levels = false;
};

/// Whether a picture of this size can be converted at all; the decoders are
/// asked for the pixels of no other size.
bool wantedPictureSize(int width, int height);

/// Whether the name ends in ".gif" in any case: such a file is read as an
/// animation.
bool isGifName(const std::string& filename);

/// Loads one single picture.
Status newSourceImage(const std::string& filename, const LoadSettings& settings, sourceImage* out);
