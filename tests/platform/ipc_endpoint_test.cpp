/*
 * Exercises IpcEndpoint and IpcSend over Unix datagram sockets in a temporary runtime folder. A
 * sender names an endpoint and a message, and the endpoint's socket at runtime/calvorn/<name>.sock
 * receives it. Admitted messages reach a UiLoop window, where a MessageRecorder keeps each one.
 * The fixture builds the loop, window and recorder, and PumpUntil runs the loop until the expected
 * entries arrive. Tests cover admission, payloads as copy-data, malformed datagrams, stale and
 * foreign socket files, message ids, coalescing and the admission rate.
 */
#include "platform/ipc_endpoint.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "platform/folders.h"
#include "platform/ipc_datagram.h"
#include "platform/test_support.h"
#include "platform/trace.h"

namespace calvorn::platform {
namespace {

namespace fs = std::filesystem;
using testing::MessageRecorder;
using testing::PumpUntil;
using testing::ScopedEnv;
using testing::TempFolder;

class IpcEndpointTest : public ::testing::Test {
protected:
    TempFolder runtime;
    ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().string()};
    UiLoop loop;
    MessageRecorder recorder;
    WindowHandle window = loop.CreateWindow(&recorder);

    // Mirrors the path the endpoint is expected to bind, so tests can stat it, bind a stale socket
    // there, or send raw bytes to it.
    fs::path SocketFile(const std::string& name) const {
        return runtime / "calvorn" / (name + ".sock");
    }
    bool WaitForMessages(size_t count) {
        return PumpUntil(loop, [&] { return recorder.entries.size() >= count; });
    }
    // Sends raw bytes, as a broken or hostile program could.
    void SendRaw(const std::string& endpoint, const std::vector<std::uint8_t>& bytes) {
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = SocketFile(endpoint);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        // A datagram is sent whole or not at all, so sendto must report every byte.
        EXPECT_EQ(::sendto(fd, bytes.data(), bytes.size(), 0,
                           reinterpret_cast<const sockaddr*>(&address), sizeof address),
                  static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }
};

// Calvorn maps to its registered message id, while the numeric name 3093 is delivered with 3093
// itself as the id.
TEST_F(IpcEndpointTest, AdmittedMessagesArriveAsWindowMessages) {
    TraceCapture trace;
    IpcEndpoint endpoint(loop, window);
    endpoint.Admit("Calvorn");
    endpoint.Admit("3093");
    ASSERT_TRUE(endpoint.Listen("Calvorn"));
    struct stat info {};
    // Mode 0600 on the socket file means only its owner can send to it.
    ASSERT_EQ(::stat(SocketFile("Calvorn").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    EXPECT_TRUE(IpcSend("Calvorn", "Calvorn", 0, 1));
    // The sender still succeeds for a message that is not admitted; the receiver drops and traces
    // it, so only two entries arrive.
    EXPECT_TRUE(IpcSend("Calvorn", "Game_Start", 0, 4));  // not admitted
    EXPECT_TRUE(IpcSend("Calvorn", "3093", 5, -6));
    ASSERT_TRUE(WaitForMessages(2));
    ASSERT_EQ(recorder.entries.size(), 2u);
    EXPECT_EQ(recorder.entries[0].message, RegisterWindowMessage("Calvorn"));
    EXPECT_EQ(recorder.entries[0].wparam, 0u);
    EXPECT_EQ(recorder.entries[0].lparam, 1);
    EXPECT_EQ(recorder.entries[1].message, 3093u);
    EXPECT_EQ(recorder.entries[1].wparam, 5u);
    EXPECT_EQ(recorder.entries[1].lparam, -6);
    EXPECT_TRUE(trace.Contains("IPC Calvorn: dropped message 'Game_Start': not admitted"));
}

// With a payload the window gets kMsgCopyData with wparam 0. The name, wparam, lparam and bytes
// travel in entry.copy.
TEST_F(IpcEndpointTest, PayloadArrivesAsCopyDataDuringASend) {
    IpcEndpoint endpoint(loop, window);
    endpoint.Admit("DeviceTable");
    ASSERT_TRUE(endpoint.Listen("ViraVide"));
    // 1024 bytes with set first and last values, so a cut or shifted payload would fail the
    // comparison.
    std::vector<std::uint8_t> table(1024);
    table[0] = 2;
    table[1023] = 9;
    ASSERT_TRUE(IpcSend("ViraVide", "DeviceTable", 77, 5, table));
    ASSERT_TRUE(WaitForMessages(1));
    const MessageRecorder::Entry& entry = recorder.entries[0];
    EXPECT_EQ(entry.message, kMsgCopyData);
    EXPECT_EQ(entry.wparam, 0u);
    ASSERT_TRUE(entry.copy);
    EXPECT_EQ(entry.copy->message_name, "DeviceTable");
    EXPECT_EQ(entry.copy->wparam, 77u);
    EXPECT_EQ(entry.copy->lparam, 5);
    EXPECT_EQ(entry.copy->payload, table);
}

TEST_F(IpcEndpointTest, MalformedDatagramsAreDroppedAndTraced) {
    TraceCapture trace;
    IpcEndpoint endpoint(loop, window);
    endpoint.Admit("Calvorn");
    ASSERT_TRUE(endpoint.Listen("Calvorn"));

    // Each bad datagram starts from one valid encoding and breaks a single thing, so only that
    // fault can explain its drop.
    const std::vector<std::uint8_t> valid = *EncodeIpcDatagram({"Calvorn", 0, 1, {}});
    std::vector<std::vector<std::uint8_t>> bad;
    bad.emplace_back();                                   // empty
    bad.emplace_back(valid.begin(), valid.begin() + 10);  // truncated header
    bad.emplace_back(valid.begin(), valid.end() - 1);     // truncated name
    bad.push_back(valid);
    bad.back()[0] = 'X';  // bad magic
    bad.push_back(valid);
    bad.back()[5] = 200;  // name length lies
    bad.push_back(valid);
    bad.back()[6] = 0xFF;  // payload length lies
    bad.push_back(valid);
    bad.back()[7] = 0xFF;                                 // payload over the limit
    // This one is larger than kIpcMaxDatagramBytes, with a valid encoding copied over its start,
    // so only its size can cause the drop.
    bad.emplace_back(kIpcMaxDatagramBytes + 1000, 0x41);  // longer than any datagram
    std::copy(valid.begin(), valid.end(), bad.back().begin());
    for (const auto& bytes : bad) {
        SendRaw("Calvorn", bytes);
    }
    SendRaw("Calvorn", valid);

    // Datagrams arrive in order, so once the valid one is handled every bad one was seen.
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(recorder.entries.size(), 1u);
    size_t dropped = 0;
    for (const std::string& line : trace.Lines()) {
        // Counts one trace line per dropped datagram. The total must equal bad.size(), so no bad
        // datagram went unreported.
        dropped += line.starts_with("IPC Calvorn: dropped a datagram");
    }
    EXPECT_EQ(dropped, bad.size());
    // The endpoint must keep serving after the bad input.
    EXPECT_TRUE(IpcSend("Calvorn", "Calvorn", 0, 2));  // still serving
    ASSERT_TRUE(WaitForMessages(2));
}

TEST_F(IpcEndpointTest, SendFailsWhenNobodyListens) {
    // With no endpoint listening there is no socket to reach, so IpcSend reports false.
    EXPECT_FALSE(IpcSend("Calvorn", "Calvorn", 0, 1));
    {
        IpcEndpoint endpoint(loop, window);
        ASSERT_TRUE(endpoint.Listen("Calvorn"));
        EXPECT_TRUE(endpoint.Listening());
        EXPECT_TRUE(IpcSend("Calvorn", "Calvorn", 0, 1));
    }
    // Destroying the endpoint removes its socket file, so later sends fail again.
    EXPECT_FALSE(fs::exists(SocketFile("Calvorn")));
    EXPECT_FALSE(IpcSend("Calvorn", "Calvorn", 0, 1));
    // An empty message name, and an endpoint name with a path part, are refused by the sender
    // itself.
    EXPECT_FALSE(IpcSend("Calvorn", "", 0, 1));
    EXPECT_FALSE(IpcSend("../Calvorn", "Calvorn", 0, 1));
}

TEST_F(IpcEndpointTest, StaleSocketIsReplacedButALiveOneIsNot) {
    // A socket file left by a process that ended.
    ASSERT_TRUE(RuntimeFolder());
    {
        // Binding and closing without unlinking leaves a socket file that nobody reads, which
        // Listen must then replace.
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = SocketFile("Calvorn");
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    IpcEndpoint first(loop, window);
    first.Admit("Calvorn");
    ASSERT_TRUE(first.Listen("Calvorn"));

    // While first is live, a second Listen on the same name fails. Closing that second endpoint
    // must not disturb first, which still receives.
    IpcEndpoint second(loop, window);
    EXPECT_FALSE(second.Listen("Calvorn"));
    EXPECT_FALSE(second.Listening());
    second.Close();
    EXPECT_TRUE(IpcSend("Calvorn", "Calvorn", 0, 1));
    ASSERT_TRUE(WaitForMessages(1));

    // Something else than a socket in its place is left alone.
    first.Close();
    // A regular file at the socket path is not removed: Listen fails and the file stays.
    std::ofstream(SocketFile("Calvorn")) << "not a socket";
    EXPECT_FALSE(first.Listen("Calvorn"));
    EXPECT_TRUE(fs::is_regular_file(SocketFile("Calvorn")));
}

TEST_F(IpcEndpointTest, NamesThatCannotBeSocketsAreRefused) {
    IpcEndpoint endpoint(loop, window);
    EXPECT_FALSE(endpoint.Listen(""));
    EXPECT_FALSE(endpoint.Listen("a/b"));
    // A 90-character folder name makes the socket path too long. Both Listen and IpcSend refuse
    // instead of binding or sending to a shortened path.
    ScopedEnv deep("XDG_RUNTIME_DIR", (runtime / std::string(90, 'd')).string());
    EXPECT_FALSE(endpoint.Listen("Calvorn"));  // the socket path would be too long
    EXPECT_FALSE(IpcSend("Calvorn", "Calvorn", 0, 1));
}

TEST(IpcMessageIdTest, NumbersBelowTheRegisteredRangeAreUsedAsTheyStand) {
    // Decimal text below the registered range is used as the id itself, for example 3093 and 0.
    // 49152 gets no id at all. Hex text and a number too large to parse are treated as names.
    EXPECT_EQ(IpcMessageId("Calvorn"), RegisterWindowMessage("Calvorn"));
    EXPECT_EQ(IpcMessageId("3093"), 3093u);
    EXPECT_EQ(IpcMessageId("0"), 0u);
    EXPECT_EQ(IpcMessageId("0x10"), RegisterWindowMessage("0x10"));
    EXPECT_EQ(IpcMessageId("49152"), std::nullopt);  // registered ids differ per process
    EXPECT_EQ(IpcMessageId("99999999999999999999999"),
              RegisterWindowMessage("99999999999999999999999"));
}

// A flood of messages of which only the latest counts, sent while the window is busy, costs
// one queue entry and one or two handlings, and the last word arrives.
TEST_F(IpcEndpointTest, AFloodOfLatestOnlyMessagesIsCoalesced) {
    IpcEndpoint endpoint(loop, window);
    const std::string_view game[] = {"Game_Start", "Game_End"};
    for (const std::string_view name : game) {
        endpoint.Admit(name);
    }
    // Both names are marked latest-only. 20000 Game_Start sends followed by one Game_End must give
    // at most two recorded entries, the last being Game_End with wparam 1.
    endpoint.Coalesce(game);
    ASSERT_TRUE(endpoint.Listen("Calvorn"));
    for (int i = 0; i < 20000; ++i) {
        ASSERT_TRUE(IpcSend("Calvorn", "Game_Start", 0, i));
    }
    ASSERT_TRUE(IpcSend("Calvorn", "Game_End", 1, 99999));
    ASSERT_TRUE(PumpUntil(loop, [&] {
        return !recorder.entries.empty() && recorder.entries.back().lparam == 99999;
    }));
    // Running until idle after the final lparam arrives lets any late extra entry show up in the
    // count.
    loop.RunUntilIdle();
    EXPECT_LE(recorder.entries.size(), 2u);
    EXPECT_EQ(recorder.entries.back().message, RegisterWindowMessage("Game_End"));
    EXPECT_EQ(recorder.entries.back().wparam, 1u);
}

// Other messages beyond the admission rate are dropped. The clock is a fake one, so the rate
// admits exactly the burst plus what the fake time the test lets pass refills.
TEST_F(IpcEndpointTest, MessagesBeyondTheRateAreDropped) {
    // A FakeClock drives the slow loop, so refill comes only from the 1 ms steps the predicate
    // adds.
    FakeClock clock;
    UiLoop slow_loop(clock);
    MessageRecorder slow;
    const WindowHandle target = slow_loop.CreateWindow(&slow);
    TraceCapture trace;
    IpcEndpoint endpoint(slow_loop, target);
    endpoint.Admit("Other");
    endpoint.Admit("Marker");
    const std::string_view marker[] = {"Marker"};
    endpoint.Coalesce(marker);
    ASSERT_TRUE(endpoint.Listen("Calvorn"));
    constexpr int kSent = 1000;
    for (int i = 0; i < kSent; ++i) {
        ASSERT_TRUE(IpcSend("Calvorn", "Other", 0, i));
    }
    // The marker comes after the flood; it waits for the rate like the last word of a group.
    ASSERT_TRUE(IpcSend("Calvorn", "Marker", 0, 1));
    const MessageId marker_id = RegisterWindowMessage("Marker");
    // Tallies the fake milliseconds for the upper bound kAdmitBurst + kAdmitPerSecond × passed /
    // 1000. At 20 a second, 500 ms passed allows the burst plus 10.
    Millis passed{0};
    ASSERT_TRUE(PumpUntil(slow_loop, [&] {
        clock.Advance(Millis(1));
        passed += Millis(1);
        return !slow.entries.empty() && slow.entries.back().message == marker_id;
    }));
    // One entry is subtracted for the marker, so only the Other messages are counted.
    const auto others = static_cast<double>(slow.entries.size() - 1);
    EXPECT_GE(others, IpcEndpoint::kAdmitBurst);
    EXPECT_LE(others, IpcEndpoint::kAdmitBurst + IpcEndpoint::kAdmitPerSecond *
                                                     static_cast<double>(passed.count()) / 1000);
    // Fewer than all 1000 must arrive, showing that some were dropped.
    EXPECT_LT(others, kSent);
    EXPECT_TRUE(
        trace.Contains("IPC Calvorn: dropped message 'Other': more than 20 a second (1 dropped)"));
}

}  // namespace
}  // namespace calvorn::platform
