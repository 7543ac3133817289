// Reply handling of CReportTransport against a device whose replies the fuzzer schedules:
// proper, lost, late (held and delivered in the middle of a later exchange), duplicated,
// preceded by a stray report, refused with an error status, or garbage of any length. The
// operations and their arguments come from the same input.
//
// The device's memory is a fixed pattern of (command, address), so the data a read must
// return is known: whenever a read reports success, every byte must be the pattern of the
// address that read asked for, and on failure every byte is either untouched or such a byte.
// A reply that answered another request (a late one, a duplicate) carries another address's
// bytes and is caught here. The device only ever sends real replies (with their request's
// data) or reports that cannot pass for one, so a correct transport never trips the check.
// Every result must also be one of the transport's result codes.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "hid/virtual_hid_backend.h"
#include "sim/sim_keyboard.h"
#include "transport/report_transport.h"

namespace {

using namespace calvorn;
using transport::CReportTransport;
using transport::Frame;

constexpr std::uint8_t kUntouched = 0x5A;
// No waiting for replies: the device answers while the request is written, so everything it
// sends is queued before the transport reads, and a lost reply costs no time.
constexpr int kFuzzTimeoutMs = 0;

// The byte at `address` of the memory that `command` reads.
std::uint8_t Pattern(std::uint8_t command, std::size_t address) {
    return static_cast<std::uint8_t>(address * 31 + (address >> 8) * 13 + command * 7 + 1);
}

class FuzzDevice final : public hid::VirtualHidDevice {
public:
    explicit FuzzDevice(FuzzedDataProvider& data) : data_(data) {}

    std::uint16_t VendorId() const override { return 0x3299; }
    std::uint16_t ProductId() const override { return 0x4E93; }
    std::uint16_t VersionNumber() const override { return 260; }
    std::vector<hid::VirtualCollection> Collections() const override {
        return {
            {sim::kKeyboardInterface, sim::kVendorCollection, sim::VendorCollectionDescriptor()}};
    }
    void Connect(hid::VirtualHidPort* port) override { port_ = port; }

    bool OnOutputReport(std::uint8_t collection, std::span<const std::uint8_t> report) override {
        Frame request{};
        std::copy_n(report.begin(), std::min(report.size(), request.size()), request.begin());
        const Frame reply = ProperReply(request);
        if (data_.remaining_bytes() == 0) {
            Push(collection, reply);
            return true;
        }
        // Late replies of earlier requests may turn up first, while this exchange waits.
        if (!held_.empty() && data_.ConsumeBool()) {
            for (const Frame& late : held_) {
                Push(collection, late);
            }
            held_.clear();
        }
        switch (data_.ConsumeIntegralInRange(0, 6)) {
            case 0:
                Push(collection, reply);
                break;
            case 1:  // lost
                break;
            case 2:  // late
                held_.push_back(reply);
                break;
            case 3:  // twice: the second meets a later exchange
                Push(collection, reply);
                Push(collection, reply);
                break;
            case 4:  // a stray report first
                Push(collection, Garbage());
                Push(collection, reply);
                break;
            case 5: {  // refused
                const Frame refused =
                    transport::MakeReply(request, data_.ConsumeBool() ? transport::kStatusErrorFF
                                                                      : transport::kStatusErrorFE);
                Push(collection, refused);
                break;
            }
            case 6:
                Push(collection, Garbage());
                break;
        }
        return data_.remaining_bytes() == 0 || data_.ConsumeIntegral<std::uint8_t>() != 0xEE;
    }

private:
    // What the device means for `request`: status 0 and, for a read, the pattern of the
    // addresses asked for.
    static Frame ProperReply(const Frame& request) {
        Frame reply = transport::MakeReply(request, transport::kStatusOk);
        const std::uint8_t command = transport::FrameCommand(request);
        const std::size_t offset = transport::FrameOffset(request);
        for (std::size_t i = 0; i < transport::kChunkSize; ++i) {
            reply[transport::kPayloadByte + i] = Pattern(command, offset + i);
        }
        transport::SealFrame(reply);
        return reply;
    }

    // Bytes of any length that cannot pass for a reply: too short to reach the status byte,
    // or naming a chunk longer than any request's.
    std::vector<std::uint8_t> Garbage() {
        const std::size_t length = data_.ConsumeIntegralInRange<std::size_t>(1, 80);
        std::vector<std::uint8_t> bytes = data_.ConsumeBytes<std::uint8_t>(length);
        bytes.resize(length, 0);
        if (bytes.size() > transport::kLengthByte) {
            bytes[transport::kLengthByte] |= 0xC0;
        }
        return bytes;
    }

    void Push(std::uint8_t collection, std::span<const std::uint8_t> report) {
        if (port_ != nullptr) {
            port_->PushInput(collection, report);
        }
    }

    FuzzedDataProvider& data_;
    hid::VirtualHidPort* port_ = nullptr;
    std::vector<Frame> held_;
};

bool IsResultCode(int result) {
    switch (result) {
        case transport::RESULT_OK:
        case transport::RESULT_NOT_SENT:
        case transport::RESULT_WRITE_FAILED:
        case transport::RESULT_STATUS_FF:
        case transport::RESULT_STATUS_FE:
        case transport::RESULT_BAD_BLOCK:
            return true;
        default:
            return false;
    }
}

void Check(int result) {
    if (!IsResultCode(result)) {
        std::abort();
    }
}

// A read of `bytes` at `offset` with `command` gave `result`: on success every byte is the
// device's; on failure every byte is untouched or the device's (chunks read before the
// failure stay).
void CheckRead(int result, std::uint8_t command, std::size_t offset,
               std::span<const std::uint8_t> bytes) {
    Check(result);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const bool device_byte = bytes[i] == Pattern(command, offset + i);
        if (!device_byte && (result == transport::RESULT_OK || bytes[i] != kUntouched)) {
            std::abort();  // another request's data was returned
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    hid::VirtualHidBackend backend;
    auto device = std::make_shared<FuzzDevice>(data);
    const std::uint32_t id = backend.Plug(device);
    CReportTransport channel(backend);
    channel.SetTimeouts(kFuzzTimeoutMs, kFuzzTimeoutMs);
    if (!channel.Open(backend.PathsOf(id).at(0))) {
        std::abort();
    }

    // Buffers are exactly as long as each operation may use, so that any access beyond them
    // is caught.
    for (int step = 0; step < 16 && data.remaining_bytes() > 0; ++step) {
        const std::size_t length = data.ConsumeIntegralInRange<std::size_t>(0, 600);
        const std::size_t offset = data.ConsumeIntegralInRange<std::size_t>(0, 70000);
        std::vector<std::uint8_t> buffer(length, kUntouched);
        switch (data.ConsumeIntegralInRange(0, 13)) {
            case 0:
                Check(channel.BeginSession());
                break;
            case 1: {
                std::array<std::uint8_t, transport::kDeviceInfoSize> info{};
                info.fill(kUntouched);
                const int result = channel.ReadDeviceInfo(info);
                Check(result);
                if (result == transport::RESULT_OK) {
                    CheckRead(result, transport::CMD_READ_INFO, 0, info);
                } else {
                    for (std::uint8_t b : info) {
                        if (b != kUntouched) {
                            std::abort();  // the block changes only on success
                        }
                    }
                }
                break;
            }
            case 2:
                CheckRead(channel.ReadParams(buffer, offset), transport::CMD_READ_PARAMS, offset,
                          buffer);
                break;
            case 3:
                Check(channel.WriteParams(buffer, offset));
                break;
            case 4: {
                channel.SetBlockSize(static_cast<unsigned>(length));
                std::vector<std::uint8_t> table(channel.BlockSize(), kUntouched);
                CheckRead(channel.ReadKeyTable(table), transport::CMD_READ_KEY_TABLE, 0, table);
                break;
            }
            case 5: {
                std::vector<std::uint8_t> table(channel.BlockSize());
                Check(channel.WriteKeyTable(table, data.ConsumeIntegralInRange(-1, 1)));
                break;
            }
            case 6:
                Check(channel.WriteCustomLight(buffer, data.ConsumeIntegralInRange(0u, 200u),
                                               data.ConsumeIntegralInRange(0u, 1024u)));
                break;
            case 7:
                Check(channel.StreamLightFrame(buffer));
                break;
            case 8:
                Check(channel.WriteMacroData(buffer));
                break;
            case 9:
                Check(channel.WriteRecoilData(buffer));
                break;
            case 10:
                buffer.resize(length % 64);
                CheckRead(channel.ReadParamWindow(buffer, offset), transport::CMD_READ_PARAM_WINDOW,
                          offset, buffer);
                break;
            case 11: {
                std::vector<std::uint8_t> leds(channel.BlockSize() / 3, kUntouched);
                CheckRead(channel.ReadKeyBytes(leds), transport::CMD_READ_KEY_BYTES, 0, leds);
                break;
            }
            case 12:
                Check(channel.SendLightControl());
                break;
            case 13:
                channel.QueryLink();
                break;
        }
        if (channel.IsBusy()) {
            std::abort();  // every exchange clears it on the way out
        }
        channel.SetLongTimeout(data.ConsumeBool());
    }
    return 0;
}
