/*
 * Simulates the keyboard behind a virtual HID port: it builds factory memory from a config, takes
 * protocol frames written to its vendor collection, runs each against one memory region and queues
 * the replies back through the port. OnOutputReport does its work under memory_mutex_ and collects
 * replies in a list that Push sends under port_mutex_ only after the memory lock is released.
 * Injected or planned faults can drop, hold, delay, redirect or refuse a reply, and delayed
 * replies run on a worker thread that Schedule starts on first use. PressKey plays macro lists
 * from the macro memory into typed events and reports each press as a consumer notice.
 */
#include "sim/sim_keyboard.h"

#include <algorithm>
#include <utility>

#include "sim/factory_layout.h"

namespace calvorn::sim {
namespace {

using transport::Frame;
using transport::kChunkSize;
using transport::kPayloadByte;
using transport::kReportSize;

// Vendor id, product id and version of one supported product; DefaultSimKeyboardConfig copies the
// matching row into a config.
struct ProductDefaults {
    std::uint16_t vendor_id;
    std::uint16_t product_id;
    std::uint16_t version;
};

// The lowest version with which the host reads the key tables and pushes the profile.
constexpr std::array<ProductDefaults, 7> kProducts = {{
    {0x3329, 0x4EAB, 259},
    {0x3299, 0x4E93, 260},
    {0x3299, 0x4E96, 259},
    {0x3299, 0x4E99, 260},
    {0x3299, 0x4E9C, 259},
    {0x3299, 0x4EA2, 259},
    {0x3299, 0x4EA5, 259},
}};

// Factory settings page, the lighting and options of the shipped default profile: effect 4
// (spectrum), brightness 5, middle speed, direction 1, multicolour, red, all keys reported at
// once, highest report rate, custom group 0.
constexpr std::array<std::uint8_t, kSettingsPageSize> kFactoryPage = {
    0, 4, 5, 2, 1, 1, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};

// Builds the power-on memory: the device info block, factory settings pages, key and LED tables
// for the positions the keyboard has, and zeroed regions sized from the config.
SimMemory FactoryMemory(const SimKeyboardConfig& config) {
    SimMemory memory;
    // Sixteen-bit values are stored low byte first, so product 0x4E93 becomes 0x93 followed by
    // 0x4E.
    memory.device_info[kInfoProductIdByte] = static_cast<std::uint8_t>(config.product_id & 0xFF);
    memory.device_info[kInfoProductIdByte + 1] = static_cast<std::uint8_t>(config.product_id >> 8);
    memory.device_info[kInfoVersionByte] = static_cast<std::uint8_t>(config.version & 0xFF);
    memory.device_info[kInfoVersionByte + 1] = static_cast<std::uint8_t>(config.version >> 8);
    memory.device_info[kInfoProfileCountByte] = static_cast<std::uint8_t>(kProfileCount);
    memory.device_info[kInfoKeyCountByte] = config.key_count;
    memory.device_info[kInfoMacroCapacityByte] = config.macro_capacity;
    // The LED count byte gets the key count, one LED entry per key position.
    memory.device_info[kInfoLedCountByte] = config.key_count;

    // Starts all zero, so page 0's byte 0, the active profile, is 0 until SwitchProfile or a write
    // changes it.
    memory.params.assign(kParamsSize, 0);
    // Pages overlap by one byte: byte 0 of page p is byte 25 (the custom group) of page p - 1.
    // Page 0's byte 0 is the active profile; bytes 1..25 of every page get the factory page.
    for (std::size_t profile = 0; profile < kProfileCount; ++profile) {
        // Only bytes 1 onward of the factory page are copied to p * stride + 1, so a page never
        // overwrites its shared byte 0 (the previous page's custom group, or the active profile
        // for page 0).
        std::copy(
            kFactoryPage.begin() + 1, kFactoryPage.end(),
            memory.params.begin() + static_cast<std::ptrdiff_t>(profile * kSettingsPageStride + 1));
    }

    memory.key_table.assign(kKeyTableSize, 0);
    memory.led_table.assign(kLedTableSize, 0);
    const auto& codes = FactoryKeyCodes();
    // Logical keys map to physical positions; a position at or beyond key_count is skipped, so its
    // three code bytes and LED byte stay zero.
    for (int key = 0; key < kLogicalKeys; ++key) {
        const int position = KeyPositionOfLogicalKey(key);
        if (position >= config.key_count) {
            continue;
        }
        // Each position owns three bytes at position * 3: PressKey reads them as type, macro list
        // and repeat count.
        std::copy(codes[static_cast<std::size_t>(key)].begin(),
                  codes[static_cast<std::size_t>(key)].end(),
                  memory.key_table.begin() + static_cast<std::ptrdiff_t>(position) * 3);
        memory.led_table[static_cast<std::size_t>(position)] =
            static_cast<std::uint8_t>(LedIndexOfPosition(position));
    }

    memory.custom_light.assign(kCustomLightGroups * kCustomLightStride, 0);
    // Capacity 0 leaves an empty macro region, so every macro write with a nonzero chunk fails the
    // range check and gets status FE.
    memory.macro.assign(static_cast<std::size_t>(config.macro_capacity) * kMacroUnit, 0);
    memory.recoil.assign(kRecoilSize, 0);
    memory.power_window.assign(kPowerWindowSize, 0);
    // The config's power status bytes fill the front of the power window; the rest stays zero.
    std::copy(config.power_status.begin(), config.power_status.end(), memory.power_window.begin());
    memory.light_frame.assign(kLightFrameSize, 0);
    return memory;
}

// Whether [offset, offset + length) lies inside a memory of `size` bytes and fits one frame.
bool InRange(std::size_t offset, std::size_t length, std::size_t size) {
    // size - offset is reached only after offset <= size holds, so it cannot wrap. Example: size
    // 100, offset 90, length 20 fails because 20 > 10; length 0 at offset 100 passes.
    return length <= kChunkSize && offset <= size && length <= size - offset;
}

// Copies the request's chunk into `memory`; false when it does not fit.
bool WriteChunk(const Frame& request, std::vector<std::uint8_t>& memory) {
    // Offset and length come from the request's own header, so both are checked before any byte is
    // copied.
    const std::size_t length = transport::FrameLength(request);
    const std::size_t offset = transport::FrameOffset(request);
    if (!InRange(offset, length, memory.size())) {
        return false;
    }
    std::copy_n(request.begin() + kPayloadByte, length,
                memory.begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
}

// Copies the requested chunk of `memory` into the reply payload; false when out of range.
bool ReadChunk(const Frame& request, std::span<const std::uint8_t> memory, Frame& reply) {
    // Reads the same way as WriteChunk, but copies memory into the reply payload, which stays as
    // MakeReply left it when the range fails.
    const std::size_t length = transport::FrameLength(request);
    const std::size_t offset = transport::FrameOffset(request);
    if (!InRange(offset, length, memory.size())) {
        return false;
    }
    std::copy_n(memory.begin() + static_cast<std::ptrdiff_t>(offset), length,
                reply.begin() + kPayloadByte);
    return true;
}

// The reply is not sealed here; Execute seals it after filling the payload.
Frame OkReply(const Frame& request) {
    return transport::MakeReply(request, transport::kStatusOk);
}

}  // namespace

bool IsSupportedProduct(std::uint16_t product_id) {
    return std::any_of(kProducts.begin(), kProducts.end(),
                       [&](const ProductDefaults& p) { return p.product_id == product_id; });
}

const std::vector<std::uint16_t>& SupportedProducts() {
    // Built once on first call and returned by reference afterwards, in the same order as
    // kProducts.
    static const std::vector<std::uint16_t> products = [] {
        std::vector<std::uint16_t> ids;
        ids.reserve(kProducts.size());
        for (const auto& p : kProducts) {
            ids.push_back(p.product_id);
        }
        return ids;
    }();
    return products;
}

// An unknown product id leaves every field of the config at its default.
SimKeyboardConfig DefaultSimKeyboardConfig(std::uint16_t product_id) {
    SimKeyboardConfig config;
    for (const auto& p : kProducts) {
        if (p.product_id == product_id) {
            config.vendor_id = p.vendor_id;
            config.product_id = p.product_id;
            config.version = p.version;
        }
    }
    return config;
}

// One report with ID 4 and 63 data bytes each way, carrying protocol frames in both directions.
std::vector<std::uint8_t> VendorCollectionDescriptor() {
    return {
        0x06, 0x1C, 0xFF,  // Usage Page (vendor 0xFF1C)
        0x09, 0x92,        // Usage (0x92)
        0xA1, 0x01,        // Collection (Application)
        0x85, 0x04,        //   Report ID (4)
        0x15, 0x00,        //   Logical Minimum (0)
        0x26, 0xFF, 0x00,  //   Logical Maximum (255)
        0x75, 0x08,        //   Report Size (8)
        0x95, 0x3F,        //   Report Count (63)
        0x09, 0x01,        //   Usage (1)
        0x81, 0x02,        //   Input (Data, Variable, Absolute)
        0x09, 0x01,        //   Usage (1)
        0x91, 0x02,        //   Output (Data, Variable, Absolute)
        0xC0,              // End Collection
    };
}

// Report ID 3 with one 16-bit usage, which SendConsumerNotice fills low byte first.
std::vector<std::uint8_t> ConsumerCollectionDescriptor() {
    return {
        0x05, 0x0C,        // Usage Page (Consumer)
        0x09, 0x01,        // Usage (Consumer Control)
        0xA1, 0x01,        // Collection (Application)
        0x85, 0x03,        //   Report ID (3)
        0x15, 0x00,        //   Logical Minimum (0)
        0x26, 0xFF, 0x07,  //   Logical Maximum (0x07FF)
        0x19, 0x00,        //   Usage Minimum (0)
        0x2A, 0xFF, 0x07,  //   Usage Maximum (0x07FF)
        0x75, 0x10,        //   Report Size (16)
        0x95, 0x01,        //   Report Count (1)
        0x81, 0x00,        //   Input (Data, Array, Absolute)
        0xC0,              // End Collection
    };
}

// memory_ is built from config_, which relies on config_ being declared before memory_ in the
// class.
SimKeyboard::SimKeyboard(SimKeyboardConfig config)
    : config_(config), memory_(FactoryMemory(config_)) {}

// The stop flag is set under the worker lock and then notified, so a waiting WorkerLoop wakes and
// exits. Tasks still pending are not run, and join waits for a task already running.
SimKeyboard::~SimKeyboard() {
    {
        std::lock_guard lock(worker_mutex_);
        worker_stop_ = true;
    }
    worker_wake_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
}

std::vector<hid::VirtualCollection> SimKeyboard::Collections() const {
    return {
        {kKeyboardInterface, kConsumerCollection, ConsumerCollectionDescriptor()},
        {kKeyboardInterface, kVendorCollection, VendorCollectionDescriptor()},
    };
}

// The port is swapped under port_mutex_ and the memory reset under memory_mutex_, never both at
// once. Disconnecting (nullptr) leaves the memory as it is.
void SimKeyboard::Connect(hid::VirtualHidPort* port) {
    {
        std::lock_guard lock(port_mutex_);
        port_ = port;
    }
    if (port != nullptr) {
        // Plugging in powers the keyboard up: what lives in RAM starts over, flash stays.
        std::lock_guard lock(memory_mutex_);
        // Clearing removed_ lets a keyboard removed by a fault answer again after it is plugged
        // back in; held_replies_ is kept.
        removed_ = false;
        next_replies_.clear();
        memory_.light_control = 0;
        memory_.in_session = false;
    }
}

bool SimKeyboard::IsConnected() const {
    std::lock_guard lock(port_mutex_);
    return port_ != nullptr;
}

// Returns false for the consumer collection and after a removal, and true for any other report
// taken, answered or not.
bool SimKeyboard::OnOutputReport(std::uint8_t collection_number,
                                 std::span<const std::uint8_t> report) {
    if (collection_number != kVendorCollection) {
        return false;  // the consumer collection has no output report
    }
    std::vector<Outgoing> out;
    bool removal = false;
    std::function<void()> on_removal;
    {
        std::lock_guard lock(memory_mutex_);
        if (removed_) {
            return false;
        }
        // request_count_ counts every report reaching the vendor collection, while frame_count_
        // counts only well-formed frames, and planned faults are keyed on frame_count_.
        ++request_count_;
        if (report.size() != kReportSize || report[0] != transport::kReportId) {
            return true;  // not a protocol frame: taken and ignored
        }
        Frame request;
        std::copy(report.begin(), report.end(), request.begin());
        if (config_.record_frames) {
            request_log_.push_back(request);
        }
        ++frame_count_;
        // Replies parked with with_next_reply go out ahead of this reply when this request has the
        // same command byte; replies for other commands stay parked.
        for (auto late = next_replies_.begin(); late != next_replies_.end();) {
            if ((*late)[transport::kCommandByte] == request[transport::kCommandByte]) {
                out.push_back({kVendorCollection, {late->begin(), late->end()}});
                late = next_replies_.erase(late);
            } else {
                ++late;
            }
        }

        // Taken after frame_count_ has counted this frame, so a plan for frame n hits the frame
        // that makes the count n.
        const std::optional<SimFault> fault = TakeFaultForFrame();
        // Removal sends nothing and marks the keyboard removed. The handler is copied so it can be
        // called after the lock is released.
        if (fault && fault->kind == SimFaultKind::kRemoval) {
            removed_ = true;
            removal = true;
            on_removal = removal_handler_;
        } else if (fault && fault->kind == SimFaultKind::kStatus) {
            Frame reply = transport::MakeReply(request, fault->status);
            out.push_back({kVendorCollection, {reply.begin(), reply.end()}});
        } else {
            // For every other fault Execute still runs, so writes reach memory even when their
            // reply is lost, late or misdirected.
            Frame reply = Execute(request);
            if (!fault) {
                out.push_back({kVendorCollection, {reply.begin(), reply.end()}});
            } else {
                switch (fault->kind) {
                    case SimFaultKind::kNoReply:
                        break;
                    case SimFaultKind::kLateReply:
                        // Negative delay with with_next_reply waits for the next request with the
                        // same command; negative delay alone waits for ReleaseHeldReplies;
                        // otherwise the worker pushes the reply after delay_ms.
                        if (fault->delay_ms < 0 && fault->with_next_reply) {
                            next_replies_.push_back(reply);
                        } else if (fault->delay_ms < 0) {
                            held_replies_.push_back(reply);
                        } else {
                            Schedule(std::chrono::milliseconds(fault->delay_ms), [this, reply] {
                                Push({{kVendorCollection, {reply.begin(), reply.end()}}});
                            });
                        }
                        break;
                    case SimFaultKind::kOtherCommand:
                        // A reply naming the request's own command would not be wrong.
                        reply[transport::kCommandByte] =
                            fault->command != request[transport::kCommandByte]
                                ? fault->command
                                : static_cast<std::uint8_t>(fault->command ^ 0x40);
                        // The frame is sealed again after the command byte changes, as Execute
                        // does after filling the payload.
                        transport::SealFrame(reply);
                        out.push_back({kVendorCollection, {reply.begin(), reply.end()}});
                        break;
                    case SimFaultKind::kStrayReplyFirst: {
                        // An OK reply to a request of the fault's command goes out before the real
                        // reply.
                        const Frame stray = OkReply(transport::MakeRequest(fault->command));
                        out.push_back({kVendorCollection, {stray.begin(), stray.end()}});
                        out.push_back({kVendorCollection, {reply.begin(), reply.end()}});
                        break;
                    }
                    case SimFaultKind::kStatus:
                    case SimFaultKind::kRemoval:
                        break;
                }
            }
        }
    }
    // The handler runs with no lock held, so it can call back into this keyboard; returning false
    // makes the host's write fail.
    if (removal) {
        if (on_removal) {
            on_removal();
        }
        return false;
    }
    // Replies are pushed only after memory_mutex_ is released; Push takes port_mutex_.
    Push(out);
    return true;
}

// A planned fault for this frame is taken first and used once, and it does not advance the
// injected fault's counters. Example for the injected fault, with after_frames 2 and frames 1: two
// frames pass, the third is struck, and the fault is then cleared.
std::optional<SimFault> SimKeyboard::TakeFaultForFrame() {
    for (auto planned = planned_faults_.begin(); planned != planned_faults_.end(); ++planned) {
        if (planned->first == frame_count_) {
            const SimFault fault = planned->second;
            planned_faults_.erase(planned);
            return fault;
        }
    }
    if (!fault_) {
        return std::nullopt;
    }
    if (fault_frames_seen_++ < fault_->after_frames) {
        return std::nullopt;
    }
    const SimFault fault = *fault_;
    ++fault_strikes_;
    if (fault.kind == SimFaultKind::kRemoval ||
        (fault.frames >= 0 && fault_strikes_ >= fault.frames)) {
        fault_.reset();
    }
    return fault;
}

// Answers FF for a bad checksum or an unknown command and FE when a chunk is out of range.
// Otherwise it returns a sealed OK reply, with the payload filled for reads.
Frame SimKeyboard::Execute(const Frame& request) {
    using namespace transport;
    if (!ChecksumMatches(request)) {
        return MakeReply(request, kStatusErrorFF);
    }
    Frame reply = OkReply(request);
    bool done = true;
    switch (FrameCommand(request)) {
        case CMD_BEGIN:
            memory_.in_session = true;
            break;
        // A session is counted only when BEGIN came first; a bare END just clears the flag.
        case CMD_END:
            if (memory_.in_session) {
                ++memory_.sessions;
            }
            memory_.in_session = false;
            break;
        case CMD_READ_INFO:
            done = ReadChunk(request, memory_.device_info, reply);
            break;
        case CMD_READ_PARAMS:
            done = ReadChunk(request, memory_.params, reply);
            break;
        case CMD_WRITE_PARAMS:
            done = WriteChunk(request, memory_.params);
            break;
        case CMD_READ_KEY_TABLE:
            done = ReadChunk(request, memory_.key_table, reply);
            break;
        case CMD_WRITE_KEY_TABLE:
            done = WriteChunk(request, memory_.key_table);
            break;
        case CMD_WRITE_CUSTOM_LIGHT:
            done = WriteChunk(request, memory_.custom_light);
            break;
        case CMD_STREAM_LIGHT:
            done = WriteChunk(request, memory_.light_frame);
            // Only the chunk at offset 0 is counted, so a light frame sent as several chunks
            // counts once.
            if (done && FrameOffset(request) == 0) {
                ++memory_.frames_received;
            }
            break;
        case CMD_WRITE_MACROS:
            done = WriteChunk(request, memory_.macro);
            break;
        case CMD_WRITE_RECOIL:
            done = WriteChunk(request, memory_.recoil);
            break;
        case CMD_READ_PARAM_WINDOW:
            done = ReadChunk(request, memory_.power_window, reply);
            break;
        case CMD_READ_KEY_BYTES:
            done = ReadChunk(request, memory_.led_table, reply);
            break;
        case CMD_LIGHT_CONTROL:
            memory_.light_control = 1;
            break;
        case CMD_QUERY_LINK:
            reply[kPayloadByte] = config_.link_up ? kLinkUp : 0x00;
            break;
        default:
            return MakeReply(request, kStatusErrorFF);  // a command this keyboard does not know
    }
    if (!done) {
        return MakeReply(request, kStatusErrorFE);  // outside the memory, or too long a chunk
    }
    SealFrame(reply);
    return reply;
}

void SimKeyboard::Push(const std::vector<Outgoing>& reports) {
    std::lock_guard lock(port_mutex_);
    if (port_ == nullptr) {
        return;
    }
    for (const Outgoing& out : reports) {
        port_->PushInput(out.collection, out.report);
    }
}

// The worker starts on the first scheduled task; the notify makes a sleeping worker pick the
// earliest due time again, which may now be this task.
void SimKeyboard::Schedule(std::chrono::milliseconds delay, std::function<void()> run) {
    std::lock_guard lock(worker_mutex_);
    tasks_.push_back({std::chrono::steady_clock::now() + delay, std::move(run)});
    if (!worker_.joinable()) {
        worker_ = std::thread([this] { WorkerLoop(); });
    }
    worker_wake_.notify_all();
}

void SimKeyboard::WorkerLoop() {
    std::unique_lock lock(worker_mutex_);
    while (!worker_stop_) {
        if (tasks_.empty()) {
            worker_wake_.wait(lock);
            continue;
        }
        // The earliest task runs first; among tasks due at the same time, the one scheduled first
        // wins.
        auto next = std::min_element(tasks_.begin(), tasks_.end(),
                                     [](const Task& a, const Task& b) { return a.due < b.due; });
        if (std::chrono::steady_clock::now() < next->due) {
            worker_wake_.wait_until(lock, next->due);
            continue;
        }
        std::function<void()> run = std::move(next->run);
        tasks_.erase(next);
        // The task runs without the worker lock, so its Push, or a Schedule it calls, does not
        // block on this loop.
        lock.unlock();
        run();
        lock.lock();
    }
}

bool SimKeyboard::SendConsumerNotice(std::uint16_t usage) {
    std::lock_guard lock(port_mutex_);
    if (port_ == nullptr) {
        return false;
    }
    // Report ID first, then the usage low byte and high byte.
    const std::array<std::uint8_t, kConsumerReportSize> report = {
        kConsumerReportId, static_cast<std::uint8_t>(usage & 0xFF),
        static_cast<std::uint8_t>(usage >> 8)};
    port_->PushInput(kConsumerCollection, report);
    return true;
}

// Reads list `list` from a macro image: a 16-byte header starting AA 55, with the total size at 2
// and the list count at 4, and a table of 16-bit list offsets at 16. Each list holds a 16-bit
// event count and two more bytes, then 4-byte events.
std::vector<SimTypedEvent> MacroListOfImage(std::span<const std::uint8_t> image,
                                            std::uint8_t list) {
    const auto at16 = [&image](std::size_t at) {
        return static_cast<std::size_t>(image[at] | (image[at + 1] << 8));
    };
    std::vector<SimTypedEvent> events;
    constexpr std::size_t kHeader = 16;
    if (image.size() < kHeader || image[0] != 0xAA || image[1] != 0x55) {
        return events;
    }
    // The size in the header is clamped to the real image, so every later bound check uses bytes
    // that exist.
    const std::size_t size = std::min(at16(2), image.size());
    const std::size_t lists = at16(4);
    // Example: list 1 has its offset at bytes 18 and 19, which needs a size of at least 20.
    if (list >= lists || kHeader + 2 * (list + 1u) > size) {
        return events;
    }
    const std::size_t start = at16(kHeader + 2u * list);
    if (start + 4 > size) {
        return events;
    }
    const std::size_t count = at16(start);
    // Events stop at the count or at the last one that fits. Example: start 20, count 3, size 36
    // gives events at 24, 28 and 32, the last ending exactly at 36.
    for (std::size_t i = 0; i < count && start + 4 + 4 * (i + 1) <= size; ++i) {
        const std::size_t at = start + 4 + 4 * i;
        // Each event holds a 16-bit code, a byte whose bit 7 is a flag and whose low seven bits
        // are a value, and a final byte.
        events.push_back({list, static_cast<std::uint16_t>(at16(at)),
                          static_cast<std::uint8_t>(image[at + 2] & 0x7F),
                          (image[at + 2] & 0x80) != 0, image[at + 3]});
    }
    return events;
}

// Type 0x70 plays the key's macro list once and 0x71 plays it as often as its third byte says; any
// other type plays nothing. Every press still sends a notice.
bool SimKeyboard::PressKey(std::uint8_t position) {
    {
        std::lock_guard lock(memory_mutex_);
        const std::size_t at = static_cast<std::size_t>(position) * 3;
        if (at + 2 < memory_.key_table.size()) {
            const std::uint8_t type = memory_.key_table[at];
            const std::uint8_t macro = memory_.key_table[at + 1];
            int plays = 0;
            if (type == 0x70) {
                plays = 1;
            } else if (type == 0x71) {
                // A repeat byte of 0 still plays once; 5 plays five times.
                plays = std::max<int>(1, memory_.key_table[at + 2]);
            }
            const std::vector<SimTypedEvent> events =
                plays > 0 ? MacroListOfImage(memory_.macro, macro) : std::vector<SimTypedEvent>();
            for (int play = 0; play < plays; ++play) {
                for (const SimTypedEvent& event : events) {
                    // Events past kTypedLimit are dropped, so a long repeated macro cannot grow
                    // the log without bound.
                    if (memory_.typed.size() < kTypedLimit) {
                        memory_.typed.push_back(event);
                    }
                }
            }
        }
    }
    // The notice is sent after memory_mutex_ is released, with the position added to the press
    // base.
    return SendConsumerNotice(static_cast<std::uint16_t>(kNoticeKeyPressBase + position));
}

bool SimKeyboard::ReleaseKey(std::uint8_t position) {
    return SendConsumerNotice(static_cast<std::uint16_t>(kNoticeKeyReleaseBase + position));
}

bool SimKeyboard::SwitchProfile(std::uint8_t profile) {
    {
        std::lock_guard lock(memory_mutex_);
        // Byte 0 of the parameters holds the active profile.
        memory_.params[0] = profile;
    }
    return SendSyncRequest();
}

// Replaces any earlier injected fault and restarts its counters, so after_frames counts from this
// call.
void SimKeyboard::InjectFault(const SimFault& fault) {
    std::lock_guard lock(memory_mutex_);
    fault_ = fault;
    fault_frames_seen_ = 0;
    fault_strikes_ = 0;
}

// A second plan for the same frame number is not taken for that frame, since only the first match
// is used per frame.
void SimKeyboard::PlanFault(std::uint64_t frame, const SimFault& fault) {
    std::lock_guard lock(memory_mutex_);
    planned_faults_.emplace_back(frame, fault);
}

std::uint64_t SimKeyboard::FrameCount() const {
    std::lock_guard lock(memory_mutex_);
    return frame_count_;
}

void SimKeyboard::ClearFault() {
    std::lock_guard lock(memory_mutex_);
    fault_.reset();
}

// Sends the held replies in the order they were held, after the lock is released, and returns how
// many went out.
std::size_t SimKeyboard::ReleaseHeldReplies() {
    std::vector<Outgoing> out;
    {
        std::lock_guard lock(memory_mutex_);
        for (const Frame& reply : held_replies_) {
            out.push_back({kVendorCollection, {reply.begin(), reply.end()}});
        }
        held_replies_.clear();
    }
    Push(out);
    return out.size();
}

void SimKeyboard::SetRemovalHandler(std::function<void()> handler) {
    std::lock_guard lock(memory_mutex_);
    removal_handler_ = std::move(handler);
}

SimMemory SimKeyboard::Memory() const {
    std::lock_guard lock(memory_mutex_);
    return memory_;
}

// edit runs while memory_mutex_ is held, so no request is handled partway through an edit.
void SimKeyboard::EditMemory(const std::function<void(SimMemory&)>& edit) {
    std::lock_guard lock(memory_mutex_);
    edit(memory_);
}

std::uint64_t SimKeyboard::RequestCount() const {
    std::lock_guard lock(memory_mutex_);
    return request_count_;
}

std::vector<Frame> SimKeyboard::RequestLog() const {
    std::lock_guard lock(memory_mutex_);
    return request_log_;
}

}  // namespace calvorn::sim
