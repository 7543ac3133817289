#pragma once

// Letter case of ASCII text whatever the C locale: control names, macro names and protocol
// keywords compare without regard to case, and bytes outside A-Z and a-z compare as they are.

#include <algorithm>
#include <string_view>

namespace calvorn::platform {

inline char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

}  // namespace calvorn::platform
