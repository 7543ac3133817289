/*
 * Reads the offered languages from a JSON list and picks the one to start with: the id saved in
 * the settings store wins, otherwise the first non-empty locale variable is matched against the
 * entries' names. SplitLocale normalises both sides to a lower-case language and an upper-case
 * territory, so the comparison ignores letter case and the choice of separator.
 */
#include "shell/settings/language_list.h"

#include <cstdlib>

#include "platform/trace.h"
#include "storage/data_folders.h"
#include "storage/json_file.h"

namespace calvorn::shell {
namespace {

// The language and the territory of a locale or entry name: "de_DE.UTF-8@euro" → de, DE.
struct LocaleParts {
    std::string language;
    std::string territory;
};

// Cuts off any codeset or modifier, then splits at the first underscore or hyphen: "zh-hk" gives
// zh and HK, "pt" gives pt and an empty territory, and an empty string gives two empty parts.
LocaleParts SplitLocale(std::string_view locale) {
    locale = locale.substr(0, locale.find_first_of(".@"));
    const std::size_t separator = locale.find_first_of("_-");
    LocaleParts parts;
    parts.language = std::string(locale.substr(0, separator));
    if (separator != std::string_view::npos) {
        parts.territory = std::string(locale.substr(separator + 1));
    }
    for (char& c : parts.language) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    for (char& c : parts.territory) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return parts;
}

}  // namespace

LanguageEntry BuiltInLanguage() {
    return {1033, "en", "language/en.xml", "English"};
}

std::vector<LanguageEntry> ReadLanguageList(const std::filesystem::path& file) {
    const Json::Value root = storage::ReadJsonFile(file);
    // The pointer pair spans the eight characters of the key; anything but an object, or a missing
    // key, leaves list null, which ends in the built-in entry below.
    const Json::Value* list = root.isObject() ? root.find("Language", "Language" + 8) : nullptr;
    std::vector<LanguageEntry> entries;
    if (list != nullptr && list->isArray()) {
        for (Json::ArrayIndex i = 0; i < list->size(); ++i) {
            const Json::Value& item = (*list)[i];
            if (!item.isObject() || !item["Language_ID"].isInt64() ||
                !item["Language_name"].isString() || !item["Language_file"].isString() ||
                item["Language_name"].asString().empty() ||
                item["Language_file"].asString().empty()) {
                platform::TraceFormat("language list %s: entry %u is incomplete and left out",
                                      file.c_str(), i);
                continue;
            }
            LanguageEntry entry;
            entry.id = item["Language_ID"].asInt64();
            entry.name = item["Language_name"].asString();
            entry.file = item["Language_file"].asString();
            // Language_text is optional; without it the combo shows the name.
            entry.text =
                item["Language_text"].isString() ? item["Language_text"].asString() : entry.name;
            entries.push_back(std::move(entry));
        }
    }
    // Also reached when every entry was incomplete, so the result is never empty and index 0
    // always exists.
    if (entries.empty()) {
        platform::TraceFormat("language list %s is missing or damaged; using English",
                              file.c_str());
        entries.push_back(BuiltInLanguage());
    }
    return entries;
}

std::filesystem::path LanguageListFile() {
    return storage::DefaultDataFolder() / "Language.config";
}

std::optional<int> ReadSavedLanguage(const platform::SettingsStore& store,
                                     const std::vector<LanguageEntry>& entries) {
    const std::optional<std::int64_t> saved = store.GetInt(kLanguageValueName);
    if (!saved) {
        return std::nullopt;
    }
    // Ids are compared in list order, so when ids repeat, the first entry wins.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].id == *saved) {
            return static_cast<int>(i);
        }
    }
    platform::TraceFormat("the saved language %lld is not offered; using English",
                          static_cast<long long>(*saved));
    // A saved id that is gone still counts as a saved choice, so the locale is not consulted.
    return 0;
}

std::optional<int> LanguageForLocale(const std::vector<LanguageEntry>& entries,
                                     std::string_view locale) {
    LocaleParts wanted = SplitLocale(locale);
    // SplitLocale has already lowered "C" and "POSIX", so they are compared in lower case here.
    if (wanted.language.empty() || wanted.language == "c" || wanted.language == "posix") {
        return std::nullopt;
    }
    // Hong Kong and Macao write Traditional Chinese, as Taiwan does.
    if (wanted.language == "zh" && (wanted.territory == "HK" || wanted.territory == "MO")) {
        wanted.territory = "TW";
    }
    std::optional<int> same_language;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const LocaleParts offered = SplitLocale(entries[i].name);
        if (offered.language != wanted.language) {
            continue;
        }
        // For a wanted de_AT with entries de_DE at 2 and de at 5, no entry's territory equals AT,
        // so the first same-language entry, 2, is returned.
        if (offered.territory == wanted.territory) {
            return static_cast<int>(i);
        }
        if (!same_language) {
            same_language = static_cast<int>(i);
        }
    }
    return same_language;
}

int LanguageForEnvironment(const std::vector<LanguageEntry>& entries) {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // Only the first non-empty variable is tried: if LC_ALL names a language that is not
        // offered, LANG is not consulted and the result is 0.
        if (value != nullptr && *value != '\0') {
            return LanguageForLocale(entries, value).value_or(0);
        }
    }
    return 0;
}

int StartLanguage(const platform::SettingsStore& store, const std::vector<LanguageEntry>& entries) {
    if (const std::optional<int> saved = ReadSavedLanguage(store, entries)) {
        return *saved;
    }
    return LanguageForEnvironment(entries);
}

}  // namespace calvorn::shell
