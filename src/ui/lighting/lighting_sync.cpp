/*
 * Drives one shared lighting effect on every synchronised device from a background thread. The UI
 * side packs the chosen effect into a single 64-bit atomic with StoreEffect, so the thread reads a
 * whole effect through LoadEffect without a lock. The device list is guarded by a mutex taken by
 * SetDevices, ForgetDevices, AnySynchronised and Draw. RunLightingSyncThread polls every
 * millisecond while any device is synchronised and every second otherwise. SyncAnimator counts
 * steps, draws a frame once the speed's period is reached and keeps each effect's running
 * position.
 */
#include "ui/lighting/lighting_sync.h"

#include <array>

#include "device/light_tables.h"
#include "device/usb_device.h"
#include "discovery/supported_devices.h"
#include "platform/trace.h"

namespace calvorn::ui {
namespace {

// Mode per common effect, in effect order.
constexpr std::array<int, 5> kKeyboardModes = {5, 6, 25, 4, 24};
// Index i of each array is the mode for the effect whose enumerator value is i; keyboards have
// their own list.
constexpr std::array<int, 5> kOtherModes = {2, 3, 4, 1, 8};

// Any kind other than keyboard uses the second list.
const std::array<int, 5>& ModesOf(int kind) {
    return kind == discovery::DEVICE_KEYBOARD ? kKeyboardModes : kOtherModes;
}

constexpr int kBreathingLast = 127;
constexpr std::uint8_t kBreathingColorStep = 16;
constexpr std::uint8_t kFlashingColorStep = 14;
constexpr int kFlashPeriodUnitMs = 200;
constexpr int kIdleCheckMs = 1000;

// The index wraps to 0 rather than by modulo, so a step past the end restarts at the wheel's first
// entry and drops the remainder.
std::uint8_t AdvanceWheel(std::uint8_t index, std::uint8_t step) {
    const int next = index + step;
    return next >= static_cast<int>(device::kWheelSteps) ? 0 : static_cast<std::uint8_t>(next);
}

// The fourth field carries the brightness along with the colour.
device::LedColor Colour(const device::RgbColor& rgb, std::uint8_t brightness) {
    return {rgb.red, rgb.green, rgb.blue, brightness};
}

// A device counts only when it takes part in sync and its primary channel is open.
bool Synchronised(device::CTalvexUSBDevice& device) {
    return device.SyncLighting() && device.PrimaryChannel().IsOpen();
}

}  // namespace

// Linear search of the kind's list, giving nullopt for a mode not in it; keyboard mode 25 gives
// the effect with value 2.
std::optional<CommonEffect> CommonEffectOf(int kind, int mode) {
    const std::array<int, 5>& modes = ModesOf(kind);
    for (std::size_t i = 0; i < modes.size(); ++i) {
        if (modes[i] == mode) {
            return static_cast<CommonEffect>(i);
        }
    }
    return std::nullopt;
}

// The effect's value must be below 5, because it indexes the array directly.
int ModeOfEffect(int kind, CommonEffect effect) {
    return ModesOf(kind)[static_cast<std::size_t>(effect)];
}

void LightingSync::StoreEffect(const SyncEffect& effect) {
    // Byte i of the word holds field i, from the effect in byte 0 to blue in byte 7, the order
    // LoadEffect reads back.
    const std::array<std::uint8_t, 8> bytes = {static_cast<std::uint8_t>(effect.effect),
                                               effect.brightness,
                                               effect.speed,
                                               effect.direction,
                                               effect.multi_color,
                                               effect.red,
                                               effect.green,
                                               effect.blue};
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        word |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    }
    // The release store pairs with the acquire load in LoadEffect, so a reader sees a whole word
    // from a single store.
    effect_.store(word, std::memory_order_release);
}

SyncEffect LightingSync::LoadEffect() const {
    const std::uint64_t word = effect_.load(std::memory_order_acquire);
    auto byte = [word](int i) { return static_cast<std::uint8_t>(word >> (8 * i)); };
    return SyncEffect{static_cast<CommonEffect>(byte(0)),
                      byte(1),
                      byte(2),
                      byte(3),
                      byte(4),
                      byte(5),
                      byte(6),
                      byte(7)};
}

// Replaces the list under the same mutex the thread's calls take.
void LightingSync::SetDevices(std::vector<device::CTalvexUSBDevice*> devices) {
    std::lock_guard lock(devices_mutex_);
    devices_ = std::move(devices);
}

void LightingSync::ForgetDevices() {
    std::lock_guard lock(devices_mutex_);
    devices_.clear();
}

bool LightingSync::AnySynchronised() const {
    std::lock_guard lock(devices_mutex_);
    for (device::CTalvexUSBDevice* device : devices_) {
        if (Synchronised(*device)) {
            return true;
        }
    }
    return false;
}

// Gives every LED of each synchronised device the same colour; the mutex is held so the list
// cannot change mid-frame.
void LightingSync::Draw(device::LedColor colour) const {
    std::lock_guard lock(devices_mutex_);
    for (device::CTalvexUSBDevice* device : devices_) {
        if (!Synchronised(*device)) {
            continue;
        }
        const int count = static_cast<int>(device->Colors().Count());
        for (int i = 0; i < count; ++i) {
            device->SetLedColour(i, colour);
        }
    }
}

bool SyncAnimator::Step(platform::Millis now, const LightingSync& sync) {
    // steps_ grows by one only when more than a millisecond has passed since the last noted time,
    // however much; a 5 ms gap still adds a single step.
    if (now - noted_ > platform::Millis(1)) {
        ++steps_;
        noted_ = now;
    }
    const SyncEffect effect = sync.LoadEffect();
    // No frame is drawn until the count reaches the speed's period; then the count restarts and
    // one frame is drawn.
    if (steps_ < device::PeriodOfSpeed(effect.speed)) {
        return false;
    }
    steps_ = 0;
    sync.Draw(NextFrame(effect, now));
    return true;
}

device::LedColor SyncAnimator::NextFrame(const SyncEffect& effect, platform::Millis now) {
    const std::uint8_t level = device::BrightnessOfLevel(effect.brightness);
    const device::RgbColor shared{effect.red, effect.green, effect.blue};
    switch (effect.effect) {
        case CommonEffect::kBreathing: {
            // The position moves one per frame through 0 to 127, upward when direction is nonzero,
            // and wraps at either end.
            if (effect.direction != 0) {
                breathing_position_ = breathing_position_ == kBreathingLast
                                          ? 0
                                          : static_cast<std::uint8_t>(breathing_position_ + 1);
            } else {
                breathing_position_ = breathing_position_ == 0
                                          ? kBreathingLast
                                          : static_cast<std::uint8_t>(breathing_position_ - 1);
            }
            device::RgbColor rgb = shared;
            if (effect.multi_color != 0) {
                // In multi-colour mode, the wheel advances by 16 on each frame whose position is 0
                // or 1.
                if (breathing_position_ <= 1) {
                    breathing_color_ = AdvanceWheel(breathing_color_, kBreathingColorStep);
                }
                rgb = device::kColorWheel[breathing_color_];
            }
            // The level is scaled by the curve at the position over 256; level 200 with curve
            // value 128 gives 100.
            const int brightness = level * device::kBreathingCurve[breathing_position_] / 256;
            return Colour(rgb, static_cast<std::uint8_t>(brightness));
        }
        case CommonEffect::kSteady:
            return Colour(shared, level);
        case CommonEffect::kFlashing: {
            // The flash period is the speed's period times 200 ms. Each toggle also moves the
            // flashing colour 14 wheel entries on, and off frames return a default colour.
            const platform::Millis period(device::PeriodOfSpeed(effect.speed) * kFlashPeriodUnitMs);
            if (now - last_toggle_ >= period) {
                flash_on_ = !flash_on_;
                last_toggle_ = now;
                flashing_color_ = AdvanceWheel(flashing_color_, kFlashingColorStep);
            }
            if (!flash_on_) {
                return {};
            }
            return Colour(effect.multi_color != 0 ? device::kColorWheel[flashing_color_] : shared,
                          level);
        }
        case CommonEffect::kColorCycle:
            // Colour cycle moves one wheel entry per drawn frame.
            cycle_color_ = AdvanceWheel(cycle_color_, 1);
            return Colour(device::kColorWheel[cycle_color_], level);
        case CommonEffect::kOff:
            break;
    }
    return {};
}

void RunLightingSyncThread(platform::ManualResetEvent& stop,
                           const std::shared_ptr<LightingSync>& sync,
                           const platform::Clock& clock) {
    // The animator starts timing from the clock's current time.
    SyncAnimator animator(clock.Now());
    // Waiting on the stop event rather than sleeping lets shutdown end the idle thread at once.
    // An idle thread wakes once per check, not also for the next turn's millisecond.
    bool active = sync->AnySynchronised();
    while (!stop.Wait(active ? 1 : kIdleCheckMs)) {
        // Re-checked every turn, so the wait length follows whether any device is synchronised,
        // and no step runs while none is.
        active = sync->AnySynchronised();
        if (active) {
            animator.Step(clock.Now(), *sync);
        }
    }
    platform::Trace(kSyncThreadEndTrace);
}

}  // namespace calvorn::ui
