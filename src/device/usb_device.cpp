/*
 * The base behind every device page: it owns the device's primary report channel by value and its
 * secondary channel through a shared pointer, so the sync thread can keep the secondary alive.
 * OpenSecondary starts that thread, which reads consumer reports and posts each non-zero usage to
 * a notice window created on the UI loop; HandleMessage hands it to OnConsumerNotice, where a
 * parameter-read request reaches the selector entry. On the UI thread it binds the page's buttons
 * to key and LED slots, paints and streams LED colours with a back-off after failures, polls power
 * status and switches the function tabs. SetMainWindow must come before OpenSecondary, because the
 * thread keeps the loop and notice window it was started with.
 */
#include "device/usb_device.h"

#include <algorithm>
#include <optional>

#include "dui/attributes.h"
#include "dui/container.h"
#include "dui/tab_layout.h"
#include "platform/trace.h"
#include "platform/user_notice.h"
#include "storage/data_folders.h"
#include "transport/report_protocol.h"

namespace calvorn::device {
namespace {

// Posted by the `SyncThread` to the device's notice window; wParam = the consumer usage.
constexpr platform::MessageId kMsgConsumerNotice = platform::kMsgUser + 1;
// Each loop pass waits this long for the stop. The read blocks without limit, so a stop mostly
// arrives through the release step that closes the device.
constexpr int kStopPollMs = 1;

constexpr std::uint32_t kLedButtonWhite = 0xFFFFFF;
// How long light frames are not streamed after a stream failed.
constexpr platform::Millis kStreamBackOff{200};
constexpr int kLedButtonFullBrightness = 255;

// The slot `name` names under `prefix`, when it lies within `slots`.
std::optional<std::size_t> IndexFor(const std::string& text, std::string_view prefix,
                                    std::size_t slots) {
    const std::optional<dui::IndexedName> split = dui::SplitIndexedName(text);
    // The prefix is compared case-insensitively, and an index at or beyond `slots` is rejected, so
    // with zero slots no name matches. With 10 slots, "KEY_3" gives 3 and "key_12" gives nothing.
    if (!split || !dui::EqualsNoCase(split->prefix, prefix) ||
        static_cast<std::size_t>(split->index) >= slots) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(split->index);
}

// Does nothing when the control is not a tab layout.
void SelectTab(dui::Control* control, int index) {
    if (auto* tabs = dynamic_cast<dui::TabLayout*>(control)) {
        tabs->SelectItem(index);
    }
}

}  // namespace

CTalvexUSBDevice::CTalvexUSBDevice(hid::HidBackend& backend)
    : primary_(backend), secondary_(std::make_shared<transport::CReportTransport>(backend)) {}

// Threads stop before the channels close, so neither thread is still using a channel as it closes.
// The secondary is closed under its io lock because an abandoned sync thread may still hold the
// shared channel.
CTalvexUSBDevice::~CTalvexUSBDevice() {
    sync_thread_.Stop();
    light_thread_.Stop();
    primary_.Close();
    {
        std::lock_guard io(secondary_->IoLock());
        secondary_->Close();
    }
    if (loop_ != nullptr && notice_window_ != 0) {
        loop_->DestroyWindow(notice_window_);
    }
}

void CTalvexUSBDevice::OpenSecondary(std::string_view path) {
    // A second open while open does nothing and does not restart the thread.
    if (secondary_->IsOpen()) {
        return;
    }
    // The stop protocol runs before the open, not after it: it releases the old thread by
    // closing the channel, which must not close the channel opened here.
    sync_thread_.Stop();
    {
        std::lock_guard io(secondary_->IoLock());
        // The open result is stored, so a failed open leaves the channel closed and the new thread
        // only idles.
        secondary_->SetOpen(secondary_->Device().OpenHidDevice(path, true, true, true, false));
    }
    // Runs even after a failed open, so a thread exists for the stop protocol.
    StartSyncThread();
}

void CTalvexUSBDevice::CloseSecondary() {
    if (!secondary_->IsOpen()) {
        return;
    }
    // The stop comes before the lock: the stop's release step takes the same io lock.
    sync_thread_.Stop();
    std::lock_guard io(secondary_->IoLock());
    secondary_->Close();
}

void CTalvexUSBDevice::StartSyncThread() {
    // Copies are taken here, so a later SetMainWindow does not reach a running thread until it is
    // restarted.
    std::shared_ptr<transport::CReportTransport> channel = secondary_;
    platform::UiLoop* loop = loop_;
    const platform::WindowHandle notice_window = notice_window_;
    sync_thread_.Start(
        [channel, loop, notice_window](platform::ManualResetEvent& stop) {
            SyncThreadBody(stop, channel, loop, notice_window);
        },
        [channel] {
            // Aborts the unlimited read the thread may be blocked in.
            std::lock_guard io(channel->IoLock());
            // This is the release step run by the stop protocol.
            channel->Device().CloseHidDevice();
        });
}

void CTalvexUSBDevice::SyncThreadBody(platform::ManualResetEvent& stop,
                                      const std::shared_ptr<transport::CReportTransport>& channel,
                                      platform::UiLoop* loop,
                                      platform::WindowHandle notice_window) {
    hid::CHidDevice& device = channel->Device();
    std::vector<std::uint8_t> report;
    while (!stop.Wait(kStopPollMs)) {
        if (!channel->IsOpen()) {
            // The secondary open failed, or the channel was closed: nothing will arrive until
            // the channel is opened again, which restarts this thread.
            stop.Wait(-1);
            break;
        }
        {
            std::lock_guard io(channel->IoLock());
            // The buffer is sized to the input report length under the io lock; a device reporting
            // length 0 leaves it empty and parks the thread below.
            report.assign(device.Capabilities().input_report_length, 0);
        }
        if (report.empty()) {
            stop.Wait(-1);
            break;
        }
        // The read runs without the io lock: a stop closes the device under that lock, which
        // releases the read at once.
        const hid::CHidDevice::Transfer read =
            device.ReadHidReport(report.data(), report.size(), -1);
        if (!read.ok) {
            // An unlimited read fails only when the device is gone or the channel is closed;
            // every later read would fail at once as well.
            stop.Wait(-1);
            break;
        }
        std::uint16_t usage = 0;
        {
            std::lock_guard io(channel->IoLock());
            // The span is cut to the bytes actually read, not the whole buffer.
            usage = ConsumerUsageOfReport(device, std::span(report.data(), read.bytes));
        }
        platform::Trace("接收到自动添加设备的同步信息要求  TEST");
        if (usage == kUsageParameterReadRequest) {
            platform::Trace("接收到自动添加设备的同步信息要求");
        }
        // Usage 0 (no button item) posts nothing, and without a loop there is no window to post
        // to. Posting keeps this thread from waiting on the UI thread.
        if (usage != 0 && loop != nullptr) {
            loop->PostMessage(notice_window, kMsgConsumerNotice, usage, 0);
        }
    }
    platform::Trace("MS设备同步线程设定退出");
}

std::uint16_t CTalvexUSBDevice::ConsumerUsageOfReport(hid::CHidDevice& device,
                                                      std::span<const std::uint8_t> report) {
    device.DecodeInputReport(report.data(), report.size());
    const std::span<const hid::HidReportItem> items = device.InputItems();
    if (!items.empty() && items.front().is_button && !items.front().usages.empty()) {
        return items.front().usages.front();
    }
    return 0;
}

platform::LResult CTalvexUSBDevice::HandleMessage(platform::WindowHandle,
                                                  platform::MessageId message,
                                                  platform::WParam wparam, platform::LParam) {
    // Other messages are ignored and answered with 0.
    if (message == kMsgConsumerNotice) {
        OnConsumerNotice(static_cast<std::uint16_t>(wparam));
    }
    return 0;
}

void CTalvexUSBDevice::OnConsumerNotice(std::uint16_t usage) {
    // Any other usage, or no linked selector entry, does nothing.
    if (usage == kUsageParameterReadRequest && selector_entry_ != nullptr) {
        selector_entry_->StartParameterRead();
    }
}

void CTalvexUSBDevice::SetMainWindow(platform::UiLoop* loop, platform::WindowHandle window) {
    // The old notice window goes before the new one is made on the new loop; a null loop leaves no
    // notice window.
    if (loop_ != nullptr && notice_window_ != 0) {
        loop_->DestroyWindow(notice_window_);
        notice_window_ = 0;
    }
    loop_ = loop;
    main_window_ = window;
    if (loop_ != nullptr) {
        notice_window_ = loop_->CreateWindow(this);
    }
}

void CTalvexUSBDevice::SetKeyCount(int count) {
    // Negative counts become 0. Resizing keeps bindings in surviving slots: going from 4 to 6
    // keeps slots 0 to 3 and adds two null slots.
    count = std::max(count, 0);
    if (count != key_count_) {
        key_count_ = count;
        key_buttons_.resize(static_cast<std::size_t>(count), nullptr);
    }
}

void CTalvexUSBDevice::SetLedCount(int count) {
    count = std::max(count, 0);
    const auto size = static_cast<std::size_t>(count);
    if (count != led_count_) {
        led_count_ = count;
        led_buttons_.resize(size, nullptr);
        led_lights_.resize(size, nullptr);
    }
    // This and the layer reset run even when the count is unchanged. The layers are reset under
    // the light-data lock because the light thread composes them.
    colors_.SetCount(size);
    std::lock_guard lock(light_data_lock_);
    led_layers_.assign(size, {});
}

void CTalvexUSBDevice::SetPowerValue(int value) {
    power_value_ = value;
    if (power_entry_ != nullptr) {
        // The power layout is shown only for a non-zero value.
        power_entry_->ShowPowerLayout(power_value_ != 0);
    }
}

void CTalvexUSBDevice::LinkPowerEntry(IDevicePowerEntry* entry) {
    power_entry_ = entry;
    // Resending the stored value lets an entry linked after SetPowerValue catch up.
    SetPowerValue(power_value_);
}

dui::Control* CTalvexUSBDevice::KeyButton(int index) const {
    // A negative or out-of-range index gives null.
    return index >= 0 && static_cast<std::size_t>(index) < key_buttons_.size()
               ? key_buttons_[static_cast<std::size_t>(index)]
               : nullptr;
}

dui::Control* CTalvexUSBDevice::LedButton(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < led_buttons_.size()
               ? led_buttons_[static_cast<std::size_t>(index)]
               : nullptr;
}

void CTalvexUSBDevice::AttachIdentity(const discovery::SupportedDeviceRecord& record) {
    identity_ = record;
    kind_ = record.kind;
    channel_role_ = record.channel_role;
}

void CTalvexUSBDevice::SetHostLightControl(bool on) {
    host_light_control_.store(on);
    // Turning control off sends nothing; only keyboards get the command.
    if (on && kind_ == discovery::DEVICE_KEYBOARD) {
        primary_.SendLightControl();
    }
}

LightParameters CTalvexUSBDevice::LightParams() const {
    // Each word is loaded on its own, so the four need not come from the same SetLightParameters
    // call.
    return LightParameters::FromWords(light_words_[0].load(std::memory_order_relaxed),
                                      light_words_[1].load(std::memory_order_relaxed),
                                      light_words_[2].load(std::memory_order_relaxed),
                                      light_words_[3].load(std::memory_order_relaxed));
}

void CTalvexUSBDevice::SetLightParameters(std::uint32_t first, std::uint32_t second,
                                          std::uint32_t third, std::uint32_t fourth) {
    light_words_[0].store(first, std::memory_order_relaxed);
    light_words_[1].store(second, std::memory_order_relaxed);
    light_words_[2].store(third, std::memory_order_relaxed);
    light_words_[3].store(fourth, std::memory_order_relaxed);
}

std::filesystem::path CTalvexUSBDevice::DefaultDataPath() const {
    return storage::DefaultProfilePath(label_);
}

std::filesystem::path CTalvexUSBDevice::UserDataFolder() const {
    return storage::UserDeviceFolder(label_);
}

void CTalvexUSBDevice::BindPage() {
    // Zero counts empty every key and LED slot.
    if (page_layout_path_.empty()) {
        SetKeyCount(0);
        SetLedCount(0);
        return;
    }
    dui::Control* select_panel = nullptr;
    // Only direct children are searched, and the first "SelectPanel" wins; with none,
    // BindKeyButtons(nullptr) just clears the old bindings.
    for (int i = 0; i < GetCount(); ++i) {
        if (GetItemAt(i)->GetClass() == "SelectPanel") {
            select_panel = GetItemAt(i);
            break;
        }
    }
    BindKeyButtons(select_panel);
}

void CTalvexUSBDevice::BindKeyButtons(dui::Control* panel_control) {
    key_selection_panel_ = panel_control;
    // Slots are cleared before the panel check, so no stale pointer survives a rebind.
    std::fill(key_buttons_.begin(), key_buttons_.end(), nullptr);
    std::fill(led_buttons_.begin(), led_buttons_.end(), nullptr);
    std::fill(led_lights_.begin(), led_lights_.end(), nullptr);
    auto* panel = dynamic_cast<dui::Container*>(panel_control);
    if (panel == nullptr) {
        return;
    }
    for (int i = 0; i < panel->GetCount(); ++i) {
        dui::Control* button = panel->GetItemAt(i);
        if (button->GetClass() != "DeviceKeyButton") {
            continue;
        }
        // Slot sizes come from SetKeyCount and SetLedCount, so those must run before binding. One
        // button can fill both a key slot and an LED slot, and a later button with the same index
        // replaces an earlier one.
        if (const auto key = IndexFor(button->GetName(), "key_", key_buttons_.size())) {
            key_buttons_[*key] = button;
        }
        if (const auto led = IndexFor(button->GetUserData(), "light_", led_buttons_.size())) {
            led_buttons_[*led] = button;
            led_lights_[*led] = dynamic_cast<ILedButton*>(button);
            if (ILedButton* light = led_lights_[*led]) {
                light->SetLightColor(kLedButtonWhite, kLedButtonFullBrightness, true);
            }
        }
    }
}

void CTalvexUSBDevice::SetLedColour(int index, LedColor colour) {
    // Bounded by the LED count, which SetLedCount keeps equal to the colour array's size.
    if (index >= 0 && index < led_count_) {
        colors_.Set(static_cast<std::size_t>(index), colour);
    }
}

LedColor CTalvexUSBDevice::GetLedColour(int index) const {
    if (index < 0 || index >= led_count_) {
        return {};
    }
    return colors_.Get(static_cast<std::size_t>(index));
}

void CTalvexUSBDevice::RenderBlink() {
    // Unlike breathing, the blink renderers are also given the clock's current time.
    renderer_.RenderBlink(colors_, LightParams(), DeviceClock().Now());
}

void CTalvexUSBDevice::RenderBlink4() {
    renderer_.RenderBlink4(colors_, LightParams(), DeviceClock().Now());
}

void CTalvexUSBDevice::SendLightFrame() {
    if (!host_light_control_.load()) {
        return;
    }
    BuildLightFrame(colors_, frame_);
    // Buttons are painted before the stream checks, so the page shows the colours even when no
    // frame is streamed.
    PaintLedButtons();
    // Long timeouts mark a wireless link; no frame is streamed over it.
    if (primary_.LongTimeout()) {
        return;
    }
    // A failing device is given a rest instead of a frame every 50 ms; the UI thread is not
    // held up meanwhile.
    const platform::Millis now = DeviceClock().Now();
    if (now < stream_paused_until_) {
        return;
    }
    const int result = primary_.StreamLightFrame(std::span(frame_.bytes.data(), frame_.size));
    if (result != transport::RESULT_OK) {
        // A failure at 1000 ms pauses streaming until 1200 ms: frames at 1050 and 1150 are
        // skipped, and the one at 1200 is streamed.
        stream_paused_until_ = now + kStreamBackOff;
    }
}

bool CTalvexUSBDevice::LedColoursChanged() {
    const std::size_t count = colors_.Count();
    bool changed = !colours_seen_ || seen_colours_.size() != count;
    seen_colours_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t colour = colors_.GetPacked(i);
        // Every colour is stored even after a change is found, so the next call compares against
        // the full current set. If {A,B} was seen and the colours are now {A,C}, this call gives
        // true and the next one with {A,C} gives false.
        changed = changed || seen_colours_[i] != colour;
        seen_colours_[i] = colour;
    }
    colours_seen_ = true;
    return changed;
}

void CTalvexUSBDevice::PaintLedButtons() {
    // The count is bounded by both the LED count and the slots actually present.
    const int count = std::min(led_count_, static_cast<int>(led_buttons_.size()));
    for (int i = 0; i < count; ++i) {
        dui::Control* button = led_buttons_[static_cast<std::size_t>(i)];
        ILedButton* light = led_lights_[static_cast<std::size_t>(i)];
        // Invisible buttons and slots without a light receiver keep their old colour.
        if (light != nullptr && button->IsVisible()) {
            const LedColor colour = colors_.Get(static_cast<std::size_t>(i));
            light->SetLightColor(ButtonColorValue(colour), colour.brightness, true);
        }
    }
}

void CTalvexUSBDevice::DecayReactive(int key, bool fine) {
    // A negative key is ignored.
    if (key >= 0) {
        reactive_.DecayReactive(static_cast<std::size_t>(key), fine);
    }
}

void CTalvexUSBDevice::PollPowerStatus() {
    if (!primary_.IsOpen()) {
        return;
    }
    std::array<std::uint8_t, kPowerStatusBytes> status{};
    if (primary_.ReadParamWindow(status, 0) != transport::RESULT_OK) {
        return;
    }
    // Byte 3 of the device's reply is overwritten with the wireless flag: 1 when the channel uses
    // long timeouts.
    status[3] = primary_.LongTimeout() ? 1 : 0;
    if (power_entry_ != nullptr) {
        power_entry_->ShowStatus(status);
    }
    SendToMainWindow(kMsgDevicePowerStatus, status[4], 0);
}

int CTalvexUSBDevice::WriteKeyTable(int, std::span<const std::uint32_t>) {
    return 0;
}

int CTalvexUSBDevice::WriteKeyList(int) {
    return 0;
}

int CTalvexUSBDevice::WriteParameters(int, int, int, int, int) {
    return 0;
}

void CTalvexUSBDevice::SelectFunctionTab(int tab) {
    // The tab is stored even when the switches cannot be found; found switches are cached for
    // later calls.
    function_tab_ = tab;
    if (function_switch_ == nullptr) {
        function_switch_ = FindSubControl("device_function_switch");
    }
    if (key_function_switch_ == nullptr) {
        key_function_switch_ = FindSubControl("device_key_function_switch");
    }
    if (function_switch_ == nullptr || key_function_switch_ == nullptr) {
        return;
    }
    struct Switch {
        int function = 0;
        int key_function = -1;  // -1 leaves the key-function switch alone
        const char* style = nullptr;
    };
    const bool keyboard_or_mouse =
        kind_ == discovery::DEVICE_KEYBOARD || kind_ == discovery::DEVICE_MOUSE;
    Switch target;
    // For example, tab 2 selects function tab 0, key-function tab 1 and style "key_bk_style". Tab
    // 4 on a kind other than keyboard or mouse selects 0 and 2 and leaves the style alone. Any
    // unlisted tab selects 0 and 0.
    switch (tab) {
        case 1:
            target = {0, 0, "light_bk_style"};
            break;
        case 2:
            target = {0, 1, "key_bk_style"};
            break;
        case 3:
            target = {1, -1, "macro_bk_style"};
            break;
        case 4:
            target = keyboard_or_mouse ? Switch{3, -1, "function_bk_style"} : Switch{0, 2, nullptr};
            break;
        case 5:
            target = {2, -1, nullptr};
            break;
        case 6:
            target = {0, 1, nullptr};
            break;
        case 7:
            target = {0, 2, nullptr};
            break;
        case 8:
            target = {1, -1, nullptr};
            break;
        default:
            target = {0, 0, nullptr};
            break;
    }
    SelectTab(function_switch_, target.function);
    if (target.key_function >= 0) {
        SelectTab(key_function_switch_, target.key_function);
    }
    if (target.style != nullptr) {
        function_switch_->SetAttribute("style", target.style);
    }
}

bool CTalvexUSBDevice::StartLightThread(platform::ThreadSlot::Body body) {
    return light_thread_.Start(std::move(body));
}

const platform::Clock& CTalvexUSBDevice::DeviceClock() const {
    // Without a loop, steady time is used.
    if (loop_ != nullptr) {
        return loop_->GetClock();
    }
    return platform::SteadyClock::Instance();
}

void CTalvexUSBDevice::ReportProblem(std::string_view language_key) {
    platform::TraceFormat("device problem: %.*s", static_cast<int>(language_key.size()),
                          language_key.data());
    // The flag lets ClearProblem empty the status line only when this device reported something.
    problem_shown_ = true;
    platform::SendUserNotice(loop_, main_window_, language_key);
}

void CTalvexUSBDevice::ClearProblem() {
    if (problem_shown_) {
        problem_shown_ = false;
        platform::SendUserNotice(loop_, main_window_, {});
    }
}

platform::LResult CTalvexUSBDevice::SendToMainWindow(platform::MessageId message,
                                                     platform::WParam wparam,
                                                     platform::LParam lparam) {
    // Without a loop or main window nothing is sent, and the result is 0.
    if (loop_ == nullptr || main_window_ == 0) {
        return 0;
    }
    return loop_->SendMessage(main_window_, message, wparam, lparam);
}

}  // namespace calvorn::device
