/*
 * Keeps one process-wide sink pointer, which SetInputTapSink replaces and CurrentInputTapSink
 * returns, without owning it.
 */
#include "platform/input_tap.h"

namespace calvorn::platform {
namespace {

InputTapSink* g_sink = nullptr;

}  // namespace

void SetInputTapSink(InputTapSink* sink) {
    g_sink = sink;
}

InputTapSink* CurrentInputTapSink() {
    return g_sink;
}

}  // namespace calvorn::platform
