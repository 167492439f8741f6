#include "files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "files_shared.h"
#include "text_format.h"

namespace {

std::string cause(int err) { return std::strerror(err); }

FileKey keyOf(const struct stat& st) { return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}; }

// ------------------------------------------------------------ pending temporaries

// The temporary files being written, for removePendingOutput, which a
// signal handler calls: fixed slots, no allocation, a name relative to an
// open directory so that no path length limit applies.
// All zero at start, so the table takes no page of the program file and
// none of memory until a slot is used.
struct PendingSlot {
  std::atomic<int> state{0};  // 0 free, 1 being filled, 2 holds a temporary file
  int dir = 0;                // valid in state 2
  char name[NAME_MAX + 1] = {};
};
PendingSlot pendingSlots[256];  // -jobs is at most 256, each job one output at a time

// Batch jobs create outputs while the handler runs on another thread. It
// sets `dying`, so that no output is started any more, and waits for the
// ones being created (`creating`) to be recorded before it removes them.
std::atomic<bool> dying{false};
std::atomic<int> creating{0};

struct CreationCount {
  CreationCount() { creating++; }
  ~CreationCount() { creating--; }
  CreationCount(const CreationCount&) = delete;
  CreationCount& operator=(const CreationCount&) = delete;
};

// Blocks the signals that may arrive from outside while a temporary file
// appears or disappears, so that no handler runs between the file system
// change and its record. Faults raised by the code itself stay unblocked.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t all;
    sigfillset(&all);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&all, s);
    pthread_sigmask(SIG_BLOCK, &all, &old_);
  }
  ~SignalBlock() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t old_;
};

// With more temporary files at once than slots, the extra ones are not
// removed by a signal; nothing in pixfold writes that many at once.
int registerPending(int dir, const std::string& name) {
  for (int i = 0; i < static_cast<int>(std::size(pendingSlots)); i++) {
    int expected = 0;
    if (!pendingSlots[i].state.compare_exchange_strong(expected, 1)) continue;
    pendingSlots[i].dir = dir;
    std::memcpy(pendingSlots[i].name, name.c_str(), name.size() + 1);
    pendingSlots[i].state.store(2);
    return i;
  }
  return -1;
}

void unregisterPending(int slot) {
  if (slot < 0) return;
  int expected = 2;
  pendingSlots[slot].state.compare_exchange_strong(expected, 0);
}

// ------------------------------------------------------------ names

std::string directoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash == 0 ? 1 : slash);
}

std::string baseOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

size_t nameMax(long fromPathconf) { return fromPathconf > 0 ? static_cast<size_t>(fromPathconf) : NAME_MAX; }

bool onProcfs(const std::string& dir) {
  constexpr long procSuperMagic = 0x9fa0;  // PROC_SUPER_MAGIC of <linux/magic.h>, which only Linux has
  struct statfs fs{};
  return ::statfs(dir.c_str(), &fs) == 0 && static_cast<long>(fs.f_type) == procSuperMagic;
}

// What an output name leads to once symbolic links are followed.
struct Target {
  std::string path;     // the name to replace or create, links resolved
  bool exists = false;  // st describes it
  bool openFile = false;  // a process's open file under /proc, used in place
  struct stat st{};
};

Status resolveTarget(const std::string& name, Target* t) {
  std::string path = name;
  for (int hops = 0;; hops++) {
    struct stat link{};
    if (::lstat(path.c_str(), &link) != 0) {
      if (errno != ENOENT) return Status::Error(cause(errno));
      // A new name, or the missing target of a dangling link.
      t->path = path;
      return Status::OK();
    }
    if (!S_ISLNK(link.st_mode)) {
      t->path = path;
      t->exists = true;
      t->st = link;
      return Status::OK();
    }
    if (onProcfs(directoryOf(path))) {
      // /proc/PID/fd/N reads as a path but stands for an open file.
      t->path = path;
      t->openFile = true;
      t->exists = ::stat(path.c_str(), &t->st) == 0;
      if (!t->exists) return Status::Error(cause(errno));
      return Status::OK();
    }
    if (hops == 40) return Status::Error(cause(ELOOP));
    std::string target(PATH_MAX, '\0');
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return Status::Error(cause(errno));
    target.resize(static_cast<size_t>(n));
    path = target.starts_with('/') ? target : directoryOf(path) + "/" + target;
  }
}

// A name of six random letters and digits after ".tmp".
std::string temporaryName(const std::string& base, size_t limit) {
  static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<uint64_t> counter{0};
  unsigned char random[6];
#ifdef __linux__
  const bool drawn = getrandom(random, sizeof random, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof random);
#else
  const bool drawn = getentropy(random, sizeof random) == 0;  // emscripten: the host's random source
#endif
  if (!drawn) {
    uint64_t v = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                 (static_cast<uint64_t>(getpid()) << 32) ^ (counter++ * 0x9e3779b97f4a7c15u);
    for (unsigned char& c : random) c = static_cast<unsigned char>(v >>= 8);
  }
  std::string suffix = ".tmp";
  for (unsigned char c : random) suffix += letters[c % (sizeof letters - 1)];
  // "." + base + suffix, with the base cut so the whole fits the limit.
  const size_t room = limit > suffix.size() + 1 ? limit - suffix.size() - 1 : 1;
  std::string name = ".";
  name.append(base, 0, room);
  name += suffix;
  return name;
}

// ------------------------------------------------------------ outputs

Status writeAll(int fd, const uint8_t* data, size_t size, int64_t* written) {
  *written = 0;
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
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

// A new or regular target: a temporary file renamed over it on commit.
class AtomicOutputFile : public OutputFile {
 public:
  AtomicOutputFile(int dir, std::string temp, std::string final, int fd, int slot)
      : dir_(dir), temp_(std::move(temp)), final_(std::move(final)), fd_(fd), slot_(slot) {}
  ~AtomicOutputFile() override {
    discard();
    ::close(dir_);
  }

  Status write(const uint8_t* data, size_t size, int64_t* written) override {
    return writeAll(fd_, data, size, written);
  }

  Status commit() override {
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
      int err = errno;
      discard();
      return Status::Error(cause(err));
    }
    SignalBlock block;
    if (::renameat(dir_, temp_.c_str(), dir_, final_.c_str()) != 0) {
      int err = errno;
      renameFailed_ = true;
      discard();
      return Status::Error(cause(err));
    }
    unregisterPending(slot_);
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
      SignalBlock block;
      ::unlinkat(dir_, temp_.c_str(), 0);
      unregisterPending(slot_);
      temp_.clear();
    }
  }

  int dir_;
  std::string temp_, final_;
  int fd_;
  int slot_;
  bool renameFailed_ = false;
};

class FileInput : public InputStream {
 public:
  explicit FileInput(int fd) : fd_(fd) {}
  ~FileInput() override { ::close(fd_); }
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;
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


// A device, a FIFO or an open file of a process: written where it is.
class InPlaceOutputFile : public OutputFile {
 public:
  explicit InPlaceOutputFile(int fd) : fd_(fd) {}
  ~InPlaceOutputFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  Status write(const uint8_t* data, size_t size, int64_t* written) override {
    return writeAll(fd_, data, size, written);
  }
  Status commit() override {
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return Status::Error(cause(errno));
    return Status::OK();
  }

 private:
  int fd_;
};

// For /proc/PID/fd/N of this process: N itself, so that the output goes
// where the shell pointed it, at its offset and with its append mode; -1
// for another process's file or a descriptor open only for reading.
int ownDescriptor(const std::string& path) {
  char* real = ::realpath(directoryOf(path).c_str(), nullptr);
  if (!real) return -1;
  const std::string dir = real;
  std::free(real);
  const std::string own = sformat("/proc/%d/", getpid());
  if (!dir.starts_with(own) || !dir.ends_with("/fd")) return -1;
  const std::string base = baseOf(path);
  if (base.empty() || base.find_first_not_of("0123456789") != std::string::npos || base.size() > 9) return -1;
  const int fd = std::atoi(base.c_str());
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return -1;
  return ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

Status openInPlace(const Target& t, std::unique_ptr<OutputFile>* out) {
  int fd = t.openFile ? ownDescriptor(t.path) : -1;
  if (fd < 0) {
    // Through /proc a regular file is opened as a shell's ">" would.
    const int truncate = S_ISREG(t.st.st_mode) ? O_TRUNC : 0;
    fd = ::open(t.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | truncate);
  }
  if (fd < 0) return Status::Error(cause(errno));
  *out = std::make_unique<InPlaceOutputFile>(fd);
  return Status::OK();
}

// Gives the temporary file what the file it replaces has. An owner or
// group that cannot be set also drops the set-id bits, which would
// otherwise grant the rights of whoever made the copy.
void copyOwnership(int fd, const struct stat& old) {
  struct stat now{};
  mode_t mode = old.st_mode & 07777;
  if (::fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  }
  ::fchmod(fd, mode);
}

Status openAtomic(const Target& t, std::unique_ptr<OutputFile>* out) {
  const std::string base = baseOf(t.path);
  int dir = ::open(directoryOf(t.path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return Status::Error(cause(errno));
  const size_t limit = nameMax(::fpathconf(dir, _PC_NAME_MAX));
  if (base.size() > limit) {
    ::close(dir);
    return Status::Error(cause(ENAMETOOLONG));
  }
  int fd = -1;
  int slot = -1;
  std::string temp;
  {
    SignalBlock block;
    CreationCount creation;
    if (dying) {
      ::close(dir);
      return Status::Error(cause(EINTR));
    }
    for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
      temp = temporaryName(base, std::min<size_t>(limit, NAME_MAX));
      fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd >= 0) slot = registerPending(dir, temp);
  }
  if (fd < 0) {
    int err = errno;
    ::close(dir);
    return Status::Error(cause(err));
  }
  if (t.exists) copyOwnership(fd, t.st);
  *out = std::make_unique<AtomicOutputFile>(dir, temp, base, fd, slot);
  return Status::OK();
}

// ------------------------------------------------------------ locks

// Held by a descriptor of the directory open for reading, flock'ed.
HeldDirectories held([](HeldDirectories::SystemLock fd) { ::close(static_cast<int>(fd)); });

// Takes the directory's lock for this process, or counts one more holder.
// False when the directory cannot be opened for reading or locked.
bool holdDirectory(const std::pair<uint64_t, uint64_t>& key, const std::string& dir) {
  return held.hold(key, [&]() -> std::optional<HeldDirectories::SystemLock> {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int r = -1;
    if (fd >= 0) {
      while ((r = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
      }
    }
    if (r != 0 && fd >= 0) ::close(fd);
    if (r != 0) return std::nullopt;
    return fd;
  });
}

// ------------------------------------------------------------ file system

// Opens a file to read; a directory opens on Linux but reads as an error,
// so it is refused here with the cause a user recognises.
Status openForReading(const std::string& path, int* fd, struct stat* st) {
  *fd = path == standardStream ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (*fd < 0) return Status::Error(cause(errno));
  if (::fstat(*fd, st) == 0 && S_ISDIR(st->st_mode)) {
    ::close(*fd);
    *fd = -1;
    return Status::Error(cause(EISDIR));
  }
  return Status::OK();
}

class RealFileSystem : public FileSystem {
 public:
  Status readFile(const std::string& path, std::string* contents) override {
    int fd = -1;
    struct stat st{};
    if (Status s = openForReading(path, &fd, &st); !s.ok()) return s;
    contents->clear();
    if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > maxInputBytes) {
      ::close(fd);
      return Status::Error("file is larger than 256 MiB");
    }
    if (S_ISREG(st.st_mode)) inputs_.remember(keyOf(st), path);
    // Read straight into the string: a regular file in one piece of its
    // length (and one byte more, to meet the end), anything else in pieces.
    size_t used = 0;
    contents->resize(S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) + 1 : 0);
    while (true) {
      if (used == contents->size()) contents->resize(used + 65536);
      ssize_t n = ::read(fd, contents->data() + used, contents->size() - used);
      if (n < 0) {
        if (errno == EINTR) continue;
        int err = errno;
        ::close(fd);
        contents->clear();
        return Status::Error(cause(err));
      }
      if (n == 0) break;
      used += static_cast<size_t>(n);
      if (used > maxInputBytes) {
        ::close(fd);
        contents->clear();
        return Status::Error("file is larger than 256 MiB");
      }
    }
    contents->resize(used);
    ::close(fd);
    return Status::OK();
  }

  Status openInput(const std::string& path, std::unique_ptr<InputStream>* out) override {
    int fd = -1;
    struct stat st{};
    if (Status s = openForReading(path, &fd, &st); !s.ok()) return s;
    *out = std::make_unique<FileInput>(fd);
    return Status::OK();
  }

  Status removeOutput(const std::string& path) override {
    if (path == standardStream) return Status::OK();  // what was written is gone
    if (::unlink(path.c_str()) != 0) return Status::Error(cause(errno));
    return Status::OK();
  }

  Status createOutput(const std::string& path, std::unique_ptr<OutputFile>* out) override {
    if (path.empty()) return Status::Error(cause(ENOENT));
    if (path == standardStream) {
      const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
      if (fd < 0) return Status::Error(cause(errno));
      *out = std::make_unique<InPlaceOutputFile>(fd);
      return Status::OK();
    }
    Target t;
    if (Status s = resolveTarget(path, &t); !s.ok()) return s;
    if (t.exists && S_ISDIR(t.st.st_mode)) return Status::Error(cause(EISDIR));
    if (t.exists && S_ISREG(t.st.st_mode)) {
      // The last guard of the inputs: a run checks its outputs up front.
      if (std::string input = inputs_.named(keyOf(t.st)); !input.empty())
        return Status::Error(sformat("same file as input %q", input));
    }
    if (t.openFile || (t.exists && !S_ISREG(t.st.st_mode))) return openInPlace(t, out);
    return openAtomic(t, out);
  }

  bool identify(const std::string& path, FileIdentity* id) override {
    struct stat st{};
    if (path == standardStream) return false;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
  }

  Status checkOutputName(const std::string& path) override {
    if (path == standardStream) return Status::OK();
    if (path.size() >= PATH_MAX) return Status::Error(cause(ENAMETOOLONG));
    Target t;
    if (Status s = resolveTarget(path, &t); !s.ok()) return s;
    if (t.openFile || (t.exists && !S_ISREG(t.st.st_mode))) return Status::OK();
    if (t.path.size() >= PATH_MAX) return Status::Error(cause(ENAMETOOLONG));
    if (baseOf(t.path).size() > nameMax(::pathconf(directoryOf(t.path).c_str(), _PC_NAME_MAX)))
      return Status::Error(cause(ENAMETOOLONG));
    return Status::OK();
  }

  Status lockOutputs(const std::vector<std::string>& paths, std::unique_ptr<OutputLock>* lock) override {
    // Directories in the order of their identity, so that two runs locking
    // the same ones never wait for each other.
    std::map<std::pair<uint64_t, uint64_t>, std::string> dirs;
    for (const std::string& path : paths) {
      Target t;
      if (path == standardStream || !resolveTarget(path, &t).ok() || t.openFile || (t.exists && !S_ISREG(t.st.st_mode))) continue;
      struct stat st{};
      const std::string dir = directoryOf(t.path);
      if (::stat(dir.c_str(), &st) == 0)
        dirs.emplace(std::pair{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}, dir);
    }
    std::vector<std::pair<uint64_t, uint64_t>> keys;
    for (const auto& [key, dir] : dirs) {
      // A directory that cannot be opened for reading or locked is left
      // unlocked: creating the output there reports what is wrong with it.
      if (holdDirectory(key, dir)) keys.push_back(key);
    }
    *lock = held.lock(std::move(keys));
    return Status::OK();
  }

 private:
  InputRecord inputs_;
};

}  // namespace

std::unique_ptr<FileSystem> newRealFileSystem() { return std::make_unique<RealFileSystem>(); }

void removePendingOutput() {
  const int saved = errno;
  dying = true;
  for (int wait = 0; wait < 500 && creating > 0; wait++) {
    const timespec millisecond{0, 1000000};
    ::nanosleep(&millisecond, nullptr);
  }
  for (PendingSlot& slot : pendingSlots) {
    int expected = 2;
    if (!slot.state.compare_exchange_strong(expected, 1)) continue;
    ::unlinkat(slot.dir, slot.name, 0);
    slot.state.store(0);
  }
  errno = saved;
}
