/// The entry: parses the command line, prints banner, usage or help, and
/// runs processFiles. Returns the process exit status (0, 1 or 2).
#pragma once

int pixfoldMain(int argc, char** argv);
