/// TestOptions: the command-line settings a unit test runs the code with,
/// turned into the settings each stage takes, as the entry turns them.
#pragma once

#include <string>

#include "analyze.h"
#include "convert.h"
#include "entry.h"
#include "files.h"
#include "image.h"
#include "output_name.h"
#include "run.h"
#include "types.h"

struct TestOptions {
  bool quiet = false;
  bool verbose = false;
  bool display = false;
  std::string out;
  std::string targetDir;
  std::string mode;
  bool noGuess = false;
  bool noPack = false;
  std::string bitpairColors;

  AnalysisSettings analysis() const {
    return AnalysisSettings{!mode.empty(), stringToGraphicsType(mode), !noGuess};
  }
  ConversionSettings conversion() const { return ConversionSettings{!noPack}; }
  OutputNaming naming() const { return OutputNaming{out, targetDir}; }
  /// The settings the entry makes of these options, on `files`.
  RunSettings run(const Console& console, FileSystem& files) const {
    Options options;
    options.quiet = quiet;
    options.verbose = verbose;
    options.display = display;
    options.out = out;
    options.targetDir = targetDir;
    options.mode = mode;
    options.noGuess = noGuess;
    options.noPack = noPack;
    options.bitpairColors = bitpairColors;
    return runSettings(options, console, OutputFormat::prg, files);
  }
};
