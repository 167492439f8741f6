/// The benchmark's input files: their names inside the input directory,
/// the mode each picture must be detected as, and the writer that makes
/// them all (pictures as 8-bit RGB PNG, the koala picture also as 4-bit and
/// 8-bit palette PNG and inside a 384x272 screenshot's border, the
/// animation also as one GIF with a global palette, LZW-compressed as GIF
/// tools write it).
#pragma once

#include <string>
#include <vector>

#include "types.h"

struct PictureInput {
  std::string name;  // as the figures name it
  std::string file;  // inside the input directory
  graphicsType mode;
};

/// The single pictures, in the order the figures list them.
const std::vector<PictureInput>& pictureInputs();

/// The two animation lengths measured, to show growth per frame.
inline constexpr int shortAnimationFrames = 50;
inline constexpr int longAnimationFrames = 500;

/// "frames/frame007.png": frame i of the animation as its own PNG.
std::string animationFramePng(int frame);
/// "anim50.gif": the first `frames` frames as one animated GIF.
std::string animationGif(int frames);

/// Writes every input into dir (which must exist). Throws on failure.
void writeInputs(const std::string& dir);
