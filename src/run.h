/// The run: load every file, hand several images to the animation run, or
/// analyse, convert and write the single one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analyze.h"
#include "console.h"
#include "convert.h"
#include "files.h"
#include "formats.h"
#include "level.h"
#include "output_name.h"
#include "records.h"
#include "status.h"

/// Everything a run takes from the command line; the entry fills it.
struct RunSettings {
  FileSystem& files;          // every input read and output written
  std::string bitpairColors{};  // -bitpair-colors text, or empty
  AnalysisSettings analysis{};
  ConversionSettings conversion{};
  OutputNaming naming{};
  bool display = false;  // -display: put the mode's displayer in front
  bool strict = false;   // -strict: a picture that will not show as drawn is an error
  bool preview = false;  // -preview: pictures of what the files show, clash and lost maps
  OutputFormat format = OutputFormat::prg;  // -format; naming.extension goes with it
  Console console{};
  bool play = false;  // -play: an animation gets its player as well
  LevelSettings level{};  // -map, -tile, -per-char-colors
};

struct sourceImage;

/// Converts an analysed picture by its mode. Only a detected charset mode
/// may fall back (to hires or koala, resetting img's mode); one forced with
/// -mode fails as it is.
Status convertPicture(sourceImage& img, const RunSettings& settings, std::unique_ptr<PrgWriter>* out);

/// Runs pixfold on the file arguments, in command-line order.
Status processFiles(const std::vector<std::string>& filenames, const RunSettings& settings);
