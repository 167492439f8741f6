#include "records.h"

#include "format.h"
#include "options.h"

namespace {

// The displayer program of the mode when -display is on and one is known;
// nullptr means the plain $2000 load address is used.
const std::vector<uint8_t>* displayerFor(graphicsType mode) {
  if (!options.display) return nullptr;
  auto it = displayers.find(mode);
  return it == displayers.end() ? nullptr : &it->second;
}

// Writes header, then the data blocks, for the records whose header is
// either the load address or the displayer as it is.
Status writeWithHeader(ByteSink& sink, graphicsType mode, std::vector<Block> data, int64_t* written) {
  const std::vector<uint8_t> plain = defaultHeader();
  const std::vector<uint8_t>* displayer = displayerFor(mode);
  data.insert(data.begin(), displayer ? Block(*displayer) : Block(plain));
  return writeData(sink, data, written);
}

// Sprite files carry their parameter bytes right behind the displayer, in a
// block of their own so the table entry stays untouched.
Status writeSprites(ByteSink& sink, graphicsType mode, std::initializer_list<uint8_t> parameters,
                    const std::vector<uint8_t>& bitmap, int64_t* written) {
  const std::vector<uint8_t>* displayer = displayerFor(mode);
  std::vector<uint8_t> header = displayer ? *displayer : defaultHeader();
  if (displayer) header.insert(header.end(), parameters);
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

Status Koala::WriteTo(ByteSink& sink, int64_t* written) const {
  const uint8_t colors = static_cast<uint8_t>(BorderColor << 4 | BackgroundColor);
  return writeWithHeader(sink, mode(), {Bitmap, ScreenColor, D800Color, Block(&colors, 1)}, written);
}

Status Hires::WriteTo(ByteSink& sink, int64_t* written) const {
  return writeWithHeader(sink, mode(), {Bitmap, ScreenColor, Block(&BorderColor, 1)}, written);
}

Status SingleColorCharset::WriteTo(ByteSink& sink, int64_t* written) const {
  // The two colours are chosen by the converter but live on the C64 side;
  // the file holds the characters and the screen only.
  return writeWithHeader(sink, mode(), {Bitmap, Screen}, written);
}

Status MultiColorCharset::WriteTo(ByteSink& sink, int64_t* written) const {
  const uint8_t colors[5] = {CharColor, BackgroundColor, D022Color, D023Color, BorderColor};
  return writeWithHeader(sink, mode(), {Bitmap, Screen, Block(colors)}, written);
}

Status SingleColorSprites::WriteTo(ByteSink& sink, int64_t* written) const {
  return writeSprites(sink, mode(), {Columns, Rows, BackgroundColor, SpriteColor}, Bitmap, written);
}

Status MultiColorSprites::WriteTo(ByteSink& sink, int64_t* written) const {
  return writeSprites(sink, mode(), {Columns, Rows, BackgroundColor, D025Color, SpriteColor, D026Color}, Bitmap,
                      written);
}

void appendValue(std::string& out, const SingleColorSprites& r) {
  out += '{';
  out += r.SourceFilename;
  out += ' ';
  appendValue(out, r.Bitmap);
  out += sformat(" %d %d %d %d}", r.SpriteColor, r.BackgroundColor, r.Columns, r.Rows);
}

void appendValue(std::string& out, const MultiColorSprites& r) {
  out += '{';
  out += r.SourceFilename;
  out += ' ';
  appendValue(out, r.Bitmap);
  out += sformat(" %d %d %d %d %d %d}", r.SpriteColor, r.BackgroundColor, r.D025Color, r.D026Color, r.Columns,
                 r.Rows);
}
