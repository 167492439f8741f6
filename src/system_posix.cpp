#include <sched.h>

#include <algorithm>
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

std::FILE* openScratchFile() { return std::tmpfile(); }

bool seekScratchFile(std::FILE* file, uint64_t offset) {
  return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
}
