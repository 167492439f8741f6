/// The run: load every file, hand several images to the animation run, or
/// analyse, convert and write the single one. Also the output-name rule.
#pragma once

#include <string>
#include <vector>

#include "status.h"

/// Runs pixfold on the file arguments, in command-line order.
Status processFiles(const std::vector<std::string>& filenames);

/// The output file name for a source file name, honouring -out and
/// -targetdir. Pure: no file-system access.
std::string destinationFilename(const std::string& sourceFilename);
