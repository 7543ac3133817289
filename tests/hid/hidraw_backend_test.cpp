#include "hid/hidraw_backend.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hid/hid_device.h"
#include "hid/hid_test_support.h"
#include "hid/hidraw_fixture.h"

namespace calvorn::hid {
namespace {

using test::Bytes;
using test::FakeNodes;
using test::SysfsTree;
using test::Uevent;

class HidrawBackendTest : public ::testing::Test {
protected:
    HidrawBackendTest() {
        tree_.Add({3, Uevent("0003:00003299:00004E93", "usb-0000:00:14.0-2/input1"),
                   test::CompositeInterface(), "0104"});
        tree_.Add({10, Uevent("0003:0000046D:0000C31C", "usb-0000:00:14.0-3/input0"),
                   test::kBootKeyboard, "6400"});
        tree_.Add(
            {11, Uevent("0005:0000054C:000009CC", "a0:b1:c2:d3:e4:f5"), test::kWheelMouse, ""});
    }

    std::string VendorPath() const { return tree_.Path(3, "#vid_3299&pid_4e93&mi_01&col04"); }
    std::string ConsumerPath() const { return tree_.Path(3, "#vid_3299&pid_4e93&mi_01&col03"); }
    std::string BootKeyboardPath() const { return tree_.Path(10, "#vid_046d&pid_c31c&mi_00"); }

    SysfsTree tree_;
    FakeNodes nodes_;
    HidrawBackend backend_{tree_.Sys(), tree_.Dev(), nodes_.Opener()};
};

TEST_F(HidrawBackendTest, ListsOnePathPerTopLevelCollection) {
    // A node whose sysfs entry cannot be read (unplugged during the walk) is left out.
    std::filesystem::create_directories(tree_.Sys() + "/class/hidraw/hidraw7");

    const std::vector<std::string> expected = {
        tree_.Path(3, "#vid_3299&pid_4e93&mi_01&col01"),
        tree_.Path(3, "#vid_3299&pid_4e93&mi_01&col02"),
        ConsumerPath(),
        VendorPath(),
        BootKeyboardPath(),                    // one collection: no &col
        tree_.Path(11, "#vid_054c&pid_09cc"),  // Bluetooth: no interface number
    };
    EXPECT_EQ(backend_.EnumeratePaths(), expected);

    HidrawBackend no_hidraw("/nonexistent-sysfs", tree_.Dev());
    EXPECT_EQ(no_hidraw.EnumeratePaths(), std::vector<std::string>{});
}

TEST_F(HidrawBackendTest, OpenGivesTheCollectionsIdentity) {
    CHidDevice device(backend_);
    ASSERT_TRUE(device.OpenHidDevice(VendorPath(), true, true, true, false));
    EXPECT_EQ(device.Attributes().vendor_id, 0x3299);
    EXPECT_EQ(device.Attributes().product_id, 0x4E93);
    EXPECT_EQ(device.Attributes().version_number, 0x0104);
    EXPECT_EQ(device.Capabilities().usage_page, 0xFF1C);
    EXPECT_EQ(device.Capabilities().usage, 0x92);
    EXPECT_EQ(device.Capabilities().input_report_length, 64);
    EXPECT_EQ(device.InterfaceNumber(), 1);
    EXPECT_EQ(device.CollectionNumber(), 4);

    ASSERT_TRUE(device.OpenHidDevice(ConsumerPath(), true, false, true, false));
    EXPECT_EQ(device.Capabilities().usage_page, 0x0C);
    EXPECT_EQ(device.Capabilities().input_report_length, 3);

    ASSERT_TRUE(
        device.OpenHidDevice(tree_.Path(11, "#vid_054c&pid_09cc"), true, false, true, false));
    EXPECT_EQ(device.Attributes().version_number, 0);
    EXPECT_EQ(device.Capabilities().usage, 0x02);

    const std::vector<int> flags = nodes_.Flags();
    ASSERT_EQ(flags.size(), 3u);
    EXPECT_EQ(flags[0] & O_ACCMODE, O_RDWR);
    EXPECT_EQ(flags[1] & O_ACCMODE, O_RDONLY);
}

TEST_F(HidrawBackendTest, OpenFailsForPathsThatNoLongerFit) {
    CHidDevice device(backend_);
    const std::string cases[] = {
        tree_.Node(3) + "#vid_3299&pid_4e93&mi_01&col05",    // no fifth collection
        tree_.Node(3) + "#vid_3299&pid_4e93&mi_01",          // the node has four collections
        tree_.Node(10) + "#vid_046d&pid_c31c&mi_00&col01",   // and this one only one
        tree_.Node(3) + "#vid_3299&pid_4e96&mi_01&col04",    // node now belongs to another
        tree_.Node(4) + "#vid_3299&pid_4e93&mi_01&col04",    // no such node
        tree_.Path(3, "#vid_3299&pid_4e93&mi_01&col04", 2),  // an earlier device on the node
        "/elsewhere/hidraw3#vid_3299&pid_4e93&mi_01&col04",
    };
    for (const std::string& path : cases) {
        EXPECT_FALSE(device.OpenHidDevice(path, true, true, true, false)) << path;
        EXPECT_FALSE(device.IsOpen());
    }
    nodes_.Refuse();
    EXPECT_FALSE(device.OpenHidDevice(VendorPath(), true, true, true, false));
    // Identity alone needs no access to the node.
    ASSERT_TRUE(device.OpenHidDevice(VendorPath(), false, false, false, false));
    EXPECT_EQ(device.Capabilities().usage_page, 0xFF1C);
    std::uint8_t buffer[64];
    EXPECT_FALSE(device.ReadHidReport(buffer, sizeof buffer, 0).ok);
}

TEST_F(HidrawBackendTest, PresenceFollowsTheNodeAndItsOwner) {
    EXPECT_TRUE(backend_.PathExists(VendorPath()));
    EXPECT_FALSE(backend_.PathExists(tree_.Node(3) + "#vid_3299&pid_4e99&mi_01&col04"));
    tree_.Remove(3);
    EXPECT_FALSE(backend_.PathExists(VendorPath()));
    // The number comes back for another device.
    tree_.Add({3, Uevent("0003:0000046D:0000C31C", "usb-0000:00:14.0-4/input0"),
               test::kBootKeyboard, "0100", 0x21});
    EXPECT_FALSE(backend_.PathExists(VendorPath()));
    EXPECT_FALSE(backend_.PathExists(tree_.Node(3) + "#vid_3299&pid_4e93&mi_01&col04"));
}

// A scanner sleeps on the watch: hidraw nodes coming, going or changing access end its wait,
// other entries of /dev do not, and Wake() ends it from another thread.
TEST_F(HidrawBackendTest, TheChangeWatchSeesHidrawNodesComeGoAndChangeAccess) {
    const std::unique_ptr<HidChangeWatch> watch = backend_.WatchChanges();
    ASSERT_NE(watch, nullptr);
    EXPECT_FALSE(watch->SeesEveryChange());  // no udev over a fixture tree
    EXPECT_FALSE(watch->Wait(0));

    std::ofstream(tree_.Dev() + "/tty5") << "";
    EXPECT_FALSE(watch->Wait(0));
    tree_.Add({12, Uevent("0003:0000046D:0000C31C", "usb-0000:00:14.0-5/input0"),
               test::kBootKeyboard, "0100"});
    EXPECT_TRUE(watch->Wait(0));
    EXPECT_FALSE(watch->Wait(0));
    std::filesystem::permissions(tree_.Node(12), std::filesystem::perms::owner_read,
                                 std::filesystem::perm_options::replace);
    EXPECT_TRUE(watch->Wait(0));
    tree_.Remove(12);
    EXPECT_TRUE(watch->Wait(0));

    std::thread waker([&watch] { watch->Wake(); });
    EXPECT_TRUE(watch->Wait(-1));
    waker.join();
}

// The keyboard drops off the bus and is back within one scan under the same hidrawN: its
// old paths are gone and the new ones are listed, so it is detached and attached again
// rather than keeping channels on the dead device.
TEST_F(HidrawBackendTest, ADeviceBackUnderTheSameNodeIsANewDevice) {
    CHidDevice vendor(backend_);
    ASSERT_TRUE(backend_.EnumeratePaths());
    ASSERT_TRUE(vendor.OpenHidDevice(VendorPath(), true, true, true, false));

    nodes_.Hangup(tree_.Node(3));
    tree_.Remove(3);
    tree_.Add({3, Uevent("0003:00003299:00004E93", "usb-0000:00:14.0-2/input1"),
               test::CompositeInterface(), "0104", 0x0A});
    const std::string again = tree_.Path(3, "#vid_3299&pid_4e93&mi_01&col04", 0x0A);

    EXPECT_FALSE(backend_.PathExists(VendorPath()));
    EXPECT_TRUE(backend_.PathExists(again));
    const auto paths = backend_.EnumeratePaths();
    ASSERT_TRUE(paths);
    EXPECT_EQ(std::count(paths->begin(), paths->end(), again), 1);
    EXPECT_EQ(std::count(paths->begin(), paths->end(), VendorPath()), 0);

    // The old channel fails; the new path opens a fresh descriptor that works.
    Bytes buffer(64);
    EXPECT_FALSE(vendor.ReadHidReport(buffer.data(), buffer.size(), -1).ok);
    CHidDevice stale(backend_);
    EXPECT_FALSE(stale.OpenHidDevice(VendorPath(), true, true, true, false));
    CHidDevice fresh(backend_);
    ASSERT_TRUE(fresh.OpenHidDevice(again, true, true, true, false));
    Bytes reply(64, 0);
    reply[0] = 0x04;
    nodes_.Send(tree_.Node(3), reply);
    EXPECT_TRUE(fresh.ReadHidReport(buffer.data(), buffer.size(), 0).ok);
}

// A node's sysfs files are read when it first shows up and again only when its identity
// changes; a listing in between costs a directory read and one link per node.
TEST_F(HidrawBackendTest, ListingReadsANodeOncePerIdentity) {
    const auto first = backend_.EnumeratePaths();
    ASSERT_TRUE(first);
    // Rewriting the files under the same identity goes unnoticed (the kernel never does it).
    tree_.Rewrite(10, "uevent", Uevent("0003:0000046D:0000C077", "usb-0000:00:14.0-3/input0"));
    EXPECT_EQ(backend_.EnumeratePaths(), first);

    tree_.Remove(10);
    tree_.Add({10, Uevent("0003:0000046D:0000C077", "usb-0000:00:14.0-3/input0"),
               test::kBootKeyboard, "6400", 0x30});
    const auto second = backend_.EnumeratePaths();
    ASSERT_TRUE(second);
    EXPECT_EQ(std::count(second->begin(), second->end(),
                         tree_.Path(10, "#vid_046d&pid_c077&mi_00", 0x30)),
              1);
    EXPECT_EQ(second->size(), first->size());
}

TEST_F(HidrawBackendTest, EachCollectionReadsOnlyItsOwnReports) {
    CHidDevice vendor(backend_);
    CHidDevice consumer(backend_);
    ASSERT_TRUE(vendor.OpenHidDevice(VendorPath(), true, true, true, false));
    ASSERT_TRUE(consumer.OpenHidDevice(ConsumerPath(), true, true, true, false));

    Bytes reply(64, 0);
    reply[0] = 0x04;
    reply[3] = 0x01;
    const Bytes notice = {0x03, 0x01, 0x04};
    const Bytes keys = {0x02, 0x00, 0x10};
    for (const Bytes& report : {keys, reply, notice, keys, reply}) {
        nodes_.Send(tree_.Node(3), report);
    }

    Bytes buffer(64);
    for (int i = 0; i < 2; ++i) {
        const CHidDevice::Transfer got = vendor.ReadHidReport(buffer.data(), buffer.size(), 0);
        ASSERT_TRUE(got.ok);
        EXPECT_EQ(got.bytes, 64u);
        EXPECT_EQ(buffer, reply);
    }
    EXPECT_FALSE(vendor.ReadHidReport(buffer.data(), buffer.size(), 0).ok);

    const CHidDevice::Transfer got = consumer.ReadHidReport(buffer.data(), buffer.size(), 0);
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3), notice);
    EXPECT_FALSE(consumer.ReadHidReport(buffer.data(), buffer.size(), 0).ok);
}

TEST_F(HidrawBackendTest, ReportsOfACollectionNobodyReadsNeitherDelayRepliesNorPileUp) {
    CHidDevice vendor(backend_);
    CHidDevice consumer(backend_);
    ASSERT_TRUE(vendor.OpenHidDevice(VendorPath(), true, true, true, false));
    ASSERT_TRUE(consumer.OpenHidDevice(ConsumerPath(), true, false, true, false));
    // One descriptor serves both paths.
    EXPECT_EQ(nodes_.Flags().size(), 1u);

    // Key presses while the transport is idle: far more than a kernel queue holds.
    for (int i = 0; i < 100; ++i) {
        nodes_.Send(tree_.Node(3), {0x03, static_cast<std::uint8_t>(i), 0x05});
    }
    Bytes reply(64, 0);
    reply[0] = 0x04;
    reply[3] = 0x02;
    nodes_.Send(tree_.Node(3), reply);

    Bytes buffer(64);
    const CHidDevice::Transfer got = vendor.ReadHidReport(buffer.data(), buffer.size(), 0);
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(buffer, reply);
    EXPECT_FALSE(vendor.ReadHidReport(buffer.data(), buffer.size(), 0).ok);

    // The consumer queue kept only the newest reports, in order.
    std::vector<int> seen;
    while (consumer.ReadHidReport(buffer.data(), buffer.size(), 0).ok) {
        seen.push_back(buffer[1]);
    }
    ASSERT_EQ(seen.size(), hidraw::kQueueLength);
    EXPECT_EQ(seen.front(), 100 - static_cast<int>(hidraw::kQueueLength));
    EXPECT_EQ(seen.back(), 99);

    // A path opened later sees only what arrives after its open.
    nodes_.Send(tree_.Node(3), reply);
    CHidDevice late(backend_);
    ASSERT_TRUE(late.OpenHidDevice(VendorPath(), true, true, true, false));
    EXPECT_FALSE(late.ReadHidReport(buffer.data(), buffer.size(), 0).ok);
    EXPECT_TRUE(vendor.ReadHidReport(buffer.data(), buffer.size(), 0).ok);
}

TEST_F(HidrawBackendTest, AWriteTheDeviceDoesNotTakeIsBounded) {
    CHidDevice vendor(backend_);
    ASSERT_TRUE(vendor.OpenHidDevice(VendorPath(), true, true, true, false));
    const int filled = nodes_.StallWrites(tree_.Node(3), 0);
    ASSERT_GT(filled, 0);

    Bytes request(64, 0);
    request[0] = 0x04;
    request[3] = 0x0A;
    EXPECT_FALSE(vendor.WriteHidReport(request.data(), request.size(), 20).ok);
    // While that write is still in the kernel, writes fail at once, even one that would wait
    // without limit.
    request[3] = 0x0B;
    EXPECT_FALSE(vendor.WriteHidReport(request.data(), request.size(), -1).ok);
    // Reads are not held up by the stalled write.
    nodes_.Send(tree_.Node(3), {0x04, 0x00, 0x00, 0x0A});
    Bytes buffer(64);
    EXPECT_TRUE(vendor.ReadHidReport(buffer.data(), buffer.size(), 0).ok);

    // The device takes its reports again: the overdue write lands and writes work again.
    std::vector<Bytes> taken = nodes_.TakeAll(tree_.Node(3), 0);
    while (!vendor.WriteHidReport(request.data(), request.size(), 1000).ok) {
        std::vector<Bytes> more = nodes_.TakeAll(tree_.Node(3), 0);
        taken.insert(taken.end(), more.begin(), more.end());
        std::this_thread::yield();
    }
    std::vector<Bytes> more = nodes_.TakeAll(tree_.Node(3), 0);
    taken.insert(taken.end(), more.begin(), more.end());
    ASSERT_EQ(taken.size(), static_cast<std::size_t>(filled) + 2);
    EXPECT_EQ(taken[taken.size() - 2][3], 0x0A);
    EXPECT_EQ(taken.back()[3], 0x0B);

    // Closing while a write is stuck neither waits for it nor leaves the next open unusable
    // once the device is back.
    nodes_.StallWrites(tree_.Node(3), 0);
    EXPECT_FALSE(vendor.WriteHidReport(request.data(), request.size(), 20).ok);
    vendor.CloseHidDevice();
    nodes_.TakeAll(tree_.Node(3), 0);
    ASSERT_TRUE(vendor.OpenHidDevice(VendorPath(), true, true, true, false));
    EXPECT_TRUE(vendor.WriteHidReport(request.data(), request.size(), -1).ok);
}

TEST_F(HidrawBackendTest, ReportsWithoutIdsGetAZeroIdByte) {
    CHidDevice keyboard(backend_);
    ASSERT_TRUE(keyboard.OpenHidDevice(BootKeyboardPath(), true, false, true, false));
    nodes_.Send(tree_.Node(10), {0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00});
    Bytes buffer(9);
    ASSERT_TRUE(keyboard.ReadHidReport(buffer.data(), buffer.size(), 0).ok);
    EXPECT_EQ(buffer, (Bytes{0x00, 0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}));
    ASSERT_TRUE(keyboard.DecodeInputReport(buffer.data(), buffer.size()));
    EXPECT_EQ(keyboard.InputItems()[0].usages[0], 0xE1);
    EXPECT_EQ(keyboard.InputItems()[1].usages[0], 0x04);
}

TEST_F(HidrawBackendTest, WritesGoOutAsReportIdAndPayload) {
    CHidDevice vendor(backend_);
    ASSERT_TRUE(vendor.OpenHidDevice(VendorPath(), true, true, true, false));
    Bytes request(64, 0);
    request[0] = 0x04;
    request[3] = 0x0A;
    const CHidDevice::Transfer put = vendor.WriteHidReport(request.data(), request.size(), 1000);
    EXPECT_TRUE(put.ok);
    EXPECT_EQ(put.bytes, 64u);
    EXPECT_EQ(nodes_.Received(tree_.Node(3), 0), request);

    request[3] = 0x0B;
    EXPECT_TRUE(vendor.SetHidOutputReport(request.data(), request.size()));
    EXPECT_EQ(nodes_.Received(tree_.Node(3), 0), request);

    CHidDevice read_only(backend_);
    ASSERT_TRUE(read_only.OpenHidDevice(VendorPath(), true, false, true, false));
    EXPECT_FALSE(read_only.WriteHidReport(request.data(), request.size(), 1000).ok);
}

TEST_F(HidrawBackendTest, CloseReleasesABlockedReadAndHangupFailsIt) {
    test::ObservedBackend observed(backend_);
    CHidDevice vendor(observed);
    ASSERT_TRUE(vendor.OpenHidDevice(VendorPath(), true, true, true, false));
    auto read = [&vendor] {
        std::uint8_t buffer[64];
        return vendor.ReadHidReport(buffer, sizeof buffer, -1).ok;
    };
    std::future<bool> blocked = std::async(std::launch::async, read);
    observed.WaitForReads(1);
    nodes_.Send(tree_.Node(3), {0x03, 0x01, 0x04});  // another collection's: keeps waiting
    vendor.CloseHidDevice();
    EXPECT_FALSE(blocked.get());

    ASSERT_TRUE(vendor.OpenHidDevice(VendorPath(), true, true, true, false));
    blocked = std::async(std::launch::async, read);
    observed.WaitForReads(2);
    nodes_.Hangup(tree_.Node(3));
    EXPECT_FALSE(blocked.get());
}

}  // namespace
}  // namespace calvorn::hid
