#include "records.h"

#include "text_format.h"

namespace {

// Writes header, then the data blocks, for the records whose header is
// either the load address or the displayer as it is.
Status writeWithHeader(ByteSink& sink, Displayer displayer, std::vector<Block> data, int64_t* written) {
  const std::vector<uint8_t> plain = defaultHeader();
  data.insert(data.begin(), displayer.empty() ? Block(plain) : displayer);
  return writeData(sink, data, written);
}

// Sprite files carry their parameter bytes right behind the displayer, in
// the header block; without displayer the file holds the sprites only.
Status writeSprites(ByteSink& sink, Displayer displayer, std::initializer_list<uint8_t> parameters,
                    const std::vector<uint8_t>& bitmap, int64_t* written) {
  std::vector<uint8_t> header = defaultHeader();
  if (!displayer.empty()) {
    header.assign(displayer.begin(), displayer.end());
    header.insert(header.end(), parameters);
  }
  return writeData(sink, {Block(header), Block(bitmap)}, written);
}

}  // namespace

Status writeData(ByteSink& sink, const std::vector<Block>& blocks, int64_t* total) {
  *total = 0;
  for (const Block& block : blocks) {
    int64_t n = 0;
    Status s = sink.write(block.data(), block.size(), &n);
    *total += n;
    if (!s.ok()) return s;
  }
  return Status::OK();
}

std::vector<uint8_t> defaultHeader() { return {0x00, 0x20}; }

Status Koala::WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const {
  const uint8_t colors = static_cast<uint8_t>(borderColor << 4 | backgroundColor);
  return writeWithHeader(sink, displayer, {bitmap, screenColor, d800Color, Block(&colors, 1)}, written);
}

Status Hires::WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const {
  return writeWithHeader(sink, displayer, {bitmap, screenColor, Block(&borderColor, 1)}, written);
}

Status SingleColorCharset::WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const {
  // The two colours are chosen by the converter but live on the C64 side;
  // the file holds the characters and the screen only.
  return writeWithHeader(sink, displayer, {bitmap, screen}, written);
}

Status MultiColorCharset::WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const {
  const uint8_t colors[5] = {charColor, backgroundColor, d022Color, d023Color, borderColor};
  return writeWithHeader(sink, displayer, {bitmap, screen, Block(colors)}, written);
}

Status SingleColorSprites::WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const {
  return writeSprites(sink, displayer, {columns, rows, backgroundColor, spriteColor}, bitmap, written);
}

Status MultiColorSprites::WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const {
  return writeSprites(sink, displayer, {columns, rows, backgroundColor, d025Color, spriteColor, d026Color}, bitmap,
                      written);
}

Status CharsetWithColors::WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const {
  const uint8_t colors[4] = {backgroundColor, d022Color, d023Color, borderColor};
  return writeWithHeader(sink, displayer, {bitmap, screen, colorRam, Block(colors)}, written);
}

Status SpritesWithColors::WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const {
  std::vector<uint8_t> header = defaultHeader();
  if (!displayer.empty()) {
    header.assign(displayer.begin(), displayer.end());
    header.insert(header.end(), {columns, rows});
  }
  const uint8_t shared[3] = {backgroundColor, d025Color, d026Color};
  return writeData(sink, {Block(header), Block(bitmap), Block(shared)}, written);
}

void appendValue(std::string& out, const SingleColorSprites& r) {
  out += '{';
  out += r.sourceFilename;
  out += ' ';
  appendValue(out, r.bitmap);
  out += sformat(" %d %d %d %d}", r.spriteColor, r.backgroundColor, r.columns, r.rows);
}

void appendValue(std::string& out, const MultiColorSprites& r) {
  out += '{';
  out += r.sourceFilename;
  out += ' ';
  appendValue(out, r.bitmap);
  out += sformat(" %d %d %d %d %d %d}", r.spriteColor, r.backgroundColor, r.d025Color, r.d026Color, r.columns,
                 r.rows);
}
