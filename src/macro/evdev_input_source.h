#pragma once

// The global input source: every keyboard and mouse of the system, read from the kernel's
// event devices (/dev/input/event*), on X11, Wayland and the console alike. It only opens
// what the user may already read (member of the "input" group, or a rule they installed);
// Calvorn never widens access to input devices itself. Keyboards are told apart from mice by
// what they can report (letter keys; a left button with pointer motion).
//
// With `swallow_keys`, each keyboard is grabbed (EVIOCGRAB) as soon as none of its keys is
// held, so keys reach no other program while the source runs, and Caps Lock, Num Lock and
// Scroll Lock are passed on through a virtual keyboard made with /dev/uinput, so they keep
// working. Without a writable /dev/uinput nothing is grabbed (the desktop would lose its lock
// keys) and Notice() tells the user that keys also reach other programs.
//
// A grab never outlives the source: Stop and the destructor release it, an unplugged
// keyboard releases it with its file, the files are closed on exec and the kernel drops
// every grab of a process that ends, however it ends. A watchdog on the reader thread
// releases every keyboard when the UI thread has not answered for `stall_limit` (a hung
// window must not leave the desktop without a keyboard).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "macro/input_source.h"
#include "platform/ui_loop.h"

namespace calvorn::macro {

// The name of the virtual keyboard that passes the lock keys on.
inline constexpr std::string_view kLockKeysDeviceName = "Calvorn lock keys";

class EvdevInputSource final : public IInputSource, private platform::MessageHandler {
public:
    struct Options {
        std::filesystem::path input_dir = "/dev/input";
        std::filesystem::path uinput = "/dev/uinput";
        std::chrono::milliseconds stall_limit{1500};
        std::chrono::milliseconds heartbeat{250};
    };

    // Construct on the UI thread; events are delivered through `loop`.
    explicit EvdevInputSource(platform::UiLoop& loop);
    EvdevInputSource(platform::UiLoop& loop, Options options);
    ~EvdevInputSource() override;
    EvdevInputSource(const EvdevInputSource&) = delete;
    EvdevInputSource& operator=(const EvdevInputSource&) = delete;

    std::string_view Name() const override { return "evdev"; }
    // False when no keyboard can be read.
    bool Start(IInputSink& sink, bool swallow_keys) override;
    void Stop() override;
    bool IsRunning() const override { return sink_ != nullptr; }
    std::string_view Notice() const override { return notice_; }

    // What the running source holds.
    std::size_t KeyboardCount() const { return keyboards_; }
    std::size_t PointerCount() const { return pointers_; }
    std::size_t GrabbedCount() const { return grabbed_.load(); }
    bool PassesLockKeys() const { return uinput_fd_ >= 0; }
    // True once the watchdog released the keyboards of this run.
    bool ReleasedByWatchdog() const { return stalled_.load(); }

private:
    struct Device {
        int fd = -1;
        bool keyboard = false;
        bool grab_wanted = false;
        bool grabbed = false;
    };
    struct Pending {
        bool is_key = false;
        KeyInput key;
        ButtonInput button;
        std::int64_t kernel_ms = 0;  // the kernel's time stamp, monotonic clock
    };

    platform::LResult HandleMessage(platform::WindowHandle window, platform::MessageId message,
                                    platform::WParam wparam, platform::LParam lparam) override;
    void Run();
    void ReadDevice(Device& device, std::vector<Pending>& out);
    void ReleaseGrabs();
    void ForwardLockKey(std::uint16_t code, std::int32_t value);
    bool CreateLockKeysDevice();

    platform::UiLoop& loop_;
    Options options_;
    platform::WindowHandle window_ = 0;
    IInputSink* sink_ = nullptr;
    std::string_view notice_;
    std::size_t keyboards_ = 0;
    std::size_t pointers_ = 0;
    int uinput_fd_ = -1;
    int wake_fd_ = -1;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> stalled_{false};
    std::atomic<std::size_t> grabbed_{0};
    std::atomic<std::int64_t> ui_alive_ms_{0};
    std::mutex mutex_;
    std::deque<Pending> pending_;
    // Opened by Start, then the reader thread's until Stop has joined it.
    std::vector<Device> devices_;
};

// The global input source of the running program: evdev, unless CALVORN_INPUT=window asks
// for Calvorn's own windows only.
std::unique_ptr<IInputSource> MakeGlobalInputSource(platform::UiLoop& loop);

}  // namespace calvorn::macro
