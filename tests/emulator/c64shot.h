/// Runs C64 programs in the c64shot emulator tool (VICE under Node.js) and
/// reads back what it saw at the last frame: the screen, the RAM and the
/// VIC-II registers.
///
/// The tool, a Node.js script run with node (so it needs no execute bit), is
/// $PIXFOLD_C64SHOT, or by default the one in the shared tools beside the
/// source tree. Its emulator cores go to $C64SHOT_CORE_DIR, by
/// default a folder of the build tree.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.h"

/// What the emulator showed and held at the frame of its screenshot.
struct C64Frame {
  Picture screen;                 // 384x272, border included
  std::vector<uint8_t> ram;       // $0000-$ffff
  std::array<uint8_t, 64> vic{};  // last values written to $d000-$d03f
  int pc = -1;                    // program counter
  int cpuPort = -1;               // $01, the CPU port
};

/// The inner 320x200 screen starts here in C64Frame::screen.
constexpr int innerLeft = 32, innerTop = 35;

/// The tool's path.
std::string c64shotPath();

/// Empty when the emulator can run here; otherwise what is missing.
std::string c64shotMissing();

/// Fetches the emulator cores unless they are there. Empty on success,
/// otherwise the tool's output.
std::string installC64shotCores();

/// For a test suite's set-up: true when the emulator can run. Otherwise
/// *missing names what is absent (the suite skips) or *failure tells why
/// its cores could not be installed (the suite fails).
bool emulatorReady(std::string* missing, std::string* failure);

/// Runs every program at once in its own emulator, in PAL colours "pepto",
/// for `seconds` after its start; the frames come back in program order.
/// Work files go to `dir`. Throws std::runtime_error when a run fails.
std::vector<C64Frame> runC64(const std::vector<std::string>& programs, const std::string& dir, double seconds);

/// One emulator run with several screenshots and keys pressed on the way.
struct C64Session {
  std::string program;
  std::vector<double> shots;  // increasing; seconds after the program's start
  std::vector<std::pair<double, std::string>> keys;  // when, and c64shot's key name ("space", "a", ...)
  bool fromBoot = false;      // count the seconds from power-on instead
};

/// Runs every session at once in its own emulator, in PAL colours "pepto";
/// per session one frame per shot, in order. Only a session's last frame
/// holds the RAM, the registers, pc and cpuPort. Work files go to `dir`.
/// Throws std::runtime_error when a run fails.
std::vector<std::vector<C64Frame>> runC64Sessions(const std::vector<C64Session>& sessions, const std::string& dir);

/// The colour RAM ($d800-$dbe7, one nibble a cell) at the frame of run
/// `index` of the last runC64 into `dir`.
std::vector<uint8_t> colorRamOfRun(const std::string& dir, size_t index);

/// The frame of a suite whose emulator runs happen once, in its
/// SetUpTestSuite: it sets `missing` (what the emulator lacks) or `failure`
/// (why the runs failed) and works in `dir`. Every test then skips when the
/// emulator is missing and fails when the runs failed. Suite is the derived
/// class, so that each suite has its own.
template <typename Suite>
class EmulatorSuite : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!missing.empty()) GTEST_SKIP() << "emulator not available: " << missing;
    ASSERT_EQ(failure, "");
  }

  static inline std::string missing, failure;
  static inline std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
};
