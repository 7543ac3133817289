/*
 * Keeps the simulated keyboards of one run as entries in plug order, each pairing a shared
 * keyboard with the plug id the virtual backend gave it. Plug builds a keyboard, plugs it through
 * PlugKeyboard and appends its entry. Unplug and Replug hold the mutex only to read or update an
 * entry, so their plug and unplug calls to the backend run outside it. Dump turns each keyboard's
 * memory into JSON, and WriteSimDump writes that text to a temporary file, then renames it over
 * the target.
 */
#include "sim/simulated_keyboards.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace calvorn::sim {
namespace {

// Each byte becomes a JSON unsigned integer from 0 to 255, and an empty span gives an empty array
// rather than null.
Json::Value ByteArray(std::span<const std::uint8_t> bytes) {
    Json::Value array(Json::arrayValue);
    for (std::uint8_t byte : bytes) {
        array.append(Json::UInt(byte));
    }
    return array;
}

}  // namespace

SimulatedKeyboards::SimulatedKeyboards(hid::VirtualHidBackend& backend) : backend_(backend) {}

// Each removal handler is cleared first because it captures the backend and a plug id. Only
// keyboards still plugged are unplugged, so one already pulled out is not unplugged again.
SimulatedKeyboards::~SimulatedKeyboards() {
    std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_) {
        entry.keyboard->SetRemovalHandler(nullptr);
        if (backend_.IsPlugged(entry.plug_id)) {
            backend_.Unplug(entry.plug_id);
        }
    }
}

// The keyboard is plugged before the handler is set, so the handler can capture the id the backend
// assigned. The caller records that id in the keyboard's entry.
std::uint32_t SimulatedKeyboards::PlugKeyboard(const std::shared_ptr<SimKeyboard>& keyboard) {
    const std::uint32_t id = backend_.Plug(keyboard);
    // Runs on the thread whose write the keyboard refused; the backend allows unplugging
    // from there. The entry keeps the keyboard alive meanwhile.
    keyboard->SetRemovalHandler([&backend = backend_, id] { backend.Unplug(id); });
    return id;
}

// The index is the entry's position: the third keyboard plugged gets 2. Entries are never erased,
// so an index stays valid for the owner's lifetime.
std::size_t SimulatedKeyboards::Plug(const SimKeyboardConfig& config) {
    auto keyboard = std::make_shared<SimKeyboard>(config);
    const std::uint32_t id = PlugKeyboard(keyboard);
    std::lock_guard lock(mutex_);
    entries_.push_back({keyboard, id});
    return entries_.size() - 1;
}

std::size_t SimulatedKeyboards::Plug(const SimDeviceRequest& request) {
    // Only the version comes from the request; everything else is the product's default.
    SimKeyboardConfig config = DefaultSimKeyboardConfig(request.product_id);
    config.version = request.version;
    return Plug(config);
}

void SimulatedKeyboards::PlugAll(const std::vector<SimDeviceRequest>& specs) {
    for (const SimDeviceRequest& request : specs) {
        Plug(request);
    }
}

void SimulatedKeyboards::Unplug(std::size_t index) {
    std::uint32_t id = 0;
    {
        std::lock_guard lock(mutex_);
        // at() throws std::out_of_range for an unknown index before anything is unplugged.
        id = entries_.at(index).plug_id;
    }
    // The entry keeps its keyboard and old id, so IsAttached reports false and Replug can plug the
    // same memory in again.
    backend_.Unplug(id);
}

void SimulatedKeyboards::Replug(std::size_t index) {
    std::shared_ptr<SimKeyboard> keyboard;
    {
        std::lock_guard lock(mutex_);
        const Entry& entry = entries_.at(index);
        // An early return when the keyboard is still plugged keeps it from being plugged twice
        // under two ids.
        if (backend_.IsPlugged(entry.plug_id)) {
            return;
        }
        keyboard = entry.keyboard;
    }
    // The new id replaces the old one in the entry, and PlugKeyboard points the removal handler at
    // the new id.
    const std::uint32_t id = PlugKeyboard(keyboard);
    std::lock_guard lock(mutex_);
    entries_.at(index).plug_id = id;
}

bool SimulatedKeyboards::IsAttached(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return backend_.IsPlugged(entries_.at(index).plug_id);
}

std::size_t SimulatedKeyboards::Count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

SimKeyboard& SimulatedKeyboards::Keyboard(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return *entries_.at(index).keyboard;
}

Json::Value SimulatedKeyboards::Dump() const {
    std::lock_guard lock(mutex_);
    Json::Value devices(Json::arrayValue);
    for (const Entry& entry : entries_) {
        const SimKeyboard& keyboard = *entry.keyboard;
        // The memory is read once into a local copy, so all fields of one device come from that
        // copy.
        const SimMemory memory = keyboard.Memory();
        Json::Value device(Json::objectValue);
        device["vid"] = Json::UInt(keyboard.VendorId());
        device["pid"] = Json::UInt(keyboard.ProductId());
        device["version"] = Json::UInt(keyboard.VersionNumber());
        device["attached"] = backend_.IsPlugged(entry.plug_id);
        device["params"] = ByteArray(memory.params);
        device["key_table"] = ByteArray(memory.key_table);
        device["led_table"] = ByteArray(memory.led_table);
        device["custom_light"] = ByteArray(memory.custom_light);
        device["macro"] = ByteArray(memory.macro);
        device["recoil"] = ByteArray(memory.recoil);
        device["light_control"] = Json::UInt(memory.light_control);
        device["frames_received"] = Json::UInt(memory.frames_received);
        Json::Value typed(Json::arrayValue);
        for (const SimTypedEvent& event : memory.typed) {
            Json::Value played(Json::objectValue);
            played["macro"] = Json::UInt(event.macro);
            played["delay"] = Json::UInt(event.delay);
            played["type"] = Json::UInt(event.type);
            played["press"] = event.press;
            played["code"] = Json::UInt(event.code);
            typed.append(played);
        }
        device["typed"] = typed;
        devices.append(device);
    }
    Json::Value root(Json::objectValue);
    root["devices"] = devices;
    return root;
}

bool SimulatedKeyboards::WriteSimDump(const std::string& path, std::string* error) const {
    Json::StreamWriterBuilder builder;
    // With empty indentation the whole document goes on one line, followed by a single newline.
    builder["indentation"] = "";
    const std::string text = Json::writeString(builder, Dump()) + "\n";
    // The file is written beside the target and renamed over it, so the path never holds a
    // half-written dump.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << text;
        file.close();
        // close() flushes the stream. Checking the stream afterwards catches a failed open, write
        // or flush alike, and the partial temporary file is then removed.
        if (!file) {
            if (error != nullptr) {
                *error = "cannot write " + temporary + ": " +
                         std::error_code(errno, std::generic_category()).message();
            }
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        if (error != nullptr) {
            *error = "cannot replace " + path + ": " +
                     std::error_code(errno, std::generic_category()).message();
        }
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace calvorn::sim
