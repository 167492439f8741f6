/// SmallMap: an ordered map on a sorted array, for the many small colour
/// maps of a picture (its cells' maps hold four colours at most in all but
/// broken pictures). Walks visit the keys in ascending order.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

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
