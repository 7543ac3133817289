#pragma once

// One question to the update service: is there something newer than this version of this
// item? Asked with a form POST to the service's API base + "updates"; answered in JSON.

#include <cstdint>
#include <string>
#include <string_view>

#include "update/update_items.h"

namespace calvorn::platform {
class ManualResetEvent;
}

namespace calvorn::update {

// Row states of the update list (see ui/update/update_info_list_item.h).
inline constexpr int kStateNewer = 1;
inline constexpr int kStateCurrent = 7;

// The reply buffer's size: a longer answer is refused.
inline constexpr std::size_t kReplyCapacity = 102400;

struct UpdateResult {
    int state = kStateCurrent;  // kStateNewer or kStateCurrent
    int device_id = 0;
    // The reply's "name"; "NO_LINK_SERVER" when the server could not be reached.
    std::string name;
    std::string local_version_text;
    // "V" + the reply's "version" for firmware, the reply's "version_name" for the application.
    std::string server_version_text;
    std::string version_name;
    std::string download_path;  // the reply's "path"
    // The service answered with a JSON object. Anything else (no server, a time-out, an HTTP
    // error, a text that is not JSON) leaves the item's local data and counts as a failure.
    bool answered = false;
};

// Reads one reply of the service (a JSON object with "path", "name", "version_name",
// "version" and "device_id"; the text ends at its first zero byte) for an item at
// `current_version`. The reply's "version" is read as hexadecimal for firmware and decimal for
// the application; the state is kStateNewer when it is above `current_version`. Members of
// another type read as empty. A reply that is not a JSON object gives a result that only
// carries the local version text.
UpdateResult ParseUpdateReply(std::string_view reply, std::uint32_t current_version,
                              UpdateKind kind);

// The form the query sends: "app_key=KEY&version=V" (V in lower-case hexadecimal for firmware,
// decimal for the application) in UTF-8, followed by one zero byte that the length counts.
std::string UpdateQueryBody(std::string_view key, std::uint32_t current_version, UpdateKind kind);

// Resets the HTTP client, posts the query to `api_base` + "updates" and reads the reply.
// `cancel`, when set, ends the exchange early (the result then has no answer).
UpdateResult QueryUpdate(std::string_view key, std::uint32_t current_version, UpdateKind kind,
                         std::string_view api_base,
                         const platform::ManualResetEvent* cancel = nullptr);

}  // namespace calvorn::update
