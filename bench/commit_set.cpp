// How long a set of outputs takes to go in place, as an animation's frame
// files do: N small files written into DIR as one set (created, then
// replacing the set before, which keeps the old files aside until the set
// is kept), against the same files written one by one.
//
//   pixfold_commit_set DIR [N]     (N defaults to 65536)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "output_file.h"

namespace {

Status fill(ByteSink& sink) {
  static const std::vector<uint8_t> bytes(100, 0x2a);  // a small frame file
  int64_t written = 0;
  return sink.write(bytes.data(), bytes.size(), &written);
}

double seconds(const std::chrono::steady_clock::time_point& since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [N]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const int n = argc > 2 ? std::atoi(argv[2]) : 65536;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto name = [&](int i) { return dir + "/anim.frame" + std::to_string(i) + ".prg"; };
  const std::unique_ptr<FileSystem> files = newRealFileSystem();
  std::printf("| %d files | seconds |\n|---|---:|\n", n);
  for (const char* pass : {"one set, new names", "one set, replacing the set before"}) {
    const auto start = std::chrono::steady_clock::now();
    OutputSet set(*files);
    for (int i = 0; i < n; i++) {
      if (Status s = set.write(name(i), "WriteTo %q failed: %v", fill); !s.ok()) {
        std::fprintf(stderr, "%s\n", s.message().c_str());
        return 1;
      }
    }
    const double written = seconds(start);
    set.keep();
    std::printf("| %s: written and in place | %.2f |\n| %s: with the old files dropped | %.2f |\n", pass, written,
                pass, seconds(start));
  }
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < n; i++) {
    if (Status s = writeOutputFile(*files, name(i), "WriteTo %q failed: %v", fill); !s.ok()) return 1;
  }
  std::printf("| one by one, replacing (no set) | %.2f |\n", seconds(start));
  std::filesystem::remove_all(dir);
  return 0;
}
