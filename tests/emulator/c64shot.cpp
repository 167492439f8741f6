/*
 * Runs C64 programs in an external Node.js emulator tool and turns the files it leaves behind into
 * C64Frame values. A run goes through three stages: start spawns one child per program or session
 * with its output in a log file, finish collects the exit codes, and readPng and readDumps load
 * the screenshots, RAM dump and state file. The stages are joined by file names alone, a base of
 * dir plus "run" or "session" and the index. emulatorReady belongs before the runs, since it
 * checks the tools and installs the cores.
 */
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
  // For "/bin:/usr/bin" (13 characters) the entries end at 4 and 13, and start moves from 0 to 5
  // to 14, which ends the loop.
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
  // The actions run in the order they were added, so descriptor 1 is already the log when 2 is
  // duplicated from it. Sharing one open file also keeps the two streams from overwriting each
  // other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // posix_spawnp takes non-const char pointers. They point into the strings of this copy, which
  // must stay unchanged until the spawn returns.
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself. A program that starts and fails later shows up
  // in finish instead.
  if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
  return pid;
}

// Waits for the child and folds its end into one number: exit code 3 gives 3, death by signal 9
// gives 137, and a failed wait gives -1. The callers take anything but 0 as failure.
int finish(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Picture readPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) throw std::runtime_error("cannot read " + path);
  // The begin call filled in the file's own format. Setting another one before the finish call
  // makes libpng convert to three bytes a pixel, and the row stride of 0 there means rows without
  // padding.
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
  // The quotes are part of the search, so a key does not match inside a longer one. In "pc":
  // "$08DB" the key is found at 0, the colon at 4 and the value's quotes at 6 and 12, which leaves
  // the five characters $08DB.
  size_t at = json.find("\"" + key + "\"");
  if (at == std::string::npos) throw std::runtime_error("state without " + key);
  size_t open = json.find('"', json.find(':', at) + 1);
  size_t close = json.find('"', open + 1);
  return json.substr(open + 1, close - open - 1);
}

// The RAM dump and the state file of a run's last frame into `frame`.
void readDumps(const std::string& base, C64Frame& frame) {
  std::string ram = readFile(base + ".ram");
  // 65536 bytes cover the whole address space, so a C64 address can serve directly as an index
  // into frame.ram.
  if (ram.size() != 0x10000)
    throw std::runtime_error("c64shot wrote a RAM dump of " + std::to_string(ram.size()) + " bytes");
  frame.ram.assign(ram.begin(), ram.end());
  std::string state = readFile(base + ".json");
  std::string regs = jsonString(state, "regs_hex");
  // Two hex digits make a register: $d020 is r = 32, digits 64 and 65. If the string is shorter,
  // the remaining registers keep their 0.
  for (size_t r = 0; r < frame.vic.size() && 2 * r + 1 < regs.size(); r++)
    frame.vic[r] = static_cast<uint8_t>(std::stoi(regs.substr(2 * r, 2), nullptr, 16));
  frame.pc = std::stoi(jsonString(state, "pc").substr(1), nullptr, 16);  // "$08DB"
  size_t port = state.find("\"cpu_port\"");
  if (port == std::string::npos) throw std::runtime_error("state without cpu_port");
  // jsonString takes the first match, so the text is cut at cpu_port to pass over any "data" key
  // before it.
  frame.cpuPort = std::stoi(jsonString(state.substr(port), "data").substr(1), nullptr, 16);  // "$37"
}

std::string joined(const std::vector<std::string>& items) {
  std::string list;
  for (const std::string& item : items) list += (list.empty() ? "" : ",") + item;
  return list;
}

// Seconds as c64shot reads them; to_string's six decimals are exact enough.
std::string secondsText(double value) { return std::to_string(value); }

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
  // This also creates the parent folder, which must exist before start can open the log beside the
  // core folder.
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
  // All children are started before the first wait, so they run side by side. All are waited for
  // before a status is judged, so one failed run leaves no other behind.
  for (pid_t pid : pids) statuses.push_back(finish(pid));

  std::vector<C64Frame> frames;
  for (size_t i = 0; i < programs.size(); i++) {
    std::string base = dir + "/run" + std::to_string(i);
    if (statuses[i] != 0)
      throw std::runtime_error("c64shot " + programs[i] + " exited with " + std::to_string(statuses[i]) + ":\n" +
                               readFile(base + ".log"));
    C64Frame frame;
    frame.screen = readPng(base + ".png");
    readDumps(base, frame);
    frames.push_back(std::move(frame));
  }
  return frames;
}

std::vector<std::vector<C64Frame>> runC64Sessions(const std::vector<C64Session>& sessions, const std::string& dir) {
  setCoreDir();
  std::vector<pid_t> pids;
  for (size_t i = 0; i < sessions.size(); i++) {
    const C64Session& session = sessions[i];
    // readDumps fills frames.back() below, which needs at least one shot.
    if (session.shots.empty()) throw std::runtime_error("a session without shots: " + session.program);
    std::string base = dir + "/session" + std::to_string(i);
    std::vector<std::string> shots, keys;
    for (double t : session.shots) shots.push_back(secondsText(t));
    // A key press becomes time, colon and name, such as 2.000000:space, and joined puts commas
    // between several.
    for (const auto& [t, key] : session.keys) keys.push_back(secondsText(t) + ":" + key);
    std::vector<std::string> args = {"node", c64shotPath(), session.program, base + ".png", "--shots", joined(shots),
                                     "--palette", "pepto-pal", "--ram", base + ".ram", "--state", base + ".json"};
    if (!keys.empty()) args.insert(args.end(), {"--keys", joined(keys)});
    if (session.fromBoot) args.push_back("--from-boot");
    pids.push_back(start(args, base + ".log"));
  }
  std::vector<int> statuses;
  for (pid_t pid : pids) statuses.push_back(finish(pid));

  std::vector<std::vector<C64Frame>> runs;
  for (size_t i = 0; i < sessions.size(); i++) {
    std::string base = dir + "/session" + std::to_string(i);
    if (statuses[i] != 0)
      throw std::runtime_error("c64shot " + sessions[i].program + " exited with " + std::to_string(statuses[i]) +
                               ":\n" + readFile(base + ".log"));
    std::vector<C64Frame> frames(sessions[i].shots.size());
    // The tool numbers the shots from 1, so frames[0] of session 0 comes from session0-1.png.
    for (size_t k = 0; k < frames.size(); k++) frames[k].screen = readPng(base + "-" + std::to_string(k + 1) + ".png");
    // The dumps describe the last shot; earlier frames keep an empty ram and -1 for pc and
    // cpuPort.
    readDumps(base, frames.back());
    runs.push_back(std::move(frames));
  }
  return runs;
}

// Reads the state file that runC64 left in dir, so it must be called after that run and before
// another one writes the same index there.
std::vector<uint8_t> colorRamOfRun(const std::string& dir, size_t index) {
  std::string hex = jsonString(readFile(dir + "/run" + std::to_string(index) + ".json"), "color_ram_hex");
  // One hex digit for each of the 40 x 25 screen cells.
  if (hex.size() != 1000) throw std::runtime_error("colour RAM of " + std::to_string(hex.size()) + " nibbles");
  std::vector<uint8_t> nibbles;
  for (char c : hex) nibbles.push_back(static_cast<uint8_t>(std::stoi(std::string(1, c), nullptr, 16)));
  return nibbles;
}

bool emulatorReady(std::string* missing, std::string* failure) {
  *missing = c64shotMissing();
  // Installing needs these tools, so it is not tried without them, and *failure then stays as the
  // caller had it.
  if (!missing->empty()) return false;
  *failure = installC64shotCores();
  if (!failure->empty()) {
    *failure = "installing the emulator cores failed:\n" + *failure;
    return false;
  }
  return true;
}
