/// The run: load every file, hand several images to the animation run, or
/// analyse, convert and write the single one.
#pragma once

#include <string>
#include <vector>

#include "analyze.h"
#include "bitpair_list.h"
#include "console.h"
#include "convert.h"
#include "files.h"
#include "formats.h"
#include "level.h"
#include "output_name.h"
#include "status.h"

/// Everything a run takes from the command line; the entry fills it.
struct RunSettings {
  FileSystem& files;                   // every input read and output written
  BitpairPreferences bitpairColors{};  // -bitpair-colors, parsed by the entry
  AnalysisSettings analysis{};
  ConversionSettings conversion{};
  OutputNaming naming{};
  bool display = false;  // -display: put the mode's displayer in front
  bool strict = false;   // -strict: a picture that will not show as drawn is an error
  bool preview = false;  // -preview: pictures of what the files show, clash and lost maps
  OutputFormat format = OutputFormat::prg;  // -format; naming.extension goes with it
  Console console{};
  bool play = false;  // -play: an animation gets its player as well
};

/// Runs pixfold on the file arguments, in command-line order.
Status processFiles(const std::vector<std::string>& filenames, const RunSettings& settings);
