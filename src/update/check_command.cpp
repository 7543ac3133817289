/*
 * Runs the update check for the command line. With no service base or no items it prints a message
 * on `err` and returns kCheckFailed before anything is sent. Otherwise it hands the items to
 * RunUpdateCheck and prints one line per returned row on `out`. Each row's name key goes through
 * `resolve` when that is set. In the exit code an available update outranks a failure, so a run
 * where one item failed and another has a newer version still returns kCheckUpdateAvailable.
 */
#include "update/check_command.h"

#include "update/update_check.h"

namespace calvorn::update {

int RunCheckUpdatesCommand(const std::vector<UpdateItem>& items, const std::string& api_base,
                           std::FILE* out, std::FILE* err,
                           const std::function<std::string(std::string_view)>& resolve) {
    if (api_base.empty()) {
        std::fputs(
            "calvorn: no update service is configured (set CALVORN_UPDATE_URL or the "
            "UPDATE_SERVER setting)\n",
            err);
        return kCheckFailed;
    }
    if (items.empty()) {
        std::fputs("calvorn: nothing to check: no version is known\n", err);
        return kCheckFailed;
    }
    UpdateCheckOptions options;
    options.api_base = api_base;
    const std::vector<UpdateRowOutcome> rows = RunUpdateCheck(items, options);
    bool newer = false;
    bool failed = false;
    for (const UpdateRowOutcome& row : rows) {
        // An empty `resolve` prints the key itself, so the application row shows as "AP".
        const std::string name = resolve ? resolve(row.name) : row.name;
        if (row.failed) {
            failed = true;
            std::fprintf(out, "%s: %s, no answer from the update service\n", name.c_str(),
                         row.old_rev.c_str());
        } else if (row.state == kStateNewer) {
            newer = true;
            std::fprintf(out, "%s: %s, update available: %s\n", name.c_str(), row.old_rev.c_str(),
                         row.update_rev.c_str());
        } else {
            std::fprintf(out, "%s: %s, up to date\n", name.c_str(), row.old_rev.c_str());
        }
    }
    if (newer) {
        return kCheckUpdateAvailable;
    }
    // Reached only when no row was newer. A single failed row then fails the run, so three current
    // rows and one failed row give kCheckFailed.
    return failed ? kCheckFailed : kCheckAllCurrent;
}

}  // namespace calvorn::update
