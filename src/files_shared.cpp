// What every platform's file system shares: the defaults of the interface,
// the record of the inputs and the count of held directory locks.
#include "files_shared.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// readFile's bytes, served piece by piece.
class MemoryInput : public InputStream {
 public:
  explicit MemoryInput(std::string bytes) : bytes_(std::move(bytes)) {}
  // Once everything has been handed out, the remainder is 0, so the call succeeds with *got at 0,
  // which is how a reader sees the end.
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

}  // namespace

Status FileSystem::removeOutput(const std::string&) { return Status::OK(); }

Status FileSystem::openInput(const std::string& path, std::unique_ptr<InputStream>* out) {
  std::string bytes;
  if (Status s = readFile(path, &bytes); !s.ok()) return s;
  *out = std::make_unique<MemoryInput>(std::move(bytes));
  return Status::OK();
}

void InputRecord::remember(const FileKey& id, const std::string& path) {
  std::lock_guard guard(mutex_);
  // emplace leaves an existing entry alone, so a file read under two names keeps the first.
  inputs_.emplace(id, path);
}

std::string InputRecord::named(const FileKey& id) {
  std::lock_guard guard(mutex_);
  auto it = inputs_.find(id);
  return it == inputs_.end() ? "" : it->second;
}

bool HeldDirectories::hold(const FileKey& key, const std::function<std::optional<SystemLock>()>& take) {
  std::unique_lock guard(mutex_);
  while (true) {
    // Looked up afresh after each wait, because the entry may have been erased while the mutex was
    // free.
    auto it = held_.find(key);
    if (it == held_.end()) break;
    if (!it->second.acquiring) {
      it->second.count++;
      return true;
    }
    changed_.wait(guard);
  }
  // The placeholder has acquiring set, so other threads asking for this key wait instead of
  // calling take() too.
  held_[key] = Held{};
  guard.unlock();
  const std::optional<SystemLock> taken = take();
  guard.lock();
  if (!taken) {
    // With the entry gone, a woken waiter finds no holder and tries its own take().
    held_.erase(key);
  } else {
    held_[key] = Held{*taken, 1, false};
  }
  changed_.notify_all();
  return taken.has_value();
}

void HeldDirectories::giveBack(const std::vector<FileKey>& keys) {
  std::lock_guard guard(mutex_);
  for (const FileKey& key : keys) {
    auto it = held_.find(key);
    // With two holders, the first call lowers the count to 1 and moves on; the second reaches 0
    // and releases. Release and erase share one guard, so hold() cannot count onto a released
    // lock.
    if (it == held_.end() || --it->second.count > 0) continue;
    release_(it->second.lock);
    held_.erase(it);
  }
}

namespace {

class DirectoryLock : public OutputLock {
 public:
  DirectoryLock(std::vector<FileKey> keys, std::function<void(const std::vector<FileKey>&)> giveBack)
      : keys_(std::move(keys)), giveBack_(std::move(giveBack)) {}
  ~DirectoryLock() override { giveBack_(keys_); }

 private:
  std::vector<FileKey> keys_;
  std::function<void(const std::vector<FileKey>&)> giveBack_;
};

}  // namespace

std::unique_ptr<OutputLock> HeldDirectories::lock(std::vector<FileKey> keys) {
  // The callback keeps a bare this, so the table must outlive each lock it returns.
  return std::make_unique<DirectoryLock>(std::move(keys), [this](const std::vector<FileKey>& k) { giveBack(k); });
}
