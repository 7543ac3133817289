/*
 * Replaces only the literal "%d" or "%s" markers in translated format texts by scanning them, so
 * no printf-style reading of absent arguments can happen.
 */
#include "shell/count_format.h"

namespace calvorn::shell {

std::string FormatCount(std::string_view format, long long value) {
    const std::size_t at = format.find("%d");
    if (at == std::string_view::npos) {
        return std::string(format);
    }
    std::string text(format.substr(0, at));
    text += std::to_string(value);
    text += format.substr(at + 2);
    return text;
}

std::string FormatPaths(std::string_view format, std::string_view first, std::string_view second) {
    std::string text;
    const std::string_view arguments[] = {first, second};
    std::size_t used = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // Only two "%s" are replaced, and a lone '%' at the end is copied: "%s-%s-%s" with a and b
        // gives "a-b-%s".
        if (used < 2 && format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            text += arguments[used++];
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

}  // namespace calvorn::shell
