/*
 * Cuts date-time prefixes out of captured error text, line by line, and supplies a console that
 * drops its text.
 */
#include "console_capture.h"

std::string ConsoleCapture::errWithoutDates() const {
  // Each logger line starts with "YYYY/MM/DD HH:MM:SS " (20 characters).
  auto isPrefix = [](std::string_view line) {
    if (line.size() < 20) return false;
    static const char shape[] = "dddd/dd/dd dd:dd:dd ";
    for (size_t i = 0; i < 20; i++) {
      bool digit = line[i] >= '0' && line[i] <= '9';
      if (shape[i] == 'd' ? !digit : line[i] != shape[i]) return false;
    }
    return true;
  };
  std::string result;
  size_t start = 0;
  while (start < err_.size()) {
    size_t end = err_.find('\n', start);
    // The line keeps its newline; a last line without one ends at the end of the text.
    end = end == std::string::npos ? err_.size() : end + 1;
    std::string_view line(err_.data() + start, end - start);
    result.append(isPrefix(line) ? line.substr(20) : line);
    start = end;
  }
  return result;
}

namespace {

class Discard : public ConsoleStreams {
 public:
  void out(std::string_view) override {}
  void err(std::string_view) override {}
};

}  // namespace

Console silentConsole() {
  // Static because the returned console is given its address and outlives this call.
  static Discard discard;
  return Console(true, false, &discard);
}
