/// "-" on the command line: as the input, standard input (one picture, its
/// output named with -o); as -o, standard output, which then carries the
/// file's bytes alone, so that every line of text goes to standard error.
/// The files layer reads and writes the streams (files.h); this is what the
/// entry checks and sets up around them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "formats.h"
#include "options.h"

/// The complaint when the command line uses "-" where it cannot stand, or "".
std::string checkStandardStreams(const Options& options, const std::vector<std::string>& files, OutputFormat format);

/// Whether the run's file goes to standard output.
bool writesStandardOutput(const Options& options);

/// Streams that send what would go to standard output to standard error:
/// the text of a run whose file goes to standard output.
class TextToErrorStreams : public ConsoleStreams {
 public:
  explicit TextToErrorStreams(ConsoleStreams& to) : to_(to) {}
  void out(std::string_view text) override { to_.err(text); }
  void err(std::string_view text) override { to_.err(text); }

 private:
  ConsoleStreams& to_;
};
