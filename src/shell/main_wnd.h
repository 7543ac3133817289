#pragma once

// `CMainWnd`: the program's only top-level window and its switchboard. It builds the main
// layout, starts and stops the device machinery (the scanner in worker slot 0, the lighting
// synchronisation thread in slot 8), fits itself to the screen, lives in the tray until a
// device arrives or the user opens it, answers the messages of the device pages and of other
// processes, runs its timers and routes every UI notification to the current device page, its
// panels or its own features (see notify_routes.h). docs/main-window.md describes the whole
// message table.

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/usb_device.h"
#include "discovery/device_attach.h"
#include "discovery/scanner_thread.h"
#include "discovery/supported_devices.h"
#include "dui/builder.h"
#include "dui/menu.h"
#include "dui/notify_pump.h"
#include "dui/paint_manager.h"
#include "dui/ui_context.h"
#include "hid/hid_backend.h"
#include "macro/device_hook.h"
#include "platform/settings_store.h"
#include "platform/thread_slot.h"
#include "platform/ui_loop.h"
#include "shell/file_chooser.h"
#include "shell/message_prompt.h"
#include "shell/notify_routes.h"
#include "shell/registered_messages.h"
#include "shell/settings/language_switch.h"
#include "shell/settings/settings_windows.h"
#include "shell/window_frame.h"
#include "ui/keys/key_set_handlers.h"
#include "ui/lighting/lighting_handlers.h"
#include "ui/macros/macro_handlers.h"
#include "ui/macros/macro_recording.h"
#include "ui/profiles/profile_handlers.h"

namespace calvorn::shell {

// Window messages the main window answers (Win32 numbers where the protocol has one).
inline constexpr platform::MessageId kMsgActivate = 0x0006;        // wParam 0: deactivated
inline constexpr platform::MessageId kMsgDisplayChange = 0x007E;   // the screen changed
inline constexpr platform::MessageId kMsgPowerBroadcast = 0x0218;  // wParam: kPower*
inline constexpr platform::MessageId kMsgMouseHover = 0x02A1;
inline constexpr platform::MessageId kMsgMouseLeave = 0x02A3;
inline constexpr platform::MessageId kMsgDpiChanged = 0x02E0;  // low word of wParam: DPI
inline constexpr platform::MessageId kMsgTrayIcon = 1025;      // lParam: mouse message
inline constexpr platform::MessageId kMsgInputHook = 1054;     // wParam 1 install, 0 remove
inline constexpr platform::MessageId kMsgDpiTrace = 1224;
inline constexpr platform::MessageId kMsgShowProgress = 3072;   // show "setting_progress"
inline constexpr platform::MessageId kMsgApplyLanguage = 3089;  // wParam: language index
inline constexpr platform::MessageId kMsgOpenSettings = 3093;
inline constexpr platform::MessageId kMsgClearUpdateMark = 3094;
inline constexpr platform::WParam kPowerSuspend = 4;
inline constexpr platform::WParam kPowerResumeAutomatic = 18;
inline constexpr platform::LParam kTrayLeftButtonUp = 514;
inline constexpr platform::LParam kTrayRightButtonUp = 517;

// Timers of the main window (owner timers on the UI loop).
inline constexpr std::uint32_t kTimerFirstFit = 1011;    // 100 ms after "windowinit"
inline constexpr std::uint32_t kTimerTrayMenu = 1032;    // 10 ms after a right click
inline constexpr std::uint32_t kTimerTopmostOff = 1010;  // 10 ms after lifting the window

inline constexpr std::size_t kThreadSlotCount = 20;
inline constexpr std::size_t kScannerSlot = 0;
inline constexpr std::size_t kLightSyncSlot = 8;

// The endpoint of the companion tool that asks for the device table.
inline constexpr std::string_view kCompanionEndpoint = "ViraVide";

struct MainWndOptions {
    // Run the scanner on its own thread in slot 0. Tests that step discovery by hand turn it
    // off and call Scanner()->Cycle() on the UI thread.
    bool scanner_thread = true;
    // The lighting synchronisation thread, started in slot 8 at "windowinit" when given.
    platform::ThreadSlot::Body light_sync;
    // The external firmware updater; it runs in its own folder. Empty: "Update/Pellmor" in
    // the program folder.
    std::filesystem::path updater_program;
    // Makes the device pages by layout class name instead of the built-in classes.
    dui::CreateCallback create_page;
    // Shows the permission notice's one line in the tray icon's tooltip (empty: withdrawn).
    std::function<void(const std::string& text)> access_notice;
    // The file dialog that import and export ask; without one they have nothing to ask and
    // do nothing. Must outlive the window.
    IFileChooser* file_chooser = nullptr;
    // The store that keeps the language choice; null: the current user's. Must outlive the
    // window.
    platform::SettingsStore* settings = nullptr;
    // Runs the settings and about windows; without one they do not open. Must outlive the
    // window.
    IModalRunner* modal_runner = nullptr;
    // Makes the settings window's update tab each time the window opens; may be empty.
    std::function<std::unique_ptr<ISettingsUpdateTab>()> update_tab;
    // Makes the input source that records from every keyboard and mouse (evdev); without
    // one, or when it cannot start, recording sees what reaches Calvorn's own windows.
    std::function<std::unique_ptr<macro::IInputSource>()> global_input;
};

class CMainWnd final : public platform::MessageHandler, public dui::NotifyPump {
public:
    // `backend` and `prompt` must outlive the window.
    CMainWnd(dui::UiContext& context, const RegisteredMessages& messages, hid::HidBackend& backend,
             IMessagePrompt& prompt, MainWndOptions options = {});
    ~CMainWnd() override;
    CMainWnd(const CMainWnd&) = delete;
    CMainWnd& operator=(const CMainWnd&) = delete;

    // Builds "XML_MAIN" and creates the window handle. False when the layout cannot be built.
    bool Create();
    void AttachFrame(IWindowFrame* frame) { frame_ = frame; }

    dui::PaintManager& Manager() { return manager_; }
    platform::WindowHandle Handle() const { return handle_; }
    const discovery::DeviceAttach* Devices() const { return attach_.get(); }
    discovery::ScannerThread* Scanner() const { return scanner_.get(); }
    bool IsInitialised() const { return initialised_; }
    bool LightControlOn() const { return light_control_on_; }
    bool SystemAwake() const { return system_awake_; }
    bool FirmwareAccepted() const { return firmware_accepted_; }
    bool IsHovered() const { return hovered_; }
    // The desktop's file dialog for the panels' import and export; null in tests without one.
    IFileChooser* FileChooser() const { return options_.file_chooser; }
    platform::SettingsStore& Settings() { return *settings_; }
    // The settings, about and skin windows (null before Create).
    SettingsWindows* Windows() const { return windows_.get(); }
    // The interface language: the applied entry of the language list (-1 before "windowinit").
    int LanguageIndex() const { return language_ ? language_->Index() : -1; }
    const LanguageSwitch* Languages() const { return language_.get(); }
    // Applies and saves entry `index` of the language list (message 3089 does the same).
    void ApplyLanguage(int index);
    // The input hook: key capture for the key-setting panel (message 1054) and recording.
    macro::CDeviceHook& Hook() { return *hook_; }
    // The macro panel's handlers (the action menu, the recorder's commands); null before
    // "windowinit".
    ui::MacroHandlers* MacroEditor() const { return macros_.get(); }
    // The recording controller; null before "windowinit".
    ui::MacroRecording* Recording() const { return recording_.get(); }
    // Ends a recording (keeping its rows) or a key capture: the page it served is going away
    // or out of sight (also when the desktop closes the window).
    void EndInputCapture();
    // The screen size read at "windowinit", passed to every device settings write.
    dui::Size ScreenSize() const { return screen_size_; }

    // The text of the status line's notice ("status_notice"): the last user notice, resolved
    // through the language, or empty.
    std::string StatusNotice() const;

    // The page of the visible, selected entry of the device selector, or null.
    device::CTalvexUSBDevice* CurrentPage() const;

    // Shows the no-device notice as needed, shows and restores the window and lifts it above
    // the others for a moment.
    void BringToFront();
    // Sizes the window for its monitor's DPI and centres it; its visibility stays.
    void FitAndShow();
    // Stops every worker slot (signalled together, then waited for one by one) and removes
    // the device pages. Runs once; the destructor calls it too.
    void Shutdown();

    platform::LResult HandleMessage(platform::WindowHandle window, platform::MessageId message,
                                    platform::WParam wparam, platform::LParam lparam) override;

protected:
    void HandleNotify(dui::Notify& notify) override;

private:
    // The lighting panel's notifications ("light_combo_*", "deng_*", "color_option_" N,
    // "custom_*_color_btn", "deng_same_mode", "colorchanged" on "deng_Color_Pallet"). The
    // lighting panel's handlers connect here.
    void OnLightingNotify(dui::Notify& notify);
    void OnKeyboardOption(const dui::Notify& notify, const std::string& name);
    // Message 1054: wParam 1 starts key capture, 0 stops the hook.
    void OnInputHookMessage(platform::WParam wparam);
    // The device list and the page's profile and key-setting panels, during a recording.
    void EnableRecordingLockedPanels(device::CTalvexUSBDevice& page, bool enabled);

    void OnWindowInit();
    void StartThreads();
    bool HandleSystemMessage(platform::MessageId message, platform::WParam wparam,
                             platform::LParam lparam);
    void OnTrayClick(platform::LParam mouse_message);
    void OpenTrayMenu();
    void OnMenuCommand(const dui::MenuCommand& command);
    void OnLightControlRequest(platform::LParam lparam);
    void SetLightControl(bool on);
    // Shows the resolved text of `key` in the status line; an empty key clears it.
    void ShowUserNotice(std::string_view key);
    // Tells the user in the status line which stored files were found damaged since the last
    // call, and where their old content was kept.
    void ShowDamagedFileNotices();
    void SetPagesHostLightControl(bool on);
    void SetPagesRepaint(bool on);
    void AnswerDeviceTableQuery();
    void OnGameEvent(platform::WParam wparam, platform::LParam lparam);
    void ApplyProfileToDevice();
    // Tells the user about a WriteMacros result: -1 "message_text_7", a positive count
    // "message_text_16" with the count, 0 nothing.
    void ReportMacroUpload(int upload);
    // What the macro panel's handlers need from the window.
    ui::MacroHost MacroHost();
    // Asks the desktop's file dialog for a file to import from, or with `save` to export to,
    // captioned with the text of `title_key`; nothing without a dialog or when cancelled.
    std::optional<std::filesystem::path> AskForFile(bool save, std::string_view title_key,
                                                    std::string_view filter,
                                                    const std::string& suggested_name);
    void StartProfileHandlers();
    void CheckFirmware(platform::WParam product_id, platform::LParam version);
    void LaunchUpdater();
    void ExitProgram();
    void OnKeyPicked(int key);
    void OnRestoreDefaults();
    void OnOrvumDpiSlider(int index);
    void OnOrvumDpiEdit(int index);
    void LiftAboveOthers();
    void SetNoDeviceNotice(bool shown);
    bool AnyDevicePresent() const;
    std::unique_ptr<dui::Control> CreateControl(std::string_view class_name);
    void StartDeviceDiscovery();
    template <typename Fn>
    void ForEachLightingPage(Fn fn) const;

    dui::UiContext& context_;
    RegisteredMessages messages_;
    hid::HidBackend& backend_;
    IMessagePrompt& prompt_;
    MainWndOptions options_;
    std::unique_ptr<platform::SettingsStore> own_settings_;
    platform::SettingsStore* settings_ = nullptr;
    std::unique_ptr<LanguageSwitch> language_;
    std::unique_ptr<SettingsWindows> windows_;
    dui::PaintManager manager_;
    platform::WindowHandle handle_ = 0;
    IWindowFrame* frame_ = nullptr;
    std::unique_ptr<dui::Menu> tray_menu_;
    std::shared_ptr<discovery::DeviceList> devices_;
    std::unique_ptr<discovery::DeviceAttach> attach_;
    std::unique_ptr<ui::LightingHandlers> lighting_;
    std::unique_ptr<ui::KeySetHandlers> keys_;
    std::unique_ptr<ui::MacroHandlers> macros_;
    std::unique_ptr<ui::ProfileHandlers> profiles_;
    std::shared_ptr<discovery::ScannerThread> scanner_;
    std::array<std::unique_ptr<platform::ThreadSlot>, kThreadSlotCount> slots_;
    std::unique_ptr<macro::CDeviceHook> hook_;
    std::unique_ptr<ui::MacroRecording> recording_;

    // The game-event messages, registered by name.
    std::array<platform::MessageId, 4> game_messages_{};

    dui::Size screen_size_;
    bool active_ = false;
    bool hovered_ = false;
    bool display_changed_ = false;
    bool fitted_ = false;  // placed on a screen by FitAndShow at least once
    bool light_control_on_ = true;
    bool system_awake_ = true;
    bool firmware_accepted_ = false;
    bool initialised_ = false;
    bool shut_down_ = false;
    std::string notice_key_;  // what the status line's notice shows, as it was given
};

// The registered names that other processes may send to the main window's endpoint: the
// activation, the cooperation messages and the game events.
std::span<const std::string_view> AdmittedMessageNames();

// The groups of those names of which only the latest message counts, so that the endpoint
// coalesces them (platform/ipc_endpoint.h): the game events (each sets the lighting mode and
// saves the profile), and the updater's progress.
std::vector<std::span<const std::string_view>> CoalescedMessageGroups();

}  // namespace calvorn::shell
