/// Status: the error value every fallible operation returns.
///
/// A Status is either OK or an error carrying one message. Layers wrap the
/// message of the layer below by building a new error whose text puts their
/// own words in front ("analyze %q failed: %v"), so the outermost message
/// holds the whole chain. Printed with %v it shows its message.
#pragma once

#include <string>
#include <utility>

class [[nodiscard]] Status {
 public:
  Status() = default;  // OK
  static Status OK() { return Status(); }
  static Status Error(std::string message) { return Status(std::move(message), true); }

  bool ok() const { return !failed_; }
  const std::string& message() const { return message_; }

 private:
  Status(std::string message, bool failed) : message_(std::move(message)), failed_(failed) {}
  std::string message_;
  bool failed_ = false;
};
