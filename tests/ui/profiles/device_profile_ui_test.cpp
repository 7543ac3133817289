// The profile panel over a user folder of its own: the naming rules, the list file and the
// profile files each operation leaves, and the imports it refuses.

#include "ui/profiles/device_profile_ui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/keyboard_device.h"
#include "dui/builder.h"
#include "dui/combo.h"
#include "dui/option.h"
#include "dui/paint_manager.h"
#include "dui/ui_context.h"
#include "hid/virtual_hid_backend.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/test_support.h"
#include "platform/ui_loop.h"
#include "storage/json_file.h"
#include "storage/storage_test_support.h"
#include "ui/controls/custom_controls.h"

namespace calvorn::ui {
namespace {

namespace fs = std::filesystem;
using platform::testing::ScopedEnv;
using platform::testing::TempFolder;

TEST(ProfileNames, FollowTheirRulesWithoutRegardToCase) {
    const std::vector<std::string> two = {"profile1", "Profile3"};
    // The first unused number wins: profile1 and Profile3 are taken, which gives profile2; once
    // profile2 is taken too, the next is profile4.
    EXPECT_EQ(NewProfileName(two), "profile2");
    const std::vector<std::string> three = {"profile1", "Profile3", "profile2"};
    EXPECT_EQ(NewProfileName(three), "profile4");
    // An empty list starts at profile1.
    EXPECT_EQ(NewProfileName({}), "profile1");

    const std::vector<std::string> copies = {"a", "a copy"};
    // A copy appends ' copy' until the name is free: 'a copy' is taken, so the result is 'a copy
    // copy'.
    EXPECT_EQ(CopyProfileName(copies, "a"), "a copy copy");
    EXPECT_EQ(CopyProfileName(std::vector<std::string>{"a"}, "a"), "a copy");
    // 'A COPY' also blocks 'a copy', because case is ignored.
    EXPECT_EQ(CopyProfileName(std::vector<std::string>{"a", "A COPY"}, "a"), "a copy copy");

    const std::vector<std::string> imports = {"a", "a(1)"};
    // An import appends a counter to the growing name: 'a' is taken and 'a(1)' is taken too, so
    // the result is 'a(1)(2)'.
    EXPECT_EQ(ImportedProfileName(imports, "a"), "a(1)(2)");
    EXPECT_EQ(ImportedProfileName(std::vector<std::string>{"A"}, "a"), "a(1)");
    // A free name is kept as it is.
    EXPECT_EQ(ImportedProfileName(std::vector<std::string>{"b"}, "a"), "a");
}

// A keyboard page built from the shipped layout, whose panel keeps the profiles of a
// temporary user folder.
class ProfilePanelTest : public ::testing::Test {
protected:
    // Only the folder is made here. Build runs after any Seed, so the panel reads what the test
    // wrote.
    ProfilePanelTest() {
        RegisterCustomControls(context.Factory());
        fs::create_directories(user);
    }

    // Builds the page; its binding sets the panel up over whatever the folder holds.
    void Build() {
        // The factory makes the page class over the virtual backend and leaves every other class
        // to the custom controls.
        std::unique_ptr<dui::Control> root = dui::Builder(manager).Build(
            "XML\\DeviceXml\\keyboarddevice.xml",
            [this](std::string_view class_name) -> std::unique_ptr<dui::Control> {
                if (class_name == "TalvexKeyboardDevice") {
                    return std::make_unique<device::CTalvexKeyboardDevice>(backend);
                }
                return CreateCustomControl(class_name);
            });
        // The page pointer stays valid after SetRoot hands ownership of the tree to the manager.
        page = dynamic_cast<device::CTalvexKeyboardDevice*>(root.get());
        ASSERT_NE(page, nullptr);
        page->SetPageLayoutPath("XML\\DeviceXml\\keyboarddevice.xml");
        page->SetLabel("keyboard");
        // Binding the page is what sets the panel up over the user folder, so the panel is looked
        // up only afterwards.
        page->BindPage();
        manager.SetRoot(std::move(root));
        panel = CDeviceProfileUI::Of(*page);
        ASSERT_NE(panel, nullptr);
    }

    // A list of profiles named `names`, each with a file made from the shipped default.
    void Seed(const std::vector<std::string>& names, int select) {
        Json::Value list(Json::objectValue);
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The identifiers differ only in their trailing index, which keeps them unique within
            // one seed.
            const std::string id = "2024_01_01_00_00_00_00" + std::to_string(i);
            list["profilelist"][static_cast<Json::ArrayIndex>(i)]["profilename"] = names[i];
            list["profilelist"][static_cast<Json::ArrayIndex>(i)]["profileUUID"] = id;
            Json::Value profile = storage::ReadJsonFile(DefaultProfile());
            profile["profilename"] = names[i];
            profile["profileUUID"] = id;
            // Each seeded profile gets its index as the light selection, so the profiles can be
            // told apart by their Device section.
            profile["Device"][0]["LightInfo"]["SelectItem"] = static_cast<int>(i);
            // Files are named by identifier plus .Json, which is the form ProfileAt and
            // ProfileFiles expect.
            ASSERT_TRUE(storage::WriteJsonFile(user / (id + ".Json"), profile));
        }
        // The stored selection is written as given, even when it is outside the list, so the
        // panel's handling of it can be tested.
        list["profileselect"] = select;
        ASSERT_TRUE(storage::WriteJsonFile(ListFile(), list));
    }

    static fs::path DefaultProfile() {
        return fs::path(CALVORN_SOURCE_DIR) / "DefaultData" / "keyboard.Json";
    }
    fs::path ListFile() const { return user / "ProfileList.ini"; }
    Json::Value List() const { return storage::ReadJsonFile(ListFile()); }
    std::vector<std::string> ListedNames() const {
        std::vector<std::string> names;
        const Json::Value list = List();
        for (const Json::Value& entry : list["profilelist"]) {
            names.push_back(entry["profilename"].asString());
        }
        return names;
    }
    Json::Value ProfileAt(int index) const {
        // Profiles are found through the list's identifier, so this reads whatever file the list
        // currently points at.
        const std::string id = List()["profilelist"][index]["profileUUID"].asString();
        return storage::ReadJsonFile(user / (id + ".Json"));
    }
    std::size_t ProfileFiles() const {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(user)) {
            // Only .Json files are counted, so the list file ProfileList.ini is skipped.
            count += entry.path().extension() == ".Json" ? 1 : 0;
        }
        return count;
    }
    void Select(int index) { panel->SelectProfile(index, false); }

    // Members initialise in declaration order, so folder exists before user and the environment
    // paths are built from it. The loop, context and manager follow the clock they depend on.
    TempFolder folder;
    fs::path user = folder / "data" / "Calvorn" / "keyboard";
    // The panel finds its user folder through these variables, which are set for the fixture's
    // lifetime. The user path is the keyboard folder under that data home.
    ScopedEnv data_home{"CALVORN_DATA_HOME", (folder / "data").string()};
    ScopedEnv program_dir{"CALVORN_PROGRAM_DIR", CALVORN_SOURCE_DIR};
    platform::FakeClock clock;
    platform::UiLoop loop{clock};
    dui::UiContext context{loop, fs::path(CALVORN_SOURCE_DIR) / "skin"};
    dui::PaintManager manager{context};
    hid::VirtualHidBackend backend;
    device::CTalvexKeyboardDevice* page = nullptr;
    CDeviceProfileUI* panel = nullptr;
};

TEST_F(ProfilePanelTest, AnEmptyFolderGetsProfile1AndThePageItsIdentifier) {
    Build();
    // With nothing on disk, the panel creates one profile, writes the list with the link fields
    // cleared, and saves a profile file under the new identifier.
    EXPECT_EQ(panel->Names(), std::vector<std::string>{"profile1"});
    EXPECT_EQ(panel->GetSelectedIndex(), 0);
    EXPECT_EQ(panel->GetSelectedName(), "profile1");
    EXPECT_EQ(page->FindSubControl(kProfileNameEditName)->GetText(), "profile1");
    const Json::Value list = List();
    EXPECT_EQ(list["profileselect"].asInt(), 0);
    EXPECT_EQ(list["profilelist"][0]["profileislink"].asInt(), 0);
    EXPECT_EQ(list["profilelist"][0]["profilelinkmame"].asString(), "");
    EXPECT_EQ(panel->GetSelectedUUID(), list["profilelist"][0]["profileUUID"].asString());
    EXPECT_EQ(page->CurrentProfilePath(), user / (panel->GetSelectedUUID() + ".Json"));
    EXPECT_EQ(ProfileAt(0)["profilename"].asString(), "profile1");
    // The keyboard shows its own tabs, lighting first.
    EXPECT_FALSE(page->FindSubControl("cursor_Op_tab")->GetVisibleFlag());
    EXPECT_TRUE(dynamic_cast<dui::Option*>(page->FindSubControl("deng_Op_tab"))->IsSelected());
}

TEST_F(ProfilePanelTest, AStoredSelectionOutsideTheListSelectsTheFirstAndIsWrittenBack) {
    // 3 is one past the end of three profiles, so it is out of range just like 7 and -2. Each pass
    // reseeds and rebuilds, which replaces the previous root.
    for (const int stored : {7, -2, 3}) {
        SCOPED_TRACE(stored);
        Seed({"a", "b", "c"}, stored);
        Build();
        EXPECT_EQ(panel->GetSelectedIndex(), 0);
        // The corrected selection is written back to the list, and no entries are added.
        EXPECT_EQ(List()["profileselect"].asInt(), 0);
        EXPECT_EQ(ListedNames(), (std::vector<std::string>{"a", "b", "c"})) << "no entries added";
    }
    Seed({"a", "b", "c"}, 2);
    Build();
    EXPECT_EQ(panel->GetSelectedName(), "c");
}

TEST_F(ProfilePanelTest, AddingNamesTheFirstFreeProfileNumberAndKeepsTheSelection) {
    Seed({"profile1", "Profile3"}, 1);
    Build();
    // Two adds give profile2 and then profile4, both appended at the end, while the selected
    // profile stays at index 1.
    ASSERT_EQ(panel->AddProfile(), ProfileResult::kDone);
    ASSERT_EQ(panel->AddProfile(), ProfileResult::kDone);
    EXPECT_EQ(ListedNames(),
              (std::vector<std::string>{"profile1", "Profile3", "profile2", "profile4"}));
    EXPECT_EQ(panel->Names(), ListedNames());
    EXPECT_EQ(panel->GetSelectedIndex(), 1);
    EXPECT_EQ(List()["profileselect"].asInt(), 1) << "the profile in use stays selected";
    const Json::Value added = ProfileAt(3);
    EXPECT_EQ(added["profilename"].asString(), "profile4");
    EXPECT_EQ(added["profileUUID"], List()["profilelist"][3]["profileUUID"]);
    // A new profile's Device section is the shipped default's, and it gets a fresh identifier.
    EXPECT_EQ(added["Device"], storage::ReadJsonFile(DefaultProfile())["Device"]);
    EXPECT_NE(List()["profilelist"][2]["profileUUID"], List()["profilelist"][3]["profileUUID"]);
}

TEST_F(ProfilePanelTest, AddingStopsAtFiftyButCopyingDoesNot) {
    std::vector<std::string> names;
    // Exactly kMaxAddedProfiles names fill the list, and the checks below take that count to be
    // 50.
    for (int i = 1; i <= kMaxAddedProfiles; ++i) {
        names.push_back("p" + std::to_string(i));
    }
    Seed(names, 0);
    Build();
    EXPECT_EQ(panel->AddProfile(), ProfileResult::kLimit);
    EXPECT_EQ(ListedNames().size(), 50u);
    // Copying is not held to the add limit, so the list grows to 51.
    EXPECT_EQ(panel->CopyProfile(), ProfileResult::kDone);
    EXPECT_EQ(ListedNames().size(), 51u);
}

TEST_F(ProfilePanelTest, CopyingTwiceGivesACopyAndACopyCopyOfTheSelectedProfile) {
    Seed({"x", "a"}, 1);
    Build();
    // Copies of the selected 'a' are appended, and the selection stays on 'a'.
    ASSERT_EQ(panel->CopyProfile(), ProfileResult::kDone);
    ASSERT_EQ(panel->CopyProfile(), ProfileResult::kDone);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"x", "a", "a copy", "a copy copy"}));
    EXPECT_EQ(ProfileAt(3)["profilename"].asString(), "a copy copy");
    EXPECT_EQ(ProfileAt(3)["Device"], ProfileAt(1)["Device"]) << "the copy has a's settings";
    EXPECT_EQ(List()["profileselect"].asInt(), 1);
}

TEST_F(ProfilePanelTest, DeletingNeverTakesTheLastProfileAndSelectsTheOneBefore) {
    Seed({"only"}, 0);
    Build();
    // The last profile cannot be deleted: nothing happens and its file stays.
    EXPECT_EQ(panel->DeleteProfile(), ProfileResult::kNothing);
    EXPECT_EQ(ListedNames(), std::vector<std::string>{"only"});
    EXPECT_EQ(ProfileFiles(), 1u);

    // Reseeding overwrites the list and adds files. The identifier for index 0 is the same as
    // before, so the file of 'only' is overwritten by the file of 'a'.
    Seed({"a", "b", "c"}, 0);
    Build();
    const std::string first = List()["profilelist"][0]["profileUUID"].asString();
    // Deleting the first profile removes its file. There is no profile before it, so index 0 now
    // holds 'b'.
    ASSERT_EQ(panel->DeleteProfile(), ProfileResult::kDone);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(List()["profileselect"].asInt(), 0);
    EXPECT_FALSE(fs::exists(user / (first + ".Json")));
    EXPECT_EQ(panel->GetSelectedName(), "b");
    EXPECT_EQ(panel->GetSelectedUUID(), List()["profilelist"][0]["profileUUID"].asString());

    // Deleting 'c' at index 1 selects the one before it, 'b', and leaves one file.
    Select(1);
    ASSERT_EQ(panel->DeleteProfile(), ProfileResult::kDone);
    EXPECT_EQ(ListedNames(), std::vector<std::string>{"b"});
    EXPECT_EQ(List()["profileselect"].asInt(), 0);
    EXPECT_EQ(ProfileFiles(), 1u);
}

TEST_F(ProfilePanelTest, RenamingChecksBlanksAndOtherNamesButNotItsOwn) {
    Seed({"alpha", "beta"}, 1);
    Build();
    struct Case {
        const char* name;
        int result;
        const char* shown;
    };
    // The cases run in order on the same profile. Blanks are refused. 'ALPHA' is the other
    // profile's name in a different case, so it is taken. 'BETA' is this profile's own name and is
    // accepted. Surrounding spaces are trimmed.
    const Case cases[] = {
        {"  ", kRenameBlank, "beta"},       {"", kRenameBlank, "beta"},
        {"ALPHA", kRenameTaken, "beta"},    {"BETA", kRenameDone, "BETA"},
        {"  gamma ", kRenameDone, "gamma"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(panel->RenameProfile(c.name), c.result);
        EXPECT_EQ(panel->GetSelectedName(), c.shown);
        // Each result must hold in the panel, the list and the profile file alike.
        EXPECT_EQ(ListedNames()[1], c.shown);
        EXPECT_EQ(ProfileAt(1)["profilename"].asString(), c.shown);
    }
    // The other profile is never touched.
    EXPECT_EQ(ListedNames()[0], "alpha");
}

TEST_F(ProfilePanelTest, ResetGivesTheSelectedProfileTheDefaultUnderItsOwnNameAndIdentifier) {
    Seed({"a", "b"}, 1);
    Build();
    const std::string id = List()["profilelist"][1]["profileUUID"].asString();
    // Seeding made profile b differ from the default, so the reset below can be seen.
    ASSERT_NE(ProfileAt(1)["Device"], storage::ReadJsonFile(DefaultProfile())["Device"]);
    ASSERT_EQ(panel->ResetProfile(), ProfileResult::kDone);
    const Json::Value reset = ProfileAt(1);
    EXPECT_EQ(reset["Device"], storage::ReadJsonFile(DefaultProfile())["Device"]);
    EXPECT_EQ(reset["profilename"].asString(), "b");
    // The name and identifier survive the reset, and only the Device section is replaced.
    EXPECT_EQ(reset["profileUUID"].asString(), id);
    EXPECT_NE(ProfileAt(0)["Device"], reset["Device"]) << "the other profile stays";
}

TEST_F(ProfilePanelTest, ResettingAHeadsetProfileKeepsItsOwnEqualisers) {
    Seed({"a"}, 0);
    Build();
    const std::string id = List()["profilelist"][0]["profileUUID"].asString();
    // Custom equaliser names and values are written into the profile before the panel is
    // re-initialised as kind 7 over the same folder and default.
    Json::Value profile = ProfileAt(0);
    profile["Device"][0]["CustomEQNameInfo"][0]["Name"] = "Mine";
    profile["Device"][0]["CustomEQHzValueInfo"][0][0] = 7;
    ASSERT_TRUE(storage::WriteJsonFile(user / (id + ".Json"), profile));
    panel->Initialise(7, user, DefaultProfile());
    ASSERT_EQ(panel->ResetProfile(), ProfileResult::kDone);
    const Json::Value reset = ProfileAt(0)["Device"][0];
    // The custom equalisers come from the profile itself, while LightInfo comes from the default.
    EXPECT_EQ(reset["CustomEQNameInfo"], profile["Device"][0]["CustomEQNameInfo"]);
    EXPECT_EQ(reset["CustomEQHzValueInfo"], profile["Device"][0]["CustomEQHzValueInfo"]);
    EXPECT_EQ(reset["LightInfo"],
              storage::ReadJsonFile(DefaultProfile())["Device"][0]["LightInfo"]);
}

TEST_F(ProfilePanelTest, ImportAddsTheFileUnderAFreeNameAndExportWritesANewFile) {
    Seed({"a", "a(1)"}, 0);
    Build();
    // The export path has no extension, and the file is written exactly there.
    const fs::path exported = folder / "out" / "mine";
    fs::create_directories(exported.parent_path());
    ASSERT_EQ(panel->ExportProfile(exported), ProfileResult::kDone);
    // The exported file equals the selected profile's file.
    EXPECT_EQ(storage::ReadJsonFile(exported), ProfileAt(0));

    // Re-importing the file names it from 'a': 'a' and 'a(1)' are taken, so it becomes 'a(1)(2)',
    // with a fresh identifier and the same settings.
    ASSERT_EQ(panel->ImportProfile(exported), ProfileResult::kDone);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"a", "a(1)", "a(1)(2)"}));
    const Json::Value imported = ProfileAt(2);
    EXPECT_EQ(imported["profilename"].asString(), "a(1)(2)");
    EXPECT_EQ(imported["profileUUID"], List()["profilelist"][2]["profileUUID"]);
    EXPECT_NE(imported["profileUUID"], ProfileAt(0)["profileUUID"]);
    EXPECT_EQ(imported["Device"], ProfileAt(0)["Device"]);

    // The missing folder is not created, so the write fails. An empty path does nothing.
    EXPECT_EQ(panel->ExportProfile(folder / "missing" / "x.json"), ProfileResult::kWriteFailed);
    EXPECT_EQ(panel->ExportProfile(""), ProfileResult::kNothing);
}

// Files that are not a keyboard profile, or too large, are refused and change nothing.
TEST_F(ProfilePanelTest, ImportRefusesWhatIsNotAKeyboardProfile) {
    Seed({"a"}, 0);
    Build();
    Json::Value good = ProfileAt(0);
    // These build variants of the good profile, with one device section removed or one top-level
    // key replaced.
    const auto without = [&good](const char* section) {
        Json::Value document = good;
        document["Device"][0].removeMember(section);
        return storage::StyledJsonText(document);
    };
    const auto with = [&good](const char* key, const Json::Value& value) {
        Json::Value document = good;
        document[key] = value;
        return storage::StyledJsonText(document);
    };
    Json::Value wrong_type = good;
    wrong_type["Device"][0]["KeyList"] = Json::Value(Json::objectValue);
    Json::Value no_name = good;
    no_name.removeMember("profilename");
    struct Case {
        const char* what;
        std::string text;
        ProfileResult result;
    };
    // The checks cover parsing, the top-level shape, the types of the name and identifier, the
    // device array and its three sections, and the key list's type. The last case is valid JSON
    // padded past kMaxImportedProfileBytes, so its size is what gets it refused.
    const std::vector<Case> cases = {
        {"not JSON", "{ \"profilename\": ", ProfileResult::kNotAProfile},
        {"an array", "[1, 2]", ProfileResult::kNotAProfile},
        {"no name", storage::StyledJsonText(no_name), ProfileResult::kNotAProfile},
        {"a number as name", with("profilename", 5), ProfileResult::kNotAProfile},
        {"no identifier", with("profileUUID", Json::Value()), ProfileResult::kNotAProfile},
        {"no device", with("Device", Json::Value()), ProfileResult::kNotAProfile},
        {"device not an array", with("Device", Json::Value(Json::objectValue)),
         ProfileResult::kNotAProfile},
        {"no key list", without("KeyList"), ProfileResult::kNotAProfile},
        {"no light info", without("LightInfo"), ProfileResult::kNotAProfile},
        {"no options", without("SystemStages"), ProfileResult::kNotAProfile},
        {"a key list object", storage::StyledJsonText(wrong_type), ProfileResult::kNotAProfile},
        {"too large", storage::StyledJsonText(good) + std::string(kMaxImportedProfileBytes, ' '),
         ProfileResult::kTooLarge},
    };
    // These are the list file's bytes before any import, and each refusal must leave them
    // unchanged.
    const std::string list_before = platform::ReadWholeFile(ListFile()).value_or("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = folder / "import.json";
        // Every case reuses the same import path, which is overwritten each time.
        ASSERT_TRUE(platform::WriteFileAtomically(path, c.text));
        EXPECT_EQ(panel->ImportProfile(path), c.result);
        EXPECT_EQ(platform::ReadWholeFile(ListFile()).value_or(""), list_before);
        EXPECT_EQ(ProfileFiles(), 1u);
        EXPECT_EQ(panel->Names(), std::vector<std::string>{"a"});
    }
    // A missing file is refused in the same way as a malformed one.
    EXPECT_EQ(panel->ImportProfile(folder / "no such file.json"), ProfileResult::kNotAProfile);
}

// A disk that takes no more leaves list, files and rows as they were (each operation runs in
// a child process with a file size limit).
TEST_F(ProfilePanelTest, AFailedWriteChangesNothing) {
    std::vector<std::string> names;
    // Eight long names make the list larger than the 512-byte limit used below.
    for (int i = 0; i < 8; ++i) {
        names.push_back("profile with a long name " + std::to_string(i));
    }
    Seed(names, 0);
    Build();
    const fs::path small_default = folder / "small.Json";
    // An empty-object default keeps the new profile file small enough to fit under 512 bytes, so
    // only the list write can fail.
    ASSERT_TRUE(storage::WriteJsonFile(small_default, Json::Value(Json::objectValue)));
    struct Case {
        const char* what;
        rlim_t limit;
        std::function<ProfileResult()> operation;
    };
    const std::vector<Case> cases = {
        {"add: the profile file does not fit", 64 * 1024, [this] { return panel->AddProfile(); }},
        {"add: the list does not fit", 512,
         [&] {
             // This runs in the child process, so the switch to the small default does not reach
             // the later cases.
             panel->SetProfileFolders(user, small_default);
             return panel->AddProfile();
         }},
        {"delete: the list does not fit", 512, [this] { return panel->DeleteProfile(); }},
    };
    const std::string list_before = platform::ReadWholeFile(ListFile()).value_or("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The operation runs in the child under the limit, and the lambda reports whether it
        // returned kWriteFailed. The parent then checks what is on disk.
        EXPECT_TRUE(storage::testing::RunWithFileSizeLimit(
            c.limit, [&] { return c.operation() == ProfileResult::kWriteFailed; }));
        // Both the list's bytes and the count of profile files must be as they were before.
        EXPECT_EQ(platform::ReadWholeFile(ListFile()).value_or(""), list_before);
        EXPECT_EQ(ProfileFiles(), names.size());
    }
}

TEST_F(ProfilePanelTest, TheMenuToggleAndTheTabsByKind) {
    Build();
    // The profile menu starts hidden and toggles both ways.
    EXPECT_FALSE(panel->IsProfileMenuVisible());
    panel->ShowProfileMenu(true);
    EXPECT_TRUE(panel->IsProfileMenuVisible());
    panel->ShowProfileMenu(false);
    EXPECT_FALSE(panel->IsProfileMenuVisible());

    const auto selected = [this](const char* tab) {
        return dynamic_cast<dui::Option*>(page->FindSubControl(tab))->IsSelected();
    };
    // Tab 3 selects the macro tab and deselects the lighting tab, and tab 0 deselects the macro
    // tab again.
    panel->SelectTab(3);
    EXPECT_TRUE(selected("macro_Op_tab"));
    EXPECT_FALSE(selected("deng_Op_tab"));
    panel->SelectTab(0);
    EXPECT_FALSE(selected("macro_Op_tab"));

    // As kind 7, the page hides the key tab and shows the magic tab.
    panel->Initialise(7, user, DefaultProfile());
    EXPECT_FALSE(page->FindSubControl("key_Op_tab")->GetVisibleFlag());
    EXPECT_TRUE(page->FindSubControl("magic_Op_tab")->GetVisibleFlag());
}

}  // namespace
}  // namespace calvorn::ui
