#include "c64shot.h"

#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace {

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// The cores stay in the build tree, which is writable also where the
// tool's own folder is not.
void setCoreDir() { setenv("C64SHOT_CORE_DIR", C64SHOT_CORE_DIR, 0); }

// Starts argv (argv[0] looked up in PATH) with standard output and error going to logPath.
pid_t start(const std::vector<std::string>& args, const std::string& logPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
  return pid;
}

int finish(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Picture readPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) throw std::runtime_error("cannot read " + path);
  image.format = PNG_FORMAT_RGB;
  Picture picture(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    throw std::runtime_error("cannot decode " + path);
  }
  return picture;
}

// The value of "key": "..." in the tool's state file, which it writes
// with every key once.
std::string jsonString(const std::string& json, const std::string& key) {
  size_t at = json.find("\"" + key + "\"");
  if (at == std::string::npos) throw std::runtime_error("state without " + key);
  size_t open = json.find('"', json.find(':', at) + 1);
  size_t close = json.find('"', open + 1);
  return json.substr(open + 1, close - open - 1);
}

}  // namespace

std::string c64shotPath() {
  const char* path = std::getenv("PIXFOLD_C64SHOT");
  return path && *path ? path : C64SHOT_DEFAULT;
}

std::string c64shotMissing() {
  for (const char* tool : {"node", "npm", "7z"})
    if (!onPath(tool)) return std::string(tool) + " is not installed";
  if (access(c64shotPath().c_str(), R_OK) != 0) return "no c64shot at " + c64shotPath();
  return "";
}

std::string installC64shotCores() {
  setCoreDir();
  std::filesystem::path script = std::filesystem::path(c64shotPath()).parent_path() / "install.sh";
  std::string log = std::string(C64SHOT_CORE_DIR) + ".log";
  std::filesystem::create_directories(C64SHOT_CORE_DIR);
  if (finish(start({"/bin/sh", script.string()}, log)) == 0) return "";
  return readFile(log);
}

std::vector<C64Frame> runC64(const std::vector<std::string>& programs, const std::string& dir, double seconds) {
  setCoreDir();
  std::vector<pid_t> pids;
  for (size_t i = 0; i < programs.size(); i++) {
    std::string base = dir + "/run" + std::to_string(i);
    pids.push_back(start({"node", c64shotPath(), programs[i], base + ".png", "--seconds", std::to_string(seconds),
                          "--palette", "pepto-pal", "--ram", base + ".ram", "--state", base + ".json"},
                         base + ".log"));
  }
  std::vector<int> statuses;
  for (pid_t pid : pids) statuses.push_back(finish(pid));

  std::vector<C64Frame> frames;
  for (size_t i = 0; i < programs.size(); i++) {
    std::string base = dir + "/run" + std::to_string(i);
    if (statuses[i] != 0)
      throw std::runtime_error("c64shot " + programs[i] + " exited with " + std::to_string(statuses[i]) + ":\n" +
                               readFile(base + ".log"));
    C64Frame frame;
    frame.screen = readPng(base + ".png");
    std::string ram = readFile(base + ".ram");
    if (ram.size() != 0x10000)
      throw std::runtime_error("c64shot wrote a RAM dump of " + std::to_string(ram.size()) + " bytes");
    frame.ram.assign(ram.begin(), ram.end());
    std::string state = readFile(base + ".json");
    std::string regs = jsonString(state, "regs_hex");
    for (size_t r = 0; r < frame.vic.size() && 2 * r + 1 < regs.size(); r++)
      frame.vic[r] = static_cast<uint8_t>(std::stoi(regs.substr(2 * r, 2), nullptr, 16));
    frame.pc = std::stoi(jsonString(state, "pc").substr(1), nullptr, 16);  // "$08DB"
    frames.push_back(std::move(frame));
  }
  return frames;
}

std::vector<C64Shots> runC64Shots(const std::vector<C64ShotsRun>& runs, const std::string& dir) {
  setCoreDir();
  auto joined = [](const auto& items, auto text) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : ",") + text(item);
    return out;
  };
  std::vector<pid_t> pids;
  for (size_t i = 0; i < runs.size(); i++) {
    const std::string base = dir + "/shots" + std::to_string(i);
    std::vector<std::string> args = {"node", c64shotPath(), runs[i].program, base + ".png", "--shots",
                                     joined(runs[i].times, [](double t) { return std::to_string(t); }),
                                     "--palette", "pepto-pal", "--ram", base + ".ram", "--state", base + ".json"};
    if (!runs[i].keys.empty()) {
      args.push_back("--keys");
      args.push_back(joined(runs[i].keys, [](const std::string& k) { return k; }));
    }
    pids.push_back(start(args, base + ".log"));
  }
  std::vector<int> statuses;
  for (pid_t pid : pids) statuses.push_back(finish(pid));

  std::vector<C64Shots> results;
  for (size_t i = 0; i < runs.size(); i++) {
    const std::string base = dir + "/shots" + std::to_string(i);
    if (statuses[i] != 0)
      throw std::runtime_error("c64shot " + runs[i].program + " exited with " + std::to_string(statuses[i]) + ":\n" +
                               readFile(base + ".log"));
    C64Shots shots;
    for (size_t k = 0; k < runs[i].times.size(); k++) shots.screens.push_back(readPng(base + "-" + std::to_string(k + 1) + ".png"));
    shots.last.screen = shots.screens.back();
    std::string ram = readFile(base + ".ram");
    shots.last.ram.assign(ram.begin(), ram.end());
    std::string state = readFile(base + ".json");
    std::string regs = jsonString(state, "regs_hex");
    for (size_t r = 0; r < shots.last.vic.size() && 2 * r + 1 < regs.size(); r++)
      shots.last.vic[r] = static_cast<uint8_t>(std::stoi(regs.substr(2 * r, 2), nullptr, 16));
    shots.last.pc = std::stoi(jsonString(state, "pc").substr(1), nullptr, 16);
    results.push_back(std::move(shots));
  }
  return results;
}
