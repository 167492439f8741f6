// Holds a file open as a program that has it in use does (no sharing for
// writing or deleting) until its standard input closes; prints "held" once
// it has the file. For the Windows cases of the proof, run under Wine.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  HANDLE h = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  std::puts("held");
  std::fflush(stdout);
  while (std::getchar() != EOF) {}
  CloseHandle(h);
  return 0;
}
