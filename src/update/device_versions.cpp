/*
 * Collects the firmware version of each supported keyboard attached through `backend`. Each
 * enumerated path is matched against the supported-device table by vendor and product id. It is
 * kept only when its interface and collection numbers are those of the table row, and it is then
 * opened to read its attributes. The result is ordered by table row, and the stable sort keeps the
 * enumeration order among paths of the same row.
 */
#include "update/device_versions.h"

#include <algorithm>
#include <string>
#include <utility>

#include "discovery/supported_devices.h"
#include "hid/hid_backend.h"
#include "hid/hid_device.h"

namespace calvorn::update {

std::vector<std::uint32_t> PresentKeyboardVersions(hid::HidBackend& backend) {
    const std::optional<std::vector<std::string>> paths = backend.EnumeratePaths();
    // A failed enumeration gives an empty list, so the caller sees no keyboard rather than an
    // error.
    if (!paths) {
        return {};
    }
    std::vector<std::pair<int, std::uint32_t>> found;  // table row, version
    for (const std::string& path : *paths) {
        const int row =
            discovery::FindPrimaryRow(discovery::kSupportedDevices, hid::ParseVendorId(path),
                                      hid::ParseProductId(path), discovery::DEVICE_KEYBOARD);
        // A negative row means the path's ids are not a keyboard in the table.
        if (row < 0) {
            continue;
        }
        const discovery::SupportedDeviceRecord& record =
            discovery::kSupportedDevices[static_cast<std::size_t>(row)];
        // Only the record's own interface and collection count, so the keyboard's other
        // collections add no entry.
        if (hid::ParseInterfaceNumber(path) != record.interface_number ||
            hid::ParseCollectionNumber(path) != record.collection_number) {
            continue;
        }
        // The path is opened with empty options only to read its attributes. A path that cannot be
        // opened is dropped without a placeholder, so the keyboards after it move up one place in
        // the returned list.
        const std::optional<hid::HidOpenedPath> opened = backend.Open(path, {});
        if (opened) {
            found.emplace_back(row, opened->attributes.version_number);
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::uint32_t> versions;
    for (const auto& entry : found) {
        versions.push_back(entry.second);
    }
    return versions;
}

}  // namespace calvorn::update
