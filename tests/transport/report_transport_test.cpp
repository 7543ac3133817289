/*
 * Drives CReportTransport over a virtual HID backend in two ways. One is a simulated keyboard,
 * whose memory, request log and injectable faults show what each call did. The other is a scripted
 * device that expects exact request frames in order and answers with canned replies. The scripted
 * frames show the layout: byte 0 is 0x04, bytes 1..2 hold the little-endian sum of bytes 3..63,
 * bytes 3..6 hold command, chunk length and a 16-bit offset, data starts at byte 8, and a reply's
 * status is byte 7. Longer transfers go out in 56-byte chunks, and a reply is taken only when it
 * echoes its request's command, length and offset.
 */
#include "transport/report_transport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#include "hid/virtual_hid_backend.h"
#include "platform/trace.h"
#include "sim/sim_keyboard.h"
#include "transport/scripted_device.h"

namespace calvorn::transport {
namespace {

using sim::SimFault;
using sim::SimFaultKind;
using sim::SimKeyboard;
using sim::SimKeyboardConfig;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Returns a zero-filled frame that starts with `head`, so scripted tests spell out only the header
// and the few data bytes that matter.
Frame Literal(std::initializer_list<std::uint8_t> head) {
    Frame frame{};
    std::copy(head.begin(), head.end(), frame.begin());
    return frame;
}

// Turns a frame into the plain byte vector that a scripted reply is made of.
std::vector<std::uint8_t> Bytes(const Frame& frame) {
    return {frame.begin(), frame.end()};
}

// Bytes 3..7 of a request: command, chunk length, offset low and high, 0.
std::vector<std::uint8_t> Header(const Frame& frame) {
    return {frame.begin() + 3, frame.begin() + 8};
}

// Picks the vendor collection among the paths the backend lists for the plugged device; if no path
// ends in &col04, it returns an empty string, and that is what Open then receives.
std::string VendorPath(hid::VirtualHidBackend& backend, std::uint32_t id) {
    for (const std::string& path : backend.PathsOf(id)) {
        if (path.ends_with("&col04")) {
            return path;
        }
    }
    return {};
}

// A channel to the default simulated keyboard; a test changes one config field first.
class SimTransportTest : public ::testing::Test {
protected:
    // Short reply timeouts: a struck reply costs 100 ms, not a second.
    SimTransportTest() {
        // Open builds the keyboard from this config, so this setting and any per-test change to
        // config must come before Open.
        config.record_frames = true;
        transport.SetTimeouts(100, kLongTimeoutMs);
    }

    SimKeyboardConfig config;
    hid::VirtualHidBackend backend;
    std::shared_ptr<SimKeyboard> keyboard;
    std::uint32_t plug_id = 0;
    CReportTransport transport{backend};

    // Plugs the keyboard and opens the channel on its vendor collection.
    SimKeyboard& Open() {
        keyboard = std::make_shared<SimKeyboard>(config);
        plug_id = backend.Plug(keyboard);
        // The removal handler lets a kRemoval fault take the device out of the backend, which
        // RemovalDuringATransferFailsTheWrite checks with IsPlugged.
        keyboard->SetRemovalHandler([this] { backend.Unplug(plug_id); });
        EXPECT_TRUE(transport.Open(VendorPath(backend, plug_id)));
        return *keyboard;
    }

    // Every request frame the keyboard received, in order of arrival.
    std::vector<Frame> Sent() const { return keyboard->RequestLog(); }
};

TEST_F(SimTransportTest, KeyTableWriteGoesOutInChunksWithTheirOffsets) {
    Open();
    // The 378 bytes go as six 56-byte (0x38) chunks at 0, 56, 112, 168, 224 and 280, then 42
    // (0x2A) bytes at 336: 6 × 56 + 42 = 378, in seven frames of command 0x09. Offset 280 = 0x118
    // appears as low byte 0x18, high byte 0x01, and 336 = 0x150 as 0x50, 0x01.
    ASSERT_TRUE(transport.SetBlockSize(126 * 3));
    std::vector<std::uint8_t> table(512);
    std::iota(table.begin(), table.end(), 0);
    EXPECT_EQ(transport.WriteKeyTable(table, 0), RESULT_OK);

    const auto frames = Sent();
    ASSERT_EQ(frames.size(), 7u);
    const std::vector<std::vector<std::uint8_t>> headers = {
        {0x09, 0x38, 0x00, 0x00, 0}, {0x09, 0x38, 0x38, 0x00, 0}, {0x09, 0x38, 0x70, 0x00, 0},
        {0x09, 0x38, 0xA8, 0x00, 0}, {0x09, 0x38, 0xE0, 0x00, 0}, {0x09, 0x38, 0x18, 0x01, 0},
        {0x09, 0x2A, 0x50, 0x01, 0},
    };
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(Header(frames[i]), headers[i]) << "frame " << i;
    }
    const auto memory = keyboard->Memory();
    // Only the 378-byte block prefix of the 512-byte table reaches the keyboard.
    EXPECT_TRUE(std::equal(table.begin(), table.begin() + 378, memory.key_table.begin()));
    EXPECT_EQ(memory.key_table[378], 0);  // nothing past the block
}

TEST_F(SimTransportTest, ReadAllOfAKeyboard) {
    Open();
    std::array<std::uint8_t, kDeviceInfoSize> info{};
    // The reads run inside a begin/end session, and device info comes first: its byte 5 (126 here)
    // times three gives the block size, 378.
    ASSERT_EQ(transport.BeginSession(), RESULT_OK);
    ASSERT_EQ(transport.ReadDeviceInfo(info), RESULT_OK);
    EXPECT_EQ(info[5], 126);
    EXPECT_EQ(info[6], 32);
    ASSERT_TRUE(transport.SetBlockSize(info[5] * 3u));
    std::vector<std::uint8_t> keys(512), leds(512);
    EXPECT_EQ(transport.ReadKeyTable(keys), RESULT_OK);
    // This read moves a third of the block, 126 bytes, as 56 + 56 + 14, so only that prefix is
    // compared with the LED table.
    EXPECT_EQ(transport.ReadKeyBytes(leds), RESULT_OK);
    EXPECT_EQ(transport.EndSession(0), RESULT_OK);

    const auto memory = keyboard->Memory();
    EXPECT_TRUE(std::equal(keys.begin(), keys.begin() + 378, memory.key_table.begin()));
    EXPECT_TRUE(std::equal(leds.begin(), leds.begin() + 126, memory.led_table.begin()));
    EXPECT_EQ(memory.sessions, 1u);

    // 1 + 1 + 7 + 3 + 1 exchanges; the LED table read ends with a 14-byte chunk at 112.
    const auto frames = Sent();
    ASSERT_EQ(frames.size(), 13u);
    // Frame 1 is the device-info read: command 0x03 for 0x22 bytes at offset 0.
    EXPECT_EQ(Header(frames[1]), (std::vector<std::uint8_t>{0x03, 0x22, 0x00, 0x00, 0}));
    EXPECT_EQ(Header(frames[11]), (std::vector<std::uint8_t>{0x1B, 0x0E, 0x70, 0x00, 0}));
}

TEST_F(SimTransportTest, BlockSizeZeroReadsNothingAndOversizeIsRefused) {
    Open();
    ASSERT_TRUE(transport.SetBlockSize(378));
    // A size over 512 is refused, and the earlier 378 stays in force; 512 itself is accepted.
    EXPECT_FALSE(transport.SetBlockSize(513));
    EXPECT_EQ(transport.BlockSize(), 378);
    EXPECT_TRUE(transport.SetBlockSize(512));

    // With block size zero, each key-table and key-byte transfer has nothing to move: it reports
    // RESULT_OK, sends no request and leaves the 0xEE fill in place.
    ASSERT_TRUE(transport.SetBlockSize(0));
    std::vector<std::uint8_t> buffer(512, 0xEE);
    EXPECT_EQ(transport.ReadKeyTable(buffer), RESULT_OK);
    EXPECT_EQ(transport.ReadKeyBytes(buffer), RESULT_OK);
    EXPECT_EQ(transport.WriteKeyTable(buffer, 0), RESULT_OK);
    EXPECT_EQ(keyboard->RequestCount(), 0u);
    EXPECT_EQ(buffer[0], 0xEE);
}

TEST_F(SimTransportTest, KeyTableBlockOtherThanZeroIsRefusedUnsent) {
    Open();
    std::vector<std::uint8_t> table(512, 0x20);
    // The key table accepts only block 0; any other index, negative included, is refused before
    // any frame goes out.
    EXPECT_EQ(transport.WriteKeyTable(table, 1), RESULT_BAD_BLOCK);
    EXPECT_EQ(transport.WriteKeyTable(table, -1), RESULT_BAD_BLOCK);
    EXPECT_EQ(keyboard->RequestCount(), 0u);
}

TEST_F(SimTransportTest, ErrorStatusStopsAMultiChunkWriteAfterThatChunk) {
    const struct {
        std::uint8_t status;
        int result;
    } cases[] = {{0xFE, RESULT_STATUS_FE}, {0xFF, RESULT_STATUS_FF}};
    Open();
    // Each error status maps to its own result code. The macro area is cleared before each pass,
    // so the second pass cannot see bytes left by the first.
    for (const auto& c : cases) {
        keyboard->EditMemory(
            [](sim::SimMemory& m) { std::fill(m.macro.begin(), m.macro.end(), 0); });
        const std::uint64_t before = keyboard->RequestCount();
        // after_frames = 1 lets the first chunk through and answers the second with the error
        // status.
        keyboard->InjectFault(
            {.kind = SimFaultKind::kStatus, .after_frames = 1, .status = c.status});
        // 150 bytes make chunks of 56, 56 and 38, so two requests and no third are sent. The
        // keyboard keeps chunk one (bytes 0..55) but not the refused chunk two, which starts at
        // byte 56.
        const std::vector<std::uint8_t> image(150, 0x5A);
        EXPECT_EQ(transport.WriteMacroData(image), c.result);
        EXPECT_EQ(keyboard->RequestCount() - before, 2u) << "the third chunk is not sent";
        const auto memory = keyboard->Memory();
        EXPECT_EQ(memory.macro[55], 0x5A) << "the first chunk stays written";
        EXPECT_EQ(memory.macro[56], 0x00);
    }
}

TEST_F(SimTransportTest, LongTimeoutStreamsNoLightAndStillSucceeds) {
    Open();
    // While the long timeout is set, light frames are skipped: the call reports success, sends
    // nothing and writes no trace line.
    transport.SetLongTimeout(true);
    platform::TraceCapture trace;
    const std::vector<std::uint8_t> frame(378, 0x40);
    EXPECT_EQ(transport.StreamLightFrame(frame), RESULT_OK);
    EXPECT_EQ(keyboard->RequestCount(), 0u);
    EXPECT_THAT(trace.Lines(), IsEmpty());

    transport.SetLongTimeout(false);
    // 378 bytes stream as seven chunks (six of 56 plus one of 42), which the keyboard counts as
    // one received frame.
    EXPECT_EQ(transport.StreamLightFrame(frame), RESULT_OK);
    EXPECT_EQ(keyboard->RequestCount(), 7u);
    EXPECT_EQ(keyboard->Memory().frames_received, 1u);
    EXPECT_THAT(trace.Lines(), IsEmpty()) << "light frames are not traced";
}

TEST_F(SimTransportTest, LightChunksAreDroppedWhileAConfigurationExchangeIsBusy) {
    SimKeyboard& kb = Open();
    kb.InjectFault({.kind = SimFaultKind::kLateReply});  // the begin's reply waits for us
    std::atomic<int> begin_result{99};
    // BeginSession runs on its own thread and stays in its exchange until the held reply is
    // released. The loop waits until its request has reached the keyboard, so IsBusy is checked
    // while the exchange is open.
    std::thread configuration([&] { begin_result = transport.BeginSession(); });
    while (kb.RequestCount() == 0) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(transport.IsBusy());

    platform::TraceCapture trace;
    // 120 bytes make three chunks (56, 56, 8). While the channel is busy, each chunk is dropped
    // with one trace line, so the request count stays at the begin's single frame.
    const std::vector<std::uint8_t> frame(120, 0x40);
    EXPECT_EQ(transport.StreamLightFrame(frame), RESULT_OK);
    EXPECT_EQ(trace.Count("放弃灯光数据"), 3u);  // one per chunk
    EXPECT_EQ(kb.RequestCount(), 1u);

    // Releasing the held reply lets the begin finish with success, and afterwards the channel is
    // no longer busy.
    kb.ReleaseHeldReplies();
    configuration.join();
    EXPECT_EQ(begin_result, RESULT_OK);
    EXPECT_FALSE(transport.IsBusy());
}

TEST_F(SimTransportTest, ClosedChannelSendsNothing) {
    Open();
    // After Close, every operation below fails with RESULT_NOT_SENT, QueryLink is false, nothing
    // reaches the keyboard and the device-info output stays zeroed.
    transport.Close();
    std::vector<std::uint8_t> buffer(512, 1);
    std::array<std::uint8_t, kDeviceInfoSize> info{};
    // Each argument stays within its call's limits (26 parameter bytes, a 378-byte light block, a
    // 6-byte window), so the closed channel is the only reason left for a refusal.
    const std::vector<std::pair<const char*, std::function<int()>>> operations = {
        {"BeginSession", [&] { return transport.BeginSession(); }},
        {"EndSession", [&] { return transport.EndSession(0); }},
        {"ReadDeviceInfo", [&] { return transport.ReadDeviceInfo(info); }},
        {"ReadParams", [&] { return transport.ReadParams(std::span(buffer).first(26), 0); }},
        {"WriteParams", [&] { return transport.WriteParams(std::span(buffer).first(26), 0); }},
        {"ReadKeyTable", [&] { return transport.ReadKeyTable(buffer); }},
        {"WriteKeyTable", [&] { return transport.WriteKeyTable(buffer, 0); }},
        {"WriteCustomLight",
         [&] { return transport.WriteCustomLight(std::span(buffer).first(378), 1, 512); }},
        {"StreamLightFrame", [&] { return transport.StreamLightFrame(buffer); }},
        {"WriteMacroData", [&] { return transport.WriteMacroData(buffer); }},
        {"WriteRecoilData", [&] { return transport.WriteRecoilData(buffer); }},
        {"ReadParamWindow",
         [&] { return transport.ReadParamWindow(std::span(buffer).first(6), 0); }},
        {"ReadKeyBytes", [&] { return transport.ReadKeyBytes(buffer); }},
        {"SendLightControl", [&] { return transport.SendLightControl(); }},
    };
    for (const auto& [name, operation] : operations) {
        EXPECT_EQ(operation(), RESULT_NOT_SENT) << name;
    }
    EXPECT_FALSE(transport.QueryLink());
    EXPECT_EQ(keyboard->RequestCount(), 0u);
    EXPECT_EQ(info, (std::array<std::uint8_t, kDeviceInfoSize>{}));
}

TEST_F(SimTransportTest, OneInterleavedReplyIsReadPast) {
    Open();
    // Before its real answer, the keyboard sends an unrequested reply for command 0x12, the
    // light-stream command seen in QuickExchangeReadsPastAMismatchToo. That reply does not echo
    // the params read, so the read passes over it.
    keyboard->InjectFault({.kind = SimFaultKind::kStrayReplyFirst, .command = 0x12});
    std::vector<std::uint8_t> page(26);
    EXPECT_EQ(transport.ReadParams(page, 0), RESULT_OK);
    EXPECT_EQ(page[1], 4);  // the settings page, not the stray light reply
    EXPECT_EQ(page[20], 1);
}

TEST_F(SimTransportTest, AReplyThatNeverCameIsReadPastByTheNextExchange) {
    Open();
    keyboard->InjectFault({.kind = SimFaultKind::kLateReply});
    EXPECT_EQ(transport.BeginSession(), RESULT_NOT_SENT);  // waits out its 1000 ms
    keyboard->ReleaseHeldReplies();                        // the begin's reply turns up late
    std::vector<std::uint8_t> window(6);
    // The begin's late reply now waits in the input. The window read must discard it and return
    // its own six bytes, the first of which is 100 in the keyboard's initial memory.
    EXPECT_EQ(transport.ReadParamWindow(window, 0), RESULT_OK);
    EXPECT_THAT(window, ElementsAre(100, 0, 0, 0, 0, 0));
}

// A reply that comes after its exchange gave up is never taken for a later request's data,
// whether it is already queued when the next request goes out (drained) or arrives while the
// next request waits (read past), and whether the next request repeats its command or not.
TEST_F(SimTransportTest, LateRepliesAreNeverTakenAsData) {
    Open();
    // Each parameter byte holds its own index, so data taken from the wrong offset shows up as
    // wrong values.
    keyboard->EditMemory([](sim::SimMemory& memory) {
        std::iota(memory.params.begin(), memory.params.end(), std::uint8_t{0});
    });
    for (const bool with_next : {false, true}) {
        SCOPED_TRACE(with_next ? "arrives with the next reply" : "queued before the next request");
        // With with_next_reply, the late reply is held until the next reply goes out, so it
        // arrives while the second read waits. Otherwise it is released by hand and sits queued
        // before the second request is sent.
        keyboard->InjectFault({.kind = SimFaultKind::kLateReply, .with_next_reply = with_next});
        std::vector<std::uint8_t> first(56, 0xEE);
        // The first read times out and must leave its 0xEE fill untouched.
        EXPECT_EQ(transport.ReadParams(first, 0), RESULT_NOT_SENT);
        EXPECT_EQ(first, std::vector<std::uint8_t>(56, 0xEE));
        if (!with_next) {
            keyboard->ReleaseHeldReplies();
        }
        std::vector<std::uint8_t> second(56);
        // The second read asks for offset 56 and must get bytes 56..111, not the late answer for
        // offset 0.
        EXPECT_EQ(transport.ReadParams(second, 56), RESULT_OK);
        std::vector<std::uint8_t> expected(56);
        std::iota(expected.begin(), expected.end(), std::uint8_t{56});  // bytes 56..111
        EXPECT_EQ(second, expected);
    }
}

TEST_F(SimTransportTest, RemovalDuringATransferFailsTheWrite) {
    Open();
    // The keyboard unplugs itself after the first chunk, so writing the second chunk fails. Byte
    // 56 is never stored, and later exchanges fail the same way.
    keyboard->InjectFault({.kind = SimFaultKind::kRemoval, .after_frames = 1});
    const std::vector<std::uint8_t> image(150, 0x33);
    EXPECT_EQ(transport.WriteMacroData(image), RESULT_WRITE_FAILED);
    EXPECT_FALSE(backend.IsPlugged(plug_id));
    EXPECT_EQ(keyboard->Memory().macro[56], 0x00);
    EXPECT_EQ(transport.BeginSession(), RESULT_WRITE_FAILED);
}

TEST_F(SimTransportTest, CloseReleasesAReadBlockedInAnExchange) {
    SimKeyboard& kb = Open();
    transport.SetLongTimeout(true);
    kb.InjectFault({.kind = SimFaultKind::kLateReply});
    std::atomic<int> result{99};
    // The begin blocks in its exchange because its reply is held; the loop makes sure its request
    // has gone out before Close runs.
    std::thread exchange([&] { result = transport.BeginSession(); });
    while (kb.RequestCount() == 0) {
        std::this_thread::yield();
    }
    transport.Close();
    // Had the close not released the read, the read would now receive this reply and the
    // exchange would report success.
    kb.ReleaseHeldReplies();
    exchange.join();
    EXPECT_EQ(result, RESULT_NOT_SENT);
}

TEST_F(SimTransportTest, WritesLandAtTheirOffsets) {
    Open();
    const std::vector<std::uint8_t> colours(378, 0x7F);
    // Block 2 of 512 bytes puts the write at 2 × 512 = 1024 = 0x400, sent as low byte 0x00 and
    // high byte 0x04 with command 0x0B. The colours fill memory 1024..1401, and the bytes on
    // either side stay zero.
    EXPECT_EQ(transport.WriteCustomLight(colours, 2, 512), RESULT_OK);
    EXPECT_EQ(Header(Sent().front()), (std::vector<std::uint8_t>{0x0B, 0x38, 0x00, 0x04, 0}));
    const std::vector<std::uint8_t> page = {1, 2, 3};
    // 25 + 1 = 26, so the three bytes land in params 26..28.
    EXPECT_EQ(transport.WriteParams(page, 25 + 1), RESULT_OK);
    const std::vector<std::uint8_t> recoil(40, 0x11);
    EXPECT_EQ(transport.WriteRecoilData(recoil), RESULT_OK);
    EXPECT_EQ(transport.SendLightControl(), RESULT_OK);

    const auto memory = keyboard->Memory();
    EXPECT_EQ(memory.custom_light[1023], 0x00);
    EXPECT_EQ(memory.custom_light[1024], 0x7F);
    EXPECT_EQ(memory.custom_light[1024 + 377], 0x7F);
    EXPECT_EQ(memory.custom_light[1024 + 378], 0x00);
    EXPECT_THAT(std::vector(memory.params.begin() + 26, memory.params.begin() + 29),
                ElementsAre(1, 2, 3));
    EXPECT_EQ(memory.recoil[39], 0x11);
    EXPECT_EQ(memory.light_control, 1);
}

TEST_F(SimTransportTest, TransfersThatWouldWrapTheOffsetAreRefused) {
    Open();
    const std::vector<std::uint8_t> colours(378, 0x7F);
    // Block 128 × 512 = 65536 does not fit the 16-bit offset field, so the write is refused before
    // anything is sent.
    EXPECT_EQ(transport.WriteCustomLight(colours, 128, 512), RESULT_NOT_SENT);
    std::vector<std::uint8_t> window(57);
    // 57 bytes is more than one 56-byte chunk, and a window read is refused at that size.
    EXPECT_EQ(transport.ReadParamWindow(window, 0), RESULT_NOT_SENT);
    std::vector<std::uint8_t> small(100);
    EXPECT_EQ(transport.ReadKeyTable(small), RESULT_NOT_SENT);  // block size 512
    EXPECT_EQ(keyboard->RequestCount(), 0u);
}

TEST_F(SimTransportTest, QueryLinkNeedsTheLinkByteAndAGoodStatus) {
    // QueryLink is true only with the channel open, the keyboard's link up and a non-error status.
    EXPECT_FALSE(transport.QueryLink()) << "not open";
    Open();
    EXPECT_TRUE(transport.QueryLink());
    // A status fault with no status value answers 0xFE, as the RESULT_STATUS_FE in
    // DeviceInfoBlockChangesOnlyOnSuccess shows.
    keyboard->InjectFault({.kind = SimFaultKind::kStatus});
    EXPECT_FALSE(transport.QueryLink());
}

TEST_F(SimTransportTest, QueryLinkIsFalseWhileTheLinkIsDown) {
    config.link_up = false;
    Open();
    EXPECT_FALSE(transport.QueryLink());
}

TEST_F(SimTransportTest, DeviceInfoBlockChangesOnlyOnSuccess) {
    Open();
    std::array<std::uint8_t, kDeviceInfoSize> info;
    // The 0xAB fill makes any copy visible: a failed read must leave byte 5 untouched, and a good
    // one writes 126.
    info.fill(0xAB);
    keyboard->InjectFault({.kind = SimFaultKind::kStatus});
    EXPECT_EQ(transport.ReadDeviceInfo(info), RESULT_STATUS_FE);
    EXPECT_EQ(info[5], 0xAB);
    EXPECT_EQ(transport.ReadDeviceInfo(info), RESULT_OK);
    EXPECT_EQ(info[5], 126);
}

TEST_F(SimTransportTest, CommandsFromTwoThreadsKeepTheirReplies) {
    Open();
    std::atomic<int> failures{0};
    // Each thread writes 20 bytes of its own value and reads them back, 50 times, at offsets 0 and
    // 64, whose ranges never overlap. A reply handed to the wrong thread, or exchanges mixed
    // mid-way, would show up as a mismatch.
    auto writer = [&](std::uint8_t value, std::size_t offset) {
        std::vector<std::uint8_t> bytes(20, value), back(20);
        for (int i = 0; i < 50; ++i) {
            if (transport.WriteParams(bytes, offset) != RESULT_OK ||
                transport.ReadParams(back, offset) != RESULT_OK || back != bytes) {
                ++failures;
            }
        }
    };
    std::thread a(writer, 0x11, 0);
    std::thread b(writer, 0x22, 64);
    a.join();
    b.join();
    EXPECT_EQ(failures, 0);
}

// Exact frames where the order and every byte matter.
class ScriptedTransportTest : public ::testing::Test {
protected:
    // Each test queues its expected request frames and their replies before acting, and the device
    // matches requests in that order.
    ScriptedTransportTest() {
        transport.SetTimeouts(100, kLongTimeoutMs);
        const std::uint32_t id = backend.Plug(device);
        EXPECT_TRUE(transport.Open(VendorPath(backend, id)));
    }
    // Runs after the test body: a mismatched request, or a step that was never reached, fails the
    // test.
    ~ScriptedTransportTest() override {
        EXPECT_THAT(device->Failures(), IsEmpty());
        EXPECT_EQ(device->Remaining(), 0u) << "script steps left over";
    }

    // The reply a keyboard gives to `request` with the given status and payload.
    static ScriptedDevice::Report Reply(std::initializer_list<std::uint8_t> head) {
        return Bytes(Literal(head));
    }

    hid::VirtualHidBackend backend;
    std::shared_ptr<ScriptedDevice> device = std::make_shared<ScriptedDevice>();
    CReportTransport transport{backend};
};

TEST_F(ScriptedTransportTest, SettingsWriteIsBeginWriteEnd) {
    const std::vector<std::uint8_t> page = {0, 1, 4, 3, 0, 0, 255, 0, 0, 0, 0, 0, 0,
                                            0, 0, 0, 0, 0, 0, 0,   1, 0, 0, 0, 0, 0};
    // Command 0x06 writes 26 (0x1A) bytes at offset 0. Its sum is 0x06 + 0x1A + the page bytes (1
    // + 4 + 3 + 255 + 1 = 264) = 296 = 0x0128, stored low byte first as 0x28, 0x01.
    Frame write = Literal({0x04, 0x28, 0x01, 0x06, 0x1A, 0x00, 0x00, 0x00});
    std::copy(page.begin(), page.end(), write.begin() + 8);
    // Begin (0x01) and end (0x02) carry no data, so each sum equals the command byte, and each
    // reply echoes its request.
    device->Expect(Literal({0x04, 0x01, 0x00, 0x01}), {Reply({0x04, 0x01, 0x00, 0x01})});
    device->Expect(write, {Reply({0x04, 0x20, 0x00, 0x06, 0x1A})});
    device->Expect(Literal({0x04, 0x02, 0x00, 0x02}), {Reply({0x04, 0x02, 0x00, 0x02})});

    EXPECT_EQ(transport.BeginSession(), RESULT_OK);
    EXPECT_EQ(transport.WriteParams(page, 0), RESULT_OK);
    EXPECT_EQ(transport.EndSession(0), RESULT_OK);
}

TEST_F(ScriptedTransportTest, FiftySevenBytesGoAsTwoFramesWithTheStaleTailChecksummed) {
    std::vector<std::uint8_t> data(57);
    std::iota(data.begin(), data.end(), 1);  // 1 .. 57

    // First chunk sum: 0x06 + 0x38 + (1 + … + 56 = 1596) = 1658 = 0x067A, stored as 0x7A, 0x06.
    Frame first = Literal({0x04, 0x7A, 0x06, 0x06, 0x38, 0x00, 0x00, 0x00});
    std::iota(first.begin() + 8, first.end(), 1);  // 1 .. 56
    // The second frame carries 57 in byte 8; bytes 9..63 still hold 2 .. 56 from the first.
    Frame second = first;
    // The second chunk's sum is 0x06 + length 1 + offset 56 + 57 + (2 + … + 56 = 1595) = 1715 =
    // 0x06B3, so the tail left from chunk one is summed as it stands.
    second[1] = 0xB3;
    second[2] = 0x06;
    second[4] = 0x01;
    second[5] = 0x38;
    second[8] = 57;
    // The replies carry a zero sum and are still taken, because they echo command, length and
    // offset.
    device->Expect(first, {Reply({0x04, 0, 0, 0x06, 0x38})});
    device->Expect(second, {Reply({0x04, 0, 0, 0x06, 0x01, 0x38})});

    EXPECT_EQ(transport.WriteParams(data, 0), RESULT_OK);
}

TEST_F(ScriptedTransportTest, ExchangePadsShortRequestsAndCutsLongOnes) {
    // ExchangeReport sends the caller's bytes as given, with no sum filled in. A 4-byte request
    // goes out zero-padded to 64 bytes, and an 80-byte one is cut to 64, so the 0x99 at byte 70
    // never appears.
    device->Expect(Literal({0x04, 0x01, 0x00, 0x01}), {Reply({0x04, 0x01, 0x00, 0x01})});
    std::vector<std::uint8_t> long_request(80, 0x00);
    long_request[0] = 0x04;
    long_request[3] = 0x1C;
    long_request[70] = 0x99;
    device->Expect(Literal({0x04, 0x00, 0x00, 0x1C}), {Reply({0x04, 0, 0, 0x1C, 0, 0, 0, 0x42})});

    const std::vector<std::uint8_t> short_request = {0x04, 0x01, 0x00, 0x01};
    Frame reply{};
    std::size_t bytes = 0;
    // bytes receives the reply's full 64-byte length.
    EXPECT_EQ(transport.ExchangeReport(short_request, reply, &bytes), RESULT_OK);
    EXPECT_EQ(bytes, 64u);
    EXPECT_EQ(transport.ExchangeReport(long_request, reply, &bytes), RESULT_OK);
    EXPECT_EQ(reply[7], 0x42) << "the exchange itself does not judge the status";
}

// Only a reply that echoes the request's command, length and offset is taken; every other
// report is read past until the deadline, whatever its status or data.
TEST_F(ScriptedTransportTest, RepliesThatDoNotEchoTheRequestAreNeverTaken) {
    // The begin's only replies echo commands 0x05 and 0x07, not 0x01, so it passes over both, the
    // 0xFE status included, and times out with RESULT_NOT_SENT.
    device->Expect(Literal({0x04, 0x01, 0x00, 0x01}),
                   {Reply({0x04, 0, 0, 0x05}), Reply({0x04, 0, 0, 0x07, 0, 0, 0, 0xFE})});
    // A read of 3 bytes at 56: replies for offset 0, for length 2 and for another command
    // come first, each carrying data, then the answer.
    device->Expect(Literal({0x04, 0x40, 0x00, 0x05, 0x03, 0x38}),
                   {Reply({0x04, 0, 0, 0x05, 0x03, 0x00, 0, 0, 0xA1, 0xA1, 0xA1}),
                    Reply({0x04, 0, 0, 0x05, 0x02, 0x38, 0, 0, 0xA2, 0xA2}),
                    Reply({0x04, 0, 0, 0x07, 0x03, 0x38, 0, 0, 0xA3, 0xA3, 0xA3}),
                    Reply({0x04, 0, 0, 0x05, 0x03, 0x38, 0, 0, 0x11, 0x22, 0x33})});
    // Only reports that answer something else: the read fails and the buffer stays.
    device->Expect(Literal({0x04, 0x40, 0x00, 0x05, 0x03, 0x38}),
                   {Reply({0x04, 0, 0, 0x05, 0x03, 0x00, 0, 0, 0xA1, 0xA1, 0xA1})});

    EXPECT_EQ(transport.BeginSession(), RESULT_NOT_SENT);
    std::vector<std::uint8_t> data(3, 0xEE);
    EXPECT_EQ(transport.ReadParams(data, 56), RESULT_OK);
    EXPECT_THAT(data, ElementsAre(0x11, 0x22, 0x33));
    data.assign(3, 0xEE);
    EXPECT_EQ(transport.ReadParams(data, 56), RESULT_NOT_SENT);
    EXPECT_THAT(data, ElementsAre(0xEE, 0xEE, 0xEE));
}

TEST_F(ScriptedTransportTest, QuickExchangeReadsPastAMismatchToo) {
    // Light-stream request: command 0x12 with 3 bytes at offset 0, summed 0x12 + 3 + 1 + 2 + 3 =
    // 0x1B. Its first reply answers command 0x05 and is passed over for the second.
    device->Expect(Literal({0x04, 0x1B, 0x00, 0x12, 0x03, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03}),
                   {Reply({0x04, 0, 0, 0x05, 0, 0, 0, 0x00}), Reply({0x04, 0, 0, 0x12, 0x03})});
    device->Expect(Literal({0x04, 0x01, 0x00, 0x01}), {Reply({0x04, 0x01, 0x00, 0x01})});
    const std::vector<std::uint8_t> light = {1, 2, 3};
    EXPECT_EQ(transport.StreamLightFrame(light), RESULT_OK);
    // The begin then gets its own reply, so the skipped report did not linger in the input.
    EXPECT_EQ(transport.BeginSession(), RESULT_OK);
}

TEST_F(ScriptedTransportTest, RepliesTooShortForTheirDataFail) {
    // A reply that stops before its status byte, then one that stops inside the data.
    device->Expect(Literal({0x04, 0x01, 0x00, 0x01}), {{0x04, 0x01, 0x00, 0x01, 0x00}});
    // The read asks for 26 (0x1A) bytes, but the reply holds only data bytes 8 and 9, so it fails
    // and the page keeps its 0xEE.
    device->Expect(Literal({0x04, 0x1F, 0x00, 0x05, 0x1A}),
                   {{0x04, 0x00, 0x00, 0x05, 0x1A, 0x00, 0x00, 0x00, 0x07, 0x07}});
    std::vector<std::uint8_t> page(26, 0xEE);
    EXPECT_EQ(transport.BeginSession(), RESULT_NOT_SENT);
    EXPECT_EQ(transport.ReadParams(page, 0), RESULT_NOT_SENT);
    EXPECT_EQ(page[0], 0xEE);
}

TEST_F(ScriptedTransportTest, ExchangesAreTracedByteForByte) {
    // Byte 8 of the reply is 0x3C, the one nonzero data byte to look for in the trace.
    device->Expect(Literal({0x04, 0x01, 0x00, 0x01}),
                   {Reply({0x04, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x3C})});
    platform::TraceCapture trace;
    EXPECT_EQ(transport.BeginSession(), RESULT_OK);
    // Each 64-byte report is traced as a label line and two lines of 32 lowercase hex bytes. In
    // each line, the first 16 bytes are grouped in fours by three spaces and the remaining 16 by
    // two spaces.
    const std::string zeros =
        "00 00 00 00   00 00 00 00   00 00 00 00   00 00 00 00  00 00 00 00  00 00 00 00  "
        "00 00 00 00  00 00 00 00";
    EXPECT_THAT(trace.Lines(),
                ElementsAre("命令",
                            "04 01 00 01   00 00 00 00   00 00 00 00   00 00 00 00  00 00 00 00  "
                            "00 00 00 00  00 00 00 00  00 00 00 00",
                            zeros, "返回",
                            "04 01 00 01   00 00 00 00   3c 00 00 00   00 00 00 00  00 00 00 00  "
                            "00 00 00 00  00 00 00 00  00 00 00 00",
                            zeros));
}

}  // namespace
}  // namespace calvorn::transport
