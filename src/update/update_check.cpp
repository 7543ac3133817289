/*
 * Turns query results into update-list rows and runs the whole check. RunUpdateCheck walks the
 * items and asks QueryUpdate about each. It maps the result through RowFromResult, reports the row
 * through on_row and records the check date after every item. FinalWindowState folds the finished
 * rows into one tab state. The check date is kept as a small JSON file that ReadCheckDate reads
 * back.
 */
#include "update/update_check.h"

#include <ctime>

#include "net/http_client.h"
#include "platform/manual_reset_event.h"
#include "storage/json_file.h"
#include "update/update_config.h"

namespace calvorn::update {

UpdateRowOutcome InitialRow(const UpdateItem& item) {
    UpdateRowOutcome row;
    row.name = item.Name();
    row.old_rev = item.LocalVersionText();
    return row;
}

UpdateRowOutcome RowFromResult(const UpdateItem& item, const UpdateResult& result) {
    UpdateRowOutcome row;
    // A result named net::kNoLinkServer counts as a failure even when `answered` is set.
    row.failed = !result.answered || result.name == net::kNoLinkServer;
    // A failed row and an answered reply without a name both fall back to the item's own name and
    // version in state 7, so a nameless reply never shows as newer.
    if (row.failed || result.name.empty()) {
        row.name = item.Name();
        row.old_rev = item.LocalVersionText();
        row.state = kStateCurrent;
        return row;
    }
    row.name = result.name;
    row.old_rev = result.local_version_text;
    row.state = result.state;
    // Current rows carry no server version text, so the list shows none for them.
    row.update_rev = result.state == kStateCurrent ? std::string() : result.server_version_text;
    row.download_path = result.download_path;
    row.version_name = result.version_name;
    return row;
}

int FinalWindowState(const std::vector<UpdateRowOutcome>& rows) {
    bool all_failed = true;
    for (const UpdateRowOutcome& row : rows) {
        // Any state other than current or 0 means something newer. The first such row ends the
        // loop, so the rows after it are not looked at for failures.
        if (row.state != kStateCurrent && row.state != 0) {
            return kWindowHaveUpdate;
        }
        all_failed = all_failed && row.failed;
    }
    // An empty list leaves all_failed true and so gives kWindowNoInfo.
    return all_failed ? kWindowNoInfo : kWindowIsLatest;
}

std::string FormatCheckDate(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    // localtime_r fills a struct owned by the caller instead of shared static storage.
    localtime_r(&seconds, &local);
    return std::to_string(local.tm_year + 1900) + "-" + std::to_string(local.tm_mon + 1) + "-" +
           std::to_string(local.tm_mday);
}

bool WriteCheckDate(const std::string& date) {
    Json::Value root;
    root["updatelasttime"]["value"] = date;
    return storage::WriteJsonFile(UpdateDateFile(), root);
}

std::optional<std::string> ReadCheckDate() {
    const Json::Value root = storage::ReadJsonFile(UpdateDateFile());
    // Anything other than an object holding an object "updatelasttime" with a string "value" gives
    // nullopt.
    if (!root.isObject() || !root["updatelasttime"].isObject()) {
        return std::nullopt;
    }
    const Json::Value& value = root["updatelasttime"]["value"];
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.asString();
}

std::vector<UpdateRowOutcome> RunUpdateCheck(const std::vector<UpdateItem>& items,
                                             const UpdateCheckOptions& options) {
    std::vector<UpdateRowOutcome> rows;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Cancel is checked only between items. A query already in flight is ended through the
        // same event, which is passed to QueryUpdate.
        if (options.cancel != nullptr && options.cancel->IsSet()) {
            break;
        }
        const UpdateItem& item = items[i];
        const UpdateResult result =
            options.api_base.empty() ? UpdateResult{}
                                     : QueryUpdate(ApplicationKey(item), item.current_version,
                                                   item.row.kind, options.api_base, options.cancel);
        rows.push_back(RowFromResult(item, result));
        if (options.on_row) {
            options.on_row(i, rows.back());
        }
        // The date is written after every item, so a check cancelled midway still records that it
        // ran. options.today, when set, replaces the clock. A failed write is ignored.
        WriteCheckDate(options.today ? options.today()
                                     : FormatCheckDate(std::chrono::system_clock::now()));
    }
    return rows;
}

}  // namespace calvorn::update
