/*
 * Maps output formats to their names, extensions and the modes they can hold, and builds the kla,
 * art and raw files of a record. formatFiles is the entry point for the bytes: it turns down the
 * formats made elsewhere, asks formatHolds about the mode, then has rawFiles split the record into
 * blocks. Those blocks are handed out as they are for raw, or joined into one file by koalaPainter
 * or artStudio.
 */
#include "formats.h"

#include <array>
#include <initializer_list>
#include <span>

#include "text_format.h"

namespace {

// The order matters: formatNames lists the names this way, and formatsHolding looks only at the
// first pictureFormats entries, so the picture formats must stay in front of the source formats.
constexpr std::array<OutputFormat, 7> allFormats = {OutputFormat::prg,       OutputFormat::kla,  OutputFormat::art,
                                                    OutputFormat::raw,       OutputFormat::assembler,
                                                    OutputFormat::acme,      OutputFormat::c};
// The formats of picture files, which a refusal names as it always has:
// the source formats hold every mode.
constexpr size_t pictureFormats = 4;

// "a, b or c"
std::string listOf(const std::vector<std::string_view>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); i++) {
    // The separator goes before each name but the first, and the last one gets the word: three
    // names give "a, b or c", two give "a or b", one stands alone.
    if (i) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

// The bytes of the blocks one after another.
std::vector<uint8_t> joined(std::initializer_list<std::span<const uint8_t>> blocks) {
  std::vector<uint8_t> bytes;
  for (auto block : blocks) bytes.insert(bytes.end(), block.begin(), block.end());
  return bytes;
}

// kla and art are the raw blocks of a koala or hires record (bitmap,
// screen, colour RAM, then border and background) behind their own load
// address.
std::vector<FormatFile> koalaPainter(const std::vector<FormatFile>& raw) {
  const uint8_t loadAddress[2] = {0x00, 0x60};
  if (raw.size() != 4) return {};
  // raw[3] is the colour register block, border first and background second; a block too short to
  // hold the background gives 0.
  const uint8_t background = raw[3].bytes.size() > 1 ? raw[3].bytes[1] : 0;
  // With full blocks this makes 2 + 8000 + 1000 + 1000 + 1 = 10003 bytes.
  return {{"", joined({loadAddress, raw[0].bytes, raw[1].bytes, raw[2].bytes, {&background, 1}})}};
}

std::vector<FormatFile> artStudio(const std::vector<FormatFile>& raw) {
  const uint8_t loadAddress[2] = {0x00, 0x20};
  const uint8_t padding[6] = {};
  if (raw.size() != 3) return {};
  const uint8_t border = raw[2].bytes.empty() ? 0 : raw[2].bytes[0];
  return {{"", joined({loadAddress, raw[0].bytes, raw[1].bytes, {&border, 1}, padding})}};
}

}  // namespace

std::vector<FormatFile> rawFiles(const PrgWriter& record) {
  // The record hands over the files of its mode's raw layout; a record and
  // a row that disagree leave none.
  const std::vector<std::string_view>& suffixes = modeInfo(record.mode()).rawFiles;
  std::vector<std::vector<uint8_t>> blocks = record.rawBlocks();
  if (blocks.empty() || blocks.size() != suffixes.size()) return {};
  std::vector<FormatFile> files;
  // Suffix and block are paired by position alone, so the mode's row must name its suffixes in the
  // order in which rawBlocks returns the blocks.
  for (size_t i = 0; i < blocks.size(); i++) files.push_back({std::string(suffixes[i]), std::move(blocks[i])});
  return files;
}

bool parseOutputFormat(std::string_view name, OutputFormat* format) {
  // Comparing against formatName keeps one spelling for both directions; *format is left untouched
  // when nothing matches.
  for (OutputFormat f : allFormats) {
    if (formatName(f) == name) {
      *format = f;
      return true;
    }
  }
  return false;
}

std::string_view formatName(OutputFormat format) {
  switch (format) {
    case OutputFormat::prg:
      return "prg";
    case OutputFormat::kla:
      return "kla";
    case OutputFormat::art:
      return "art";
    case OutputFormat::raw:
      return "raw";
    case OutputFormat::assembler:
      return "asm";
    case OutputFormat::acme:
      return "acme";
    case OutputFormat::c:
      return "c";
  }
  return "prg";
}

std::string_view formatExtension(OutputFormat format) {
  switch (format) {
    case OutputFormat::prg:
      return ".prg";
    case OutputFormat::kla:
      return ".kla";
    case OutputFormat::art:
      return ".art";
    case OutputFormat::raw:
      return "";
    case OutputFormat::assembler:
      return ".s";
    case OutputFormat::acme:
      return ".a";
    case OutputFormat::c:
      return ".h";
  }
  return ".prg";
}

bool formatHolds(OutputFormat format, graphicsType mode) {
  const ModeInfo& info = modeInfo(mode);
  // An unknown mode is refused before the switch, or the formats that take every mode would accept
  // it.
  if (info.mode == graphicsType::unknown) return false;
  switch (format) {
    case OutputFormat::kla: return info.koalaPainter;
    case OutputFormat::art: return info.artStudio;
    case OutputFormat::prg:
    case OutputFormat::raw:
    case OutputFormat::assembler:
    case OutputFormat::acme:
    case OutputFormat::c: return true;
  }
  return false;
}

std::string formatsHolding(graphicsType mode) {
  std::vector<std::string_view> names;
  // For a hires picture prg, art and raw pass and kla does not, which reads "prg, art or raw".
  for (size_t i = 0; i < pictureFormats; i++) {
    if (formatHolds(allFormats[i], mode)) names.push_back(formatName(allFormats[i]));
  }
  return listOf(names);
}

std::string formatNames() {
  std::vector<std::string_view> names;
  for (OutputFormat f : allFormats) names.push_back(formatName(f));
  return listOf(names);
}

std::vector<std::string_view> formatSuffixes(OutputFormat format) {
  // One empty suffix, not an empty list: the output name itself is the one file.
  if (format != OutputFormat::raw) return {""};
  return {".bitmap.bin", ".charset.bin", ".sprites.bin", ".screen.bin",  ".colorram.bin", ".colors.bin",
          ".level.bin",  ".map.bin",     ".tiles.bin",   ".tilemap.bin", ".colormap.bin"};
}

Status formatFiles(const PrgWriter& record, OutputFormat format, std::vector<FormatFile>* files) {
  const graphicsType mode = record.mode();
  // The formats made elsewhere need their own refusals here, because formatHolds says yes to them
  // for each known mode.
  if (format == OutputFormat::prg) return Status::Error("prg files are written by the records themselves");
  if (format == OutputFormat::assembler || format == OutputFormat::acme || format == OutputFormat::c) {
    return Status::Error("source files are written by sources.h");
  }
  if (!formatHolds(format, mode)) {
    return errorf("format %s cannot hold a %q picture; %s can be written as %s", formatName(format), mode, mode,
                  formatsHolding(mode));
  }
  std::vector<FormatFile> raw = rawFiles(record);
  if (raw.empty()) return errorf("format raw has no layout for %q pictures", mode);
  switch (format) {
    case OutputFormat::kla: *files = koalaPainter(raw); break;
    case OutputFormat::art: *files = artStudio(raw); break;
    case OutputFormat::raw: *files = std::move(raw); break;
    case OutputFormat::prg:
    case OutputFormat::assembler:
    case OutputFormat::acme:
    case OutputFormat::c: break;  // refused above
  }
  return Status::OK();
}
