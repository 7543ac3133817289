#pragma once

// The firmware versions of the supported keyboards attached now, for a check without the
// main window (which takes them from its open devices instead).

#include <cstdint>
#include <vector>

namespace calvorn::hid {
class HidBackend;
}

namespace calvorn::update {

// One version per supported keyboard found on `backend` (its primary collection's version
// number), in the order of the supported-device table and then of the paths. A device that
// cannot be opened even for its identity is left out.
std::vector<std::uint32_t> PresentKeyboardVersions(hid::HidBackend& backend);

}  // namespace calvorn::update
