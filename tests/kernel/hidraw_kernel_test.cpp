// The hidraw backend, the report transport and the scanner against the kernel's hidraw driver,
// with the simulated keyboard's firmware behind /dev/uhid.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "discovery/scanner_thread.h"
#include "discovery/supported_devices.h"
#include "kernel/kernel_test_support.h"
#include "platform/ui_loop.h"
#include "transport/report_transport.h"

namespace calvorn::kernel_testing {
namespace {

using sim::SimFaultKind;
using ::testing::Contains;
using ::testing::ElementsAre;
using transport::CReportTransport;
using transport::RESULT_OK;

using HidrawKernelTest = UhidFixture;

// Reads the settings page of profile 0 and checks that it is the keyboard's.
void ExpectFactoryPage(CReportTransport& transport) {
    std::vector<std::uint8_t> page(26);
    ASSERT_EQ(transport.ReadParams(page, 0), RESULT_OK);
    EXPECT_EQ(page[1], 4);  // effect
    EXPECT_EQ(page[2], 5);  // brightness
    EXPECT_EQ(page[20], 1);
}

TEST_F(HidrawKernelTest, TheNodeSplitsIntoTheFourCollectionsOfInterfaceOne) {
    for (int collection = 1; collection <= 4; ++collection) {
        EXPECT_NE(CollectionPath(collection), "") << "collection " << collection;
    }

    const auto opened = backend.Open(CollectionPath(4), {.read = true, .write = true});
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->attributes.vendor_id, 0x3299);
    EXPECT_EQ(opened->attributes.product_id, 0x4E93);
    EXPECT_EQ(opened->collection_index, 3u);
    EXPECT_EQ(opened->report_descriptor, sim::UhidKeyboard::InterfaceDescriptor());
    EXPECT_TRUE(backend.PathExists(CollectionPath(4)));
}

TEST_F(HidrawKernelTest, ReadAllAndASettingsWrite) {
    CReportTransport transport(backend);
    ASSERT_TRUE(transport.Open(CollectionPath(4)));

    std::array<std::uint8_t, transport::kDeviceInfoSize> info{};
    ASSERT_EQ(transport.BeginSession(), RESULT_OK);
    ASSERT_EQ(transport.ReadDeviceInfo(info), RESULT_OK);
    EXPECT_EQ(info[5], 126);  // key positions
    ASSERT_TRUE(transport.SetBlockSize(info[5] * 3u));
    std::vector<std::uint8_t> keys(512), leds(512);
    EXPECT_EQ(transport.ReadKeyTable(keys), RESULT_OK);
    EXPECT_EQ(transport.ReadKeyBytes(leds), RESULT_OK);
    EXPECT_EQ(transport.EndSession(), RESULT_OK);

    sim::SimMemory memory = keyboard->Memory();
    EXPECT_TRUE(std::equal(keys.begin(), keys.begin() + 378, memory.key_table.begin()));
    EXPECT_TRUE(std::equal(leds.begin(), leds.begin() + 126, memory.led_table.begin()));
    EXPECT_EQ(memory.sessions, 1u);

    // A settings page of profile 2 (57 bytes in: two frames), then read back.
    std::vector<std::uint8_t> page(26);
    std::iota(page.begin(), page.end(), 0x40);
    ASSERT_EQ(transport.WriteParams(page, 2 * 25), RESULT_OK);
    memory = keyboard->Memory();
    EXPECT_TRUE(std::equal(page.begin(), page.end(), memory.params.begin() + 50));
    std::vector<std::uint8_t> back(26);
    ASSERT_EQ(transport.ReadParams(back, 2 * 25), RESULT_OK);
    EXPECT_EQ(back, page);
}

TEST_F(HidrawKernelTest, KeyPressesArriveOnTheConsumerCollectionOnly) {
    const auto consumer = backend.Open(CollectionPath(3), {.read = true});
    ASSERT_TRUE(consumer.has_value());
    CReportTransport transport(backend);
    ASSERT_TRUE(transport.Open(CollectionPath(4)));

    ASSERT_TRUE(keyboard->PressKey(17));
    ASSERT_TRUE(keyboard->ReleaseKey(17));
    ASSERT_TRUE(keyboard->SendSyncRequest());
    std::vector<std::vector<std::uint8_t>> notices;
    std::vector<std::uint8_t> report;
    while (notices.size() < 3 &&
           consumer->handle->ReadReport(report, 2000) == hid::HidTransferStatus::kOk) {
        notices.push_back(report);
    }
    EXPECT_THAT(notices, ElementsAre(ElementsAre(3, 0x11, 0x05), ElementsAre(3, 0x11, 0x06),
                                     ElementsAre(3, 0x01, 0x04)));
    // The vendor channel saw none of them: its next exchange gets its own reply.
    ExpectFactoryPage(transport);
}

TEST_F(HidrawKernelTest, HundredUnsolicitedConsumerReportsWhileIdleDoNotDisturbTheNextExchange) {
    CReportTransport transport(backend);
    ASSERT_TRUE(transport.Open(CollectionPath(4)));
    // The secondary channel is open, as the program keeps it, but nobody reads it now.
    const auto consumer = backend.Open(CollectionPath(3), {.read = true});
    ASSERT_TRUE(consumer.has_value());
    ExpectFactoryPage(transport);

    // uhid hands each report to hidraw inside the write, so all are queued when this returns.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(keyboard->PressKey(static_cast<std::uint8_t>(i)));
        ASSERT_TRUE(keyboard->ReleaseKey(static_cast<std::uint8_t>(i)));
    }
    ExpectFactoryPage(transport);
    std::vector<std::uint8_t> window(6);
    EXPECT_EQ(transport.ReadParamWindow(window, 0), RESULT_OK);
    EXPECT_THAT(window, ElementsAre(100, 0, 0, 0, 0, 0));
}

TEST_F(HidrawKernelTest, KeystrokesBetweenExchangesNeverCrowdOutAReply) {
    CReportTransport transport(backend);
    ASSERT_TRUE(transport.Open(CollectionPath(4)));
    const auto consumer = backend.Open(CollectionPath(3), {.read = true});
    ASSERT_TRUE(consumer.has_value());
    // 40 keystrokes (80 reports) between exchanges, five times over: more than a hidraw
    // descriptor's queue each time.
    for (int round = 0; round < 5; ++round) {
        for (int key = 0; key < 40; ++key) {
            keyboard->PressKey(static_cast<std::uint8_t>(key));
            keyboard->ReleaseKey(static_cast<std::uint8_t>(key));
        }
        SCOPED_TRACE("round " + std::to_string(round));
        ExpectFactoryPage(transport);
    }
}

TEST_F(HidrawKernelTest, AReplyThatCameLateIsReadPastByTheNextExchange) {
    CReportTransport transport(backend);
    ASSERT_TRUE(transport.Open(CollectionPath(4)));
    keyboard->InjectFault({.kind = SimFaultKind::kLateReply});
    EXPECT_NE(transport.BeginSession(), RESULT_OK);  // waits out its timeout
    EXPECT_EQ(keyboard->ReleaseHeldReplies(), 1u);   // the begin's reply turns up late
    std::vector<std::uint8_t> window(6);
    EXPECT_EQ(transport.ReadParamWindow(window, 0), RESULT_OK);
    EXPECT_THAT(window, ElementsAre(100, 0, 0, 0, 0, 0));
    ExpectFactoryPage(transport);
}

TEST_F(HidrawKernelTest, AReplyArrivingDuringTheNextExchangeIsNeverTakenForItsAnswer) {
    CReportTransport transport(backend);
    ASSERT_TRUE(transport.Open(CollectionPath(4)));
    std::vector<std::uint8_t> profile2(26);
    std::iota(profile2.begin(), profile2.end(), 0x40);
    ASSERT_EQ(transport.WriteParams(profile2, 2 * 25), RESULT_OK);

    // The next two replies come 1100 ms late: the first one lands while the second request,
    // same command at another offset, waits for its own.
    keyboard->InjectFault({.kind = SimFaultKind::kLateReply, .frames = 2, .delay_ms = 1100});
    std::vector<std::uint8_t> page(26);
    EXPECT_NE(transport.ReadParams(page, 0), RESULT_OK);
    std::vector<std::uint8_t> read(26);
    if (transport.ReadParams(read, 2 * 25) == RESULT_OK) {
        EXPECT_EQ(read, profile2) << "profile 0's late page was taken for profile 2's";
    }
    ASSERT_EQ(transport.ReadParams(read, 2 * 25), RESULT_OK);
    EXPECT_EQ(read, profile2);
}

// The kernel takes a descriptor whose usage range runs backwards (it adds no usages); so
// must the backend, or the keyboard would be hidden behind its first collection.
class BackwardsUsageRangeKernelTest : public UhidFixture {
protected:
    BackwardsUsageRangeKernelTest() {
        const std::vector<std::uint8_t> range = {0x19, 0x81, 0x29, 0x83};
        const auto at =
            std::search(descriptor.begin(), descriptor.end(), range.begin(), range.end());
        at[1] = 0x83;
        at[3] = 0x81;
    }
};

TEST_F(BackwardsUsageRangeKernelTest, TheKeyboardIsStillFoundAndAnswers) {
    ASSERT_NE(CollectionPath(4), "");
    CReportTransport transport(backend);
    ASSERT_TRUE(transport.Open(CollectionPath(4)));
    ExpectFactoryPage(transport);
}

// The main window as the scanner sees it: counts arrivals and removals per list index.
struct ArrivalRecorder : platform::MessageHandler {
    platform::LResult HandleMessage(platform::WindowHandle, platform::MessageId message,
                                    platform::WParam index, platform::LParam) override {
        if (message == discovery::WM_DEVICE_ARRIVED) {
            arrived.push_back(index);
        } else if (message == discovery::WM_DEVICE_REMOVED) {
            removed.push_back(index);
        }
        return 0;
    }
    std::vector<platform::WParam> arrived;
    std::vector<platform::WParam> removed;
};

class ScannerKernelTest : public UhidFixture {
protected:
    ScannerKernelTest()
        : devices(std::make_shared<discovery::DeviceList>()),
          window(loop.CreateWindow(&recorder)),
          scanner(backend, devices, loop, window, platform::RegisterWindowMessage("Calvorn")) {}

    // Scanner cycles on this thread until `done` holds; at most 50 cycles (5 s of scanning).
    template <typename Done>
    bool CycleUntil(Done done) {
        for (int i = 0; i < 50; ++i) {
            scanner.Cycle();
            loop.RunUntilIdle();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(discovery::kScanInterval);
        }
        return false;
    }

    platform::UiLoop loop;
    std::shared_ptr<discovery::DeviceList> devices;
    ArrivalRecorder recorder;
    platform::WindowHandle window;
    discovery::ScannerThread scanner;
};

TEST_F(ScannerKernelTest, UnpluggedMidTransferAndReplugUnderTheSameNodeIsDetachedAndAttached) {
    ASSERT_TRUE(CycleUntil([&] { return recorder.arrived.size() == 2; }));
    const auto attached = devices->AttachedEntries();
    ASSERT_EQ(attached.size(), 2u);
    std::vector<std::string> attached_paths;
    for (const auto& [index, path] : attached) {
        attached_paths.push_back(path);
    }
    EXPECT_THAT(attached_paths, Contains(CollectionPath(4)));
    EXPECT_THAT(attached_paths, Contains(CollectionPath(3)));

    // The primary channel as the keyboard page opens it; the keyboard is pulled out when it
    // sees the macro image's second frame.
    const std::string old_path = CollectionPath(4);
    CReportTransport transport(backend);
    ASSERT_TRUE(transport.Open(old_path));
    ExpectFactoryPage(transport);
    keyboard->InjectFault({.kind = SimFaultKind::kRemoval, .after_frames = 1});
    const std::vector<std::uint8_t> image(150, 0x33);
    EXPECT_NE(transport.WriteMacroData(image), RESULT_OK);
    EXPECT_FALSE(uhid->IsPlugged());
    EXPECT_NE(transport.BeginSession(), RESULT_OK);
    // The kernel keeps a node's number while a descriptor of the gone device is open; the
    // channel's owner gives its dead descriptor up, so that the number is free again.
    transport.Close();

    // Plugged in again before the scanner looked: the kernel hands out the same node.
    const std::string old_node = node;
    std::string error;
    ASSERT_TRUE(uhid->Plug(&error)) << error;
    ASSERT_EQ(WaitForNode(), old_node);

    ASSERT_TRUE(CycleUntil([&] { return recorder.arrived.size() == 4; }))
        << "removed " << recorder.removed.size() << ", arrived " << recorder.arrived.size();
    EXPECT_EQ(recorder.removed.size(), 2u);
    EXPECT_EQ(devices->AttachedEntries().size(), 2u);

    // The path of the gone keyboard leads nowhere; the new one's channel works.
    EXPECT_FALSE(backend.PathExists(old_path));
    ASSERT_TRUE(transport.Open(CollectionPath(4)));
    ExpectFactoryPage(transport);
}

TEST_F(ScannerKernelTest, AnUnplugIsSeenAndTheKeyboardAttachesAgainWhenReplugged) {
    ASSERT_TRUE(CycleUntil([&] { return recorder.arrived.size() == 2; }));
    uhid->Unplug();
    ASSERT_TRUE(CycleUntil([&] { return recorder.removed.size() == 2; }));
    EXPECT_TRUE(devices->AttachedEntries().empty());
    ASSERT_TRUE(uhid->Plug());
    ASSERT_FALSE(WaitForNode().empty());
    ASSERT_TRUE(CycleUntil([&] { return recorder.arrived.size() == 4; }));
}

}  // namespace
}  // namespace calvorn::kernel_testing
