// The menu entry and the manual page describe the program from outside; these tests hold them
// to the program itself: the entry starts it with options it accepts and names the window class
// Qt gives its windows, and the manual page documents every option of the command line.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell/command_line.h"
#include "shell/registered_messages.h"

namespace calvorn::shell {
namespace {

std::string ReadPackagingFile(const std::string& name) {
    std::ifstream file(std::string(CALVORN_SOURCE_DIR) + "/packaging/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The key=value lines of the desktop entry's [Desktop Entry] group.
std::map<std::string, std::string> DesktopEntry(const std::string& text) {
    std::map<std::string, std::string> entry;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (const size_t equals = line.find('='); equals != std::string::npos) {
            entry[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return entry;
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) {
        words.push_back(word);
    }
    return words;
}

TEST(DesktopIntegrationTest, MenuEntryStartsTheProgramAndMatchesItsWindow) {
    auto entry = DesktopEntry(ReadPackagingFile("org.calvorn.Calvorn.desktop"));
    ASSERT_FALSE(entry.empty());
    // Qt's X11 window class is the application name, which is the product name.
    EXPECT_EQ(entry["StartupWMClass"], std::string(kProductName));
    // The icon and the AppStream component carry the desktop file's name.
    EXPECT_EQ(entry["Icon"], "org.calvorn.Calvorn");
    EXPECT_NE(ReadPackagingFile("org.calvorn.Calvorn.metainfo.xml")
                  .find("<launchable type=\"desktop-id\">org.calvorn.Calvorn.desktop</launchable>"),
              std::string::npos);

    const std::vector<std::string> exec = Words(entry["Exec"]);
    ASSERT_FALSE(exec.empty());
    EXPECT_EQ(exec.front(), "calvorn");
    const std::vector<std::string_view> args(exec.begin() + 1, exec.end());
    const auto parsed = ParseCommandLine(args);
    ASSERT_TRUE(std::holds_alternative<CommandLineOptions>(parsed));
    EXPECT_TRUE(std::get<CommandLineOptions>(parsed).show);
}

// The option each item of the manual page's OPTIONS section starts with: the first word of the
// line after each ".TP", without its font changes and with roff's "\-" read as '-'.
std::set<std::string> ManualPageOptions(const std::string& page) {
    const size_t begin = page.find("\n.SH OPTIONS\n");
    const size_t end = page.find("\n.SH ", begin + 1);
    std::istringstream lines(page.substr(begin, end - begin));
    std::set<std::string> options;
    bool item = false;
    for (std::string line; std::getline(lines, line);) {
        if (item) {
            line = std::regex_replace(line, std::regex(R"(^\.BI? |\\f[BIR]|\\)"), "");
            options.insert(line.substr(0, line.find_first_of(" [=")));
        }
        item = line == ".TP";
    }
    return options;
}

TEST(DesktopIntegrationTest, ManualPageDocumentsEveryOption) {
    const std::string page = ReadPackagingFile("calvorn.1");
    ASSERT_NE(page.find("\n.SH OPTIONS\n"), std::string::npos);
    std::set<std::string> usage_options;
    std::istringstream usage(UsageText());
    for (std::string line; std::getline(usage, line);) {
        if (line.starts_with("  --")) {
            const std::string word = Words(line).front();
            usage_options.insert(word.substr(0, word.find_first_of("[=")));
        }
    }
    ASSERT_GE(usage_options.size(), 11u);
    EXPECT_EQ(ManualPageOptions(page), usage_options);
}

}  // namespace
}  // namespace calvorn::shell
