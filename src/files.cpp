/*
 * Reads inputs and writes outputs through POSIX calls, behind a file system that callers can
 * replace. An output grows in a temporary file beside its target and takes the target's name only
 * in commit(); dropped before that, it removes itself. The temporary path is also kept in a global
 * so that removePendingOutput can delete it without the object. Inputs come whole from readFile or
 * piece by piece from openInput.
 */
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

std::string cause(int err) { return std::strerror(err); }

// The temporary file of the output being written, for removePendingOutput.
// Only one output is open at a time.
char pendingPath[4096];
std::atomic<bool> pending{false};

// umask can only be read by setting it, so it is set to 0 and put straight back.
mode_t currentUmask() {
  mode_t old = umask(0);
  umask(old);
  return old;
}

class RealOutputFile : public OutputFile {
 public:
  RealOutputFile(std::string target, std::string temp, int fd)
      : target_(std::move(target)), temp_(std::move(temp)), fd_(fd) {}
  ~RealOutputFile() override { discard(); }

  // A short write continues with the rest. On failure *written still holds the bytes that went out
  // before it.
  Status write(const uint8_t* data, size_t size, int64_t* written) override {
    *written = 0;
    while (size > 0) {
      ssize_t n = ::write(fd_, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Status::Error(cause(errno));
      }
      *written += n;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return Status::OK();
  }

  Status commit() override {
    int fd = fd_;
    // Cleared before the close so that discard() cannot close the same descriptor again.
    fd_ = -1;
    if (::close(fd) != 0) {
      // Saved first, because the close and unlink in discard() may overwrite errno.
      int err = errno;
      discard();
      return Status::Error(cause(err));
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
      int err = errno;
      renameFailed_ = true;
      discard();
      return Status::Error(cause(err));
    }
    pending = false;
    // The temporary name no longer exists after the rename; an empty temp_ makes the destructor's
    // discard() do nothing.
    temp_.clear();
    return Status::OK();
  }

  bool renameFailed() const override { return renameFailed_; }

 private:
  void discard() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
    if (!temp_.empty()) {
      pending = false;
      ::unlink(temp_.c_str());
      temp_.clear();
    }
  }

  std::string target_, temp_;
  int fd_;
  bool renameFailed_ = false;
};

class FileInput : public InputStream {
 public:
  explicit FileInput(int fd) : fd_(fd) {}
  ~FileInput() override { ::close(fd_); }
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;
  // End of input is an OK status with *got at 0.
  Status read(uint8_t* out, size_t size, size_t* got) override {
    while (true) {
      ssize_t n = ::read(fd_, out, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Status::Error(cause(errno));
      *got = static_cast<size_t>(n);
      return Status::OK();
    }
  }

 private:
  int fd_;
};

class RealFileSystem : public FileSystem {
 public:
  Status readFile(const std::string& path, std::string* contents) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Status::Error(cause(errno));
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      return Status::Error(cause(EISDIR));
    }
    contents->clear();
    // Refuses a large regular file before reading it. Pipes and devices give no useful size here,
    // so the loop below counts their bytes too; exactly maxInputBytes still passes.
    if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > maxInputBytes) {
      ::close(fd);
      return Status::Error("file is larger than 256 MiB");
    }
    char buf[65536];
    while (true) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        int err = errno;
        ::close(fd);
        return Status::Error(cause(err));
      }
      if (n == 0) break;
      if (contents->size() + static_cast<size_t>(n) > maxInputBytes) {
        ::close(fd);
        contents->clear();
        return Status::Error("file is larger than 256 MiB");
      }
      contents->append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return Status::OK();
  }

  // Unlike readFile this sets no size limit. The descriptor passes to the FileInput, which closes
  // it.
  Status openInput(const std::string& path, std::unique_ptr<InputStream>* out) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Status::Error(cause(errno));
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      return Status::Error(cause(EISDIR));
    }
    *out = std::make_unique<FileInput>(fd);
    return Status::OK();
  }

  Status removeOutput(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) return Status::Error(cause(errno));
    return Status::OK();
  }

  Status createOutput(const std::string& path, std::unique_ptr<OutputFile>* out) override {
    // The temporary file lives in the target's directory so that rename is
    // atomic; a missing directory fails here, before anything is written.
    size_t slash = path.find_last_of('/');
    // "a/b.prg" gives "a", "b.prg" gives ".", and "/b.prg" keeps the slash as its directory.
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat st{};
    // Caught now, since the rename onto a directory would fail only after all the data was
    // written.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Status::Error(cause(EISDIR));
    std::string temp = dir + "/." + base + ".tmpXXXXXX";
    // mkostemp replaces the X's in place, so it needs a writable, terminated buffer.
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return Status::Error(cause(errno));
    temp.assign(name.data());
    // mkostemp creates the file as 0600; this gives it the usual rights, 0644 under a umask of
    // 022. The mask is read once, at the first output.
    static const mode_t mask = currentUmask();
    ::fchmod(fd, 0666 & ~mask);
    // A path that does not fit with its terminator is not registered; only discard() removes that
    // file.
    if (temp.size() < sizeof pendingPath) {
      std::memcpy(pendingPath, temp.c_str(), temp.size() + 1);
      pending = true;
    }
    *out = std::make_unique<RealOutputFile>(path, temp, fd);
    return Status::OK();
  }
};

RealFileSystem realFileSystem;

// readFile's bytes, served piece by piece.
class MemoryInput : public InputStream {
 public:
  explicit MemoryInput(std::string bytes) : bytes_(std::move(bytes)) {}
  // Ten bytes read in fours come as 4, 4, 2 and then 0, which marks the end.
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
FileSystem* current = &realFileSystem;

}  // namespace

FileSystem& fileSystem() { return *current; }

// A file system that does not override this reports success and removes nothing.
Status FileSystem::removeOutput(const std::string&) { return Status::OK(); }

// The fallback for file systems that only have readFile: the whole input is held in memory, and
// readFile's limits and errors apply.
Status FileSystem::openInput(const std::string& path, std::unique_ptr<InputStream>* out) {
  std::string bytes;
  if (Status s = readFile(path, &bytes); !s.ok()) return s;
  *out = std::make_unique<MemoryInput>(std::move(bytes));
  return Status::OK();
}
// Null restores the real file system. The pointer is not owned, so *fs must outlive its use here.
void setFileSystem(FileSystem* fs) { current = fs ? fs : &realFileSystem; }

// The exchange lets only one caller unlink, and a repeated call does nothing. It allocates
// nothing, and unlink is a call POSIX allows in signal handlers.
void removePendingOutput() {
  if (pending.exchange(false)) ::unlink(pendingPath);
}
