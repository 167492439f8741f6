/// What the platforms' file systems (files_posix.cpp, files_windows.cpp)
/// share beside the interface's defaults: the record of the inputs read and
/// the count of the directory locks this process holds.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files.h"

/// A file's identity as a key: device and inode, or volume serial and index.
using FileKey = std::pair<uint64_t, uint64_t>;

/// The regular files read as inputs, by identity: the last guard against
/// writing over one ("same file as input %q").
class InputRecord {
 public:
  void remember(const FileKey& id, const std::string& path);
  /// The name the file was read under; "" when it was not read.
  std::string named(const FileKey& id);

 private:
  std::mutex mutex_;
  std::map<FileKey, std::string> inputs_;
};

/// The directory locks this process holds, by directory. A second lock on a
/// directory the process already holds is counted, not taken again (the
/// system's lock through a second descriptor would wait for the process
/// itself). No thread waits for another process while it holds the table,
/// so a thread of this process can always give back what another process
/// waits for.
class HeldDirectories {
 public:
  /// A descriptor or handle that holds the system's lock while open.
  using SystemLock = intptr_t;
  explicit HeldDirectories(std::function<void(SystemLock)> release) : release_(std::move(release)) {}
  /// Holds the directory: counts one more holder, or waits for take(),
  /// which waits for the system's lock; false when take() fails.
  bool hold(const FileKey& key, const std::function<std::optional<SystemLock>()>& take);
  /// The lock of directories hold() returned true for; destroying it gives
  /// each back once.
  std::unique_ptr<OutputLock> lock(std::vector<FileKey> keys);

 private:
  struct Held {
    SystemLock lock = -1;
    int count = 0;
    bool acquiring = true;  // a thread waits for the system's lock; others wait for it
  };
  void giveBack(const std::vector<FileKey>& keys);

  std::function<void(SystemLock)> release_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<FileKey, Held> held_;
};
