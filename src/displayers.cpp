#include "displayers.h"

#include <array>
#include <utility>

namespace {

using Program = std::pair<std::string_view, const std::span<const uint8_t>*>;

}  // namespace

// Every program the build assembles (the players' declared in player.h too).
#define PIXFOLD_PROGRAM(name) extern const std::span<const uint8_t> name##Displayer;
#include "programs.inc"
#undef PIXFOLD_PROGRAM

namespace {

// By its name in display/.
#define PIXFOLD_PROGRAM(name) Program{#name, &name##Displayer},
const Program programs[] = {
#include "programs.inc"
};
#undef PIXFOLD_PROGRAM

}  // namespace

std::span<const uint8_t> programNamed(std::string_view name) {
  if (name.empty()) return {};
  for (const auto& [programName, program] : programs)
    if (programName == name) return *program;
  return {};
}

std::span<const uint8_t> displayerProgram(graphicsType mode) { return programNamed(modeInfo(mode).displayer); }
