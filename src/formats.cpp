#include "formats.h"

#include <array>
#include <initializer_list>
#include <span>

#include "text_format.h"

namespace {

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

std::vector<uint8_t> bytesOf(std::span<const uint8_t> block) { return {block.begin(), block.end()}; }

std::vector<FormatFile> koalaPainter(const Koala& k) {
  const uint8_t loadAddress[2] = {0x00, 0x60};
  return {{"", joined({loadAddress, k.Bitmap, k.ScreenColor, k.D800Color, {&k.BackgroundColor, 1}})}};
}

std::vector<FormatFile> artStudio(const Hires& h) {
  const uint8_t loadAddress[2] = {0x00, 0x20};
  const uint8_t padding[6] = {};
  return {{"", joined({loadAddress, h.Bitmap, h.ScreenColor, {&h.BorderColor, 1}, padding})}};
}

}  // namespace

std::vector<FormatFile> rawFiles(const PrgWriter& record) {
  if (auto* k = dynamic_cast<const Koala*>(&record)) {
    return {{".bitmap.bin", bytesOf(k->Bitmap)},
            {".screen.bin", bytesOf(k->ScreenColor)},
            {".colorram.bin", bytesOf(k->D800Color)},
            {".colors.bin", {k->BorderColor, k->BackgroundColor}}};
  }
  if (auto* h = dynamic_cast<const Hires*>(&record)) {
    return {{".bitmap.bin", bytesOf(h->Bitmap)}, {".screen.bin", bytesOf(h->ScreenColor)}, {".colors.bin", {h->BorderColor}}};
  }
  if (auto* c = dynamic_cast<const SingleColorCharset*>(&record)) {
    return {{".charset.bin", bytesOf(c->Bitmap)},
            {".screen.bin", bytesOf(c->Screen)},
            {".colors.bin", {c->BorderColor, c->BackgroundColor, c->ForegroundColor}}};
  }
  if (auto* c = dynamic_cast<const MultiColorCharset*>(&record)) {
    return {{".charset.bin", bytesOf(c->Bitmap)},
            {".screen.bin", bytesOf(c->Screen)},
            {".colors.bin", {c->BorderColor, c->BackgroundColor, c->D022Color, c->D023Color, c->CharColor}}};
  }
  if (auto* s = dynamic_cast<const SingleColorSprites*>(&record)) {
    return {{".sprites.bin", s->Bitmap}, {".colors.bin", {s->BackgroundColor, s->SpriteColor}}};
  }
  if (auto* s = dynamic_cast<const MultiColorSprites*>(&record)) {
    return {{".sprites.bin", s->Bitmap}, {".colors.bin", {s->BackgroundColor, s->D025Color, s->D026Color, s->SpriteColor}}};
  }
  if (auto* c = dynamic_cast<const CharsetWithColors*>(&record)) {
    return {{".charset.bin", bytesOf(c->Bitmap)},
            {".screen.bin", bytesOf(c->Screen)},
            {".colorram.bin", bytesOf(c->ColorRam)},
            {".colors.bin", {c->BorderColor, c->BackgroundColor, c->D022Color, c->D023Color}}};
  }
  if (auto* s = dynamic_cast<const SpritesWithColors*>(&record)) {
    return {{".sprites.bin", s->Bitmap}, {".colors.bin", {s->BackgroundColor, s->D025Color, s->D026Color}}};
  }
  return {};
}

bool parseOutputFormat(std::string_view name, OutputFormat* format) {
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
  switch (format) {
    case OutputFormat::kla:
      return mode == graphicsType::koala;
    case OutputFormat::art:
      return mode == graphicsType::hires;
    case OutputFormat::prg:
    case OutputFormat::raw:
    case OutputFormat::assembler:
    case OutputFormat::acme:
    case OutputFormat::c:
      return mode != static_cast<graphicsType>(0);
  }
  return false;
}

std::string formatsHolding(graphicsType mode) {
  std::vector<std::string_view> names;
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
  if (format != OutputFormat::raw) return {""};
  return {".bitmap.bin", ".charset.bin", ".sprites.bin", ".screen.bin", ".colorram.bin", ".colors.bin"};
}

Status formatFiles(const PrgWriter& record, OutputFormat format, std::vector<FormatFile>* files) {
  const graphicsType mode = record.mode();
  if (format == OutputFormat::prg) return Status::Error("prg files are written by the records themselves");
  if (format == OutputFormat::assembler || format == OutputFormat::acme || format == OutputFormat::c) {
    return Status::Error("source files are written by sources.h");
  }
  if (!formatHolds(format, mode)) {
    return errorf("format %s cannot hold a %q picture; %s can be written as %s", formatName(format), mode, mode,
                  formatsHolding(mode));
  }
  switch (format) {
    case OutputFormat::kla:
      *files = koalaPainter(dynamic_cast<const Koala&>(record));
      break;
    case OutputFormat::art:
      *files = artStudio(dynamic_cast<const Hires&>(record));
      break;
    default:
      *files = rawFiles(record);
      if (files->empty()) return errorf("format raw has no layout for %q pictures", mode);
      break;
  }
  return Status::OK();
}
