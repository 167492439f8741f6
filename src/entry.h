/// The entry: parses the command line, prints banner, usage or help, and
/// runs processFiles. Returns the process exit status (0, 1 or 2).
#pragma once

#include "console.h"
#include "files.h"
#include "options.h"
#include "run.h"

int pixfoldMain(int argc, char** argv);

/// What each stage takes of the command line, -format already checked.
RunSettings runSettings(const Options& options, const Console& console, OutputFormat format, FileSystem& files);

/// The same, with the run's text going to `streams` (in-process callers).
int pixfoldMain(int argc, char** argv, ConsoleStreams& streams);
/// The same on the file system given (tests, fuzzing, other platforms).
int pixfoldMain(int argc, char** argv, ConsoleStreams& streams, FileSystem& files);
