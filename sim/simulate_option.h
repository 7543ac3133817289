#pragma once

// The --simulate[=PID[:VERSION],...] option: which simulated keyboards to plug at start-up.
// PID is a hexadecimal product ID (with or without "0x"), VERSION a decimal firmware version;
// without a version the product's default firmware is used. An empty list means one keyboard
// of product 0x4E93.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_keyboard.h"

namespace calvorn::sim {

struct SimDeviceRequest {
    std::uint16_t product_id = 0;
    std::uint16_t version = 0;

    bool operator==(const SimDeviceRequest&) const = default;
};

struct SimulateRequest {
    std::vector<SimDeviceRequest> devices;
    std::string error;  // empty when the text was understood

    bool ok() const { return error.empty(); }
};

SimulateRequest ParseSimulateOption(std::string_view text);

// The --sim-fault KIND@N option: fault KIND strikes protocol frame N (from 1, counted from the
// keyboard's first request) of every simulated keyboard. Kinds:
//   timeout        the request is carried out, its reply is lost
//   late           carried out; the reply comes just before the reply to the next request
//                  of the same command
//   wrong-command  carried out; the reply names another command
//   status-ff      refused with status 0xFF
//   status-fe      refused with status 0xFE
//   unplug         the keyboard is pulled out before it sees the request
struct SimFaultRequest {
    SimFaultKind kind = SimFaultKind::kNoReply;
    std::uint8_t status = 0;  // kStatus
    std::uint64_t frame = 0;

    bool operator==(const SimFaultRequest&) const = default;
    // The fault to plan on frame `frame`.
    SimFault Fault() const;
};

struct SimFaultParse {
    SimFaultRequest fault;
    std::string error;  // empty when the text was understood

    bool ok() const { return error.empty(); }
};

SimFaultParse ParseSimFaultOption(std::string_view text);

}  // namespace calvorn::sim
