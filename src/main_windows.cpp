// The entry point on Windows: the command line as Windows gives it, in
// UTF-16, passed on in UTF-8; standard output and error binary, so that a
// program written to standard output keeps its bytes ("\n" is not "\r\n").
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "entry.h"
#include "windows_names.h"

// Windows' shells pass "*.png" on as it is; the C runtime expands it, as a
// POSIX shell would (a name that matches nothing stays, and fails as one).
extern "C" {
int _dowildcard = -1;
}

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  // The batch progress line erases itself with a terminal's escape codes,
  // and names in messages are UTF-8: the console is set for both while the
  // run lasts, then given back as it was.
  HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  const bool isConsole = GetConsoleMode(console, &mode);
  if (isConsole) SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  const UINT codePage = GetConsoleOutputCP();
  SetConsoleOutputCP(CP_UTF8);

  std::vector<std::string> arguments;
  for (int i = 0; i < argc; i++) arguments.push_back(narrow(argv[i]));
  std::vector<char*> pointers;
  for (std::string& a : arguments) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  const int status = pixfoldMain(argc, pointers.data());
  if (codePage) SetConsoleOutputCP(codePage);
  if (isConsole) SetConsoleMode(console, mode);
  return status;
}
