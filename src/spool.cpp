/*
 * Lays all blocks end to end in one run of bytes, held in memory_ until an append would pass
 * memoryLimit, then in a scratch file that first receives the earlier bytes at the same offsets.
 * blocks_ keeps each block's offset and size, so read finds a block alike in either store. Whether
 * file_ is set decides which store is used.
 */
#include "spool.h"

#include <cerrno>
#include <cstring>

#include "system.h"
#include "text_format.h"

namespace {
Status failure(const char* what) { return errorf("%s the scratch file failed: %s", what, std::strerror(errno)); }
}  // namespace

Spool::~Spool() {
  if (file_) std::fclose(file_);
}

Status Spool::append(std::span<const uint8_t> block) {
  if (!file_ && end_ + block.size() <= memoryLimit) {
    memory_.insert(memory_.end(), block.begin(), block.end());
    blocks_.push_back({end_, block.size()});
    end_ += block.size();
    return Status::OK();
  }
  if (!file_) {
    file_ = openScratchFile();
    if (!file_) return failure("creating");
    if (!memory_.empty() && std::fwrite(memory_.data(), 1, memory_.size(), file_) != memory_.size()) {
      return failure("writing");
    }
    memory_ = {};
  }
  // A read may have moved the position, and a C stream needs a seek between reading and writing.
  if (!seekScratchFile(file_, end_)) return failure("writing");
  if (!block.empty() && std::fwrite(block.data(), 1, block.size(), file_) != block.size()) return failure("writing");
  blocks_.push_back({end_, block.size()});
  end_ += block.size();
  return Status::OK();
}

Status Spool::read(size_t number, std::vector<uint8_t>* out) {
  // at() throws std::out_of_range for a number not below size().
  const Place place = blocks_.at(number);
  if (!file_) {
    out->assign(memory_.begin() + static_cast<std::ptrdiff_t>(place.offset),
                memory_.begin() + static_cast<std::ptrdiff_t>(place.offset + place.size));
    return Status::OK();
  }
  out->resize(place.size);
  if (place.size == 0) return Status::OK();
  if (std::fflush(file_) != 0 || !seekScratchFile(file_, place.offset)) {
    return failure("reading");
  }
  if (std::fread(out->data(), 1, place.size, file_) != place.size) return failure("reading");
  return Status::OK();
}
