/*
 * Exercises HttpRequest against a local Python server started by TestHttpServer, which logs each
 * request so the tests can compare method, path, headers and body with what was sent. The fixture
 * saves the default settings before each test and restores them afterwards. Its NoProxyEnvironment
 * member keeps the environment's proxy variables away from the loopback requests. The tests check
 * the return value (a byte count, 0 or -1), HttpLastError and HttpLastStatus, and whether the
 * answer buffer got the answer, the NO_LINK_SERVER marker or nothing. In the cases tested,
 * failures to reach a server write the marker, while refusals and failures after the request went
 * out leave the buffer unchanged.
 */
#include "net/http_client.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "net/http_test_server.h"
#include "platform/manual_reset_event.h"

namespace calvorn::net {
namespace {

using testing::TestHttpServer;

// Views the characters as bytes without copying, so the span is valid only while the text's
// storage lives; the literals and named strings passed in the tests outlive each call.
std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class HttpClientTest : public ::testing::Test {
protected:
    // Saves the defaults first, so TearDown can undo any SetHttpDefaults a test makes, and then
    // starts the test from those defaults.
    void SetUp() override {
        saved_defaults_ = HttpDefaults();
        ResetHttpSettings();
    }
    void TearDown() override {
        // The defaults are restored before the reset, so the reset copies the saved defaults into
        // the current settings rather than the ones a test installed.
        SetHttpDefaults(saved_defaults_);
        ResetHttpSettings();
    }
    // Short time-outs for servers that never answer.
    static void UseShortTimeouts() {
        // Keeps the other current settings and shortens only the time-outs, so a silent server
        // ends the request in well under a second instead of after the default time-outs.
        HttpSettings settings = CurrentHttpSettings();
        settings.connect_timeout = Millis(500);
        settings.send_timeout = Millis(200);
        settings.receive_timeout = Millis(200);
        SetHttpSettings(settings);
    }
    // A buffer filled with a marker, to see what the client left in it.
    static std::vector<char> Marked(std::size_t size) { return std::vector<char>(size, 'Q'); }
    // True when every byte still holds the 'Q' from Marked, that is, when the client wrote nothing
    // into the buffer.
    static bool Untouched(const std::vector<char>& buffer) {
        return std::all_of(buffer.begin(), buffer.end(), [](char c) { return c == 'Q'; });
    }

    // As a member it is in place from before SetUp until after TearDown, so it covers the whole
    // test.
    testing::NoProxyEnvironment no_proxy_;
    HttpSettings saved_defaults_;
};

TEST_F(HttpClientTest, RefusesAnEmptyUrlAndOtherMethodsBeforeSending) {
    std::vector<char> buffer = Marked(32);
    // The empty URL is refused with -1 before any connection is tried.
    EXPECT_EQ(HttpRequest("POST", "", {}, buffer, false), -1);
    EXPECT_EQ(HttpLastError(), kHttpErrorEmptyUrl);
    // Port 1 would fail to connect, yet the error is the bad method, so the method is checked
    // before any connection.
    EXPECT_EQ(HttpRequest("PUT", "http://127.0.0.1:1/", {}, buffer, false), -1);
    EXPECT_EQ(HttpLastError(), kHttpErrorBadMethod);
    // Refused requests do not write the NO_LINK_SERVER marker, unlike requests to servers that
    // cannot be reached.
    EXPECT_TRUE(Untouched(buffer));
}

TEST_F(HttpClientTest, PostSendsTheHeaderBlockAndBodyAndReadsTheAnswer) {
    TestHttpServer server;
    ASSERT_TRUE(server.Started());
    server.Answer(200, R"({"version":"104"})");
    const std::string body = "app_key=AB_1_CD&v=1";  // 19 characters and the closing zero
    // The closing zero of c_str is copied as well, so 20 bytes go out.
    const std::string sent(body.c_str(), body.size() + 1);
    ASSERT_EQ(sent.size(), 20U);

    // 100 KiB, far more than the 17-byte answer.
    std::vector<char> buffer(102400, '\0');
    const int received =
        HttpRequest("post", server.Origin() + "/api/updates", Bytes(sent), buffer, false);

    // 17 is the length of the JSON answer; the method was given in lower case and still works.
    ASSERT_EQ(received, 17);
    EXPECT_EQ(std::string(buffer.data(), 17), R"({"version":"104"})");
    // The buffer started zero-filled, so the byte after the answer is still zero and the answer
    // reads as a C string.
    EXPECT_EQ(buffer[17], '\0');
    EXPECT_EQ(HttpLastStatus(), 200);
    const std::vector<testing::LoggedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/updates");
    // The length counts all 20 bytes, the closing zero included.
    EXPECT_EQ(requests[0].Header("Content-Length"), "20");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].Header("Accept"), "application/prs.Orvum.v1+json");
    EXPECT_EQ(requests[0].Header("User-Agent"), "WinHTTP Client/1.0");
    // The logged body is decoded from hex, so the trailing zero byte is compared too.
    EXPECT_EQ(requests[0].body, sent);
}

TEST_F(HttpClientTest, GetIsSentAsGetAndResetRestoresTheDefaults) {
    TestHttpServer server;
    ASSERT_TRUE(server.Started());
    server.Answer(200, "ok");
    // The changed user agent is dropped again by the reset, which the User-Agent header below
    // shows.
    HttpSettings changed = CurrentHttpSettings();
    changed.user_agent = "changed";
    SetHttpSettings(changed);
    ResetHttpSettings();

    std::vector<char> buffer(16, '\0');
    // The lowercase method goes out as GET and the query string stays part of the path; 2 is the
    // length of "ok".
    EXPECT_EQ(HttpRequest("get", server.Origin() + "/x?y=1", {}, buffer, false), 2);
    const std::vector<testing::LoggedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/x?y=1");
    // A request without a body still states a length of 0.
    EXPECT_EQ(requests[0].Header("Content-Length"), "0");
    EXPECT_EQ(requests[0].Header("User-Agent"), "WinHTTP Client/1.0");
}

TEST_F(HttpClientTest, AnAddressThatCannotBeReachedLeavesTheNoServerMarker) {
    struct Case {
        const char* url;
        int error;
    };
    // Port 1 on the loopback has no listener; the other two cannot even be split.
    const Case cases[] = {{"http://127.0.0.1:1/api/updates", kHttpErrorCannotConnect},
                          {"ftp://127.0.0.1/api/updates", kHttpErrorUnrecognizedScheme},
                          {"http://[::1/api", kHttpErrorInvalidUrl}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // A fresh zeroed buffer for each case, so one case's marker cannot be read in the next.
        std::vector<char> buffer(32, '\0');
        // Unreachable, unsupported and unparsable URLs all return 0, not -1, and write the marker;
        // only HttpLastError tells them apart.
        EXPECT_EQ(HttpRequest("POST", c.url, Bytes("a=1"), buffer, false), 0);
        // The marker's 14 characters leave room in the zeroed 32-byte buffer for the terminating
        // zero that STREQ needs.
        EXPECT_STREQ(buffer.data(), "NO_LINK_SERVER");
        EXPECT_EQ(HttpLastError(), c.error);
    }
}

TEST_F(HttpClientTest, ABodyLongerThanTheBufferIsRefusedWhole) {
    TestHttpServer server;
    ASSERT_TRUE(server.Started());
    // 64 exactly fills the buffer, 65 is one byte too many and 4096 far too many.
    for (const int size : {64, 65, 4096}) {
        SCOPED_TRACE(size);
        Json::Value script;
        script["body_size"] = size;
        server.SetScript(script);
        // Marked again each round, so the refused sizes can show that nothing was written.
        std::vector<char> buffer = Marked(64);
        const int received = HttpRequest("POST", server.Origin() + "/", {}, buffer, false);
        // Up to the buffer size, the whole body of x characters is copied and its length is
        // returned.
        if (size <= 64) {
            EXPECT_EQ(received, size);
            EXPECT_EQ(std::string(buffer.data(), 64), std::string(64, 'x'));
        } else {
            // Longer bodies are not cut to fit: the call returns 0, sets the too-large error and
            // copies nothing.
            EXPECT_EQ(received, 0);
            EXPECT_EQ(HttpLastError(), kHttpErrorResponseTooLarge);
            EXPECT_TRUE(Untouched(buffer));
        }
    }
}

TEST_F(HttpClientTest, HttpsCertificatesAreVerifiedAgainstTheConfiguredAuthority) {
    TestHttpServer server(TestHttpServer::Scheme::kHttps);
    ASSERT_TRUE(server.Started());
    server.Answer(200, "{}");
    const std::string url = server.Origin() + "/api/updates";
    std::vector<char> buffer(32, '\0');

    // A self-signed certificate is refused by the system's authorities.
    EXPECT_EQ(HttpRequest("POST", url, Bytes("a=1"), buffer, false), 0);
    // A failed certificate check counts as no server, so the marker is written.
    EXPECT_STREQ(buffer.data(), "NO_LINK_SERVER");
    EXPECT_EQ(HttpLastError(), kHttpErrorSecureFailure);
    // The handshake failed, so the server logged no request.
    EXPECT_TRUE(server.Requests().empty());

    // Trusted once it is the configured authority, also as a default that a reset restores.
    HttpSettings defaults = HttpDefaults();
    // The self-signed certificate is its own authority, so naming it as the CA file makes the
    // server's certificate verify.
    defaults.ca_file = server.CertFile().string();
    SetHttpDefaults(defaults);
    // Set as a default and then reset, which shows that a reset takes ca_file from the defaults
    // rather than clearing it.
    ResetHttpSettings();
    // Clears the marker left by the failed attempt, so STREQ sees only the new answer.
    std::fill(buffer.begin(), buffer.end(), '\0');
    // 2 is the length of "{}".
    EXPECT_EQ(HttpRequest("POST", url, Bytes("a=1"), buffer, false), 2);
    EXPECT_STREQ(buffer.data(), "{}");
    EXPECT_EQ(server.Requests().size(), 1U);
}

TEST_F(HttpClientTest, ARedirectIsFollowedOnlyWithinItsScheme) {
    TestHttpServer server;
    ASSERT_TRUE(server.Started());
    Json::Value script;
    script["body"] = "moved";
    script["redirects"]["/old"] = "/new";
    // Same host and port but https, so only the scheme differs from the redirect that is followed.
    script["redirects"]["/secure"] = "https://127.0.0.1:" + std::to_string(server.Port()) + "/new";
    server.SetScript(script);

    std::vector<char> buffer = Marked(16);
    // The redirect to /new stays within http and is followed; the scripted 5-byte body comes back.
    EXPECT_EQ(HttpRequest("GET", server.Origin() + "/old", {}, buffer, false), 5);
    EXPECT_EQ(std::string(buffer.data(), 5), "moved");

    buffer = Marked(16);
    // A redirect from http to https is not followed: the call returns 0 and sets the redirect
    // error, and no marker is written.
    EXPECT_EQ(HttpRequest("GET", server.Origin() + "/secure", {}, buffer, false), 0);
    EXPECT_EQ(HttpLastError(), kHttpErrorRedirectFailed);
    EXPECT_TRUE(Untouched(buffer));
}

TEST_F(HttpClientTest, AServerThatNeverAnswersIsLeftWhenTheTimeOutsRunOut) {
    TestHttpServer server;
    ASSERT_TRUE(server.Started());
    Json::Value script;
    script["silent"] = true;
    server.SetScript(script);
    // Without this the request would wait out the default time-outs against the silent server.
    UseShortTimeouts();

    std::vector<char> buffer = Marked(32);
    EXPECT_EQ(HttpRequest("POST", server.Origin() + "/api/updates", Bytes("a=1"), buffer, false),
              0);
    EXPECT_EQ(HttpLastError(), kHttpErrorTimeout);
    // The request went out, so this is no missing server: the buffer is left as it was.
    EXPECT_TRUE(Untouched(buffer));
}

TEST_F(HttpClientTest, ASetCancelEventEndsTheExchange) {
    TestHttpServer server;
    ASSERT_TRUE(server.Started());
    Json::Value script;
    script["silent"] = true;
    server.SetScript(script);
    // Created already set, so the request is cancelled at once; the silent server would otherwise
    // hold the exchange until the time-outs.
    platform::ManualResetEvent cancel(true);
    std::vector<char> buffer(32, '\0');
    // The event goes in as the optional last argument, and a cancelled exchange returns 0.
    EXPECT_EQ(HttpRequest("POST", server.Origin() + "/", Bytes("a=1"), buffer, false, &cancel), 0);
    EXPECT_EQ(HttpLastError(), kHttpErrorCancelled);
}

TEST_F(HttpClientTest, ProxiesComeFromTheEnvironmentOrTheConfiguredName) {
    TestHttpServer proxy;
    ASSERT_TRUE(proxy.Started());
    proxy.Answer(200, "via proxy");
    // The .invalid top-level domain never resolves, so an answer can only come through the proxy.
    const std::string target = "http://updates.invalid/api/updates";
    std::vector<char> buffer(32, '\0');
    {
        // http_proxy is set only inside this block and restored when the block ends, so the second
        // request cannot use it.
        platform::testing::ScopedEnv env("http_proxy", proxy.Origin());
        // 9 is the length of "via proxy".
        EXPECT_EQ(HttpRequest("POST", target, Bytes("a=1"), buffer, false), 9);
    }
    // Names the same server as proxy in the settings; the second request, called with true as its
    // last argument, reaches the proxy through this setting alone.
    HttpSettings settings = CurrentHttpSettings();
    settings.proxy_server = proxy.Origin();
    SetHttpSettings(settings);
    EXPECT_EQ(HttpRequest("POST", target, Bytes("a=1"), buffer, true), 9);
    EXPECT_EQ(std::string(buffer.data(), 9), "via proxy");

    const std::vector<testing::LoggedRequest> requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 2U);
    // A proxy receives the absolute URL as the request target, so the logged path is the whole
    // target URL.
    EXPECT_EQ(requests[0].path, target);
    EXPECT_EQ(requests[1].path, target);
}

}  // namespace
}  // namespace calvorn::net
