/// writeOutputFile: one output file, written completely or not at all;
/// OutputClaim: the outputs of a run, checked before any is written and
/// written as one set.
///
/// The bytes go to a temporary file beside the target and are renamed over
/// it only once all of them were written and the file closed cleanly. A
/// failed write therefore never leaves a half-written file that a build tool
/// would take as up to date, and an earlier file of that name stays as it was.
/// (Devices, FIFOs and /dev/stdout are written in place; see files.h.)
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"
#include "byte_sink.h"
#include "status.h"

/// Writes the file `path` with `fill`, which writes into the sink it is given
/// and returns the sink's error unchanged.
///
/// Errors: "create %q failed: %v" (path, cause) when the file cannot be
/// created or cannot be put in place; a failed write, also one that only
/// shows when the file is closed, gives `writeFailed` with the path and the
/// cause, as in "WriteTo %q failed: %v".
Status writeOutputFile(FileSystem& fs, const std::string& path, std::string_view writeFailed,
                       const std::function<Status(ByteSink&)>& fill);

/// Every file a run writes is claimed, all of them at once, before the
/// first is written:
///
///   OutputClaim claim(fs);
///   if (Status s = claim.claim(inputs, {main, frame0, frame1}); !s.ok()) return s;
///   ... writeOutputFile for each ...
///   // the claim ends with its scope
///
/// claim() refuses the whole set when one output is the same file as one of
/// the inputs (same device and inode, so also through symbolic or hard
/// links): "output %q is the same file as input %q"; or when a name cannot
/// be created: "create %q failed: File name too long". Then it holds the
/// lock of the outputs' directories (FileSystem::lockOutputs) until it is
/// destroyed, so that two runs writing the same files at once leave the
/// set of one of them, never a mix.
class OutputClaim {
 public:
  explicit OutputClaim(FileSystem& fs) : fs_(fs) {}
  Status claim(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs);

 private:
  FileSystem& fs_;
  std::unique_ptr<OutputLock> lock_;
};
