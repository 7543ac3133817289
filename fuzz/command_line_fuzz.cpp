// The command line: the input split at NUL bytes is the argument list after the program name,
// as the shell hands it over. It either parses into options or is refused with a message that
// starts with "calvorn: "; a parsed --simulate list and a parsed --send request must hold
// what the parser promises (supported products only, a non-empty message). Each argument's
// text is also read as a --simulate value by itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "shell/command_line.h"
#include "sim/sim_keyboard.h"
#include "sim/simulate_option.h"

namespace {

using namespace calvorn;

// The most arguments a test input is split into: enough for every option at once.
constexpr std::size_t kMaxArguments = 48;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest = fuzz::AsText(data, size);
    std::vector<std::string_view> args;
    while (!rest.empty() && args.size() < kMaxArguments) {
        const std::size_t end = rest.find('\0');
        args.push_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }

    const auto parsed = shell::ParseCommandLine(args);
    if (const auto* error = std::get_if<shell::CommandLineError>(&parsed)) {
        if (error->message.rfind("calvorn: ", 0) != 0) {
            std::abort();  // the refusal names the program
        }
    } else {
        const auto& options = std::get<shell::CommandLineOptions>(parsed);
        if (options.send && options.send->message.empty()) {
            std::abort();
        }
        if (!options.simulate && !options.simulated.empty()) {
            std::abort();  // keyboards to plug without --simulate
        }
        for (const sim::SimDeviceRequest& device : options.simulated) {
            if (!sim::IsSupportedProduct(device.product_id)) {
                std::abort();
            }
        }
    }
    for (const std::string_view arg : args) {
        const sim::SimulateRequest request = sim::ParseSimulateOption(arg);
        if (!request.ok() && !request.devices.empty()) {
            std::abort();  // a refused value plugs nothing
        }
    }
    return 0;
}
