#include "output_file.h"

#include <memory>

#include "files.h"
#include "format.h"

Status writeOutputFile(const std::string& path, std::string_view writeFailed,
                       const std::function<Status(ByteSink&)>& fill) {
  std::unique_ptr<OutputFile> file;
  Status s = fileSystem().createOutput(path, &file);
  if (!s.ok()) return errorf("create %q failed: %v", path, s);
  // Leaving without commit() drops the temporary file.
  s = fill(*file);
  if (!s.ok()) return errorf(writeFailed, path, s);
  s = file->commit();
  if (!s.ok()) return file->renameFailed() ? errorf("create %q failed: %v", path, s) : errorf(writeFailed, path, s);
  return Status::OK();
}
