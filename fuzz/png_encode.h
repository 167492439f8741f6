/// Encodes an RGB picture as a PNG in memory, for fuzz targets that build
/// their pictures from the input bytes instead of decoding them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// width*height*3 bytes, rows top to bottom. Fast rather than small.
std::string encodePng(int width, int height, const std::vector<uint8_t>& rgb);
