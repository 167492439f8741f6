/*
 * Turns UTF-8 paths into the wide names that Windows calls take, and splits such names.
 * systemName() widens a path, has GetFullPathNameW complete it and adds a long-path prefix where
 * needed; baseName() and directoryName() cut at the same last separator, so that joined they give
 * the name again.
 */
#include "windows_names.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "utf16.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring widen(std::string_view text) {
  const std::u16string wide = utf16FromUtf8(text);
  return std::wstring(wide.begin(), wide.end());
}

std::string narrow(std::wstring_view text) {
  return utf8FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

std::wstring systemName(std::string_view path) {
  std::wstring name = widen(path);
  if (name.starts_with(L"\\\\?\\")) return name;
  std::wstring full(MAX_PATH, L'\0');
  DWORD n = GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  // For a short buffer the call returns the size needed with the terminator, on success the length
  // without it; hence the second try and the >=.
  if (n >= full.size()) {
    full.resize(n);
    n = GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (n == 0 || n >= full.size()) return name;  // the call that uses it says what is wrong
  full.resize(n);
  // A temporary name is longer than its target by up to 12 characters.
  if (full.size() + 12 < MAX_PATH || full.starts_with(L"\\\\.\\")) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::wstring baseName(const std::wstring& name) {
  const size_t separator = name.find_last_of(L"\\/");
  return separator == std::wstring::npos ? name : name.substr(separator + 1);
}

std::wstring directoryName(const std::wstring& name) {
  const size_t separator = name.find_last_of(L"\\/");
  return separator == std::wstring::npos ? L"" : name.substr(0, separator + 1);
}
