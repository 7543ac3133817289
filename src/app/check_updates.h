#pragma once

#include "shell/command_line.h"

namespace calvorn::app {

// `calvorn --check-updates`: the update check over the attached (or simulated) keyboards and
// this program, printed for scripts. Returns 0 when everything is current, 1 when an update
// is available, 2 when the service gave no usable answer.
int RunCheckUpdates(const shell::CommandLineOptions& options);

}  // namespace calvorn::app
