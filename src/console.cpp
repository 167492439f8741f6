#include "console.h"

#include <atomic>
#include <cstdio>
#include <ctime>

namespace {

class StandardStreams : public ConsoleStreams {
 public:
  // Flushed per message, so that output and logger lines keep their order
  // when both go to one pipe.
  // Once standard output fails (a reader that went away, a full disk) the
  // run stops printing there and goes on: its files matter more than its
  // progress lines.
  void out(std::string_view text) override {
    if (outBroken_) return;
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) outBroken_ = true;
  }
  void err(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }

 private:
  std::atomic<bool> outBroken_{false};
};

}  // namespace

ConsoleStreams& processStreams() {
  static StandardStreams streams;
  return streams;
}

void Console::logLine(std::string_view message) const {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char prefix[32];
  std::strftime(prefix, sizeof prefix, "%Y/%m/%d %H:%M:%S ", &local);
  std::string line(prefix);
  line.append(message);
  if (line.empty() || line.back() != '\n') line += '\n';
  streams().err(line);
}
