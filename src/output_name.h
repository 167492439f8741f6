/// The name of the file a source becomes, by -out and -targetdir.
///
/// Without -out the name is the source's last path element with its
/// extension (from the last ".") replaced by ".prg" (or the extension of
/// the -format, empty for raw, whose name is a stem); -out is taken as it
/// is. A -targetdir is cleaned lexically (repeated separators collapse, "."
/// goes, ".." removes the element before it) and put in front of either.
/// Both "/" and "\" separate path elements, as in names written for
/// Windows, but the names produced use "/", the only separator POSIX knows
/// and one Windows takes too. ".." never climbs above a root, which on
/// Windows is also a drive ("C:\") or a share ("\\server\share\"),
/// see pathRootLength in system.h.
#pragma once

#include <string>

struct OutputNaming {
  std::string out;        // -out: the output name as given, or empty
  std::string targetDir;  // -targetdir: the directory, or empty
  std::string extension = ".prg";  // put in place of the source's (-format)
};

/// The output file name for a source file name. Pure: no file-system access.
std::string destinationFilename(const std::string& sourceFilename, const OutputNaming& naming);
