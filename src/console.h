/// Console: where the messages of a run go, and which of them are shown.
///
/// Three kinds of text: progress reports on standard output (dropped by
/// -quiet), logger lines on standard error (always; diagnostics only with
/// -verbose) and plain output (the help screen, whatever -quiet says).
///
///   Console console(quiet, verbose);
///   console.progress("converted %q to %q\n", source, output);
///   console.log("amount of colors in char %v ...", cell);
///
/// A Console is a small value: it names its streams and its two switches,
/// so the entry makes one and hands it to every stage that reports. The
/// streams are the process's own by default; a test, or a job whose lines
/// must be printed later, gives streams of its own.
///
/// Logger lines start with the local time as "YYYY/MM/DD HH:MM:SS " and end
/// with a line break (one is added when the message has none). Standard
/// output and error are written unbuffered, so that output and logger lines
/// keep their order when both go to one pipe.
#pragma once

#include <string>
#include <string_view>

#include "text_format.h"

/// The two streams a Console writes to.
class ConsoleStreams {
 public:
  virtual ~ConsoleStreams() = default;
  virtual void out(std::string_view text) = 0;
  virtual void err(std::string_view text) = 0;
};

/// The process's standard output and standard error.
ConsoleStreams& processStreams();

class Console {
 public:
  /// The process streams, neither quiet nor verbose.
  Console() = default;
  Console(bool quiet, bool verbose, ConsoleStreams* streams = nullptr)
      : quiet_(quiet), verbose_(verbose), streams_(streams) {}

  bool quiet() const { return quiet_; }
  bool verbose() const { return verbose_; }
  ConsoleStreams& streams() const { return streams_ ? *streams_ : processStreams(); }

  /// A progress report on standard output, unless quiet.
  template <typename... Args>
  void progress(std::string_view fmt, const Args&... args) const {
    if (!quiet_) streams().out(sformat(fmt, args...));
  }
  /// A diagnostic logger line, only when verbose.
  template <typename... Args>
  void verbosef(std::string_view fmt, const Args&... args) const {
    if (verbose_) logLine(sformat(fmt, args...));
  }
  /// A logger line, always.
  template <typename... Args>
  void logf(std::string_view fmt, const Args&... args) const {
    logLine(sformat(fmt, args...));
  }
  /// Formatted text on standard output, whatever quiet says.
  template <typename... Args>
  void printf(std::string_view fmt, const Args&... args) const {
    streams().out(sformat(fmt, args...));
  }

  /// The logger: the time prefix, the message, a line break if missing.
  void logLine(std::string_view message) const;

 private:
  bool quiet_ = false;
  bool verbose_ = false;
  ConsoleStreams* streams_ = nullptr;  // nullptr: processStreams()
};
