/// Formatted text: the value forms every message of pixfold uses.
///
///   sformat("analyze %q failed: %v", name, status)
///
/// Verbs: %d decimal, %x lower-case hex, %s text, %q quoted text (see quote),
/// %v default form, %% a percent sign. Default forms: integers in decimal,
/// strings as they are, Status by its message, RGB as {R G B}, colorInfo as
/// {i {R G B}}, lists as [a b c], maps as map[k:v k:v] in key order, doubles
/// in shortest form, durations in the compact form (1.5s, 850µs). Other
/// records get %v by defining appendValue(std::string&, const T&).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "status.h"
#include "types.h"

using Duration = std::chrono::nanoseconds;

/// Quoted text: "..." with \" \\ \a \b \f \n \r \t \v, other control
/// bytes and invalid UTF-8 as \xHH, non-printable runes as \uHHHH; valid
/// printable UTF-8 is kept.
std::string quote(std::string_view text);

/// Compact duration: 0s, 12ns, 850µs, 12.3456ms, 1.5s, 2m3.25s, 1h0m5s.
std::string formatDuration(Duration d);

// --- default forms (%v) ---
template <typename T>
  requires std::is_arithmetic_v<T>
void appendValue(std::string& out, T value);
void appendValue(std::string& out, bool value);
void appendValue(std::string& out, double value);
void appendValue(std::string& out, float value);
void appendValue(std::string& out, std::string_view s);
void appendValue(std::string& out, const std::string& s);
void appendValue(std::string& out, const char* s);
void appendValue(std::string& out, const Status& s);
void appendValue(std::string& out, const RGB& c);
void appendValue(std::string& out, const colorInfo& c);
void appendValue(std::string& out, graphicsType t);
void appendValue(std::string& out, const bitpairColors& b);
void appendValue(std::string& out, Duration d);
template <typename T>
void appendValue(std::string& out, const std::vector<T>& list);
template <typename T, size_t N>
void appendValue(std::string& out, const std::array<T, N>& list);
template <typename K, typename V>
void appendValue(std::string& out, const SmallMap<K, V>& map);

template <typename T>
  requires std::is_arithmetic_v<T>
void appendValue(std::string& out, T value) {
  if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_floating_point_v<T>) {
    appendValue(out, static_cast<double>(value));
  } else if constexpr (std::is_signed_v<T>) {
    out += std::to_string(static_cast<long long>(value));
  } else {
    out += std::to_string(static_cast<unsigned long long>(value));
  }
}

template <typename T>
void appendValue(std::string& out, const std::vector<T>& list) {
  out += '[';
  for (size_t i = 0; i < list.size(); i++) {
    if (i) out += ' ';
    appendValue(out, list[i]);
  }
  out += ']';
}

template <typename T, size_t N>
void appendValue(std::string& out, const std::array<T, N>& list) {
  out += '[';
  for (size_t i = 0; i < N; i++) {
    if (i) out += ' ';
    appendValue(out, list[i]);
  }
  out += ']';
}

template <typename K, typename V>
void appendValue(std::string& out, const SmallMap<K, V>& map) {
  out += "map[";
  bool first = true;
  for (const auto& [k, v] : map) {
    if (!first) out += ' ';
    first = false;
    appendValue(out, k);
    out += ':';
    appendValue(out, v);
  }
  out += ']';
}

namespace format_detail {

struct Arg {
  const void* value;
  void (*append)(std::string& out, char verb, const void* value);
};

template <typename T>
void appendArg(std::string& out, char verb, const void* p) {
  const T& v = *static_cast<const T*>(p);
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    if (verb == 'x') {
      static const char digits[] = "0123456789abcdef";
      unsigned long long u;
      bool negative = false;
      if constexpr (std::is_signed_v<T>) {
        negative = v < 0;
        u = negative ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
      } else {
        u = v;
      }
      std::string hex;
      do {
        hex.insert(hex.begin(), digits[u % 16]);
        u /= 16;
      } while (u);
      if (negative) out += '-';
      out += hex;
      return;
    }
    appendValue(out, v);
  } else if constexpr (std::is_enum_v<T>) {
    if (verb == 'd' || verb == 'x') {
      appendArg<std::underlying_type_t<T>>(out, verb, &reinterpret_cast<const std::underlying_type_t<T>&>(v));
      return;
    }
    std::string s;
    appendValue(s, v);
    out += verb == 'q' ? quote(s) : s;
  } else {
    std::string s;
    appendValue(s, v);
    out += verb == 'q' ? quote(s) : s;
  }
}

std::string vformat(std::string_view fmt, const Arg* args, size_t count);

}  // namespace format_detail

/// Formats the verbs above.
template <typename... Args>
std::string sformat(std::string_view fmt, const Args&... args) {
  // Decay arrays (string literals) to const char* held in this frame.
  std::tuple<std::conditional_t<std::is_array_v<Args>, const char*, const Args&>...> hold(args...);
  return std::apply(
      [&](const auto&... held) {
        format_detail::Arg list[] = {format_detail::Arg{&held, &format_detail::appendArg<std::decay_t<decltype(held)>>}...,
                                     format_detail::Arg{nullptr, nullptr}};
        return format_detail::vformat(fmt, list, sizeof...(Args));
      },
      hold);
}

/// An error Status whose message is sformat of the arguments.
template <typename... Args>
Status errorf(std::string_view fmt, const Args&... args) {
  return Status::Error(sformat(fmt, args...));
}
