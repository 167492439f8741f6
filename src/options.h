/// Options: the settings of the command line, as the flag parser fills them.
///
/// The entry owns the one Options value of a run. It registers every field
/// with the flag parser, then hands each stage the settings it needs (see
/// runSettings in entry.h); nothing below the entry reads Options.
#pragma once

#include <string>

struct Options {
  bool quiet = false;         // -q, -quiet
  bool verbose = false;       // -v, -verbose
  bool display = false;       // -d, -display
  bool help = false;          // -h, -help
  std::string out;            // -o, -out
  std::string targetDir;      // -td, -targetdir
  std::string mode;           // -m, -mode
  bool noGuess = false;       // -ng, -no-guess
  bool noPack = false;        // -np, -no-pack
  std::string bitpairColors;  // -bpc, -bitpair-colors
  bool charColors = false;    // -cc, -char-colors
  bool strict = false;        // -s, -strict
  bool preview = false;       // -p, -preview
  std::string format;         // -f, -format
  bool batch = false;         // -b, -batch
  std::string jobs;           // -j, -jobs
  bool play = false;          // -a, -play
  bool version = false;       // -V, -version
  bool map = false;           // -mp, -map
  std::string tile;           // -t, -tile
  bool perCharColors = false;  // -pcc, -per-char-colors
};
