/// Names as Windows' calls take them (windows_names.cpp, built for Windows
/// only): the program's UTF-8 in UTF-16 and back, and a path made whole.
#pragma once

#include <string>
#include <string_view>

std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

/// The full name of a path for CreateFileW and the like: "\" and "/" both
/// separate, a relative or drive-relative path is taken from the current
/// directory, and a name longer than MAX_PATH gets the "\\?\" prefix that
/// lifts the limit. Device names (NUL, "\\.\pipe\x") stay devices.
std::wstring systemName(std::string_view path);
/// The last element of a full name, and all before it with its separator.
std::wstring baseName(const std::wstring& name);
std::wstring directoryName(const std::wstring& name);
