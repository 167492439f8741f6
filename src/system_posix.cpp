#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "system.h"

int availableCores() {
#ifdef __linux__  // the cores this process may run on, which a container or taskset narrows
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

size_t pathRootLength(std::string_view path) { return !path.empty() && (path[0] == '/' || path[0] == '\\') ? 1 : 0; }

std::FILE* openScratchFile(std::string* place) {
  const char* tmpdir = std::getenv("TMPDIR");
  *place = tmpdir && *tmpdir ? tmpdir : "/tmp";
  int fd = -1;
  errno = EOPNOTSUPP;
#ifdef O_TMPFILE  // Linux: a file that never has a name
  fd = ::open(place->c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a named one, unlinked at once.
    std::string name = *place + "/pixfold-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
  }
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "w+b");
  if (!file) {
    const int err = errno;
    ::close(fd);
    errno = err;
  }
  return file;
}

bool seekScratchFile(std::FILE* file, uint64_t offset) {
  return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
}
