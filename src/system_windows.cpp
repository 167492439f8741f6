/*
 * Answers the questions of system.h through the Win32 API. Root lengths are found by looking at
 * the path's text alone, without touching the disk. The scratch file passes through three owners,
 * handle, descriptor and FILE, and each failure path releases the one reached so far.
 */
#include "system.h"

#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <bit>
#include <cerrno>

int availableCores() {
  DWORD_PTR process = 0, system = 0;
  // A zero mask names no cores, so it falls through to the system's processor count.
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
    return std::popcount(static_cast<uint64_t>(process));
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

namespace {

bool separatorAt(std::string_view path, size_t i) { return i < path.size() && (path[i] == '/' || path[i] == '\\'); }

// Past "server\share\" from i.
size_t pastShare(std::string_view path, size_t i) {
  // One round for the server, one for the share: in "\\server\share\dir", i goes from 2 to 9, then
  // to 15. A path that ends early gives its full length.
  for (int part = 0; part < 2 && i < path.size(); part++) {
    while (i < path.size() && !separatorAt(path, i)) i++;
    if (separatorAt(path, i)) i++;
  }
  return i;
}

}  // namespace

size_t pathRootLength(std::string_view path) {
  if (separatorAt(path, 0) && separatorAt(path, 1)) {
    // "\\?\C:\", "\\?\UNC\server\share\", "\\.\pipe\": the prefix, then the root.
    if ((path.substr(2, 1) == "?" || path.substr(2, 1) == ".") && separatorAt(path, 3)) {
      if (path.substr(4, 3) == "UNC" && separatorAt(path, 7)) return pastShare(path, 8);
      // The rest is measured as a path of its own: "\\?\C:\" gives 4 + 3 = 7.
      return 4 + pathRootLength(path.substr(4));
    }
    return pastShare(path, 2);
  }
  if (separatorAt(path, 0)) return 1;
  // Setting bit 0x20 folds A-Z onto a-z, so one range test covers both cases.
  const char drive = static_cast<char>(path.empty() ? 0 : path[0] | 0x20);
  if (path.size() >= 2 && path[1] == ':' && drive >= 'a' && drive <= 'z') return separatorAt(path, 2) ? 3 : 2;
  return 0;
}

// In the user's temporary folder (the C library's tmpfile writes to the
// root of the drive, which a user may not write to), removed on close.
std::FILE* openScratchFile() {
  wchar_t folder[MAX_PATH + 1], name[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  // GetTempFileNameW with 0 picks a unique name and creates the file, hence CREATE_ALWAYS below
  // and the DeleteFileW when opening fails.
  if (n == 0 || n > MAX_PATH || !GetTempFileNameW(folder, L"pxf", 0, name)) {
    errno = EACCES;
    return nullptr;
  }
  HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DeleteFileW(name);
    errno = EACCES;
    return nullptr;
  }
  // From here the descriptor owns the handle, so later failures close fd and not h.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_RDWR);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "w+b");
  if (!file) _close(fd);
  return file;
}

bool seekScratchFile(std::FILE* file, uint64_t offset) {
  return _fseeki64(file, static_cast<int64_t>(offset), SEEK_SET) == 0;
}
