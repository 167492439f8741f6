/// The entry: parses the command line, prints banner, usage or help, and
/// runs processFiles. Returns the process exit status (0, 1 or 2).
#pragma once

#include "console.h"

int pixfoldMain(int argc, char** argv);
/// The same, with the run's text going to `streams` (in-process callers).
int pixfoldMain(int argc, char** argv, ConsoleStreams& streams);
