// The file system on Windows: the promises of files.h with Windows' calls.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "files.h"
#include "files_shared.h"
#include "text_format.h"
#include "utf16.h"
#include "windows_names.h"

namespace {

// Windows' text for an error code, without the closing full stop and line
// break, so that it reads inside pixfold's sentences as strerror's does.
std::string cause(DWORD err) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, err,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = n ? narrow(std::wstring_view(text, n)) : sformat("error %d", static_cast<int>(err));
  if (text) LocalFree(text);
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  return message;
}
Status failure(DWORD err) { return Status::Error(cause(err)); }
Status lastFailure() { return failure(GetLastError()); }

// Kept in the words Linux uses: Windows' own text for these is "Access is
// denied", which does not say what is wrong.
const char* const isDirectory = "Is a directory";
const char* const tooLarge = "file is larger than 256 MiB";

struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  Handle() = default;
  explicit Handle(HANDLE handle) : h(handle) {}
  ~Handle() { close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool ok() const { return h != INVALID_HANDLE_VALUE; }
  HANDLE release() { return std::exchange(h, INVALID_HANDLE_VALUE); }
  void close() {
    if (ok()) CloseHandle(release());
  }
};

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens a name only to ask what it is: no access, every share mode, so
// that nothing another program does with the file is disturbed.
HANDLE openToAsk(const std::wstring& name) {
  return CreateFileW(name.c_str(), 0, shareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// What a name stands for.
struct Target {
  bool exists = false;
  bool directory = false;
  bool readOnly = false;
  bool disk = true;  // a file on a volume, not a device or pipe
  FileKey identity{};
};

// false with the error in GetLastError() when the name cannot be opened.
bool describe(HANDLE h, Target* t) {
  BY_HANDLE_FILE_INFORMATION info{};
  t->exists = true;
  t->disk = GetFileType(h) == FILE_TYPE_DISK;
  if (!t->disk) return true;
  if (!GetFileInformationByHandle(h, &info)) return false;
  t->directory = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  t->readOnly = info.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
  t->identity = {info.dwVolumeSerialNumber, static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
  return true;
}

// A missing name is no error: t->exists stays false.
Status resolveTarget(const std::wstring& name, Target* t) {
  Handle h(openToAsk(name));
  if (!h.ok()) {
    const DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND) return Status::OK();
    return failure(err);
  }
  if (!describe(h.h, t)) return lastFailure();
  return Status::OK();
}

// ------------------------------------------------------------ pending temporaries

// The temporary files being written, and the outputs of a set committed
// but not yet kept, for removePendingOutput, which the console's control
// handler calls on a thread of its own: it takes the lock, so it waits for
// a creation, a commit or an undo in progress, and after it no output is
// created or committed any more.
std::mutex pendingMutex;
std::set<const std::wstring*> pending;  // names owned by the outputs
bool dying = false;                     // under pendingMutex

// An output of a set in place: its name and, when it replaced a file, the
// hidden name that file's old contents wait under (empty: it was created).
struct Committed {
  std::wstring final, aside;
};
std::set<const Committed*> committedOutputs;  // owned by the outputs, under pendingMutex

// Takes a committed output back: the old file returns to its name, or the
// created one goes. Under pendingMutex.
bool putBack(const Committed& c, DWORD* err);

// A name of six random letters and digits after ".tmp" (or `kind`), the
// base cut so that the whole stays within a volume's 255 characters.
std::wstring temporaryName(const std::wstring& base, const wchar_t* kind = L".tmp") {
  static constexpr wchar_t letters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mutex mutex;
  static uint64_t state = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                          static_cast<uint64_t>(GetCurrentProcessId()) << 40;
  std::wstring suffix = kind;
  {
    std::lock_guard guard(mutex);
    for (int i = 0; i < 6; i++) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      suffix += letters[(state >> 33) % (std::size(letters) - 1)];
    }
  }
  const size_t room = 255 - suffix.size() - 1;
  return L"." + base.substr(0, room) + suffix;
}

// ------------------------------------------------------------ outputs

Status writeAll(HANDLE h, const uint8_t* data, size_t size, int64_t* written) {
  *written = 0;
  while (size > 0) {
    DWORD n = 0;
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    if (!WriteFile(h, data, piece, &n, nullptr)) return lastFailure();
    *written += n;
    data += n;
    size -= n;
  }
  return Status::OK();
}

// Renames over the target. Another program may hold the target open for a
// moment (a virus scanner, a second pixfold finding out which file it is):
// the rename is tried again for a while before the error stands.
bool replaceTarget(const std::wstring& temp, const std::wstring& final, DWORD* err) {
  for (int attempt = 0;; attempt++) {
    if (MoveFileExW(temp.c_str(), final.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    *err = GetLastError();
    if ((*err != ERROR_ACCESS_DENIED && *err != ERROR_SHARING_VIOLATION) || attempt == 40) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

// Waits, as replaceTarget does, until no other program holds the target
// open against its removal: a second link of a held file could not be
// removed again when the rename then fails.
bool waitUntilReplaceable(const std::wstring& final, DWORD* err) {
  for (int attempt = 0;; attempt++) {
    Handle h(CreateFileW(final.c_str(), DELETE, shareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (h.ok()) return true;
    *err = GetLastError();
    if ((*err != ERROR_ACCESS_DENIED && *err != ERROR_SHARING_VIOLATION) || attempt == 40) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

bool putBack(const Committed& c, DWORD* err) {
  if (c.aside.empty()) {
    if (DeleteFileW(c.final.c_str())) return true;
    *err = GetLastError();
    return false;
  }
  return replaceTarget(c.aside, c.final, err);
}

// A new or regular target: a temporary file renamed over it on commit.
class AtomicOutputFile : public OutputFile {
 public:
  AtomicOutputFile(std::wstring temp, std::wstring final, HANDLE h)
      : temp_(std::move(temp)), final_(std::move(final)), h_(h) {}
  ~AtomicOutputFile() override {
    discard();
    release();
  }
  AtomicOutputFile(const AtomicOutputFile&) = delete;
  AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

  Status write(const uint8_t* data, size_t size, int64_t* written) override {
    return writeAll(h_.h, data, size, written);
  }

  Status commit() override { return put(false); }
  Status commitUndoable() override { return put(true); }

  Status undo() override {
    std::lock_guard guard(pendingMutex);
    // Not listed any more: never committed, or the control handler has put
    // it back already.
    if (!committedOutputs.erase(&committed_)) return Status::OK();
    DWORD err = ERROR_SUCCESS;
    const bool ok = putBack(committed_, &err);
    committed_ = {};
    if (!ok) return failure(err);
    return Status::OK();
  }

  void release() override {
    std::lock_guard guard(pendingMutex);
    if (!committedOutputs.erase(&committed_)) return;
    if (!committed_.aside.empty()) DeleteFileW(committed_.aside.c_str());
    committed_ = {};
  }

  bool renameFailed() const override { return renameFailed_; }
  bool undoable() const override { return true; }

  const std::wstring* pendingName() const { return &temp_; }
  // Under pendingMutex.
  void forget() {
    pending.erase(&temp_);
    temp_.clear();
  }

 private:
  void discard() {
    h_.close();
    std::lock_guard guard(pendingMutex);
    if (temp_.empty()) return;
    DeleteFileW(temp_.c_str());
    forget();
  }

  // Closes and renames over the target. Undoable, a replaced file keeps
  // its contents under a hidden name beside it: a second hard link where
  // the volume has them, so the target never goes missing, else the file
  // itself moved aside for the moment of the rename. All of it under the
  // lock, so the control handler finds either the temporary file or the
  // committed output, never a step in between.
  Status put(bool undoable) {
    if (!CloseHandle(h_.release())) {
      const DWORD err = GetLastError();
      discard();
      return failure(err);
    }
    std::lock_guard guard(pendingMutex);
    DWORD err = ERROR_OPERATION_ABORTED;
    auto fail = [&] {
      renameFailed_ = true;
      DeleteFileW(temp_.c_str());
      forget();
      return failure(err);
    };
    if (dying) return fail();
    std::wstring aside;
    bool moved = false;
    if (undoable) {
      const DWORD attributes = GetFileAttributesW(final_.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (!waitUntilReplaceable(final_, &err)) return fail();
        const std::wstring dir = directoryName(final_), base = baseName(final_);
        bool linked = false;
        for (int attempt = 0; attempt < 100 && !linked; attempt++) {
          aside = dir + temporaryName(base, L".old");
          linked = CreateHardLinkW(aside.c_str(), final_.c_str(), nullptr);
          err = GetLastError();
          if (!linked && err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) break;
        }
        if (!linked) {
          if (!MoveFileExW(final_.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) {
            err = GetLastError();
            return fail();
          }
          moved = true;
        }
      }
    }
    if (!replaceTarget(temp_, final_, &err)) {
      if (moved) {
        MoveFileExW(aside.c_str(), final_.c_str(), MOVEFILE_WRITE_THROUGH);
      } else if (!aside.empty()) {
        DeleteFileW(aside.c_str());
      }
      return fail();
    }
    forget();
    if (undoable) {
      committed_ = {final_, aside};
      committedOutputs.insert(&committed_);
    }
    return Status::OK();
  }

  std::wstring temp_, final_;
  Handle h_;
  Committed committed_;  // listed in committedOutputs from commitUndoable() to undo() or release()
  bool renameFailed_ = false;
};

class FileInput : public InputStream {
 public:
  explicit FileInput(HANDLE h) : h_(h) {}
  Status read(uint8_t* out, size_t size, size_t* got) override {
    DWORD n = 0;
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    if (!ReadFile(h_.h, out, piece, &n, nullptr)) {
      // The writer of a pipe closing is its end, as on Linux.
      if (GetLastError() != ERROR_BROKEN_PIPE) return lastFailure();
      n = 0;
    }
    *got = n;
    return Status::OK();
  }

 private:
  Handle h_;
};

// A device or a pipe: written where it is.
class InPlaceOutputFile : public OutputFile {
 public:
  explicit InPlaceOutputFile(HANDLE h) : h_(h) {}
  // Nothing to take back: what was written in place stays.
  bool undoable() const override { return true; }
  Status write(const uint8_t* data, size_t size, int64_t* written) override {
    return writeAll(h_.h, data, size, written);
  }
  Status commit() override {
    if (!CloseHandle(h_.release())) return lastFailure();
    return Status::OK();
  }

 private:
  Handle h_;
};

Status openInPlace(const std::wstring& name, std::unique_ptr<OutputFile>* out) {
  HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return lastFailure();
  *out = std::make_unique<InPlaceOutputFile>(h);
  return Status::OK();
}

Status openAtomic(const std::wstring& name, std::unique_ptr<OutputFile>* out) {
  const std::wstring base = baseName(name);
  if (base.size() > 255) return failure(ERROR_FILENAME_EXCED_RANGE);
  const std::wstring dir = directoryName(name);
  HANDLE h = INVALID_HANDLE_VALUE;
  std::wstring temp;
  DWORD err = ERROR_SUCCESS;
  std::lock_guard guard(pendingMutex);
  if (dying) return failure(ERROR_OPERATION_ABORTED);
  for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; attempt++) {
    temp = dir + temporaryName(base);
    // Shared for deleting, so that the control handler can remove it while
    // it is open.
    h = CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    err = GetLastError();
    if (h == INVALID_HANDLE_VALUE && err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) break;
  }
  if (h == INVALID_HANDLE_VALUE) return failure(err);
  auto file = std::make_unique<AtomicOutputFile>(temp, name, h);
  pending.insert(file->pendingName());
  *out = std::move(file);
  return Status::OK();
}

// ------------------------------------------------------------ locks

// Two processes lock a directory by a byte range of one lock file in the
// temporary folder, named after the directory's identity: a directory
// itself cannot be locked on Windows, and a named mutex would be wrong, as
// another thread may give it back.
HeldDirectories held([](HeldDirectories::SystemLock h) { CloseHandle(reinterpret_cast<HANDLE>(h)); });

std::optional<HeldDirectories::SystemLock> lockDirectory(const FileKey& key) {
  wchar_t folder[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  if (n == 0 || n > MAX_PATH) return std::nullopt;
  const std::wstring name = std::wstring(folder, n) + widen(sformat("pixfold-%x-%x.lock", key.first, key.second));
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, shareAll, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  OVERLAPPED at{};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
    CloseHandle(h);
    return std::nullopt;
  }
  return reinterpret_cast<HeldDirectories::SystemLock>(h);
}

// ------------------------------------------------------------ file system

// A handle of its own on standard input or output, closed with the file.
HANDLE standardHandle(DWORD which) {
  HANDLE copy = INVALID_HANDLE_VALUE;
  HANDLE process = GetCurrentProcess();
  if (!DuplicateHandle(process, GetStdHandle(which), process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return INVALID_HANDLE_VALUE;
  return copy;
}

// Opens a file ("-": standard input) to read, any other program's access
// allowed; a directory is refused in Linux's words.
Status openForReading(const std::string& path, HANDLE* h, Target* t) {
  *h = path == standardStream ? standardHandle(STD_INPUT_HANDLE)
                              : CreateFileW(systemName(path).c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (*h == INVALID_HANDLE_VALUE) return lastFailure();
  if (path == standardStream && !describe(*h, t)) {
    // A redirected file that tells nothing of itself (under Wine): read as
    // a stream, which needs no size.
    *t = Target{true, false, false, false, {}};
    return Status::OK();
  }
  if (!describe(*h, t) || t->directory) {
    const DWORD err = GetLastError();
    CloseHandle(*h);
    *h = INVALID_HANDLE_VALUE;
    return t->directory ? Status::Error(isDirectory) : failure(err);
  }
  return Status::OK();
}

class RealFileSystem : public FileSystem {
 public:
  Status readFile(const std::string& path, std::string* contents) override {
    HANDLE raw = INVALID_HANDLE_VALUE;
    Target t;
    if (Status s = openForReading(path, &raw, &t); !s.ok()) return s;
    Handle h(raw);
    contents->clear();
    LARGE_INTEGER size{};
    if (t.disk && GetFileSizeEx(h.h, &size) && static_cast<uint64_t>(size.QuadPart) > maxInputBytes)
      return Status::Error(tooLarge);
    if (t.disk) inputs_.remember(t.identity, path);
    size_t used = 0;
    contents->resize(t.disk ? static_cast<size_t>(size.QuadPart) + 1 : 0);
    FileInput input(h.release());
    while (true) {
      if (used == contents->size()) contents->resize(used + 65536);
      size_t n = 0;
      if (Status s = input.read(reinterpret_cast<uint8_t*>(contents->data()) + used, contents->size() - used, &n);
          !s.ok()) {
        contents->clear();
        return s;
      }
      if (n == 0) break;
      used += n;
      if (used > maxInputBytes) {
        contents->clear();
        return Status::Error(tooLarge);
      }
    }
    contents->resize(used);
    return Status::OK();
  }

  Status openInput(const std::string& path, std::unique_ptr<InputStream>* out) override {
    HANDLE h = INVALID_HANDLE_VALUE;
    Target t;
    if (Status s = openForReading(path, &h, &t); !s.ok()) return s;
    *out = std::make_unique<FileInput>(h);
    return Status::OK();
  }

  Status removeOutput(const std::string& path) override {
    if (path == standardStream) return Status::OK();  // what was written is gone
    if (!DeleteFileW(systemName(path).c_str())) return lastFailure();
    return Status::OK();
  }

  Status createOutput(const std::string& path, std::unique_ptr<OutputFile>* out) override {
    if (path.empty()) return failure(ERROR_FILE_NOT_FOUND);
    if (path == standardStream) {
      HANDLE h = standardHandle(STD_OUTPUT_HANDLE);
      if (h == INVALID_HANDLE_VALUE) return lastFailure();
      *out = std::make_unique<InPlaceOutputFile>(h);
      return Status::OK();
    }
    const std::wstring name = systemName(path);
    Target t;
    if (Status s = resolveTarget(name, &t); !s.ok()) return s;
    if (t.directory) return Status::Error(isDirectory);
    if (!t.disk) return openInPlace(name, out);
    if (t.exists) {
      // The last guard of the inputs: a run checks its outputs up front.
      if (std::string input = inputs_.named(t.identity); !input.empty())
        return Status::Error(sformat("same file as input %q", input));
      if (t.readOnly) return failure(ERROR_ACCESS_DENIED);
    }
    return openAtomic(name, out);
  }

  bool identify(const std::string& path, FileIdentity* id) override {
    if (path == standardStream) return false;
    Handle h(openToAsk(systemName(path)));
    Target t;
    if (!h.ok() || !describe(h.h, &t) || !t.disk || t.directory) return false;
    *id = {t.identity.first, t.identity.second};
    return true;
  }

  Status checkOutputName(const std::string& path) override {
    if (path == standardStream) return Status::OK();
    const std::wstring name = systemName(path);
    if (name.size() >= 32767) return failure(ERROR_FILENAME_EXCED_RANGE);
    Target t;
    if (Status s = resolveTarget(name, &t); !s.ok()) return s;
    if (t.exists && !t.disk) return Status::OK();
    if (baseName(name).size() > 255) return failure(ERROR_FILENAME_EXCED_RANGE);
    return Status::OK();
  }

  Status lockOutputs(const std::vector<std::string>& paths, std::unique_ptr<OutputLock>* lock) override {
    // Directories in the order of their identity, so that two runs locking
    // the same ones never wait for each other.
    std::set<FileKey> dirs;
    for (const std::string& path : paths) {
      if (path == standardStream) continue;
      const std::wstring name = systemName(path);
      Target file, dir;
      if (!resolveTarget(name, &file).ok() || (file.exists && !file.disk)) continue;
      if (resolveTarget(directoryName(name), &dir).ok() && dir.exists && dir.directory) dirs.insert(dir.identity);
    }
    std::vector<FileKey> keys;
    for (const auto& key : dirs) {
      // A directory whose lock cannot be taken is left unlocked: creating
      // the output there reports what is wrong with it.
      if (held.hold(key, [&] { return lockDirectory(key); })) keys.push_back(key);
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
  const DWORD saved = GetLastError();
  std::lock_guard guard(pendingMutex);
  dying = true;
  for (const std::wstring* name : pending) DeleteFileW(name->c_str());
  pending.clear();
  DWORD err = ERROR_SUCCESS;
  for (const Committed* c : committedOutputs) putBack(*c, &err);
  committedOutputs.clear();
  SetLastError(saved);
}
