#include "macro/evdev_input_source.h"

#include <fcntl.h>
#include <linux/input.h>
#include <linux/uinput.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

#include "platform/trace.h"

namespace calvorn::macro {
namespace {

constexpr platform::MessageId kMsgDrain = platform::kMsgUser + 1;
constexpr std::uint32_t kDrainGroup = 1;
constexpr std::uint32_t kTimerHeartbeat = 1;
constexpr int kPollMs = 100;

template <std::size_t Bits>
using BitSet =
    std::array<unsigned long, (Bits + 8 * sizeof(unsigned long) - 1) / (8 * sizeof(unsigned long))>;

template <std::size_t Bits>
bool TestBit(const BitSet<Bits>& bits, unsigned bit) {
    constexpr unsigned kWord = 8 * sizeof(unsigned long);
    return bit < Bits && (bits[bit / kWord] >> (bit % kWord)) & 1UL;
}

std::int64_t SteadyMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

bool IsLockKey(std::uint16_t code) {
    return code == KEY_CAPSLOCK || code == KEY_NUMLOCK || code == KEY_SCROLLLOCK;
}

std::optional<MouseButton> ButtonOfCode(std::uint16_t code) {
    switch (code) {
        case BTN_LEFT:
            return MouseButton::kLeft;
        case BTN_RIGHT:
            return MouseButton::kRight;
        case BTN_MIDDLE:
            return MouseButton::kMiddle;
        case BTN_SIDE:
        case BTN_BACK:
            return MouseButton::kBack;
        case BTN_EXTRA:
        case BTN_FORWARD:
            return MouseButton::kForward;
        default:
            return std::nullopt;
    }
}

// No key of the keyboard is held: grabbing now cannot leave the desktop with a key it saw
// pressed and never sees released.
bool NoKeyHeld(int fd) {
    BitSet<KEY_CNT> keys{};
    if (ioctl(fd, EVIOCGKEY(sizeof(keys)), keys.data()) < 0) {
        return true;
    }
    return std::all_of(keys.begin(), keys.end(), [](unsigned long word) { return word == 0; });
}

}  // namespace

EvdevInputSource::EvdevInputSource(platform::UiLoop& loop) : EvdevInputSource(loop, Options{}) {}

EvdevInputSource::EvdevInputSource(platform::UiLoop& loop, Options options)
    : loop_(loop), options_(std::move(options)) {
    window_ = loop_.CreateWindow(this);
}

EvdevInputSource::~EvdevInputSource() {
    Stop();
    loop_.DestroyWindow(window_);
}

bool EvdevInputSource::Start(IInputSink& sink, bool swallow_keys) {
    Stop();
    notice_ = {};
    std::error_code error;
    std::vector<std::filesystem::path> nodes;
    for (const auto& entry : std::filesystem::directory_iterator(options_.input_dir, error)) {
        if (entry.path().filename().string().rfind("event", 0) == 0) {
            nodes.push_back(entry.path());
        }
    }
    std::sort(nodes.begin(), nodes.end());
    for (const std::filesystem::path& node : nodes) {
        // Only what this user may already read: a refused open is simply skipped.
        const int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // Time stamps on the monotonic clock, so that a key's time can be told on the UI
        // thread however late its event is handled there.
        const int clock = CLOCK_MONOTONIC;
        ioctl(fd, EVIOCSCLOCKID, &clock);
        std::array<char, 256> name{};
        if (ioctl(fd, EVIOCGNAME(name.size() - 1), name.data()) >= 0 &&
            std::string_view(name.data()) == kLockKeysDeviceName) {
            close(fd);
            continue;
        }
        BitSet<EV_CNT> types{};
        BitSet<KEY_CNT> keys{};
        BitSet<REL_CNT> rel{};
        BitSet<ABS_CNT> abs{};
        ioctl(fd, EVIOCGBIT(0, sizeof(types)), types.data());
        ioctl(fd, EVIOCGBIT(EV_KEY, sizeof(keys)), keys.data());
        ioctl(fd, EVIOCGBIT(EV_REL, sizeof(rel)), rel.data());
        ioctl(fd, EVIOCGBIT(EV_ABS, sizeof(abs)), abs.data());
        const bool has_keys = TestBit<EV_CNT>(types, EV_KEY);
        const bool keyboard = has_keys && TestBit<KEY_CNT>(keys, KEY_A) &&
                              TestBit<KEY_CNT>(keys, KEY_Z) && TestBit<KEY_CNT>(keys, KEY_SPACE);
        const bool pointer = has_keys && TestBit<KEY_CNT>(keys, BTN_LEFT) &&
                             ((TestBit<EV_CNT>(types, EV_REL) && TestBit<REL_CNT>(rel, REL_X)) ||
                              (TestBit<EV_CNT>(types, EV_ABS) && TestBit<ABS_CNT>(abs, ABS_X)));
        if (!keyboard && !pointer) {
            close(fd);
            continue;
        }
        devices_.push_back(Device{fd, keyboard, false, false});
        keyboards_ += keyboard ? 1 : 0;
        pointers_ += pointer && !keyboard ? 1 : 0;
    }
    if (keyboards_ == 0) {
        platform::Trace("input hook: no keyboard can be read from the event devices");
        Stop();
        return false;
    }
    if (swallow_keys) {
        if (CreateLockKeysDevice()) {
            for (Device& device : devices_) {
                device.grab_wanted = device.keyboard;
            }
        } else {
            notice_ = kNoticeKeysNotHeld;
        }
    }
    wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd_ < 0) {
        Stop();
        notice_ = kNoticeNoGlobalInput;
        return false;
    }
    stop_ = false;
    stalled_ = false;
    ui_alive_ms_ = SteadyMs();
    loop_.SetTimer(this, kTimerHeartbeat, options_.heartbeat,
                   [this] { ui_alive_ms_ = SteadyMs(); });
    sink_ = &sink;
    platform::TraceFormat("input hook: reading %zu keyboards and %zu pointers%s", keyboards_,
                          pointers_, uinput_fd_ >= 0 ? ", keys held back" : "");
    reader_ = std::thread([this] { Run(); });
    return true;
}

void EvdevInputSource::Stop() {
    if (reader_.joinable()) {
        stop_ = true;
        const std::uint64_t one = 1;
        if (write(wake_fd_, &one, sizeof(one)) < 0) {
            // The reader wakes within its poll period anyway.
        }
        reader_.join();
    }
    ReleaseGrabs();
    for (Device& device : devices_) {
        if (device.fd >= 0) {
            close(device.fd);
        }
    }
    devices_.clear();
    if (uinput_fd_ >= 0) {
        ioctl(uinput_fd_, UI_DEV_DESTROY);
        close(uinput_fd_);
        uinput_fd_ = -1;
    }
    if (wake_fd_ >= 0) {
        close(wake_fd_);
        wake_fd_ = -1;
    }
    loop_.KillTimer(this, kTimerHeartbeat);
    {
        std::lock_guard lock(mutex_);
        pending_.clear();
    }
    keyboards_ = 0;
    pointers_ = 0;
    sink_ = nullptr;
}

void EvdevInputSource::ReleaseGrabs() {
    for (Device& device : devices_) {
        device.grab_wanted = false;
        if (device.grabbed) {
            ioctl(device.fd, EVIOCGRAB, 0);
            device.grabbed = false;
            --grabbed_;
        }
    }
}

bool EvdevInputSource::CreateLockKeysDevice() {
    const int fd = open(options_.uinput.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        platform::TraceFormat("input hook: %s cannot be opened (%s); keyboards are not held back",
                              options_.uinput.c_str(), platform::ErrorText(errno).c_str());
        return false;
    }
    bool ok = ioctl(fd, UI_SET_EVBIT, EV_KEY) >= 0 && ioctl(fd, UI_SET_EVBIT, EV_SYN) >= 0;
    for (const int key : {KEY_CAPSLOCK, KEY_NUMLOCK, KEY_SCROLLLOCK}) {
        ok = ok && ioctl(fd, UI_SET_KEYBIT, key) >= 0;
    }
    uinput_setup setup{};
    setup.id.bustype = BUS_VIRTUAL;
    std::strncpy(setup.name, kLockKeysDeviceName.data(), UINPUT_MAX_NAME_SIZE - 1);
    ok = ok && ioctl(fd, UI_DEV_SETUP, &setup) >= 0 && ioctl(fd, UI_DEV_CREATE) >= 0;
    if (!ok) {
        platform::TraceFormat("input hook: the lock-key device cannot be made (%s)",
                              platform::ErrorText(errno).c_str());
        close(fd);
        return false;
    }
    uinput_fd_ = fd;
    return true;
}

void EvdevInputSource::ForwardLockKey(std::uint16_t code, std::int32_t value) {
    input_event events[2]{};
    events[0].type = EV_KEY;
    events[0].code = code;
    events[0].value = value;
    events[1].type = EV_SYN;
    events[1].code = SYN_REPORT;
    if (write(uinput_fd_, events, sizeof(events)) < 0) {
        platform::TraceFormat("input hook: a lock key was not passed on (%s)",
                              platform::ErrorText(errno).c_str());
    }
}

void EvdevInputSource::Run() {
    std::vector<pollfd> fds;
    std::vector<Pending> batch;
    while (!stop_) {
        for (Device& device : devices_) {
            if (device.grab_wanted && !device.grabbed && device.fd >= 0 && NoKeyHeld(device.fd)) {
                if (ioctl(device.fd, EVIOCGRAB, 1) == 0) {
                    device.grabbed = true;
                    ++grabbed_;
                } else {
                    device.grab_wanted = false;
                    platform::TraceFormat("input hook: a keyboard cannot be held back (%s)",
                                          platform::ErrorText(errno).c_str());
                }
            }
        }
        if (grabbed_ > 0 && SteadyMs() - ui_alive_ms_.load() > options_.stall_limit.count()) {
            ReleaseGrabs();
            stalled_ = true;
            platform::Trace("input hook: the window stopped answering; keyboards released");
        }

        fds.clear();
        fds.push_back({wake_fd_, POLLIN, 0});
        for (const Device& device : devices_) {
            fds.push_back({device.fd, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), kPollMs) < 0 && errno != EINTR) {
            break;
        }
        batch.clear();
        for (std::size_t i = 0; i < devices_.size(); ++i) {
            if (devices_[i].fd >= 0 && (fds[i + 1].revents & (POLLIN | POLLERR | POLLHUP))) {
                ReadDevice(devices_[i], batch);
            }
        }
        if (!batch.empty()) {
            {
                std::lock_guard lock(mutex_);
                pending_.insert(pending_.end(), batch.begin(), batch.end());
            }
            loop_.PostLatestMessage(window_, kMsgDrain, 0, 0, kDrainGroup);
        }
    }
}

void EvdevInputSource::ReadDevice(Device& device, std::vector<Pending>& out) {
    std::array<input_event, 64> events;
    for (;;) {
        const ssize_t got = read(device.fd, events.data(), sizeof(events));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN) {
                // Unplugged (ENODEV) or broken: the file goes, and its grab with it.
                if (device.grabbed) {
                    --grabbed_;
                }
                close(device.fd);
                device = Device{};
            }
            return;
        }
        const std::size_t count = static_cast<std::size_t>(got) / sizeof(input_event);
        for (std::size_t i = 0; i < count; ++i) {
            const input_event& event = events[i];
            if (event.type != EV_KEY || event.value == 2) {
                continue;  // not a key, or the kernel's repeat of a held key
            }
            const bool press = event.value == 1;
            if (device.grabbed && uinput_fd_ >= 0 && IsLockKey(event.code)) {
                ForwardLockKey(event.code, event.value);
            }
            Pending pending;
            pending.kernel_ms = static_cast<std::int64_t>(event.input_event_sec) * 1000 +
                                static_cast<std::int64_t>(event.input_event_usec) / 1000;
            if (const std::optional<MouseButton> button = ButtonOfCode(event.code)) {
                pending.button.button = *button;
                pending.button.press = press;
            } else if (event.code < BTN_MISC || event.code >= KEY_OK) {
                pending.is_key = true;
                pending.key = KeyInput{event.code, press, std::nullopt};
            } else {
                continue;
            }
            out.push_back(pending);
        }
        if (count < events.size()) {
            return;
        }
    }
}

platform::LResult EvdevInputSource::HandleMessage(platform::WindowHandle,
                                                  platform::MessageId message, platform::WParam,
                                                  platform::LParam) {
    if (message != kMsgDrain) {
        return 0;
    }
    std::deque<Pending> events;
    {
        std::lock_guard lock(mutex_);
        events.swap(pending_);
    }
    // A handler may stop the source (the stop button): nothing more is delivered then.
    const std::int64_t steady_now = SteadyMs();
    const platform::Millis loop_now = loop_.GetClock().Now();
    for (Pending& event : events) {
        if (sink_ == nullptr) {
            break;
        }
        if (event.is_key) {
            // When the key happened, on the loop's clock: recorded delays follow the keyboard,
            // not the moment the UI thread got round to the event.
            const std::int64_t age = steady_now - event.kernel_ms;
            if (age >= 0 && age < 60'000) {
                event.key.seen = loop_now - platform::Millis(age);
            }
            sink_->OnKeyInput(event.key);
        } else {
            sink_->OnButtonInput(event.button);
        }
    }
    return 0;
}

std::unique_ptr<IInputSource> MakeGlobalInputSource(platform::UiLoop& loop) {
    const char* choice = std::getenv("CALVORN_INPUT");
    if (choice != nullptr && std::string_view(choice) == "window") {
        return nullptr;
    }
    return std::make_unique<EvdevInputSource>(loop);
}

}  // namespace calvorn::macro
