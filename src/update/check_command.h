#pragma once

// `calvorn --check-updates`: the update check without a window, for scripts. One line per
// item on `out`: its name, its version, the service's version when it offers a newer one, and
// its state.

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "update/update_items.h"

namespace calvorn::update {

inline constexpr int kCheckAllCurrent = 0;
inline constexpr int kCheckUpdateAvailable = 1;
inline constexpr int kCheckFailed = 2;

// Runs the check over `items` against `api_base` and prints the rows. Returns
// kCheckUpdateAvailable when an item has a newer version, else kCheckFailed when an item got
// no usable answer (or there was nothing to ask, or no service is configured), else
// kCheckAllCurrent. `resolve` turns the items' name keys into text.
int RunCheckUpdatesCommand(const std::vector<UpdateItem>& items, const std::string& api_base,
                           std::FILE* out, std::FILE* err,
                           const std::function<std::string(std::string_view)>& resolve);

}  // namespace calvorn::update
