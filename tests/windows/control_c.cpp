// Ctrl-C while an output is being written: started with the name of a target, it begins writing the target through
// the program's own file system, then sends itself Ctrl-C as a console would (Ctrl-Break and closing the window take
// the same handler; Wine sends neither this way). The handler must remove the temporary file and end the process with
// STATUS_CONTROL_C_EXIT; "returned" and status 0 mean it did not.
// Given two more names, it first commits both as outputs of a set that can be taken back (the first an existing
// file, the second a new one): the handler must also put the first file's old contents back and remove the second.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <memory>

#include "files.h"
#include "signals.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) return 2;
  // A console of its own to send the event through (under Wine the
  // standard streams are pipes and the inherited console takes no events).
  FreeConsole();
  if (!AllocConsole()) return 3;
  installSignalHandlers();
  const std::unique_ptr<FileSystem> files = newRealFileSystem();
  const uint8_t bytes[] = {1, 2, 3};
  int64_t written = 0;
  std::unique_ptr<OutputFile> committed[2];
  for (int i = 0; i + 2 < argc; i++) {
    if (!files->createOutput(argv[i + 2], &committed[i]).ok()) return 7;
    if (!committed[i]->write(bytes, sizeof bytes, &written).ok()) return 7;
    if (!committed[i]->commitUndoable().ok()) return 8;
  }
  std::unique_ptr<OutputFile> out;
  if (!files->createOutput(argv[1], &out).ok()) return 4;
  if (!out->write(bytes, sizeof bytes, &written).ok()) return 5;
  if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) return 6;
  Sleep(10000);
  std::puts("returned");
  return 0;
}
