/*
 * Turns values into text and fills format strings with them. vformat walks the format and hands
 * each verb, with the next argument, to that argument's append function, which picks the form,
 * mostly through an appendValue overload. Doubles are first brought into scientific notation, so
 * that one set of shortest digits can be laid out in exponent or plain form. No state is kept
 * between calls.
 */
#include "text_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

const char kHex[] = "0123456789abcdef";

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 if invalid.
size_t decodeRune(std::string_view s, size_t i, uint32_t* rune) {
  unsigned char c = s[i];
  size_t len;
  uint32_t r;
  if (c < 0x80) {
    *rune = c;
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    r = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    r = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    r = c & 0x07;
  } else {
    // Continuation bytes, C0, C1 and F5 upward cannot start a valid sequence.
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; k++) {
    unsigned char cc = s[i + k];
    if ((cc & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC grows from 0x2 to 0x82 to 0x20AC.
    r = (r << 6) | (cc & 0x3F);
  }
  // Overlong forms, surrogates and values beyond U+10FFFF are invalid.
  if ((len == 3 && r < 0x800) || (len == 4 && (r < 0x10000 || r > 0x10FFFF)) ||
      (r >= 0xD800 && r <= 0xDFFF)) {
    return 0;
  }
  *rune = r;
  return len;
}

// Runes beyond ASCII that are not printable: C1 controls,
// spaces other than U+0020 and the common format characters.
bool isPrintableRune(uint32_t r) {
  // Below 0xA0 only 0x20 to 0x7E pass, which shuts out DEL along with both control ranges.
  if (r < 0xA0) return r >= 0x20 && r < 0x7F;
  if (r == 0xA0 || r == 0xAD || r == 0x1680 || (r >= 0x2000 && r <= 0x200F) ||
      (r >= 0x2028 && r <= 0x202F) || (r >= 0x205F && r <= 0x2064) || r == 0x3000 ||
      r == 0xFEFF || (r >= 0xFFF9 && r <= 0xFFFB)) {
    return false;
  }
  return true;
}

// Pads with zeros to exactly `digits` places, highest nibble first: 0x1f with 4 digits gives 001f.
void appendHexDigits(std::string& out, uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

// Fraction digits of v / 10^prec with trailing zeros dropped.
std::string withFraction(uint64_t v, int prec) {
  uint64_t unit = 1;
  for (int i = 0; i < prec; i++) unit *= 10;
  std::string s = std::to_string(v / unit);
  uint64_t frac = v % unit;
  if (frac) {
    std::string f = std::to_string(frac);
    // to_string drops leading zeros, which count in a fraction: 1050 with prec 3 leaves 50, padded
    // to 050 and trimmed to 05, so the result is 1.05.
    f.insert(0, static_cast<size_t>(prec) - f.size(), '0');
    while (!f.empty() && f.back() == '0') f.pop_back();
    s += '.';
    s += f;
  }
  return s;
}

}  // namespace

std::string quote(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    uint32_t r;
    size_t len = decodeRune(s, i, &r);
    // Only one byte is escaped before decoding resumes, so valid text right after a bad byte is
    // kept.
    if (len == 0) {
      out += "\\x";
      appendHexDigits(out, static_cast<unsigned char>(s[i]), 2);
      i++;
      continue;
    }
    if (r == '"' || r == '\\') {
      out += '\\';
      out += static_cast<char>(r);
    } else if (isPrintableRune(r)) {
      out.append(s.substr(i, len));
    } else {
      switch (r) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (r < 0x80) {
            out += "\\x";
            appendHexDigits(out, r, 2);
          } else if (r < 0x10000) {
            out += "\\u";
            appendHexDigits(out, r, 4);
          } else {
            out += "\\U";
            appendHexDigits(out, r, 8);
          }
      }
    }
    i += len;
  }
  out += '"';
  return out;
}

std::string formatDuration(Duration d) {
  int64_t ns = d.count();
  if (ns == 0) return "0s";
  bool negative = ns < 0;
  // Negating in unsigned arithmetic keeps the smallest int64_t, whose positive value does not fit
  // the signed type, from overflowing.
  uint64_t u = negative ? 0ULL - static_cast<uint64_t>(ns) : static_cast<uint64_t>(ns);
  std::string s;
  if (u < 1000000000ULL) {
    if (u < 1000) {
      s = std::to_string(u) + "ns";
    } else if (u < 1000000) {
      s = withFraction(u, 3) + "µs";
    } else {
      s = withFraction(u, 6) + "ms";
    }
  } else {
    uint64_t secs = u / 1000000000ULL;
    uint64_t frac = u % 1000000000ULL;
    uint64_t hours = secs / 3600, minutes = (secs / 60) % 60;
    if (hours) s += std::to_string(hours) + "h";
    // Minutes appear even as 0 once there are hours: 3605 seconds read 1h0m5s.
    if (hours || minutes) s += std::to_string(minutes) + "m";
    // Seconds and fraction are joined in nanoseconds: for 2m3.25s, 3250000000 with 9 places gives
    // 3.25.
    s += withFraction((secs % 60) * 1000000000ULL + frac, 9) + "s";
  }
  return negative ? "-" + s : s;
}

#if !defined(__cpp_lib_to_chars)
// For a C++ library without to_chars for doubles (emscripten's): the same
// digits, the fewest that read back as the same double. At each precision
// the correctly rounded digits, or else the next digits up: just above a
// power of two the doubles below lie closer, so the rounded digits may miss
// where the ones above still read back.
namespace {
std::string shortestScientific(double value, char* buf, size_t size) {
  if (!std::isfinite(value)) {
    std::snprintf(buf, size, "%e", value);  // inf, -inf, nan, -nan
    return buf;
  }
  for (int precision = 0;; precision++) {
    std::snprintf(buf, size, "%.*e", precision, value);
    // Precision 16 means 17 significant digits, which identify every finite double, so the loop
    // ends here at the latest.
    if (precision == 16 || std::strtod(buf, nullptr) == value) return buf;
    std::string up = buf;  // [-]d.ddde±XX, one unit more in the last digit
    const size_t e = up.find('e');
    int exponent = std::stoi(up.substr(e + 1));
    up.erase(e);
    size_t i = up.size();
    // Carries through trailing nines and steps over the point. If no other digit stops it, i wraps
    // to npos, or rests on the minus sign.
    while (i-- > 0 && (up[i] == '9' || up[i] == '.')) {
      if (up[i] == '9') up[i] = '0';
    }
    if (i == std::string::npos || up[i] == '-') {  // 9.99 -> 1.00e+1
      up[up.find('0')] = '1';
      exponent++;
    } else {
      up[i]++;
    }
    up += exponent < 0 ? "e-" : "e+";
    // Keeps the two-digit minimum of printf's exponent, so both kinds of candidate have the same
    // form.
    if (std::abs(exponent) < 10) up += '0';
    up += std::to_string(std::abs(exponent));
    if (std::strtod(up.c_str(), nullptr) == value) return up;
  }
}
}  // namespace
#endif

void appendValue(std::string& out, bool value) { out += value ? "true" : "false"; }
// Widening comes first, so the digits are those the double needs: 0.1f prints as
// 0.10000000149011612.
void appendValue(std::string& out, float value) { appendValue(out, static_cast<double>(value)); }

// The shortest digits that read back as the same double, in exponent form
// (1e-05, 1.234567e+06) when the decimal exponent is below -4 or at least 6,
// else as a plain decimal (0.0001, 100000, 12240).
void appendValue(std::string& out, double value) {
  // -0.0 also equals 0, so only signbit can tell the two apart.
  if (value == 0) {
    out += std::signbit(value) ? "-0" : "0";
    return;
  }
  char buf[64];
#if defined(__cpp_lib_to_chars)
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string sci(buf, res.ptr);  // d.ddddde±XX
#else
  std::string sci = shortestScientific(value, buf, sizeof buf);
#endif
  if (sci == "inf" || sci == "-inf" || sci == "nan" || sci == "-nan") {
    // The sign of a NaN is dropped, while infinities always carry theirs.
    out += sci == "inf" ? "+Inf" : sci == "-inf" ? "-Inf" : "NaN";
    return;
  }
  bool negative = sci[0] == '-';
  if (negative) sci.erase(0, 1);
  size_t e = sci.find('e');
  int exp = std::stoi(sci.substr(e + 1));
  // With the point removed, the value is digits[0].digits[1..] times 10 to the power exp, and the
  // layouts below only place the point anew.
  std::string digits;
  for (size_t i = 0; i < e; i++)
    if (sci[i] != '.') digits += sci[i];
  int nd = static_cast<int>(digits.size());
  int eprec = 6;
  if (eprec > nd && nd >= exp + 1) eprec = nd;
  if (negative) out += '-';
  if (exp < -4 || exp >= eprec) {
    out += digits[0];
    if (nd > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += exp < 0 ? '-' : '+';
    int a = exp < 0 ? -exp : exp;
    if (a < 10) out += '0';
    out += std::to_string(a);
    return;
  }
  if (exp < 0) {
    out += "0.";
    // 0.00012 has digits 12 and exp -4, so three zeros go between the point and the digits.
    out.append(static_cast<size_t>(-exp - 1), '0');
    out += digits;
  } else if (nd <= exp + 1) {
    out += digits;
    // Zeros fill up to the units place: 12240 has digits 1224 and exp 4, so one is added.
    out.append(static_cast<size_t>(exp + 1 - nd), '0');
  } else {
    // exp + 1 digits stand before the point: 125 with exp 1 becomes 12.5.
    out += digits.substr(0, static_cast<size_t>(exp + 1));
    out += '.';
    out += digits.substr(static_cast<size_t>(exp + 1));
  }
}

void appendValue(std::string& out, std::string_view s) { out.append(s); }
void appendValue(std::string& out, const std::string& s) { out += s; }
// s must point to a terminated string; null is not allowed.
void appendValue(std::string& out, const char* s) { out += s; }
// An OK status has an empty message and so adds nothing.
void appendValue(std::string& out, const Status& s) { out += s.message(); }
void appendValue(std::string& out, const RGB& c) {
  out += '{';
  // The channels are uint8_t but print as numbers, not characters, through the arithmetic
  // template.
  appendValue(out, c.R);
  out += ' ';
  appendValue(out, c.G);
  out += ' ';
  appendValue(out, c.B);
  out += '}';
}
void appendValue(std::string& out, const colorInfo& c) {
  out += '{';
  appendValue(out, c.ColorIndex);
  out += ' ';
  appendValue(out, c.rgb);
  out += '}';
}
void appendValue(std::string& out, graphicsType t) { out += String(t); }
void appendValue(std::string& out, const bitpairColors& b) { out += String(b); }
void appendValue(std::string& out, Duration d) { out += formatDuration(d); }

namespace format_detail {

std::string vformat(std::string_view fmt, const Arg* args, size_t count) {
  std::string out;
  out.reserve(fmt.size() + 16 * count);
  size_t next = 0;
  for (size_t i = 0; i < fmt.size(); i++) {
    char c = fmt[i];
    // A lone % at the very end has no verb and is copied as it is.
    if (c != '%' || i + 1 == fmt.size()) {
      out += c;
      continue;
    }
    char verb = fmt[++i];
    if (verb == '%') {
      out += '%';
      continue;
    }
    // Also keeps the null entry that sformat puts after the arguments from being called; a %d
    // without an argument prints %!d(MISSING).
    if (next >= count) {
      out += "%!";
      out += verb;
      out += "(MISSING)";
      continue;
    }
    args[next].append(out, verb, args[next].value);
    // Every verb but %% uses up one argument; arguments left over at the end are ignored.
    next++;
  }
  return out;
}

}  // namespace format_detail
