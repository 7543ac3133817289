/*
 * Tests the update check without any UI. It covers building items from firmware and program
 * versions, reading version texts, parsing and comparing server replies, and posting queries to a
 * test HTTP server. It also covers turning results into rows and a window state, storing the check
 * date, and finding the server address. Each test gets a temporary data home and config home with
 * CALVORN_UPDATE_URL unset, so stored dates, settings and the address start from their defaults.
 * RunUpdateCheck is run whole, with options that supply the server base, a fixed date, a per-row
 * callback and a cancel event.
 */
#include "update/update_check.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>

#include "net/http_client.h"
#include "net/http_test_server.h"
#include "platform/settings_store.h"
#include "platform/test_support.h"
#include "update/update_config.h"
#include "update/update_items.h"
#include "update/update_query.h"

namespace calvorn::update {
namespace {

using net::testing::TestHttpServer;
using platform::testing::ScopedEnv;
using platform::testing::TempFolder;

// A program version of 0 adds no AP row, so the only item is the firmware one.
UpdateItem FirmwareItem(std::uint32_t version) {
    return BuildUpdateItems(std::vector<std::uint32_t>{version}, 0).at(0);
}
// With no firmware versions, the only item is the AP row.
UpdateItem ApplicationItem(std::uint32_t version) {
    return BuildUpdateItems({}, version).at(0);
}

std::chrono::system_clock::time_point LocalNoon(int year, int month, int day) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = 12;
    // A value of -1 lets mktime decide daylight saving, and noon keeps the date clear of midnight
    // under any local offset.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

class UpdateCheckTest : public ::testing::Test {
protected:
    TempFolder data_;
    ScopedEnv data_home_{"CALVORN_DATA_HOME", data_.path().string()};
    // Settings and the update address are read from the temporary folder and the defaults, not
    // from the user's environment.
    ScopedEnv config_home_{"XDG_CONFIG_HOME", (data_ / "config").string()};
    ScopedEnv url_{"CALVORN_UPDATE_URL", std::nullopt};
    net::testing::NoProxyEnvironment no_proxy_;
};

TEST_F(UpdateCheckTest, ItemsAreBuiltFromKnownVersionsOnly) {
    // The 0 entry is skipped, which leaves two firmware items and AP. The 0x0200 item takes table
    // entry 2, so the table index follows the position in the device list, not the item index.
    const std::vector<std::uint32_t> devices = {0x0103, 0, 0x0200};
    const std::vector<UpdateItem> items = BuildUpdateItems(devices, 1010);
    ASSERT_EQ(items.size(), 3U);
    EXPECT_EQ(items[0].Name(), UpdateItemTable()[0].display_name);
    EXPECT_EQ(items[0].LocalVersionText(), "V0103");
    EXPECT_EQ(items[1].Name(), UpdateItemTable()[2].display_name);
    EXPECT_EQ(items[2].Name(), "AP");
    EXPECT_EQ(items[2].LocalVersionText(), "V1010");
    EXPECT_EQ(ApplicationKey(items[0]), "TV_1_KBC-0901-A_KB_1");
    EXPECT_EQ(ApplicationKey(items[2]), "TV_2_APP_Calvorn_1");
    UpdateItem unknown = items[0];
    // An item with version 0 has no key and gets "NULL".
    unknown.current_version = 0;
    EXPECT_EQ(ApplicationKey(unknown), "NULL");
    EXPECT_TRUE(BuildUpdateItems({}, 0).empty());
}

TEST_F(UpdateCheckTest, VersionTextsReadAsDecimalDigits) {
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"1.0.1.0", 1010}, {"0.1.0", 10}, {"12", 12}, {"", 0}, {"...", 0}, {"1.0-beta", 0}};
    for (const auto& [text, version] : cases) {
        EXPECT_EQ(VersionFromText(text), version) << text;
    }
    // The installed version is CALVORN_VERSION read the same way, and its text starts with V.
    EXPECT_EQ(InstalledApplicationVersion(), VersionFromText(CALVORN_VERSION));
    EXPECT_EQ(ApplicationVersionText().substr(0, 1), "V");
}

TEST_F(UpdateCheckTest, RepliesAreComparedInTheItemsBase) {
    struct Case {
        std::string reply;
        std::uint32_t version;
        UpdateKind kind;
        int state;
        std::string server_text;
        bool answered;
    };
    // Firmware replies are read in hex, so 104 is above 0x0103 and 103 equals it; program replies
    // are decimal and show version_name when present. A number instead of a version string gives
    // text "V" and no update. Only a JSON object counts as answered. Reading stops at an embedded
    // NUL, which leaves an empty object, and a version past 32 bits is still offered with its
    // digits kept.
    const Case cases[] = {
        {R"({"version":"104","name":"KB"})", 0x0103, UpdateKind::kFirmware, 1, "V104", true},
        {R"({"version":"103","name":"KB"})", 0x0103, UpdateKind::kFirmware, 7, "V103", true},
        {R"({"version":"1011","version_name":"V1.0.1.1"})", 1010, UpdateKind::kApplication, 1,
         "V1.0.1.1", true},
        {R"({"version":"fff"})", 1010, UpdateKind::kApplication, 7, "", true},
        {R"({"version":"99999999999999999999"})", 0x0103, UpdateKind::kFirmware, 1,
         "V99999999999999999999", true},
        {R"({"version":104,"name":7,"device_id":"x"})", 0x0103, UpdateKind::kFirmware, 7, "V",
         true},
        {"<html>busy</html>", 0x0103, UpdateKind::kFirmware, 7, "", false},
        {R"(["version","104"])", 0x0103, UpdateKind::kFirmware, 7, "", false},
        {std::string("{}\0{\"version\":\"999\"}", 19), 0x0103, UpdateKind::kFirmware, 7, "V", true},
        // Nested deeper than any reply of the service: refused, not thrown.
        {std::string(100, '[') + "\"{e\"}", 0x0103, UpdateKind::kFirmware, 7, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        const UpdateResult result = ParseUpdateReply(c.reply, c.version, c.kind);
        EXPECT_EQ(result.state, c.state);
        EXPECT_EQ(result.server_version_text, c.server_text);
        EXPECT_EQ(result.answered, c.answered);
        // The local text follows the item's base whatever the reply: V0103 for firmware, V1010 for
        // the program.
        EXPECT_EQ(result.local_version_text, c.kind == UpdateKind::kFirmware ? "V0103" : "V1010");
    }
    // A complete reply fills every field, and a numeric device_id is read as a number.
    const UpdateResult full = ParseUpdateReply(
        R"({"path":"http://h/f.bin","name":"Board","version_name":"1.04","version":"104","device_id":12})",
        0x0103, UpdateKind::kFirmware);
    EXPECT_EQ(full.download_path, "http://h/f.bin");
    EXPECT_EQ(full.name, "Board");
    EXPECT_EQ(full.version_name, "1.04");
    EXPECT_EQ(full.device_id, 12);
}

TEST_F(UpdateCheckTest, QueriesPostTheKeyAndVersionToTheServer) {
    TestHttpServer server;
    ASSERT_TRUE(server.Started());
    const UpdateItem firmware = FirmwareItem(0x0103);
    const UpdateItem application = ApplicationItem(VersionFromText("1.0.1.0"));
    Json::Value script;
    script["by_key"][ApplicationKey(firmware)] = R"({"version":"104","name":"Keyboard"})";
    script["by_key"][ApplicationKey(application)] = R"({"version":"1010","name":"Calvorn"})";
    server.SetScript(script);
    const std::string base = server.Origin() + "/api/";

    const UpdateResult offered = QueryUpdate(ApplicationKey(firmware), firmware.current_version,
                                             UpdateKind::kFirmware, base);
    EXPECT_EQ(offered.state, kStateNewer);
    EXPECT_EQ(offered.server_version_text, "V104");
    const UpdateResult current = QueryUpdate(
        ApplicationKey(application), application.current_version, UpdateKind::kApplication, base);
    EXPECT_EQ(current.state, kStateCurrent);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].path, "/api/updates");
    EXPECT_EQ(requests[0].method, "POST");
    // Bodies are form-encoded and end in a NUL byte that is sent and counted. The firmware body is
    // 40 characters plus the NUL, 41 in all; the program body is 39 plus the NUL, 40, matching
    // Content-Length. The firmware's 0x0103 goes out as its hex digits, 103.
    EXPECT_EQ(requests[0].body, std::string("app_key=TV_1_KBC-0901-A_KB_1&version=103\0", 41));
    EXPECT_EQ(requests[1].body, std::string("app_key=TV_2_APP_Calvorn_1&version=1010\0", 40));
    EXPECT_EQ(requests[1].Header("Content-Length"), "40");
}

TEST_F(UpdateCheckTest, AnswersThatSayNothingKeepTheLocalDataAndCountAsFailures) {
    TestHttpServer server;
    ASSERT_TRUE(server.Started());
    const UpdateItem item = FirmwareItem(0x0103);
    const std::string base = server.Origin() + "/api/";
    struct Case {
        const char* what;
        Json::Value script;
    };
    std::vector<Case> cases;
    cases.push_back({"not JSON", Json::Value()});
    cases.back().script["body"] = "Service temporarily unavailable";
    cases.push_back({"an error status", Json::Value()});
    cases.back().script["status"] = 500;
    cases.back().script["body"] = R"({"version":"999","name":"x"})";
    cases.push_back({"too long", Json::Value()});
    // One byte more than kReplyCapacity.
    cases.back().script["body_size"] = static_cast<int>(kReplyCapacity) + 1;
    cases.push_back({"empty", Json::Value()});
    cases.back().script["body"] = "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.SetScript(c.script);
        const UpdateResult result =
            QueryUpdate(ApplicationKey(item), item.current_version, item.row.kind, base);
        // When the answer says nothing, the row keeps the item's own name and local revision, is
        // flagged failed, and a single failed row puts the window in the no-information state.
        const UpdateRowOutcome row = RowFromResult(item, result);
        EXPECT_TRUE(row.failed);
        EXPECT_EQ(row.state, kStateCurrent);
        EXPECT_EQ(row.name, item.Name());
        EXPECT_EQ(row.old_rev, "V0103");
        EXPECT_EQ(row.update_rev, "");
        EXPECT_EQ(FinalWindowState({row}), kWindowNoInfo);
    }
    // A reply of exactly the buffer's size is still read.
    Json::Value full;
    full["body_size"] = static_cast<int>(kReplyCapacity);
    server.SetScript(full);
    QueryUpdate(ApplicationKey(item), item.current_version, item.row.kind, base);
    // A reply of exactly kReplyCapacity bytes leaves no HTTP error recorded.
    EXPECT_EQ(net::HttpLastError(), net::kHttpErrorNone);
}

TEST_F(UpdateCheckTest, WithoutAServerEveryRowStaysCurrentAndTheCheckSaysNoInformation) {
    const std::vector<UpdateItem> items = BuildUpdateItems(std::vector<std::uint32_t>{0x0103}, 10);
    std::vector<std::size_t> reported;
    UpdateCheckOptions options;
    options.api_base = "http://127.0.0.1:1/api/";
    // Records the index of each reported row, to show that on_row is called once per item, in
    // order.
    options.on_row = [&](std::size_t index, const UpdateRowOutcome&) { reported.push_back(index); };
    const std::vector<UpdateRowOutcome> rows = RunUpdateCheck(items, options);
    ASSERT_EQ(rows.size(), 2U);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].state, kStateCurrent);
        EXPECT_TRUE(rows[i].failed);
        EXPECT_EQ(rows[i].name, items[i].Name());
        EXPECT_EQ(rows[i].old_rev, items[i].LocalVersionText());
    }
    EXPECT_EQ(reported, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(FinalWindowState(rows), kWindowNoInfo);
}

TEST_F(UpdateCheckTest, ACheckWritesTheDateAndEndsInTheStateOfItsAnswers) {
    TestHttpServer server;
    ASSERT_TRUE(server.Started());
    // Two identical firmware items and program version 0, so there is no AP row.
    const std::vector<UpdateItem> items =
        BuildUpdateItems(std::vector<std::uint32_t>{0x0103, 0x0103}, 0);
    UpdateCheckOptions options;
    options.api_base = server.Origin() + "/api/";
    // FormatCheckDate writes the month and day without leading zeros: 2024-3-5.
    options.today = [] { return FormatCheckDate(LocalNoon(2024, 3, 5)); };

    server.Answer(200, R"({"version":"103","name":"Keyboard"})");
    EXPECT_EQ(FinalWindowState(RunUpdateCheck(items, options)), kWindowIsLatest);
    EXPECT_EQ(ReadCheckDate(), "2024-3-5");
    std::ifstream file(UpdateDateFile());
    std::stringstream text;
    text << file.rdbuf();
    // The date file holds the date under the key "value".
    EXPECT_NE(text.str().find("\"value\" : \"2024-3-5\""), std::string::npos) << text.str();

    // Both items are now offered 104, above 0x0103, and each row takes the name from the server's
    // reply.
    server.Answer(200, R"({"version":"104","name":"Keyboard"})");
    const std::vector<UpdateRowOutcome> rows = RunUpdateCheck(items, options);
    EXPECT_EQ(FinalWindowState(rows), kWindowHaveUpdate);
    EXPECT_EQ(rows[0].name, "Keyboard");
    EXPECT_EQ(rows[0].update_rev, "V104");

    // A stop before the first item asks nothing.
    platform::ManualResetEvent stop(true);
    options.cancel = &stop;
    const std::size_t asked = server.Requests().size();
    EXPECT_TRUE(RunUpdateCheck(items, options).empty());
    EXPECT_EQ(server.Requests().size(), asked);
}

TEST_F(UpdateCheckTest, TheServerAddressIsConfiguration) {
    // The installed default, then the settings entry, then the environment.
    EXPECT_EQ(UpdateServerBase(), "http://updates.calvorn.invalid/api/");
    // The setting has no trailing slash, and UpdateServerBase adds one.
    platform::SettingsStore().SetString("UPDATE_SERVER", "https://example.test/api");
    EXPECT_EQ(UpdateServerBase(), "https://example.test/api/");
    ScopedEnv url("CALVORN_UPDATE_URL", "http://127.0.0.1:9/api/");
    EXPECT_EQ(UpdateServerBase(), "http://127.0.0.1:9/api/");
}

}  // namespace
}  // namespace calvorn::update
