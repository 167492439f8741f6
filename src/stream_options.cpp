/*
 * Checks the uses of "-" before a run, and tells whether its file goes to standard output.
 */
#include "stream_options.h"

#include <algorithm>

#include "files.h"

bool writesStandardOutput(const Options& options) { return options.out == standardStream; }

// The first conflict found is the one reported: input rules come first, then those for -o -.
std::string checkStandardStreams(const Options& options, const std::vector<std::string>& files, OutputFormat format) {
  const bool fromInput = std::find(files.begin(), files.end(), standardStream) != files.end();
  // Counts the whole list, so "-" given twice is refused as well.
  if (fromInput && files.size() > 1) {
    return "standard input (\"-\") holds one picture: the pictures of an animation, or of -batch, are read from "
           "files (a file named - is ./-)";
  }
  if (fromInput && options.out.empty()) {
    return "reading standard input (\"-\"), the output name must come from -o: -o NAME, or -o - for standard "
           "output (a file named - is ./-)";
  }
  // What follows concerns only runs that would put more than one file, or a directory, where a
  // single stream stands.
  if (!writesStandardOutput(options)) return "";
  if (!options.targetDir.empty()) return "-o - writes to standard output; -targetdir does not apply";
  if (format == OutputFormat::raw) return "-o - writes one file to standard output; -format raw writes one per block";
  if (options.preview) return "-o - writes one file to standard output; -preview writes pictures beside it";
  if (options.play) return "-o - writes one file to standard output; -play writes a player beside it";
  return "";
}
