/// Shared value types: colours, colour maps, graphics modes, bitpair lists.
///
/// Colour maps are small (never more than 64 entries), so they are sorted
/// arrays rather than hash maps: every walk visits the keys in ascending
/// order, which for RGB keys means by R, then G, then B. That order is also
/// the order in which maps print, and it makes every output repeatable.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "status.h"

/// One colour at 8 bits per channel; the key of every colour map.
struct RGB {
  uint8_t R = 0, G = 0, B = 0;

  uint32_t packed() const { return (uint32_t(R) << 16) | (uint32_t(G) << 8) | B; }
  friend bool operator==(const RGB& a, const RGB& b) { return a.packed() == b.packed(); }
  friend bool operator<(const RGB& a, const RGB& b) { return a.packed() < b.packed(); }

  /// Sum of the absolute channel differences (0 to 765).
  double distanceTo(const RGB& other) const;
};

/// A C64 colour index with the RGB it was found under.
struct colorInfo {
  uint8_t ColorIndex = 0;
  RGB rgb;
  friend bool operator==(const colorInfo&, const colorInfo&) = default;
};

/// Ordered map on a sorted array. Keys must have operator< and operator==.
///
/// Up to `Inline` entries (a cell's colours, a cell's bitpairs) live inside
/// the map itself, so the thousand cell maps of a picture need no heap
/// allocation each; larger maps keep their entries in a vector.
template <typename K, typename V, size_t Inline = 4>
class SmallMap {
 public:
  using Entry = std::pair<K, V>;
  using const_iterator = const Entry*;

  SmallMap() = default;
  explicit SmallMap(size_t reserve) {
    if (reserve > Inline) heap_.reserve(reserve);
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    heap_.clear();
    size_ = 0;
  }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size_; }

  /// The value stored under key, or nullptr.
  const V* find(const K& key) const {
    const Entry* it = lower(key);
    return (it != end() && it->first == key) ? &it->second : nullptr;
  }
  bool contains(const K& key) const { return find(key) != nullptr; }

  /// Inserts or overwrites.
  void set(const K& key, V value) {
    Entry* it = lower(key);
    if (it != data() + size_ && it->first == key) {
      it->second = std::move(value);
    } else {
      insertAt(static_cast<size_t>(it - data()), Entry(key, std::move(value)));
    }
  }
  /// Inserts only when the key is new; returns whether it was.
  bool insert(const K& key, V value) {
    Entry* it = lower(key);
    if (it != data() + size_ && it->first == key) return false;
    insertAt(static_cast<size_t>(it - data()), Entry(key, std::move(value)));
    return true;
  }
  /// Sets every value to f(key, value); keys and their order stay.
  template <typename F>
  void updateValues(F f) {
    for (Entry* e = data(); e != data() + size_; e++) e->second = f(e->first, e->second);
  }
  bool erase(const K& key) {
    Entry* it = lower(key);
    if (it == data() + size_ || !(it->first == key)) return false;
    const auto position = it - data();
    if (size_ > Inline) {
      heap_.erase(heap_.begin() + position);
      // Back inside once the entries fit.
      if (heap_.size() == Inline) {
        std::move(heap_.begin(), heap_.end(), inline_.begin());
        heap_.clear();
      }
    } else {
      std::move(it + 1, data() + size_, it);
    }
    size_--;
    return true;
  }

  friend bool operator==(const SmallMap& a, const SmallMap& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  // The entries are inline_[0, size_) while size_ <= Inline, else heap_.
  Entry* data() { return size_ > Inline ? heap_.data() : inline_.data(); }
  const Entry* data() const { return size_ > Inline ? heap_.data() : inline_.data(); }

  Entry* lower(const K& key) {
    return std::lower_bound(data(), data() + size_, key, [](const Entry& e, const K& k) { return e.first < k; });
  }
  const Entry* lower(const K& key) const {
    return std::lower_bound(data(), data() + size_, key, [](const Entry& e, const K& k) { return e.first < k; });
  }

  void insertAt(size_t position, Entry entry) {
    if (size_ < Inline) {
      std::move_backward(inline_.data() + position, inline_.data() + size_, inline_.data() + size_ + 1);
      inline_[position] = std::move(entry);
    } else {
      if (size_ == Inline) heap_.assign(inline_.begin(), inline_.end());
      heap_.insert(heap_.begin() + static_cast<std::ptrdiff_t>(position), std::move(entry));
    }
    size_++;
  }

  std::array<Entry, Inline> inline_{};
  std::vector<Entry> heap_;
  size_t size_ = 0;
};

/// Map from RGB to C64 colour index.
using ColorMap = SmallMap<RGB, uint8_t>;

/// The output mode. Any value without a name prints as "unknown".
enum graphicsType : uint8_t {
  unknownGraphicsType = 0,
  hires = 1,
  koala = 2,
  singleColorCharset = 3,
  multiColorCharset = 4,
  singleColorSprites = 5,
  multiColorSprites = 6,
};

/// "hires", "koala", "singlecolor charset", ... or "unknown".
std::string String(graphicsType t);

/// The -mode word to its mode: "koala", "hires", "sccharset", "mccharset",
/// "scsprites", "mcsprites" (exact, case-sensitive); anything else is 0.
graphicsType stringToGraphicsType(std::string_view text);

/// Preferred colour index per bitpair: position j is the colour wanted for
/// bitpair j. 255 stands for a skipped position (-1 on the command line).
struct bitpairColors {
  std::vector<uint8_t> values;

  size_t size() const { return values.size(); }
  bool empty() const { return values.empty(); }
  uint8_t operator[](size_t i) const { return values[i]; }
  friend bool operator==(const bitpairColors&, const bitpairColors&) = default;
};

/// Text form: entries in decimal joined by ",", as "0,255,255,3".
std::string String(const bitpairColors& list);

/// Parses "0,6,14,3". On error the entries parsed so far are returned in *out
/// together with the error.
Status parseBitPairColors(std::string_view text, bitpairColors* out);
