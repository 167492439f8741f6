// What every platform's file system shares: the defaults of the interface
// and the file system in use.
#include "files.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// readFile's bytes, served piece by piece.
class MemoryInput : public InputStream {
 public:
  explicit MemoryInput(std::string bytes) : bytes_(std::move(bytes)) {}
  Status read(uint8_t* out, size_t size, size_t* got) override {
    *got = std::min(size, bytes_.size() - position_);
    std::memcpy(out, bytes_.data() + position_, *got);
    position_ += *got;
    return Status::OK();
  }

 private:
  std::string bytes_;
  size_t position_ = 0;
};
FileSystem* current = nullptr;

}  // namespace

FileSystem& fileSystem() { return current ? *current : systemFileSystem(); }

Status FileSystem::removeOutput(const std::string&) { return Status::OK(); }

Status FileSystem::openInput(const std::string& path, std::unique_ptr<InputStream>* out) {
  std::string bytes;
  if (Status s = readFile(path, &bytes); !s.ok()) return s;
  *out = std::make_unique<MemoryInput>(std::move(bytes));
  return Status::OK();
}
void setFileSystem(FileSystem* fs) { current = fs; }
