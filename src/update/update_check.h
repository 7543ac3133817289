#pragma once

// The update check as a task: each item is asked about in turn and ends in exactly one row
// outcome; the check as a whole ends in one of the window states below. The settings window's
// update thread and `calvorn --check-updates` both run it.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "update/update_items.h"
#include "update/update_query.h"

namespace calvorn::platform {
class ManualResetEvent;
}

namespace calvorn::update {

// States of the update tab.
inline constexpr int kWindowChecking = 0;
inline constexpr int kWindowHaveUpdate = 1;
inline constexpr int kWindowNoInfo = 2;
inline constexpr int kWindowUpdating = 3;
inline constexpr int kWindowIsLatest = 4;

// What one item's row shows once the service has been asked.
struct UpdateRowOutcome {
    std::string name;           // the reply's name, else the item's name
    std::string old_rev;        // the local version text
    std::string update_rev;     // the server's version text; empty in state 7
    int state = kStateCurrent;  // kStateNewer or kStateCurrent
    bool failed = false;        // no usable answer came back
    std::string download_path;  // the reply's "path"
    std::string version_name;   // the reply's "version_name"
};

// The row an item shows before the service answers: its name, its version, state 7.
UpdateRowOutcome InitialRow(const UpdateItem& item);

// The row for `item` from a query's result: an unreachable service or any other failure
// leaves the item's name and local version in state 7.
UpdateRowOutcome RowFromResult(const UpdateItem& item, const UpdateResult& result);

// The tab's final state: kWindowHaveUpdate when a row offers something newer, else
// kWindowNoInfo when every item failed (or there was none), else kWindowIsLatest.
int FinalWindowState(const std::vector<UpdateRowOutcome>& rows);

// The local date as "%d-%d-%d" (year, month, day, no padding).
std::string FormatCheckDate(std::chrono::system_clock::time_point when);

// Writes {"updatelasttime": {"value": date}} to the check date file. False when it failed.
bool WriteCheckDate(const std::string& date);
// The stored check date, when the file holds one.
std::optional<std::string> ReadCheckDate();

struct UpdateCheckOptions {
    std::string api_base;                                // empty: nothing can be asked
    const platform::ManualResetEvent* cancel = nullptr;  // set: stop before the next item
    std::function<std::string()> today;                  // empty: today's local date
    // Called after each item with its index and row.
    std::function<void(std::size_t, const UpdateRowOutcome&)> on_row;
};

// Asks about every item in turn and writes the check date after each. Items not reached
// because `cancel` was set are left out of the result.
std::vector<UpdateRowOutcome> RunUpdateCheck(const std::vector<UpdateItem>& items,
                                             const UpdateCheckOptions& options);

}  // namespace calvorn::update
