#include "device/light_thread.h"

#include <algorithm>

#include "platform/trace.h"

namespace calvorn::device {

using platform::Millis;

Millis LightPacer::Turn(LightTarget& target, Millis now) {
    if (!target.PrimaryChannelOpen()) {
        running_ = false;
        return kClosedPoll;
    }
    if (target.LightHold()) {
        // Nothing is drawn while held, and the held time is not caught up afterwards.
        running_ = false;
        return kHoldPoll;
    }
    const LightParameters light = target.CurrentLight();
    // A new effect (or new settings) steps at once, even where the old settings would have
    // drawn the same frame for a while.
    const bool restart = !running_ || light != light_;
    if (!running_) {
        last_compose_ = now;
    }
    running_ = true;
    light_ = light;

    const LightPlan plan = target.PlanFor(light, now);
    const Millis period{std::max<std::uint32_t>(plan.period_ms, 1)};
    Millis wait = kSteadyRedraw;
    if (plan.steady) {
        target.RenderStep(light, now);
    } else {
        if (restart) {
            target.RenderStep(light, now);
            next_step_ = now + period;
        } else if (now >= next_step_) {
            const auto due = static_cast<std::uint64_t>((now - next_step_) / period) + 1;
            const auto steps = std::min<std::uint64_t>(due, kMaxCatchUpSteps);
            for (std::uint64_t i = 0; i < steps; ++i) {
                target.RenderStep(light, now);
            }
            next_step_ += period * static_cast<Millis::rep>(due);
        }
        // Steps that would draw the same frame are skipped (the plan after this turn's steps).
        const std::optional<Millis> unchanged_until = target.PlanFor(light, now).unchanged_until;
        if (unchanged_until && *unchanged_until > next_step_) {
            next_step_ = *unchanged_until;
        }
        wait = next_step_ - now;
    }
    if (plan.layers_animate) {
        wait = Millis(1);
    }
    const auto turns = std::min<std::uint64_t>(
        static_cast<std::uint64_t>(std::max<Millis::rep>((now - last_compose_).count(), 0)),
        kMaxCatchUpSteps);
    last_compose_ = now;
    target.ComposeLayers(static_cast<std::uint32_t>(turns), now);
    return std::clamp(wait, Millis(1), kMaxSleep);
}

namespace {

// Whether the UI thread takes light frames: the last one at most two periods ago.
bool FramesRunning(Millis now, std::optional<Millis> last_frame) {
    return last_frame && *last_frame <= now && now - *last_frame <= 2 * kLightFramePeriod;
}

}  // namespace

Millis LightThreadWait(Millis now, Millis pacer_wait, std::optional<Millis> last_frame,
                       bool previewed) {
    // Light frames leave for the keyboard and the preview every 50 ms. Waking more often than
    // twice per frame only costs power.
    constexpr Millis kMinWake{25};
    // No preview on screen (the window is in the tray, or has not shown one yet): nothing
    // needs the colours until the next frame, which wakes the thread.
    const bool future_mark = last_frame && *last_frame > now;
    if (previewed && !future_mark) {
        return std::max(pacer_wait, kNoPreviewWake);
    }
    return std::max(pacer_wait, kMinWake);
}

void RunLightThread(LightTarget& target, const platform::Clock& clock,
                    const platform::ManualResetEvent& stop, std::string_view exit_trace,
                    const LightFrameMark* frames) {
    LightPacer pacer;
    // Stopping wakes a thread asleep until the next frame.
    const std::shared_ptr<void> wake_on_stop =
        frames != nullptr ? stop.OnSet([frames] { frames->Wake(); }) : nullptr;
    while (!stop.IsSet()) {
        const Millis now = clock.Now();
        const std::optional<Millis> last_frame = frames != nullptr ? frames->Last() : std::nullopt;
        if (frames != nullptr && FramesRunning(now, last_frame)) {
            // Each frame turns the pacer on the UI thread.
            if (stop.Wait(static_cast<int>(kFramesWatch.count()))) {
                break;
            }
            continue;
        }
        const Millis pacer_wait =
            frames != nullptr ? frames->Turn(target, now) : pacer.Turn(target, now);
        const int wait = static_cast<int>(
            LightThreadWait(now, pacer_wait, last_frame, frames != nullptr).count());
        if (frames != nullptr) {
            frames->WaitForFrame(wait);
        } else if (stop.Wait(wait)) {
            break;
        }
    }
    platform::Trace(exit_trace);
}

}  // namespace calvorn::device
