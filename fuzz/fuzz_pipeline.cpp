// Fuzz target: the whole run in memory. Load, analyse, convert in the
// detected or a forced mode, with and without bitpair lists, write the
// output records, and for several pictures the animation run with its
// frame differences. The input format is in pipeline_input.h.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "displayers.h"
#include "format.h"
#include "memory_fs.h"
#include "options.h"
#include "palettes.h"
#include "pipeline_input.h"
#include "png_encode.h"
#include "run.h"
#include "types.h"

namespace {

std::string bitpairText(const uint8_t* header) {
  std::string text;
  for (int i = 0; i < header[2] % 5; i++) {
    if (i) text += ',';
    int value = header[3 + i] % 18 - 1;
    text += value == 16 ? "x" : std::to_string(value);
  }
  return text;
}

// A raw part as a PNG of the size and palette the header chose.
std::string rawPicture(const uint8_t* header, std::string_view part) {
  const PipelineSize size = pipelineSizes[header[7] & 7];
  const Palette& palette = c64Palettes[(header[7] >> 3) % c64Palettes.size()].colors;
  uint8_t base[4] = {0, 1, 2, 3};
  for (size_t i = 0; i < 4 && i < part.size(); i++) base[i] = static_cast<uint8_t>(part[i]) & 15;
  std::string_view pixels = part.size() > 4 ? part.substr(4) : std::string_view{};

  std::vector<uint8_t> rgb(static_cast<size_t>(size.width) * static_cast<size_t>(size.height) * 3);
  const int cellsAcross = (size.width + 7) / 8;
  for (int y = 0; y < size.height; y++) {
    for (int x = 0; x < size.width; x++) {
      uint8_t index = base[0];
      if (!pixels.empty()) {
        size_t cell = static_cast<size_t>(y / 8) * static_cast<size_t>(cellsAcross) + static_cast<size_t>(x / 8);
        auto b = static_cast<uint8_t>(
            pixels[(cell * 64 + static_cast<size_t>(y % 8) * 8 + static_cast<size_t>(x % 8)) % pixels.size()]);
        index = (b & 0x80) ? (b & 15) : base[b & 3];
      }
      const RGB& c = palette[index].rgb;
      uint8_t* p = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(size.width) + static_cast<size_t>(x)) * 3];
      p[0] = c.R;
      p[1] = c.G;
      p[2] = c.B;
    }
  }
  return encodePng(size.width, size.height, rgb);
}

struct Outcome {
  std::string error;  // empty on success
  std::string out, err;
  std::map<std::string, std::string> outputs;
};

Outcome runOnce(const std::map<std::string, std::string>& files, const std::vector<std::string>& names) {
  ConsoleCapture console;
  MemoryFileSystem fs;
  fs.files = files;
  UseFileSystem use(fs);
  Status s = processFiles(names);
  FUZZ_CHECK(fs.open == 0);
  if (s.ok()) FUZZ_CHECK(!fs.outputs.empty());
  for (const auto& [name, bytes] : fs.outputs) {
    // Every file written is a program file: load address first.
    FUZZ_CHECK(bytes.size() >= 2);
  }
  return {s.ok() ? "" : s.message(), console.out(), console.errWithoutDates(), fs.outputs};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < pipelineHeaderSize) return -1;  // not worth keeping in the corpus
  const uint8_t* header = data;
  const uint8_t flags = header[1];

  options = Options{};
  options.quiet = true;
  options.mode = pipelineModes[header[0] % pipelineModes.size()];
  options.forcedGraphicsType = stringToGraphicsType(options.mode);
  options.noGuess = flags & flagNoGuess;
  options.noPack = flags & flagNoPack;
  options.display = flags & flagDisplay;
  options.verbose = flags & flagVerbose;
  options.bitpairColors = bitpairText(header);
  displayers.clear();
  if (options.display) initDisplayers();

  const bool raw = flags & flagRaw;
  const size_t count = (flags & flagThreeFiles) ? 3 : (flags & flagTwoFiles) ? 2 : 1;
  std::string_view body(reinterpret_cast<const char*>(data) + pipelineHeaderSize, size - pipelineHeaderSize);
  const size_t partSize = body.size() / count;

  std::map<std::string, std::string> files;
  std::vector<std::string> names;
  for (size_t i = 0; i < count; i++) {
    std::string_view part = body.substr(i * partSize, i + 1 == count ? std::string_view::npos : partSize);
    std::string name = std::string(1, static_cast<char>('a' + i)) + (!raw && (flags & flagGifName) ? ".gif" : ".png");
    files[name] = raw ? rawPicture(header, part) : std::string(part);
    names.push_back(name);
  }

  // The same input twice: the outcome, the console and every byte written
  // must repeat exactly.
  Outcome first = runOnce(files, names);
  Outcome second = runOnce(files, names);
  FUZZ_CHECK(first.error == second.error);
  FUZZ_CHECK(first.out == second.out && first.err == second.err);
  FUZZ_CHECK(first.outputs == second.outputs);
  return 0;
}
