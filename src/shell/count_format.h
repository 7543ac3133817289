#pragma once

#include <string>
#include <string_view>

namespace calvorn::shell {

// The text of a translated format with one integer: the first "%d" becomes `value`; every
// other character, other '%' sequences included, stays as it is. A translation can therefore
// never make the program read an argument it was not given.
std::string FormatCount(std::string_view format, long long value);

// The same for a format with two texts: the first "%s" becomes `first`, the second `second`.
std::string FormatPaths(std::string_view format, std::string_view first, std::string_view second);

}  // namespace calvorn::shell
