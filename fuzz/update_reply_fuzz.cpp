// Feeds arbitrary bytes to the reader of the update service's replies, as the update check
// does with what came back over HTTP: four bytes of installed version, one byte of item kind,
// then the reply. Whatever the reply, the item ends as newer or current, shows its own version,
// and only a JSON object counts as an answer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/update_check.h"
#include "update/update_items.h"
#include "update/update_query.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace calvorn::update;
    if (size < 5 || size > kReplyCapacity + 5) {
        return 0;
    }
    const std::uint32_t version = static_cast<std::uint32_t>(data[0]) << 24 |
                                  static_cast<std::uint32_t>(data[1]) << 16 |
                                  static_cast<std::uint32_t>(data[2]) << 8 | data[3];
    const bool firmware = (data[4] & 1) != 0;
    const std::string_view reply(reinterpret_cast<const char*>(data + 5), size - 5);

    const std::vector<UpdateItem> items =
        firmware ? BuildUpdateItems(std::vector<std::uint32_t>{version}, 0)
                 : BuildUpdateItems({}, version);
    const UpdateKind kind = firmware ? UpdateKind::kFirmware : UpdateKind::kApplication;
    const UpdateResult result = ParseUpdateReply(reply, version, kind);

    Require(result.state == kStateNewer || result.state == kStateCurrent);
    Require(!result.local_version_text.empty() && result.local_version_text[0] == 'V');
    if (!result.answered) {
        Require(result.state == kStateCurrent && result.name.empty() &&
                result.download_path.empty() && result.server_version_text.empty());
    }
    if (result.state == kStateNewer) {
        Require(result.answered);
    }
    if (!items.empty()) {
        const UpdateRowOutcome row = RowFromResult(items.front(), result);
        Require(!row.name.empty());
        Require(row.state == kStateCurrent ? row.update_rev.empty() : true);
        Require(FinalWindowState({row}) != kWindowChecking);
    }
    return 0;
}
