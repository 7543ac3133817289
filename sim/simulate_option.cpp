/*
 * Turns the text of the --simulate and --sim-fault options into requests for simulated keyboards
 * and for one planned fault. Both parsers trim spaces and tabs, check each part strictly, and on
 * the first bad part return an error message. ParseSimulateOption also leaves its device list
 * empty in that case. SimFaultRequest::Fault then builds the SimFault that is planned on the
 * chosen frame.
 */
#include "sim/simulate_option.h"

#include <charconv>
#include <cstdio>

#include "sim/sim_keyboard.h"

namespace calvorn::sim {
namespace {

constexpr std::uint16_t kDefaultProduct = 0x4E93;

// Only spaces and tabs are stripped, so other whitespace such as a newline makes the number parse
// fail.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Parses all of `text` as a number of the given base that fits 16 bits.
bool ParseWhole(std::string_view text, int base, std::uint16_t& value) {
    if (text.empty()) {
        return false;
    }
    unsigned parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed, base);
    // The whole text must be used, so "4E93x" fails, and values above 16 bits fail too:
    // hexadecimal "10000" parses to 65536 and is refused.
    if (error != std::errc() || end != text.data() + text.size() || parsed > 0xFFFF) {
        return false;
    }
    value = static_cast<std::uint16_t>(parsed);
    return true;
}

// Each product is printed as four uppercase hex digits and joined with ", ", for example "4E93,
// 4E94". A 16-bit value needs at most four digits, so the 8-byte buffer always holds it.
std::string SupportedList() {
    std::string list;
    for (std::uint16_t product : SupportedProducts()) {
        char id[8];
        std::snprintf(id, sizeof id, "%04X", product);
        list += list.empty() ? "" : ", ";
        list += id;
    }
    return list;
}

}  // namespace

// Items are split at commas, and each is PID or PID:VERSION. "0x4E93:300, 4E93" yields {0x4E93,
// 300} and {0x4E93, default version}. A trailing comma leaves an empty item, which fails as "not a
// product ID".
SimulateRequest ParseSimulateOption(std::string_view text) {
    SimulateRequest request;
    text = Trim(text);
    if (text.empty()) {
        request.devices.push_back(
            {kDefaultProduct, DefaultSimKeyboardConfig(kDefaultProduct).version});
        return request;
    }
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view item = Trim(text.substr(0, comma));
        const std::size_t colon = item.find(':');
        std::string_view product_text = Trim(item.substr(0, colon));
        // std::from_chars does not accept a "0x" prefix, so it is removed here before parsing.
        if (product_text.starts_with("0x") || product_text.starts_with("0X")) {
            product_text.remove_prefix(2);
        }
        SimDeviceRequest device;
        if (!ParseWhole(product_text, 16, device.product_id)) {
            request.devices.clear();
            request.error = "--simulate: \"" + std::string(item) +
                            "\" is not a product ID (hexadecimal, for example 4E93)";
            return request;
        }
        if (!IsSupportedProduct(device.product_id)) {
            request.devices.clear();
            request.error = "--simulate: product " + std::string(product_text) +
                            " is not a supported keyboard (supported: " + SupportedList() + ")";
            return request;
        }
        // The product's default version is set first and is replaced only when a colon follows the
        // PID. "4E93:" has an empty version, which is refused.
        device.version = DefaultSimKeyboardConfig(device.product_id).version;
        if (colon != std::string_view::npos &&
            !ParseWhole(Trim(item.substr(colon + 1)), 10, device.version)) {
            request.devices.clear();
            request.error = "--simulate: \"" + std::string(item) +
                            "\" has no valid firmware version (decimal 0-65535 after the colon)";
            return request;
        }
        request.devices.push_back(device);
        if (comma == std::string_view::npos) {
            return request;
        }
        text = text.substr(comma + 1);
    }
}

namespace {

struct FaultName {
    std::string_view name;
    SimFaultKind kind;
    std::uint8_t status;
};

// The status column is read only for the kStatus kinds; the other entries keep 0.
constexpr FaultName kFaultNames[] = {
    {"timeout", SimFaultKind::kNoReply, 0},
    {"late", SimFaultKind::kLateReply, 0},
    {"wrong-command", SimFaultKind::kOtherCommand, 0},
    {"status-ff", SimFaultKind::kStatus, transport::kStatusErrorFF},
    {"status-fe", SimFaultKind::kStatus, transport::kStatusErrorFE},
    {"unplug", SimFaultKind::kRemoval, 0},
};

}  // namespace

// after_frames and frames keep their defaults, because a planned fault ignores them. delay_ms
// stays -1, so a late reply is held and not timed.
SimFault SimFaultRequest::Fault() const {
    SimFault fault;
    fault.kind = kind;
    fault.status = status;
    // A late reply rides on the reply to the next request of its command: the host is then
    // already waiting for another answer of that command and must tell the two apart.
    fault.with_next_reply = kind == SimFaultKind::kLateReply;
    // A read command names the wrong reply, so that taking it would also take its data.
    fault.command = transport::CMD_READ_PARAMS;
    return fault;
}

// "late@3" gives kind kLateReply on frame 3. The name must match a table entry exactly, and N must
// be a decimal number of 1 or more.
SimFaultParse ParseSimFaultOption(std::string_view text) {
    SimFaultParse parse;
    text = Trim(text);
    const std::size_t at = text.find('@');
    const std::string_view name = Trim(text.substr(0, at));
    const FaultName* found = nullptr;
    for (const FaultName& fault : kFaultNames) {
        if (fault.name == name) {
            found = &fault;
        }
    }
    if (found == nullptr) {
        parse.error = "--sim-fault: \"" + std::string(name) +
                      "\" is not a fault (timeout, late, wrong-command, status-ff, status-fe, "
                      "unplug)";
        return parse;
    }
    std::uint64_t frame = 0;
    // Without an '@' the number is empty, so the option is reported as needing @N.
    const std::string_view number = at == std::string_view::npos ? "" : Trim(text.substr(at + 1));
    const auto [end, error] =
        std::from_chars(number.data(), number.data() + number.size(), frame, 10);
    if (number.empty() || error != std::errc() || end != number.data() + number.size() ||
        frame == 0) {
        parse.error = "--sim-fault: \"" + std::string(text) +
                      "\" needs @N, the request frame to strike (1 for the first)";
        return parse;
    }
    // The braces fill kind, status and frame in the order they are declared in SimFaultRequest.
    parse.fault = {found->kind, found->status, frame};
    return parse;
}

}  // namespace calvorn::sim
