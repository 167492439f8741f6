/// Raster: a decoded picture as a flat RGB buffer with its bounding
/// rectangle in the decoder's coordinates (a GIF frame keeps its own).
///
/// The buffer leaves new bytes unset when it grows by resize(n), so that a
/// decoder writing every byte pays no fill first; resize(n, 0), assign and
/// Raster::make set them.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "types.h"

/// An allocator whose construct() without a value leaves the element
/// default-initialised (for bytes: unset) instead of zeroed.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  DefaultInitAllocator() = default;
  template <class U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using PixelBuffer = std::vector<uint8_t, DefaultInitAllocator<uint8_t>>;

struct Raster {
  int left = 0, top = 0, right = 0, bottom = 0;
  PixelBuffer pixels;  // 3 bytes per pixel, rows top to bottom

  int width() const { return right - left; }
  int height() const { return bottom - top; }

  /// The colour at (x, y) in raster coordinates; (0,0,0) outside.
  RGB at(int x, int y) const {
    if (x < left || y < top || x >= right || y >= bottom) return RGB{};
    const uint8_t* p = &pixels[(static_cast<size_t>(y - top) * static_cast<size_t>(width()) +
                                static_cast<size_t>(x - left)) * 3];
    return RGB{p[0], p[1], p[2]};
  }

  /// A raster of the given size at (left, top), all black.
  static Raster make(int width, int height, int left = 0, int top = 0) {
    Raster r;
    r.left = left;
    r.top = top;
    r.right = left + width;
    r.bottom = top + height;
    r.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
    return r;
  }
  void set(int x, int y, RGB c) {
    uint8_t* p = &pixels[(static_cast<size_t>(y - top) * static_cast<size_t>(width()) +
                          static_cast<size_t>(x - left)) * 3];
    p[0] = c.R;
    p[1] = c.G;
    p[2] = c.B;
  }
};
