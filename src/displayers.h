/// The displayer and player programs, assembled from display/*.s at build
/// time, by name; the mode table (modes.h) gives each mode its programs.
///
/// Each program is the complete file start of its mode: load address $0801,
/// the BASIC line "2021 SYS2073 PIXFOLD 0.8" and the machine code, which
/// reads the picture data directly behind its own last byte.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "types.h"

/// The displayer of a mode (its row's displayer), load address included;
/// empty for a mode without one. Constant data, valid for the whole run.
std::span<const uint8_t> displayerProgram(graphicsType mode);

/// The program assembled from display/NAME.s; empty for a name the build
/// does not assemble, or an empty name.
std::span<const uint8_t> programNamed(std::string_view name);

/// The assembled programs, load address included (generated sources).
extern const std::span<const uint8_t> hiresDisplayer;
extern const std::span<const uint8_t> koalaDisplayer;
extern const std::span<const uint8_t> sccharsetDisplayer;
extern const std::span<const uint8_t> mccharsetDisplayer;
extern const std::span<const uint8_t> scspritesDisplayer;
extern const std::span<const uint8_t> mcspritesDisplayer;
/// The forms with a colour per cell or sprite; one sprite displayer serves
/// both sprite forms, whose sprites carry their own colours and modes.
extern const std::span<const uint8_t> sccharcolorsDisplayer;
extern const std::span<const uint8_t> mccharcolorsDisplayer;
extern const std::span<const uint8_t> spritecolorsDisplayer;
/// The extended background colour text mode.
extern const std::span<const uint8_t> ecmDisplayer;
/// Levels: the top-left screen, scrolled with the cursor keys.
extern const std::span<const uint8_t> levelDisplayer;
