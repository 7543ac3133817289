// The interface language: the language list, the saved choice, the user's locale, switching
// (texts, font table rebuilds, the store) and the fall-backs to English.

#include "shell/settings/language_switch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dui/label.h"
#include "platform/file_io.h"
#include "platform/test_support.h"
#include "platform/trace.h"
#include "platform/ui_loop.h"

namespace calvorn::shell {
namespace {

using platform::testing::ScopedEnv;
using platform::testing::TempFolder;

// Tests the interface-language switch and the functions it relies on. A fixture builds a temporary
// skin folder with four one-key language files, a window whose label shows the key "hello", and a
// two-font table; it drives LanguageSwitch through applying languages, rebuilding fonts, restoring
// the language after a restart and falling back to English. Free tests check ReadLanguageList on
// the shipped list and on damaged ones, the saved choice, and how locales and the LC_ALL,
// LC_MESSAGES and LANG variables map to list indexes. The entries give id, name, file and shown
// text, in that order; index 1 has id 2052.
std::vector<LanguageEntry> FourLanguages() {
    return {{1033, "en", "language/en.xml", "English"},
            {2052, "zh_CN", "language/zh_CN.xml", "简体中文"},
            {1028, "zh_TW", "language/zh_TW.xml", "繁體中文"},
            {1041, "ja", "language/ja.xml", "日本語"}};
}

// A skin folder with one language file per entry, each saying hello in its own words, and a
// window with a label showing the key "hello".
class LanguageSwitchTest : public ::testing::Test {
protected:
    // hellos[i] goes into entries[i].file, so both must stay four long and in the same order; the
    // file for index 2 then resolves "hello" to "你好嗎".
    LanguageSwitchTest() {
        const char* hellos[] = {"Hello", "你好", "你好嗎", "こんにちは"};
        std::filesystem::create_directories(folder / "skin" / "language");
        for (std::size_t i = 0; i < entries.size(); ++i) {
            Write(folder / "skin" / entries[i].file,
                  std::string(R"(<Language name="x"><Text id="hello" value=")") + hellos[i] +
                      R"("/></Language>)");
        }
        auto label = std::make_unique<dui::Label>();
        label->SetText("hello");
        hello = label.get();
        window.SetRoot(std::move(label));
        // Fonts 0 and 1 stand in for the layout's table: after a rebuild the test expects font 1
        // at size 15 and a default font of size 13.
        window.AddFont(0, {"Noto Sans", 13, false, false, false}, true, true);
        window.AddFont(1, {"Noto Sans", 15, true, false, false}, false, true);
    }
    // The ASSERT returns only from this helper, not from the calling test.
    static void Write(const std::filesystem::path& file, std::string_view text) {
        ASSERT_TRUE(platform::WriteFileAtomically(file, text));
    }
    // Marks the current font table: a rebuild takes the mark away with everything not in the
    // layout's table.
    void MarkFonts() { window.AddFont(99, {"Mark", 9, false, false, false}, false, true); }
    // This is meaningful only after MarkFonts; a missing font 99 means the table was built again
    // since the mark was added.
    bool FontsRebuilt() const { return context.FindSharedFont(99) == nullptr; }
    // This is nullopt until a language has been saved, which is how tests tell that following the
    // locale did not write a choice.
    std::optional<std::int64_t> Saved() const { return store.GetInt(kLanguageValueName); }

    // Members are built in declaration order, so the folder exists before the context and the
    // store that point into it. It is destroyed last.
    TempFolder folder;
    platform::UiLoop loop;
    dui::UiContext context{loop, folder / "skin"};
    dui::PaintManager window{context};
    dui::Control* hello = nullptr;
    platform::SettingsStore store{folder / "config" / "registry.json"};
    std::vector<LanguageEntry> entries = FourLanguages();
};

// A new switch has index -1, so Apply(1) is a change and always builds the table.
TEST_F(LanguageSwitchTest, SwitchingRetextsRebuildsFontsByIndexAndSaves) {
    LanguageSwitch languages(context, window, store, entries);
    EXPECT_EQ(languages.Index(), -1);
    MarkFonts();
    ASSERT_TRUE(languages.Apply(1));
    EXPECT_TRUE(FontsRebuilt()) << "the first language always builds the table";
    EXPECT_EQ(context.FindSharedFont(1)->size, 15) << "the layout's table is back";
    EXPECT_EQ(context.SharedDefaultFont()->size, 13);
    EXPECT_EQ(hello->GetText(), "你好");
    EXPECT_EQ(Saved(), 2052);

    // Choosing it again does nothing at all: no rebuild, no store write.
    std::filesystem::remove(store.File());
    MarkFonts();
    EXPECT_FALSE(languages.Apply(1));
    EXPECT_FALSE(FontsRebuilt());
    EXPECT_FALSE(std::filesystem::exists(store.File()));

    struct Step {
        int to;
        bool rebuilds;
        const char* text;
    };
    // Each step starts from the previous one's index. For example, 1→3 and 3→1 keep the table,
    // while 1→2, 2→3 and 3→0 rebuild it.
    const Step steps[] = {{3, false, "こんにちは"},
                          {1, false, "你好"},
                          {2, true, "你好嗎"},
                          {3, true, "こんにちは"},
                          {0, true, "Hello"}};
    for (const Step& step : steps) {
        MarkFonts();
        ASSERT_TRUE(languages.Apply(step.to)) << step.to;
        EXPECT_EQ(FontsRebuilt(), step.rebuilds) << "to " << step.to;
        EXPECT_EQ(hello->GetText(), step.text);
        EXPECT_EQ(languages.Index(), step.to);
        EXPECT_EQ(Saved(), entries[static_cast<std::size_t>(step.to)].id);
    }
    // Out-of-range indexes return false and leave the index at the last good value, 0.
    EXPECT_FALSE(languages.Apply(4)) << "no such entry";
    EXPECT_FALSE(languages.Apply(-1));
    EXPECT_EQ(languages.Index(), 0);
}

TEST_F(LanguageSwitchTest, TheRebuildRuleByIndex) {
    struct Case {
        int from, to;
        bool rebuilds;
    };
    // Only the pairs 1/3 and 6/14 keep the table. Leaving -1, or moving between 0 and 5, 4 and 15,
    // or into or out of 2, rebuilds it.
    const Case cases[] = {{-1, 1, true}, {1, 3, false}, {3, 1, false}, {1, 2, true},
                          {2, 3, true},  {0, 5, true},  {5, 0, true},  {4, 15, true},
                          {15, 4, true}, {6, 14, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(LanguageSwitch::RebuildsFonts(c.from, c.to), c.rebuilds) << c.from << "→" << c.to;
    }
}

TEST_F(LanguageSwitchTest, ARestartAppliesTheSavedLanguageElseTheLocalesWithoutSavingIt) {
    // With LC_ALL and LC_MESSAGES unset, LANG decides, and ja_JP maps to index 3.
    ScopedEnv all{"LC_ALL", std::nullopt};
    ScopedEnv messages{"LC_MESSAGES", std::nullopt};
    ScopedEnv lang{"LANG", "ja_JP.UTF-8"};
    {
        LanguageSwitch first(context, window, store, entries);
        first.ApplyStartLanguage();
        EXPECT_EQ(first.Index(), 3) << "the locale's language";
        EXPECT_EQ(Saved(), std::nullopt) << "a user who never chose follows the locale";
        // This choice is saved as id 1028. The block then ends, so "first" is gone before a fresh
        // loop, context and window reopen the same store, as a restart would.
        first.Apply(2);
    }
    platform::UiLoop loop2;
    dui::UiContext context2{loop2, folder / "skin"};
    dui::PaintManager window2{context2};
    LanguageSwitch second(context2, window2, store, entries);
    // The saved choice, index 2, wins over the locale, which would give 3.
    second.ApplyStartLanguage();
    EXPECT_EQ(second.Index(), 2);
    EXPECT_EQ(context2.Language().Resolve("hello"), "你好嗎");
}

TEST_F(LanguageSwitchTest, AFileThatDoesNotLoadGivesEnglish) {
    // The truncated XML does not parse, and the file for index 3 is removed, so both loads fail in
    // different ways.
    Write(folder / "skin" / entries[2].file, "<Language><Text id=");
    std::filesystem::remove(folder / "skin" / entries[3].file);
    LanguageSwitch languages(context, window, store, entries);
    // Starting on 1 and returning to 1 after each index makes every Apply a change, since applying
    // the current index does nothing.
    languages.Apply(1);
    for (const int index : {2, 3}) {
        // The capture is made before Apply, so only this attempt's trace lines are checked.
        platform::TraceCapture trace;
        languages.Apply(index);
        EXPECT_EQ(hello->GetText(), "Hello") << index;
        EXPECT_TRUE(trace.Contains("the language file " +
                                   entries[static_cast<std::size_t>(index)].file +
                                   " cannot be loaded; using English"));
        languages.Apply(1);
    }
}

TEST(LanguageListTest, ReadsTheShippedListAndFallsBackToEnglish) {
    const std::vector<LanguageEntry> shipped = ReadLanguageList(
        std::filesystem::path(CALVORN_SOURCE_DIR) / "DefaultData" / "Language.config");
    // Index 5 must be Deutsch, since id 1031 maps to it in TheSavedChoiceAndTheLocale. That test
    // relies on this order.
    ASSERT_EQ(shipped.size(), 13u);
    EXPECT_EQ(shipped[0], BuiltInLanguage());
    const char* texts[] = {
        "English", "简体中文",           "繁體中文", "日本語", "한국어",  "Deutsch", "Français",
        "Español", "Português (Brasil)", "Italiano", "Polski", "Русский", "Türkçe"};
    for (std::size_t i = 0; i < shipped.size(); ++i) {
        EXPECT_EQ(shipped[i].text, texts[i]);
        EXPECT_EQ(shipped[i].file, "language/" + shipped[i].name + ".xml");
        // Each id is compared with every earlier one, so any repeated id fails.
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_NE(shipped[i].id, shipped[j].id) << "ids are unique";
        }
    }

    TempFolder folder;
    struct Case {
        const char* name;
        // A null content writes no file, so the "missing" case reads a path that does not exist.
        const char* content;  // null: no file
        std::size_t entries;
    };
    const Case cases[] = {
        {"missing", nullptr, 1},
        {"empty", "", 1},
        {"not json", "{\"Language\": [", 1},
        {"not a list", R"({"Language": {"Language_ID": 7}})", 1},
        {"no usable entry", R"({"Language": [{"Language_ID": "x"}, 5]})", 1},
        {"one good of three",
         R"({"Language": [{"Language_ID": 1, "Language_name": "", "Language_file": "a"},
                          {"Language_ID": 2, "Language_name": "de", "Language_file": "de.xml"},
                          {"Language_ID": 3, "Language_name": "fr"}]})",
         1},
    };
    for (const Case& c : cases) {
        const std::filesystem::path file = folder / (std::string(c.name) + ".config");
        if (c.content != nullptr) {
            ASSERT_TRUE(platform::WriteFileAtomically(file, c.content));
        }
        platform::TraceCapture trace;
        const std::vector<LanguageEntry> list = ReadLanguageList(file);
        ASSERT_EQ(list.size(), c.entries) << c.name;
        if (std::string_view(c.name) == "one good of three") {
            EXPECT_EQ(list[0].name, "de");
            EXPECT_EQ(list[0].text, "de") << "without a text the name is shown";
        } else {
            EXPECT_EQ(list[0], BuiltInLanguage()) << c.name;
            EXPECT_TRUE(trace.Contains("language list " + file.string() +
                                       " is missing or damaged; using English"))
                << c.name;
        }
    }
}

TEST(LanguageListTest, TheSavedChoiceAndTheLocale) {
    TempFolder folder;
    const std::vector<LanguageEntry> entries = ReadLanguageList(
        std::filesystem::path(CALVORN_SOURCE_DIR) / "DefaultData" / "Language.config");
    platform::SettingsStore store(folder / "registry.json");
    // Nothing stored means never chosen. A stored number maps to the entry with that id: 1031
    // gives 5, and an unknown id gives 0.
    EXPECT_EQ(ReadSavedLanguage(store, entries), std::nullopt);
    ASSERT_TRUE(store.SetInt(kLanguageValueName, 1031));
    EXPECT_EQ(ReadSavedLanguage(store, entries), 5);
    ASSERT_TRUE(store.SetInt(kLanguageValueName, 4242));
    EXPECT_EQ(ReadSavedLanguage(store, entries), 0) << "a stored id matching nothing is English";
    ASSERT_TRUE(store.SetString(kLanguageValueName, "de"));
    EXPECT_EQ(ReadSavedLanguage(store, entries), std::nullopt) << "not a number: never chosen";

    struct Case {
        const char* locale;
        std::optional<int> index;
    };
    // Only the language part before "_", "." or "@" picks the entry, with Chinese split by region:
    // CN, SG and bare "zh" give 1, while TW and HK give 2. pt_PT takes the only Portuguese entry,
    // 8. C, POSIX, empty and unlisted languages give nullopt.
    const Case cases[] = {
        {"de_DE.UTF-8", 5},
        {"de_AT", 5},
        {"de", 5},
        {"pt_BR.UTF-8", 8},
        {"pt_PT.UTF-8", 8},
        {"zh_CN.UTF-8", 1},
        {"zh_SG", 1},
        {"zh_TW.UTF-8", 2},
        {"zh_HK.UTF-8", 2},
        {"zh", 1},
        {"ja_JP.eucJP", 3},
        {"ko_KR.UTF-8", 4},
        {"fr_CA.UTF-8", 6},
        {"es_MX", 7},
        {"it_IT@euro", 9},
        {"pl_PL", 10},
        {"ru_RU.KOI8-R", 11},
        {"tr_TR.UTF-8", 12},
        {"en_GB.UTF-8", 0},
        {"C", std::nullopt},
        {"C.UTF-8", std::nullopt},
        {"POSIX", std::nullopt},
        {"nl_NL.UTF-8", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LanguageForLocale(entries, c.locale), c.index) << c.locale;
    }

    // LC_ALL over LC_MESSAGES over LANG; the first one set decides, even when it matches none.
    struct EnvCase {
        // A nullopt leaves that variable unset for the case.
        std::optional<std::string> all, messages, lang;
        int index;
    };
    // The first set variable decides, and an empty value counts as unset, so {"", "", tr} gives
    // 12. When the chosen locale matches nothing, as "C" does, the result is 0, not nullopt, and
    // it does not fall through to LANG.
    const EnvCase env_cases[] = {
        {std::nullopt, std::nullopt, "ru_RU.UTF-8", 11},
        {std::nullopt, "fr_FR.UTF-8", "ru_RU.UTF-8", 6},
        {"ko_KR.UTF-8", "fr_FR.UTF-8", "ru_RU.UTF-8", 4},
        {"", "", "tr_TR.UTF-8", 12},
        {"C", std::nullopt, "ru_RU.UTF-8", 0},
        {std::nullopt, std::nullopt, std::nullopt, 0},
    };
    for (const EnvCase& c : env_cases) {
        // The variables are declared inside the loop body, so each case sets them afresh.
        ScopedEnv all{"LC_ALL", c.all};
        ScopedEnv messages{"LC_MESSAGES", c.messages};
        ScopedEnv lang{"LANG", c.lang};
        EXPECT_EQ(LanguageForEnvironment(entries), c.index) << c.lang.value_or("-");
    }
}

}  // namespace
}  // namespace calvorn::shell
