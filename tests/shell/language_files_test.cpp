// The language files against what uses them: every key the layouts and the program ask for is
// in every file under skin/language/, every file has exactly the English file's keys (a key
// nobody uses is in none), the format markers of each text match the English one, and the
// language list names exactly these files.
//
// What counts as asking for a key:
// - layouts (skin/**/*.xml): the "text" of a control not marked resourcetext="false", and
//   every "tooltip" and "tipvalue" (both always looked up), when the value has the shape of a
//   key (a word with an underscore and no spaces) or is one of the English file's keys;
// - the program (src/**): a literal given to the calls and members that take language keys
//   (Resolve, SetText, SetTipValue, ReportProblem, MarkOutOfStep, AfterWrite, ShowUserNotice,
//   ".text = ", constants named k...Text or k...Key), in the same shapes; a literal ending in
//   "_" is a numbered family ("light_custom_group_" + n) and asks for at least one member.
// A key is used when any of those, or any quoted literal in src/ or string in DefaultData/,
// names it or is the prefix of its numbered family.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell/settings/language_list.h"

namespace calvorn::shell {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = CALVORN_SOURCE_DIR;

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool KeyShaped(const std::string& value) {
    static const std::regex shape("[A-Za-z][A-Za-z0-9_.]*_[A-Za-z0-9_.]*");
    return std::regex_match(value, shape);
}

// The family prefix "name_" of "name_12", or empty.
std::string FamilyPrefix(const std::string& key) {
    const std::size_t end = key.find_last_not_of("0123456789");
    if (end == std::string::npos || end + 1 == key.size() || key[end] != '_') {
        return {};
    }
    return key.substr(0, end + 1);
}

struct LanguageFile {
    std::map<std::string, std::string> texts;
    std::vector<std::string> duplicates;
    std::string error;
};

LanguageFile ReadLanguageFile(const fs::path& file) {
    LanguageFile result;
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_file(file.c_str());
    if (!parsed) {
        result.error = parsed.description();
        return result;
    }
    const pugi::xml_node root = document.child("Language");
    if (!root) {
        result.error = "no <Language> root";
        return result;
    }
    for (const pugi::xml_node text : root.children("Text")) {
        const std::string id = text.attribute("id").value();
        const pugi::xml_attribute value = text.attribute("value");
        const std::string content = value ? value.value() : text.text().get();
        if (!result.texts.emplace(id, content).second) {
            result.duplicates.push_back(id);
        }
    }
    return result;
}

// The printf-style markers of a text, in order ("%d", "%s"); "%%" is no marker.
std::vector<std::string> Markers(const std::string& text) {
    std::vector<std::string> markers;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '%') {
            continue;
        }
        if (text[i + 1] == '%') {
            ++i;
            continue;
        }
        markers.push_back(text.substr(i, 2));
    }
    return markers;
}

std::vector<fs::path> FilesUnder(const fs::path& folder, const std::set<std::string>& extensions) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && extensions.count(entry.path().extension().string()) != 0) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

class LanguageFilesTest : public ::testing::Test {
protected:
    LanguageFilesTest() {
        english = ReadLanguageFile(kSource / "skin" / "language" / "en.xml");
        for (const auto& [key, text] : english.texts) {
            keys.insert(key);
        }
    }

    // Keys the layouts ask for, with the file that asks.
    std::map<std::string, std::string> LayoutKeys() const {
        std::map<std::string, std::string> asked;
        const fs::path language_folder = kSource / "skin" / "language";
        for (const fs::path& file : FilesUnder(kSource / "skin", {".xml"})) {
            if (file.parent_path() == language_folder) {
                continue;
            }
            pugi::xml_document document;
            if (!document.load_file(file.c_str())) {
                continue;
            }
            const auto visit = [&](const pugi::xml_node& node, auto& self) -> void {
                const bool literal = std::string(node.attribute("resourcetext").value()) == "false";
                for (const char* attribute : {"text", "tooltip", "tipvalue"}) {
                    const std::string value = node.attribute(attribute).value();
                    if (value.empty() || (literal && std::string(attribute) == "text")) {
                        continue;
                    }
                    if (KeyShaped(value) || keys.count(value) != 0) {
                        asked.emplace(value, fs::relative(file, kSource).string());
                    }
                }
                for (const pugi::xml_node child : node.children()) {
                    self(child, self);
                }
            };
            visit(document, visit);
        }
        return asked;
    }

    // Keys the program asks for, with the file that asks.
    std::map<std::string, std::string> CodeKeys() const {
        static const std::regex call(
            R"re((?:Resolve|SetText|SetTipValue|ReportProblem|MarkOutOfStep|AfterWrite|ShowUserNotice)\(\s*"([^"]+)")re");
        static const std::regex member(R"re((?:\.text|k\w*(?:Text|Key))\s*=\s*"([^"]+)")re");
        std::map<std::string, std::string> asked;
        for (const fs::path& file : FilesUnder(kSource / "src", {".cpp", ".h"})) {
            const std::string text = ReadText(file);
            for (const std::regex* pattern : {&call, &member}) {
                for (auto it = std::sregex_iterator(text.begin(), text.end(), *pattern);
                     it != std::sregex_iterator(); ++it) {
                    const std::string value = (*it)[1].str();
                    if (KeyShaped(value) || keys.count(value) != 0) {
                        asked.emplace(value, fs::relative(file, kSource).string());
                    }
                }
            }
        }
        return asked;
    }

    // Every quoted string in src/ and DefaultData/, and every attribute value in the layouts.
    std::set<std::string> Mentions() const {
        std::set<std::string> mentioned;
        static const std::regex quoted(R"re("([^"\\\n]*)")re");
        std::vector<fs::path> files = FilesUnder(kSource / "src", {".cpp", ".h"});
        for (const fs::path& data :
             FilesUnder(kSource / "DefaultData", {".json", ".Json", ".config"})) {
            files.push_back(data);
        }
        for (const fs::path& file : files) {
            const std::string text = ReadText(file);
            for (auto it = std::sregex_iterator(text.begin(), text.end(), quoted);
                 it != std::sregex_iterator(); ++it) {
                mentioned.insert((*it)[1].str());
            }
        }
        for (const auto& [key, file] : LayoutKeys()) {
            mentioned.insert(key);
        }
        return mentioned;
    }

    bool Known(const std::string& key) const {
        return key.back() == '_'
                   ? std::any_of(keys.begin(), keys.end(),
                                 [&](const std::string& k) { return FamilyPrefix(k) == key; })
                   : keys.count(key) != 0;
    }

    LanguageFile english;
    std::set<std::string> keys;
};

TEST_F(LanguageFilesTest, EveryKeyTheLayoutsAndTheProgramAskForIsInTheEnglishFile) {
    ASSERT_TRUE(english.error.empty()) << english.error;
    EXPECT_TRUE(english.duplicates.empty()) << "duplicate key " << english.duplicates.front();
    const std::map<std::string, std::string> layout = LayoutKeys();
    const std::map<std::string, std::string> code = CodeKeys();
    ASSERT_GT(layout.size(), 5u) << "the layouts were not found";
    ASSERT_GT(code.size(), 5u) << "the sources were not found";
    for (const auto* asked : {&layout, &code}) {
        for (const auto& [key, file] : *asked) {
            EXPECT_TRUE(Known(key))
                << file << " asks for \"" << key << "\", which skin/language/en.xml does not have";
        }
    }
}

TEST_F(LanguageFilesTest, NoKeyIsLeftThatNobodyUses) {
    const std::set<std::string> mentioned = Mentions();
    for (const std::string& key : keys) {
        const std::string family = FamilyPrefix(key);
        EXPECT_TRUE(mentioned.count(key) != 0 || (!family.empty() && mentioned.count(family) != 0))
            << "\"" << key << "\" is in skin/language/en.xml, but no layout or code uses it";
    }
}

TEST_F(LanguageFilesTest, EveryLanguageFileHasTheEnglishKeysWithTheSameMarkers) {
    const fs::path folder = kSource / "skin" / "language";
    std::vector<fs::path> files = FilesUnder(folder, {".xml"});
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        const LanguageFile language = ReadLanguageFile(file);
        ASSERT_TRUE(language.error.empty()) << name << ": " << language.error;
        EXPECT_TRUE(language.duplicates.empty())
            << name << ": duplicate key " << language.duplicates.front();
        for (const auto& [key, text] : english.texts) {
            const auto found = language.texts.find(key);
            if (found == language.texts.end()) {
                ADD_FAILURE() << name << " lacks \"" << key << "\"";
                continue;
            }
            EXPECT_FALSE(found->second.empty() && !text.empty())
                << name << ": \"" << key << "\" is empty";
            EXPECT_EQ(Markers(found->second), Markers(text))
                << name << ": \"" << key << "\" must keep the English text's % markers";
        }
        for (const auto& [key, text] : language.texts) {
            EXPECT_TRUE(english.texts.count(key) != 0)
                << name << " has \"" << key << "\", which nobody uses (not in en.xml)";
        }
    }
}

TEST_F(LanguageFilesTest, TheLanguageListNamesEveryFileAndOnlyThese) {
    const std::vector<LanguageEntry> entries =
        ReadLanguageList(kSource / "DefaultData" / "Language.config");
    const std::vector<fs::path> files = FilesUnder(kSource / "skin" / "language", {".xml"});
    if (files.size() == 1) {
        GTEST_SKIP() << "only the English file is in this tree";
    }
    std::set<std::string> listed;
    for (const LanguageEntry& entry : entries) {
        listed.insert(entry.file);
        EXPECT_TRUE(fs::exists(kSource / "skin" / entry.file))
            << entry.text << ": " << entry.file << " is missing";
    }
    for (const fs::path& file : files) {
        const std::string relative = "language/" + file.filename().string();
        EXPECT_TRUE(listed.count(relative) != 0) << relative << " is not in Language.config";
    }
}

}  // namespace
}  // namespace calvorn::shell
