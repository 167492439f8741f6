/// What a run needs of the operating system beside its files and signals,
/// one implementation a platform (system_posix.cpp, system_windows.cpp):
/// the cores it may use, where a path's root ends, and the scratch file of
/// a spool.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

/// The processor cores this process may run on (at least 1): its affinity
/// mask where the system has one.
int availableCores();

/// The length of the part of a path that ".." cannot climb out of: "/" on
/// POSIX (a "\" counts as "/" there too, as names written for Windows
/// use it); on Windows also a drive ("C:", "C:\"), a UNC share
/// ("\\server\share\") and a device or long-path prefix ("\\?\C:\").
/// 0 for a relative path.
size_t pathRootLength(std::string_view path);

/// A temporary file, read and written in binary, removed when closed or
/// when the process ends; nullptr with errno set on failure.
std::FILE* openScratchFile();
/// Moves to a byte offset of a scratch file, which may lie beyond 2 GiB;
/// false on failure.
bool seekScratchFile(std::FILE* file, uint64_t offset);
