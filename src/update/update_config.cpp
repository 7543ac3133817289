/*
 * Resolves where the update service is and which certificate authority to trust, and where the
 * last check date is stored. Each lookup takes the first non-empty source in turn.
 * UpdateServerBase makes the result end in '/', so callers can append "updates" directly.
 * ConfigureUpdateHttp writes the chosen CA file into the HTTP client's defaults.
 */
#include "update/update_config.h"

#include <cstdlib>

#include "net/http_client.h"
#include "platform/folders.h"
#include "platform/settings_store.h"
#include "storage/data_folders.h"
#include "storage/json_file.h"

namespace calvorn::update {
namespace {

std::string FromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and one set to an empty string both give empty, so an empty value falls
    // through to the next source.
    return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

std::string UpdateServerBase() {
    std::string base = FromEnvironment("CALVORN_UPDATE_URL");
    if (base.empty()) {
        base = platform::SettingsStore().GetString("UPDATE_SERVER").value_or("");
    }
    if (base.empty()) {
        const Json::Value config =
            storage::ReadJsonFile(storage::DefaultDataFolder() / "Update.config");
        if (config.isObject() && config["api_base"].isString()) {
            base = config["api_base"].asString();
        }
    }
    // A base ending in "api" gains a "/", so the query's "updates" lands after "api/". An empty
    // base stays empty, which callers read as not configured.
    if (!base.empty() && base.back() != '/') {
        base += '/';
    }
    return base;
}

void ConfigureUpdateHttp() {
    std::string ca_file = FromEnvironment("CALVORN_UPDATE_CA");
    if (ca_file.empty()) {
        ca_file = platform::SettingsStore().GetString("UPDATE_CA_FILE").value_or("");
    }
    net::HttpSettings defaults = net::HttpDefaults();
    // The CA file is assigned even when empty, so it replaces any earlier value in the defaults.
    defaults.ca_file = ca_file;
    net::SetHttpDefaults(defaults);
}

std::filesystem::path UpdateDateFile() {
    const std::filesystem::path folder = platform::LocalAppDataFolder() / "Calvorn";
    // The folder is created on each call before the path is returned, so a writer can open the
    // file directly.
    platform::CreatePrivateFolder(folder);
    return folder / "updatetime.config";
}

}  // namespace calvorn::update
