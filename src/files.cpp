#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

namespace {

std::string cause(int err) { return std::strerror(err); }

// The temporary files of the outputs being written, for removePendingOutput.
// Batch jobs write several at once, and a signal handler may take no lock:
// a slot is claimed (free -> filling) by compare-and-swap, its path written,
// then published (ready). The handler takes a ready slot for itself
// (ready -> filling) before reading the path, so no writer can reuse it
// meanwhile; an owner frees its slot only from ready.
enum SlotState : int { slotFree, slotFilling, slotReady };
constexpr int pendingSlots = 1024;  // beyond that many outputs at once one goes untracked
std::atomic<int> pendingState[pendingSlots];
char pendingPath[pendingSlots][4096];

// The slot now holding temp, or -1 when none is free or the path is too long.
int trackPending(const std::string& temp) {
  if (temp.size() >= sizeof pendingPath[0]) return -1;
  for (int i = 0; i < pendingSlots; i++) {
    int expected = slotFree;
    if (!pendingState[i].compare_exchange_strong(expected, slotFilling)) continue;
    std::memcpy(pendingPath[i], temp.c_str(), temp.size() + 1);
    pendingState[i].store(slotReady);
    return i;
  }
  return -1;
}

// A temporary file exists a moment before it is tracked. The signal handler
// sets `dying`, so that no output is started any more, and waits for the
// ones being created to be tracked before it removes them; batch jobs block
// the terminating signals, so the handler does not run in one of them.
std::atomic<bool> dying{false};
std::atomic<int> creating{0};
thread_local bool creatingHere = false;

struct CreationGuard {
  CreationGuard() {
    creating++;
    creatingHere = true;
  }
  ~CreationGuard() {
    creatingHere = false;
    creating--;
  }
};

void untrackPending(int& slot) {
  if (slot < 0) return;
  int expected = slotReady;
  pendingState[slot].compare_exchange_strong(expected, slotFree);
  slot = -1;
}

mode_t currentUmask() {
  mode_t old = umask(0);
  umask(old);
  return old;
}

class RealOutputFile : public OutputFile {
 public:
  RealOutputFile(std::string target, std::string temp, int fd)
      : target_(std::move(target)), temp_(std::move(temp)), fd_(fd), slot_(trackPending(temp_)) {}
  ~RealOutputFile() override { discard(); }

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
    fd_ = -1;
    if (::close(fd) != 0) {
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
    untrackPending(slot_);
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
      untrackPending(slot_);
      ::unlink(temp_.c_str());
      temp_.clear();
    }
  }

  std::string target_, temp_;
  int fd_;
  int slot_;  // in pendingState/pendingPath, or -1
  bool renameFailed_ = false;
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

  Status createOutput(const std::string& path, std::unique_ptr<OutputFile>* out) override {
    // The temporary file lives in the target's directory so that rename is
    // atomic; a missing directory fails here, before anything is written.
    size_t slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Status::Error(cause(EISDIR));
    CreationGuard guard;
    if (dying) return Status::Error(cause(EINTR));
    std::string temp = dir + "/." + base + ".tmpXXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return Status::Error(cause(errno));
    temp.assign(name.data());
    static const mode_t mask = currentUmask();
    ::fchmod(fd, 0666 & ~mask);
    *out = std::make_unique<RealOutputFile>(path, temp, fd);
    return Status::OK();
  }
};

RealFileSystem realFileSystem;
FileSystem* current = &realFileSystem;

}  // namespace

FileSystem& fileSystem() { return *current; }
void setFileSystem(FileSystem* fs) { current = fs ? fs : &realFileSystem; }

void removePendingOutput() {
  dying = true;
  const int mine = creatingHere ? 1 : 0;
  for (int wait = 0; wait < 500 && creating > mine; wait++) {
    const timespec millisecond{0, 1000000};
    ::nanosleep(&millisecond, nullptr);
  }
  for (int i = 0; i < pendingSlots; i++) {
    int expected = slotReady;
    if (pendingState[i].compare_exchange_strong(expected, slotFilling)) ::unlink(pendingPath[i]);
  }
}
