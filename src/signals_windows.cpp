// Ctrl-C, Ctrl-Break, closing the console window, logging off and a crash
// on Windows: the temporary files go first, then the process ends.
#include "signals.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "files.h"

namespace {

constexpr UINT controlCExit = 0xC000013A;  // STATUS_CONTROL_C_EXIT

// Runs on a thread of its own while the program goes on: once the files
// are removed no output is committed any more, and the process ends here,
// without running the program's exit code under the other threads' feet.
BOOL WINAPI onControl(DWORD) {
  removePendingOutput();
  TerminateProcess(GetCurrentProcess(), controlCExit);
  return TRUE;
}

LONG WINAPI onCrash(EXCEPTION_POINTERS*) {
  removePendingOutput();
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void installSignalHandlers() {
  SetConsoleCtrlHandler(onControl, TRUE);
  SetUnhandledExceptionFilter(onCrash);
}

// Every thread's console events come to the one handler thread.
void leaveSignalsToMainThread() {}
