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
#include <memory>
#include <utility>
#include <vector>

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
/// The first few entries live inside the map itself and only a larger map
/// takes heap storage, so the thousand per-cell maps of a picture (four
/// colours at most, in all but broken pictures) allocate nothing. Entries sit
/// inline while the heap part is empty, else all of them on the heap.
template <typename K, typename V>
class SmallMap {
 public:
  using Entry = std::pair<K, V>;
  using const_iterator = const Entry*;
  static constexpr size_t inlineEntries = 4;

  SmallMap() = default;
  explicit SmallMap(size_t reserve) {
    if (reserve > inlineEntries) {
      heap_ = std::make_unique<std::vector<Entry>>();
      heap_->reserve(reserve);
    }
  }
  SmallMap(const SmallMap& o)
      : heap_(o.heap_ ? std::make_unique<std::vector<Entry>>(*o.heap_) : nullptr),
        inline_(o.inline_),
        inlineCount_(o.inlineCount_) {}
  SmallMap& operator=(const SmallMap& o) {
    if (this != &o) *this = SmallMap(o);
    return *this;
  }
  SmallMap(SmallMap&&) noexcept = default;
  SmallMap& operator=(SmallMap&&) noexcept = default;

  size_t size() const { return inlined() ? inlineCount_ : heap_->size(); }
  bool empty() const { return size() == 0; }
  void clear() {
    heap_.reset();
    inlineCount_ = 0;
  }
  const_iterator begin() const { return inlined() ? inline_.data() : heap_->data(); }
  const_iterator end() const { return begin() + size(); }

  /// The value stored under key, or nullptr.
  const V* find(const K& key) const {
    if (inlined()) {
      for (size_t i = 0; i < inlineCount_; i++) {
        if (!(inline_[i].first < key)) return inline_[i].first == key ? &inline_[i].second : nullptr;
      }
      return nullptr;
    }
    const Entry* it = lower(key);
    return (it != end() && it->first == key) ? &it->second : nullptr;
  }
  bool contains(const K& key) const { return find(key) != nullptr; }

  /// Inserts or overwrites.
  void set(const K& key, V value) {
    if (inlined()) {
      // The usual small map: one scan finds the place.
      size_t i = 0;
      while (i < inlineCount_ && inline_[i].first < key) i++;
      if (i < inlineCount_ && inline_[i].first == key) {
        inline_[i].second = std::move(value);
        return;
      }
      if (inlineCount_ < inlineEntries) {
        for (size_t j = inlineCount_; j > i; j--) inline_[j] = std::move(inline_[j - 1]);
        inline_[i] = Entry(key, std::move(value));
        inlineCount_++;
        return;
      }
    }
    Entry* it = lower(key);
    if (it != mutableEnd() && it->first == key) {
      it->second = std::move(value);
    } else {
      insertAt(it, Entry(key, std::move(value)));
    }
  }
  /// Adds an entry whose key is larger than every key held: maps built
  /// in ascending order skip the search.
  void append(const K& key, V value) {
    if (inlined() && inlineCount_ < inlineEntries) {
      inline_[inlineCount_++] = Entry(key, std::move(value));
    } else {
      insertAt(mutableEnd(), Entry(key, std::move(value)));
    }
  }
  /// Inserts only when the key is new; returns whether it was.
  bool insert(const K& key, V value) {
    Entry* it = lower(key);
    if (it != mutableEnd() && it->first == key) return false;
    insertAt(it, Entry(key, std::move(value)));
    return true;
  }
  /// Sets every value to f(key, value); keys and their order stay.
  template <typename F>
  void updateValues(F f) {
    for (Entry* e = mutableBegin(); e != mutableEnd(); ++e) e->second = f(e->first, e->second);
  }
  bool erase(const K& key) {
    Entry* it = lower(key);
    if (it == mutableEnd() || !(it->first == key)) return false;
    if (inlined()) {
      std::move(it + 1, mutableEnd(), it);
      inlineCount_--;
    } else {
      heap_->erase(heap_->begin() + (it - heap_->data()));
    }
    return true;
  }

  friend bool operator==(const SmallMap& a, const SmallMap& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  bool inlined() const { return !heap_ || heap_->empty(); }
  Entry* mutableBegin() { return inlined() ? inline_.data() : heap_->data(); }
  Entry* mutableEnd() { return mutableBegin() + size(); }
  // The first entry whose key is not below key: a scan of the few inline
  // entries, a binary search on the heap.
  Entry* lower(const K& key) { return const_cast<Entry*>(std::as_const(*this).lower(key)); }
  const Entry* lower(const K& key) const {
    if (inlined()) {
      const Entry* e = inline_.data();
      const Entry* last = e + inlineCount_;
      while (e != last && e->first < key) ++e;
      return e;
    }
    return std::lower_bound(heap_->data(), heap_->data() + heap_->size(), key,
                            [](const Entry& e, const K& k) { return e.first < k; });
  }
  void insertAt(Entry* it, Entry entry) {
    if (!inlined()) {
      heap_->insert(heap_->begin() + (it - heap_->data()), std::move(entry));
      return;
    }
    if (inlineCount_ < inlineEntries) {
      Entry* last = inline_.data() + inlineCount_;
      std::move_backward(it, last, last + 1);
      *it = std::move(entry);
      inlineCount_++;
      return;
    }
    // The inline entries are full: all of them move to the heap.
    const size_t at = static_cast<size_t>(it - inline_.data());
    if (!heap_) heap_ = std::make_unique<std::vector<Entry>>();
    heap_->reserve(inlineEntries * 2);
    heap_->assign(inline_.begin(), inline_.end());
    heap_->insert(heap_->begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
    inlineCount_ = 0;
  }

  // The heap part through a pointer: a map of a picture's cells is 32
  // bytes, not 48, and the thousand of them take fewer fresh pages.
  std::unique_ptr<std::vector<Entry>> heap_;
  std::array<Entry, inlineEntries> inline_{};
  uint8_t inlineCount_ = 0;
};

/// Map from RGB to C64 colour index.
using ColorMap = SmallMap<RGB, uint8_t>;

/// The output mode. Any value without a name prints as "unknown".
enum class graphicsType : uint8_t {
  unknown = 0,
  hires = 1,
  koala = 2,
  singleColorCharset = 3,
  multiColorCharset = 4,
  singleColorSprites = 5,
  multiColorSprites = 6,
  // The forms with a colour per cell (-char-colors) or per sprite.
  singleColorCharsetPerCell = 7,
  multiColorCharsetPerCell = 8,
  singleColorSpritesPerSprite = 9,
  multiColorSpritesPerSprite = 10,
};

/// "hires", "koala", "singlecolor charset", ... or "unknown".
std::string String(graphicsType t);

/// Whether the mode is one of the forms with a colour per cell or sprite.
bool hasColorPerBlock(graphicsType t);

/// Whether the mode is a sprite sheet, with shared colours or a colour per sprite.
bool isSpriteMode(graphicsType t);

/// The -mode word to its mode: "koala", "hires", "sccharset", "mccharset",
/// "scsprites", "mcsprites" (exact, case-sensitive); anything else is
/// graphicsType::unknown.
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
