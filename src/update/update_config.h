#pragma once

// Where the update service is and how to reach it. The address is configuration, not code:
//   1. the environment variable CALVORN_UPDATE_URL;
//   2. the settings entry "UPDATE_SERVER" (registry.json);
//   3. "api_base" in DefaultData/Update.config, the installed default.
// Each is the service's API base, an http or https address ending in "/api/" ("updates" is
// added for the query). A private authority for an https service can be given as a PEM file
// in CALVORN_UPDATE_CA or the settings entry "UPDATE_CA_FILE".

#include <filesystem>
#include <string>

namespace calvorn::update {

// The API base with a trailing "/", or empty when none is configured anywhere.
std::string UpdateServerBase();

// Makes the HTTP client's defaults trust the configured authority, if any.
void ConfigureUpdateHttp();

// The check date file, "updatetime.config" in <local application data>/Calvorn (the folder
// is created, private, when missing).
std::filesystem::path UpdateDateFile();

}  // namespace calvorn::update
