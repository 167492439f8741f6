/// ColorTable: a flat hash table from packed RGB (RGB::packed) to one small
/// value, for gathering the distinct colours of a whole picture quickly.
///
/// Open addressing, grown by doubling, so gathering n pixels costs O(n)
/// whatever the number of distinct colours (a photo has thousands). The
/// first value stored under a key stays. `sorted()` hands the entries back
/// in ascending RGB order, the order every colour walk uses.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

class ColorTable {
 public:
  ColorTable() : slots_(64, Slot{kEmpty, 0}), mask_(63), shift_(26) {}

  /// Stores value under key unless the key is there; returns whether it was new.
  bool insert(uint32_t key, uint8_t value = 0) {
    size_t i = slotOf(key);
    if (slots_[i].key == key) return false;
    // Growing only on a new key keeps the common case, a colour already
    // there, to one probe and one compare.
    if ((size_ + 1) * 2 > slots_.size()) {
      grow();
      i = slotOf(key);
    }
    slots_[i] = Slot{key, value};
    size_++;
    return true;
  }

  size_t size() const { return size_; }

  /// All entries, ascending by key.
  std::vector<std::pair<uint32_t, uint8_t>> sorted() const {
    std::vector<std::pair<uint32_t, uint8_t>> out;
    out.reserve(size_);
    for (const Slot& s : slots_)
      if (s.key != kEmpty) out.emplace_back(s.key, s.value);
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;  // no 24-bit colour packs to this
  struct Slot {
    uint32_t key;
    uint8_t value;
  };

  /// The slot holding key, or the empty slot where it belongs.
  size_t slotOf(uint32_t key) const {
    // Fibonacci hashing: the top bits of the product mix all channels.
    size_t i = static_cast<uint32_t>(key * 0x9E3779B1u) >> shift_;
    while (slots_[i].key != kEmpty && slots_[i].key != key) i = (i + 1) & mask_;
    return i;
  }

  void grow() {
    std::vector<Slot> old(slots_.size() * 2, Slot{kEmpty, 0});
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    shift_--;
    for (const Slot& s : old)
      if (s.key != kEmpty) slots_[slotOf(s.key)] = s;
  }

  std::vector<Slot> slots_;
  size_t mask_;
  unsigned shift_;  // 32 - log2(slot count)
  size_t size_ = 0;
};
