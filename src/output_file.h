/// writeOutputFile: one output file, written completely or not at all.
///
/// The bytes go to a temporary file beside the target and are renamed over
/// it only once all of them were written and the file closed cleanly. A
/// failed write therefore never leaves a half-written file that a build tool
/// would take as up to date, and an earlier file of that name stays as it was.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "byte_sink.h"
#include "status.h"

/// Writes the file `path` with `fill`, which writes into the sink it is given
/// and returns the sink's error unchanged.
///
/// Errors: "create %q failed: %v" (path, cause) when the file cannot be
/// created or cannot be put in place; a failed write, also one that only
/// shows when the file is closed, gives `writeFailed` with the path and the
/// cause, as in "WriteTo %q failed: %v".
Status writeOutputFile(const std::string& path, std::string_view writeFailed,
                       const std::function<Status(ByteSink&)>& fill);
