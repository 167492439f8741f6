/// The process-wide option settings and the message routing built on them.
///
/// The entry fills `options` once, before the run; everything else only
/// reads it (tests reset it with `options = Options{}`).
#pragma once

#include <string>

#include "format.h"
#include "types.h"

struct Options {
  bool quiet = false;       // -q, -quiet
  bool verbose = false;     // -v, -verbose
  bool display = false;     // -d, -display
  bool help = false;        // -h, -help
  std::string out;          // -o, -out
  std::string targetDir;    // -td, -targetdir
  std::string mode;         // -m, -mode
  bool noGuess = false;     // -ng, -no-guess
  bool noPack = false;      // -np, -no-pack
  std::string bitpairColors;  // -bpc, -bitpair-colors

  // Worked out from `mode` after parsing. Whether a mode was forced is
  // decided by `mode` being non-empty, not by this value.
  graphicsType forcedGraphicsType = unknownGraphicsType;
};

inline Options options;

/// A progress report on standard output, suppressed by -quiet.
template <typename... Args>
void progress(std::string_view fmt, const Args&... args) {
  if (!options.quiet) writeStdout(sformat(fmt, args...));
}

/// A diagnostic logger line, only with -verbose.
template <typename... Args>
void verbosef(std::string_view fmt, const Args&... args) {
  if (options.verbose) logLine(sformat(fmt, args...));
}
