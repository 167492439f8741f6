// Fuzz target: the command line. The input is split at NUL bytes into an
// argument vector and handed to the entry as the process would get it.
// Files live in memory: a few valid pictures (sample_pictures.h) under
// fixed names, so that fuzzed options also reach runs that succeed.

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "entry.h"
#include "text_format.h"
#include "console_capture.h"
#include "fake_file_system.h"
#include "fuzz_check.h"
#include "records.h"
#include "sample_pictures.h"

namespace {

constexpr size_t maxArguments = 32;

// The entry installs its own signal handlers; libFuzzer's are put back after
// every run so that it can still stop cleanly.
class KeepSignalHandlers {
 public:
  KeepSignalHandlers() {
    for (size_t i = 0; i < std::size(signals); i++) sigaction(signals[i], nullptr, &saved[i]);
  }
  ~KeepSignalHandlers() {
    for (size_t i = 0; i < std::size(signals); i++) sigaction(signals[i], &saved[i], nullptr);
  }

 private:
  static constexpr int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};
  struct sigaction saved[std::size(signals)]{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments{"pixfold"};
  std::string current;
  for (size_t i = 0; i < size && arguments.size() < maxArguments; i++) {
    if (data[i] == 0) {
      arguments.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (!current.empty() && arguments.size() < maxArguments) arguments.push_back(current);

  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);

  FakeFileSystem fs;
  fs.files = samplePictures();
  ConsoleCapture console;
  KeepSignalHandlers keep;
  int status = pixfoldMain(static_cast<int>(arguments.size()), argv.data(), console, fs);
  FUZZ_CHECK(status == 0 || status == 1 || status == 2);
  FUZZ_CHECK(fs.openOutputs == 0);
  // A malformed command line is told on standard error only.
  if (status == 2) FUZZ_CHECK(console.out().empty());
  return 0;
}
