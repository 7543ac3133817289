#pragma once

// The interface languages the program offers, from "Language.config" in the default data
// folder:
//
//   {"Language": [{"Language_ID": 1033, "Language_name": "en",
//                  "Language_file": "language/en.xml", "Language_text": "English"}, ...]}
//
// The position of an entry is its index everywhere (the settings window's combo, the switch);
// "Language_ID" is what the settings store keeps under "LANGUAGE". Entry 0 is the language
// the program falls back to.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings_store.h"

namespace calvorn::shell {

// The settings store's value that holds the chosen language's "Language_ID".
inline constexpr std::string_view kLanguageValueName = "LANGUAGE";

struct LanguageEntry {
    std::int64_t id = 0;
    std::string name;  // locale-style code: "en", "zh_CN", "pt_BR"
    std::string file;  // the language file, resolved like a layout ("language/de.xml")
    std::string text;  // what the language combo shows ("Deutsch")

    bool operator==(const LanguageEntry&) const = default;
};

// English, built in: what the program uses when the list cannot be read.
LanguageEntry BuiltInLanguage();

// The entries of the list file. A missing or damaged file, or one without a single usable
// entry, gives only the built-in English entry and a trace line; entries without a name or a
// file are left out (with a trace line), so indexes always name something loadable.
std::vector<LanguageEntry> ReadLanguageList(const std::filesystem::path& file);

// "Language.config" in the default data folder.
std::filesystem::path LanguageListFile();

// The index of the entry whose id the store holds under "LANGUAGE"; nothing when the store
// holds no such number. A stored id that names no entry gives 0 (English).
std::optional<int> ReadSavedLanguage(const platform::SettingsStore& store,
                                     const std::vector<LanguageEntry>& entries);

// The entry that matches a POSIX locale name ("de_DE.UTF-8", "pt_BR", "zh_HK@x"): the one
// with the same language and territory first, then the first with the same language
// (Traditional Chinese for Hong Kong and Macao). Nothing for "C", "POSIX" or no match.
std::optional<int> LanguageForLocale(const std::vector<LanguageEntry>& entries,
                                     std::string_view locale);

// The language of the user's locale: the first of LC_ALL, LC_MESSAGES and LANG that is set
// and not empty decides, as it does for the C library's messages. 0 (English) when it matches
// no entry.
int LanguageForEnvironment(const std::vector<LanguageEntry>& entries);

// The language to start with: the saved one, else the locale's.
int StartLanguage(const platform::SettingsStore& store, const std::vector<LanguageEntry>& entries);

}  // namespace calvorn::shell
