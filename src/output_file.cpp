/*
 * Creates an output, lets the caller's fill write it and commits it; a separate claim first checks
 * a run's outputs against its inputs and locks them as one set.
 */
#include "output_file.h"

#include <memory>

#include "text_format.h"

Status writeOutputFile(FileSystem& fs, const std::string& path, std::string_view writeFailed,
                       const std::function<Status(ByteSink&)>& fill) {
  std::unique_ptr<OutputFile> file;
  Status s = fs.createOutput(path, &file);
  if (!s.ok()) return errorf("create %q failed: %v", path, s);
  // Leaving without commit() drops the temporary file.
  s = fill(*file);
  if (!s.ok()) return errorf(writeFailed, path, s);
  s = file->commit();
  // commit() can fail in writing or in renaming; renameFailed() picks the message, so a failed
  // rename reads as a failed create.
  if (!s.ok()) return file->renameFailed() ? errorf("create %q failed: %v", path, s) : errorf(writeFailed, path, s);
  return Status::OK();
}

Status OutputClaim::claim(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
  FileSystem& fs = fs_;
  std::vector<std::pair<FileIdentity, const std::string*>> sources;
  for (const std::string& input : inputs) {
    FileIdentity id;
    if (fs.identify(input, &id)) sources.emplace_back(id, &input);
  }
  for (const std::string& output : outputs) {
    FileIdentity id;
    // An output without an identity has nothing to compare, but its name is still checked below.
    if (fs.identify(output, &id)) {
      for (const auto& [source, name] : sources) {
        if (source == id) return errorf("output %q is the same file as input %q", output, *name);
      }
    }
    if (Status s = fs.checkOutputName(output); !s.ok()) return errorf("create %q failed: %v", output, s);
  }
  return fs.lockOutputs(outputs, &lock_);
}
