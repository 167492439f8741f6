/// ConsoleCapture: console streams that collect the text in strings, for
/// tests that check what a run prints.
///
///   ConsoleCapture cap;
///   img.console = cap.console(/*quiet=*/false, /*verbose=*/true);
///   ... EXPECT_EQ(cap.errWithoutDates(), "...");
#pragma once

#include <string>
#include <string_view>

#include "console.h"

class ConsoleCapture : public ConsoleStreams {
 public:
  ConsoleCapture() = default;
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  void out(std::string_view text) override { out_.append(text); }
  void err(std::string_view text) override { err_.append(text); }

  /// A console that writes here.
  Console console(bool quiet = false, bool verbose = false) { return Console(quiet, verbose, this); }

  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }
  /// Forgets what was captured so far.
  void clear() {
    out_.clear();
    err_.clear();
  }
  /// Standard error with the logger's date-time prefixes removed.
  std::string errWithoutDates() const;

 private:
  std::string out_, err_;
};

/// A console whose text goes nowhere, for fixtures that print on the way.
Console silentConsole();
