// Times whole processes side by side: the commands run in turn, A B C A B C
// ..., so that a machine that gets busier or quieter meanwhile slows each
// of them alike, and each ratio is taken between runs made next to each
// other. Prints, per command, the median wall time, the median of its
// ratios to the first command, and its peak resident memory.
// Usage: pixfold_interleave RUNS -- REFERENCE ARGS... [-- COMMAND ARGS...]...
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Timing {
  double milliseconds = 0;
  long peakKilobytes = 0;
};

// Runs one command with its output discarded; exits the program if it fails.
// posix_spawn starts it the cheapest way, for the times; but its child
// shares this process's memory until the exec, and the kernel counts that
// towards the child's peak. So the peaks come from forked runs (the warm-up),
// whose child holds only a copy of this process's few written pages.
Timing runOnce(const std::vector<char*>& argv, bool forked) {
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (forked) {
    pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execv(argv[0], argv.data());
      _exit(127);
    }
  } else {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  if (pid < 0) {
    std::fprintf(stderr, "cannot run %s\n", argv[0]);
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed with status %d\n", argv[0], status);
    std::exit(1);
  }
  return {std::chrono::duration<double, std::milli>(end - start).count(), usage.ru_maxrss};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::string(argv[2]) != "--") {
    std::fprintf(stderr, "usage: %s RUNS -- REFERENCE ARGS... [-- COMMAND ARGS...]...\n", argv[0]);
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  std::vector<std::vector<char*>> commands;
  for (int i = 2; i < argc; i++) {
    if (std::string(argv[i]) == "--") {
      commands.emplace_back();
    } else {
      commands.back().push_back(argv[i]);
    }
  }
  for (auto& command : commands) command.push_back(nullptr);

  const int warmup = std::max(1, runs / 10);
  std::vector<std::vector<double>> times(commands.size()), ratios(commands.size());
  std::vector<long> peaks(commands.size(), 0);
  for (int run = -warmup; run < runs; run++) {
    std::vector<double> round;
    for (size_t c = 0; c < commands.size(); c++) {
      const Timing t = runOnce(commands[c], run < 0);
      round.push_back(t.milliseconds);
      if (run < 0) peaks[c] = std::max(peaks[c], t.peakKilobytes);
    }
    if (run < 0) continue;
    for (size_t c = 0; c < commands.size(); c++) {
      times[c].push_back(round[c]);
      ratios[c].push_back(round[c] / round[0]);
    }
  }
  // One line per command: median ms, median ratio to the reference, peak KB.
  for (size_t c = 0; c < commands.size(); c++) {
    std::printf("%.3f %.3f %ld\n", median(times[c]), median(ratios[c]), peaks[c]);
  }
  return 0;
}
