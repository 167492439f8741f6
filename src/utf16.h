/// UTF-8 and UTF-16, for the names of a system whose calls take UTF-16
/// (Windows). The program's names are UTF-8; the conversion goes both ways
/// without loss, also for what is not valid Unicode: a lone surrogate of a
/// UTF-16 name becomes its three-byte form (as WTF-8 writes it) and comes
/// back as itself, and a byte of invalid UTF-8 becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

std::u16string utf16FromUtf8(std::string_view text);
std::string utf8FromUtf16(std::u16string_view text);
