/*
 * Runs the program's main window. CMainWnd builds the interface from the XML_MAIN layout, routes
 * interface notifications and window messages to the device-attach, lighting, key-set, macro,
 * profile and recording handlers, and answers cooperation messages from other endpoints. Create
 * must run first; the first window-init notification then starts device discovery, the handlers
 * and the background threads, and later ones do nothing. Shutdown stops the threads before the
 * profile handlers and device pages go away. The selected device page is looked up afresh from the
 * selector each time, and HandleMessage drops every non-system message while the system is
 * suspended.
 */
#include "shell/main_wnd.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <limits>
#include <system_error>

#include "device/device_base.h"
#include "device/keyboard_device.h"
#include "dui/attributes.h"
#include "dui/button.h"
#include "dui/container.h"
#include "dui/control.h"
#include "dui/option.h"
#include "dui/progress.h"
#include "macro/window_input_source.h"
#include "platform/folders.h"
#include "platform/ipc_endpoint.h"
#include "platform/process_launch.h"
#include "platform/trace.h"
#include "platform/user_notice.h"
#include "shell/count_format.h"
#include "shell/device_table_record.h"
#include "shell/firmware_gate.h"
#include "shell/screen_placement.h"
#include "storage/damaged_files.h"
#include "ui/lighting/custom_key_paint.h"
#include "ui/macros/macro_handlers.h"

namespace calvorn::shell {
namespace {

// These are one-shot timer delays: the first fit after window init, the tray menu after a right
// click, and the pause before topmost is dropped again.
constexpr platform::Millis kFirstFitDelay{100};
constexpr platform::Millis kTrayMenuDelay{10};
constexpr platform::Millis kTopmostPause{10};

// The constructor registers these one-for-one into game_messages_. Any of them routes to
// OnGameEvent, which does not tell them apart.
constexpr std::string_view kGameMessageNames[] = {"Game_Start", "Game_End", "Game_Kill",
                                                  "Game_Death"};

// These are the message names accepted from other endpoints, as returned by AdmittedMessageNames.
// The last four repeat the entries of kGameMessageNames.
constexpr std::string_view kAdmittedNames[] = {kProductName,
                                               kUpdateProgressName,
                                               kLightControlStateName,
                                               kLightControlRequestName,
                                               kDeviceTableQueryName,
                                               "Game_Start",
                                               "Game_End",
                                               "Game_Kill",
                                               "Game_Death"};

// It is wrapped in an array so update progress can form a group of its own in
// CoalescedMessageGroups.
constexpr std::string_view kUpdateProgressNames[] = {kUpdateProgressName};

// Language keys of the status line's lighting-control switch.
constexpr std::string_view kLightControlOnText = "control_light_on";
constexpr std::string_view kLightControlOffText = "control_light_off";

// The orvum DPI edit's range.
constexpr int kOrvumDpiMin = 200;
// OnOrvumDpiEdit clamps typed values into this range, so 100 becomes 200 and 9000 becomes 6500.
constexpr int kOrvumDpiMax = 6500;

// What the external updater is told to do.
const std::vector<std::string> kUpdaterArguments = {"On", "the", "upgrade"};

// Posts one message to every other endpoint in the runtime folder: the counterpart of a
// broadcast to all top-level application windows.
void BroadcastToEndpoints(std::string_view name, platform::WParam wparam, platform::LParam lparam) {
    // Other endpoints are found as the .sock files beside this program's own socket. Without an
    // own socket path there is no folder to scan, and nothing is sent.
    const std::optional<std::filesystem::path> own = platform::IpcSocketPath(kProductName);
    if (!own) {
        return;
    }
    std::error_code error;
    // With the error_code overload, an unreadable folder ends the loop instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(own->parent_path(), error)) {
        const std::filesystem::path& path = entry.path();
        // Other files and this program's own socket are skipped, so the sender never messages
        // itself. The receiving endpoint's name is the file name without ".sock".
        if (path.extension() != ".sock" || path == *own) {
            continue;
        }
        platform::IpcSend(path.stem().string(), name, wparam, lparam);
    }
}

template <typename T>
T* FindAs(const dui::PaintManager& manager, std::string_view name) {
    // Returns nullptr both when no control has the name and when the control is not a T.
    return dynamic_cast<T*>(manager.FindControl(name));
}

}  // namespace

// The span views the static array, so it stays valid for the program's lifetime.
std::span<const std::string_view> AdmittedMessageNames() {
    return kAdmittedNames;
}

// Returns two groups: the four game messages, and update progress on its own.
std::vector<std::span<const std::string_view>> CoalescedMessageGroups() {
    return {kGameMessageNames, kUpdateProgressNames};
}

CMainWnd::CMainWnd(dui::UiContext& context, const RegisteredMessages& messages,
                   hid::HidBackend& backend, IMessagePrompt& prompt, MainWndOptions options)
    : context_(context),
      messages_(messages),
      backend_(backend),
      prompt_(prompt),
      options_(std::move(options)),
      manager_(context) {
    // One slot is made per background thread here. Nothing starts them until StartThreads.
    for (std::size_t i = 0; i < kThreadSlotCount; ++i) {
        // The scanner's slot pumps sent messages while it waits: the scanner may be blocked
        // in a send to this window.
        slots_[i] = std::make_unique<platform::ThreadSlot>(
            platform::StopTexts::kShutdown, i == kScannerSlot ? &context.Loop() : nullptr);
    }
    // Each game message is registered once here. HandleMessage compares incoming ids against these
    // values.
    for (std::size_t i = 0; i < game_messages_.size(); ++i) {
        game_messages_[i] = platform::RegisterWindowMessage(kGameMessageNames[i]);
    }
    // An injected settings store is used as given and not owned. Otherwise the window owns one,
    // and settings_ points at whichever is in use.
    settings_ = options_.settings;
    if (settings_ == nullptr) {
        own_settings_ = std::make_unique<platform::SettingsStore>();
        settings_ = own_settings_.get();
    }
    // This is the default path for LaunchUpdater when none was supplied: the Update folder under
    // the program folder.
    if (options_.updater_program.empty()) {
        options_.updater_program = platform::ProgramFolder() / "Update" / "Pellmor";
    }
    // The hook always gets a window input source, plus a global source when a factory is supplied.
    // It exists from construction on, because EndInputCapture calls it unconditionally, even from
    // the destructor.
    hook_ = std::make_unique<macro::CDeviceHook>(
        context.Loop(), std::make_unique<macro::WindowInputSource>(context.Loop()),
        options_.global_input ? options_.global_input() : nullptr);
}

// Shutdown runs first, so the threads have stopped before timers and the window go. It returns at
// once if it already ran.
CMainWnd::~CMainWnd() {
    Shutdown();
    tray_menu_.reset();
    // This kills any pending one-shot timers, whose lambdas capture this.
    context_.Loop().KillTimers(this);
    if (handle_ != 0) {
        context_.Loop().DestroyWindow(handle_);
    }
    // The window stops receiving notifications before its members are destroyed.
    manager_.RemoveNotifier(this);
}

// Returns false, with no notifier added and no window made, when the XML_MAIN layout cannot be
// built.
bool CMainWnd::Create() {
    dui::Builder builder(manager_);
    std::unique_ptr<dui::Control> root = builder.Build("XML_MAIN");
    if (!root) {
        return false;
    }
    manager_.AddNotifier(this);
    manager_.SetRoot(std::move(root));
    handle_ = context_.Loop().CreateWindow(this);
    platform::Trace("InitWindow");
    // The built-in language until the saved choice is applied.
    context_.LoadLanguage(BuiltInLanguage().file);
    // The language switch reads the language list and the settings store here. The saved choice is
    // applied later, in OnWindowInit.
    language_ = std::make_unique<LanguageSwitch>(context_, manager_, *settings_,
                                                 ReadLanguageList(LanguageListFile()));
    SettingsWindowsOptions windows;
    windows.runner = options_.modal_runner;
    windows.chooser = options_.file_chooser;
    windows.update_tab = options_.update_tab;
    windows.version = CALVORN_VERSION;
    // SettingsWindows is given handle_, so it is built only after CreateWindow has set it.
    windows_ =
        std::make_unique<SettingsWindows>(context_, manager_, handle_, prompt_, std::move(windows));
    return true;
}

// --- notifications ---

void CMainWnd::HandleNotify(dui::Notify& notify) {
    // A notification without a sender gets an empty name.
    const std::string name = notify.sender != nullptr ? notify.sender->GetName() : std::string();
    // Timer notifications are not traced; every other type and sender name is.
    if (notify.type != "timer") {
        platform::Trace(notify.type);
        platform::Trace(name);
    }
    // The route is chosen from the notification type and sender name. For numbered controls, the
    // number arrives in target.index.
    const NotifyTarget target = RouteNotification(notify.type, name);
    switch (target.route) {
        case NotifyRoute::kWindowInit:
            OnWindowInit();
            break;
        case NotifyRoute::kWindowSize:
            // Only the first size notification after a display change refits the window. Other
            // resizes leave the placement alone.
            if (display_changed_) {
                display_changed_ = false;
                FitAndShow();
            }
            break;
        case NotifyRoute::kLighting:
            OnLightingNotify(notify);
            break;
        case NotifyRoute::kCloseButton:
        case NotifyRoute::kHideWindow:
            // Closing only hides the window; the program stays in the tray until "exit". A
            // recording ends with it: nobody could press its stop button.
            EndInputCapture();
            if (frame_ != nullptr) {
                frame_->Hide();
            }
            break;
        case NotifyRoute::kLightControlToggle:
            // The new state is applied locally and then broadcast with wparam 1 and lparam 1 for
            // on or 0 for off.
            SetLightControl(!light_control_on_);
            BroadcastToEndpoints(kLightControlStateName, 1, light_control_on_ ? 1 : 0);
            break;
        case NotifyRoute::kMinimize:
            if (frame_ != nullptr) {
                frame_->Minimize();
            }
            break;
        case NotifyRoute::kMaximize:
            if (frame_ != nullptr) {
                frame_->Maximize();
            }
            break;
        case NotifyRoute::kRestore:
            if (frame_ != nullptr) {
                frame_->Restore();
            }
            break;
        case NotifyRoute::kKeyPicked:
            OnKeyPicked(target.index);
            break;
        case NotifyRoute::kKeyBand:
            // A banded key is first offered to custom lighting paint. The key-set panel picks it
            // only when painting did not take it.
            if (device::CTalvexUSBDevice* page = CurrentPage(); page && notify.sender) {
                if (!ui::PaintBandedKeys(*page, *notify.sender) && keys_) {
                    keys_->PickBandedKeys(*notify.sender);
                }
            }
            break;
        case NotifyRoute::kRestoreDefaults:
            OnRestoreDefaults();
            break;
        case NotifyRoute::kFunctionTab:
            if (device::CTalvexUSBDevice* page = CurrentPage()) {
                // Switching the function tab prepares the macro panel for the page, then shows any
                // queued damaged-file notices.
                page->SelectFunctionTab(target.index);
                ui::MacroHandlers::PreparePanel(*page);
                ShowDamagedFileNotices();
            }
            break;
        case NotifyRoute::kMacroEditor:
            if (macros_) {
                macros_->HandleNotify(notify);
            }
            // Notices are shown whether or not macro handlers exist.
            ShowDamagedFileNotices();
            break;
        case NotifyRoute::kOrvumDpiSlider:
            OnOrvumDpiSlider(target.index);
            break;
        case NotifyRoute::kOrvumDpiEdit:
            OnOrvumDpiEdit(target.index);
            break;
        case NotifyRoute::kKeyboardOptions:
            OnKeyboardOption(notify, name);
            break;
        case NotifyRoute::kMousePage:
            // The polling rate options share their name with the keyboard page's.
            OnKeyboardOption(notify, name);
            break;
        case NotifyRoute::kSettingsWindow:
            windows_->OpenSettings(*language_, SettingsPlacement::kBelowGear);
            break;
        case NotifyRoute::kSkinFrame:
            if (notify.sender != nullptr) {
                windows_->OpenSkinFrame(*notify.sender);
            }
            break;
        case NotifyRoute::kProfileList:
            if (profiles_) {
                profiles_->HandleNotify(notify);
            }
            break;
        case NotifyRoute::kKeySettingPanel:
            if (keys_) {
                keys_->HandleNotify(notify);
            }
            break;
        case NotifyRoute::kInputHook:
            // Focus on the hook control sends 1 and loss of focus sends 0 to OnInputHookMessage,
            // which starts or stops single-key capture.
            context_.Loop().SendMessage(handle_, kMsgInputHook, notify.type == "setfocus" ? 1 : 0,
                                        0);
            break;
        case NotifyRoute::kDeviceSwitched:
            // Another device was chosen: the hook listened for the page that is gone.
            EndInputCapture();
            break;
        case NotifyRoute::kMacroRecorder:
            if (recording_) {
                recording_->OnRecorderClick(name);
            }
            break;
        case NotifyRoute::kNone:
        case NotifyRoute::kRecoilPanel:
        case NotifyRoute::kHeadsetPanel:
        case NotifyRoute::kSystemControlPanel:
        case NotifyRoute::kDeviceListPaging:
            // The program has no such panel or window: the notification ends here.
            break;
    }
}

// Only 1 and 0 act; other values are ignored. Starting captures single keys for this window.
void CMainWnd::OnInputHookMessage(platform::WParam wparam) {
    if (wparam == 1) {
        hook_->StartHook(0, macro::kModeSingleKey, handle_, true, true);
    } else if (wparam == 0) {
        hook_->StopHook();
    }
}

// Stops any macro recording, then the hook. Close, device switch and shutdown use it, and
// DeviceAttach gets it as its first hook.
void CMainWnd::EndInputCapture() {
    if (recording_) {
        recording_->Stop();
    }
    hook_->StopHook();
}

// Recording locks the device selector and the page's profile and key-set items. Controls that are
// not found are skipped.
void CMainWnd::EnableRecordingLockedPanels(device::CTalvexUSBDevice& page, bool enabled) {
    for (dui::Control* control :
         {manager_.FindControl(discovery::kSelectorLayoutName),
          page.FindByName("DeviceProfileItem"), page.FindByName("KeySetControlItem")}) {
        if (control != nullptr) {
            control->SetEnabled(enabled);
        }
    }
}

void CMainWnd::OnLightingNotify(dui::Notify& notify) {
    if (lighting_) {
        lighting_->HandleNotify(notify);
    }
}

// Does nothing unless the current page is a keyboard. checked is 1 only for a selected option
// control, so buttons and sliders pass 0.
void CMainWnd::OnKeyboardOption(const dui::Notify& notify, const std::string& name) {
    auto* keyboard = dynamic_cast<device::CTalvexKeyboardDevice*>(CurrentPage());
    if (keyboard == nullptr || notify.sender == nullptr) {
        return;
    }
    using device::KeyboardOption;
    const auto* option = dynamic_cast<const dui::Option*>(notify.sender);
    const int checked = option != nullptr && option->IsSelected() ? 1 : 0;
    const auto named = [&name](std::string_view expected) {
        return dui::EqualsNoCase(name, expected);
    };
    // For a name such as polling_rate_option_3, the prefix must equal "polling_rate_option_" and
    // the index becomes the value sent to the keyboard.
    const std::optional<dui::IndexedName> indexed = dui::SplitIndexedName(name);
    const auto numbered = [&indexed](std::string_view prefix) {
        return indexed && dui::EqualsNoCase(indexed->prefix, prefix);
    };
    if (named("winlockflag_option")) {
        keyboard->SetKeyboardOption(KeyboardOption::kWinLock, checked);
    } else if (named("wflag_option")) {
        keyboard->SetKeyboardOption(KeyboardOption::kWFlag, checked);
    } else if (named("6flag_option")) {
        keyboard->SetKeyboardOption(KeyboardOption::kKey6Flag, checked);
    } else if (numbered("polling_rate_option_") && checked == 1) {
        keyboard->SetKeyboardOption(KeyboardOption::kPollingRate, indexed->index);
    } else if (numbered("repeat_delay_check_") && checked == 1) {
        keyboard->SetKeyboardOption(KeyboardOption::kRepeatDelay, indexed->index);
    } else if (named("reset_repeat_btn")) {
        keyboard->SetKeyboardOption(KeyboardOption::kRepeatReset, 0);
    } else if (named("repeat_rate_slider")) {
        if (const auto* slider = dynamic_cast<const dui::Progress*>(notify.sender)) {
            keyboard->SetKeyboardOption(KeyboardOption::kRepeatRate, slider->GetValue());
        }
    }
}

// Custom lighting paint gets the click first. When it uses the key, key-set editing never sees it.
void CMainWnd::OnKeyPicked(int key) {
    device::CTalvexUSBDevice* page = CurrentPage();
    if (page != nullptr && ui::PaintClickedKey(*page, key)) {
        return;
    }
    // Keys are picked for editing on the page's key tab only.
    if (keys_) {
        keys_->PickKey(key);
    }
}

// Needs a current page. Only an answer of 1 to message_text_22 restores the defaults and writes
// the key list and parameters to the device.
void CMainWnd::OnRestoreDefaults() {
    device::CTalvexUSBDevice* page = CurrentPage();
    if (page == nullptr) {
        return;
    }
    MessageRequest request;
    request.text = "message_text_22";
    request.buttons = 1;
    request.dpi = manager_.GetDpi();
    if (prompt_.ShowMessage(request) != 1) {
        return;
    }
    // The page may have gone while the question was open.
    page = CurrentPage();
    if (page == nullptr) {
        return;
    }
    page->RestoreDefaults();
    page->WriteKeyList(0);
    // The parameters carry the screen size measured at window init.
    page->WriteParameters(0, 0, 1, screen_size_.cx, screen_size_.cy);
}

// Copies the slider value into the edit with the same numeric suffix; nothing happens if either
// control is missing.
void CMainWnd::OnOrvumDpiSlider(int index) {
    const std::string suffix = std::to_string(index);
    auto* slider = FindAs<dui::Progress>(manager_, "orvum_DPI_slider_" + suffix);
    dui::Control* edit = manager_.FindControl("orvum_DPI_edit_" + suffix);
    if (slider == nullptr || edit == nullptr) {
        return;
    }
    edit->SetText(std::to_string(slider->GetValue()));
}

void CMainWnd::OnOrvumDpiEdit(int index) {
    const std::string suffix = std::to_string(index);
    dui::Control* edit = manager_.FindControl("orvum_DPI_edit_" + suffix);
    if (edit == nullptr) {
        return;
    }
    const std::string text = edit->GetText();
    long long value = 0;
    // from_chars takes an optional '-' and digits only, stopping at the first other character, so
    // "300abc" reads 300. Out-of-range text clamps toward its sign: a huge negative gives 200, a
    // huge positive 6500. Empty or unparsable text reads 0, which then clamps to 200.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        value = text.starts_with('-') ? kOrvumDpiMin : kOrvumDpiMax;
    } else if (error != std::errc() || end == text.data()) {
        value = 0;
    }
    // Clamping happens after parsing, so "7000" becomes 6500. The edit is rewritten, so it always
    // shows the value the slider gets.
    const int clamped = static_cast<int>(std::clamp<long long>(value, kOrvumDpiMin, kOrvumDpiMax));
    edit->SetText(std::to_string(clamped));
    if (auto* slider = FindAs<dui::Progress>(manager_, "orvum_DPI_slider_" + suffix)) {
        slider->SetValue(clamped);
    }
}

// --- start-up ---

void CMainWnd::OnWindowInit() {
    // Window init may be notified more than once; everything below runs only the first time.
    if (initialised_) {
        return;
    }
    // Other endpoints are told at start that light control is on.
    BroadcastToEndpoints(kLightControlStateName, 1, 1);
    language_->ApplyStartLanguage();
    windows_->RestoreSkin();
    if (frame_ != nullptr) {
        // The screen size is measured once here and used by every later parameter write. The
        // window stays hidden until the first fit.
        const dui::Rect monitor = frame_->MonitorGeometry();
        screen_size_ = {monitor.Width(), monitor.Height()};
        frame_->Hide();
    }
    // Discovery comes first because StartThreads hands the scanner and lighting handlers built
    // there to the threads.
    StartDeviceDiscovery();
    StartThreads();
    // The first fit runs once, after kFirstFitDelay, and redraws the interface.
    context_.Loop().SetTimer(
        this, kTimerFirstFit, kFirstFitDelay,
        [this] {
            FitAndShow();
            manager_.Invalidate();
        },
        platform::UiLoop::TimerMode::kOnce);
    initialised_ = true;
}

// Builds the device list, the attach logic and every handler. Their lambdas call back into this
// window, so none of them may outlive it.
void CMainWnd::StartDeviceDiscovery() {
    devices_ = std::make_shared<discovery::DeviceList>();
    attach_ = std::make_unique<discovery::DeviceAttach>(
        manager_, devices_, handle_,
        [this](std::string_view class_name) { return CreateControl(class_name); },
        discovery::DeviceAttach::Hooks{[this] { EndInputCapture(); }, [this] { BringToFront(); },
                                       options_.access_notice});
    lighting_ = std::make_unique<ui::LightingHandlers>(
        ui::LightingHost{.current_page = [this] { return CurrentPage(); },
                         .device_lists = [this] { return ui::DeviceListsOf(attach_.get()); },
                         .screen_size = [this] { return screen_size_; },
                         .select_custom_mode = ui::SelectCustomGroup,
                         .custom_colouring =
                             [](device::CTalvexUSBDevice& page, bool lit) {
                                 if (auto* keyboard =
                                         dynamic_cast<device::CTalvexKeyboardDevice*>(&page)) {
                                     keyboard->CustomFill(lit);
                                 }
                             }},
        context_.Loop().GetClock());
    keys_ = std::make_unique<ui::KeySetHandlers>(
        ui::KeySetHost{.current_page = [this] { return CurrentPage(); },
                       .report_macro_upload = [this](int upload) { ReportMacroUpload(upload); }});
    macros_ = std::make_unique<ui::MacroHandlers>(MacroHost());
    StartProfileHandlers();
    recording_ = std::make_unique<ui::MacroRecording>(ui::MacroRecordingHost{
        .loop = &context_.Loop(),
        .hook = hook_.get(),
        .window = handle_,
        .current_page = [this] { return CurrentPage(); },
        .enable_panels = [this](device::CTalvexUSBDevice& page,
                                bool enabled) { EnableRecordingLockedPanels(page, enabled); },
        .notice = [this](std::string_view key) { ShowUserNotice(key); }});
    // The record command is wired only once both the macro handlers and the recorder exist,
    // because MacroHost leaves record_command empty.
    macros_->SetRecordCommand(
        [this](std::string_view command) { recording_->OnRecordCommand(command); });
    // The scanner is shared, so the thread lambda in StartThreads keeps it alive. It gets this
    // window's handle and the instance_activate id.
    scanner_ = std::make_shared<discovery::ScannerThread>(backend_, devices_, context_.Loop(),
                                                          handle_, messages_.instance_activate);
}

void CMainWnd::StartProfileHandlers() {
    ui::ProfileHost host;
    host.current_page = [this] { return CurrentPage(); };
    host.screen_size = [this] { return screen_size_; };
    // confirm is true only for an answer of 1. tell shows the message with default buttons and
    // ignores the answer.
    host.confirm = [this](std::string_view key) {
        MessageRequest request;
        request.text = key;
        request.buttons = 1;
        request.dpi = manager_.GetDpi();
        return prompt_.ShowMessage(request) == 1;
    };
    host.tell = [this](std::string_view key) {
        MessageRequest request;
        request.text = key;
        request.dpi = manager_.GetDpi();
        prompt_.ShowMessage(request);
    };
    host.report_macro_upload = [this](int result) { ReportMacroUpload(result); };
    host.choose_file = [this](bool save, const std::string& suggested_name) {
        return AskForFile(save, save ? "profile_export_title" : "profile_import_title",
                          ui::kProfileFileFilter, suggested_name);
    };
    profiles_ = std::make_unique<ui::ProfileHandlers>(std::move(host), context_.Loop());
}

void CMainWnd::StartThreads() {
    // The scanner thread starts only when the options ask for it. Light sync uses an injected body
    // when given, otherwise the lighting handlers' own.
    if (options_.scanner_thread) {
        slots_[kScannerSlot]->Start(
            [scanner = scanner_](platform::ManualResetEvent& stop) { scanner->Run(stop); });
    }
    if (options_.light_sync) {
        slots_[kLightSyncSlot]->Start(options_.light_sync);
    } else if (lighting_) {
        slots_[kLightSyncSlot]->Start(lighting_->SyncThreadBody());
    }
}

// An injected page factory takes over every class. Otherwise only TalvexKeyboardDevice is known,
// and any other class gets nullptr.
std::unique_ptr<dui::Control> CMainWnd::CreateControl(std::string_view class_name) {
    if (options_.create_page) {
        return options_.create_page(class_name);
    }
    if (class_name == "TalvexKeyboardDevice") {
        return std::make_unique<device::CTalvexKeyboardDevice>(backend_);
    }
    return nullptr;
}

// Runs from the destructor and from the destroy message; the flag makes every later call return at
// once.
void CMainWnd::Shutdown() {
    if (shut_down_) {
        return;
    }
    shut_down_ = true;
    platform::Trace("退出测试");
    EndInputCapture();
    if (frame_ != nullptr) {
        frame_->Hide();
    }
    // Every slot is signalled before any is stopped, so all threads wind down together instead of
    // one after another.
    for (auto& slot : slots_) {
        slot->SignalStop();
    }
    for (auto& slot : slots_) {
        slot->Stop();
    }
    // A synchronisation thread that did not stop in time must not reach the pages removed next.
    if (lighting_) {
        lighting_->ForgetDevices();
    }
    // A profile switch still waiting on its timer must not reach the pages removed next.
    profiles_.reset();
    // Device teardown comes last, after the threads and profile handlers that could reach the
    // pages.
    if (attach_) {
        attach_->Shutdown();
    }
}

// --- devices ---

device::CTalvexUSBDevice* CMainWnd::CurrentPage() const {
    // The current page is the device of the first entry that is both visible and selected. There
    // is none when the selector or such an entry is missing.
    auto* selector = FindAs<dui::Container>(manager_, discovery::kSelectorLayoutName);
    if (selector == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < selector->GetCount(); ++i) {
        dui::Control* item = selector->GetItemAt(i);
        auto* entry = dynamic_cast<device::IDeviceSelectorEntry*>(item);
        if (entry != nullptr && item->IsVisible() && entry->IsSelected()) {
            return entry->Device();
        }
    }
    return nullptr;
}

// False before device discovery has started.
bool CMainWnd::AnyDevicePresent() const {
    return attach_ && attach_->AnyEntryVisible();
}

template <typename Fn>
void CMainWnd::ForEachLightingPage(Fn fn) const {
    if (!attach_) {
        return;
    }
    // Visits keyboards, then mice, then mousepads, and nothing before discovery has started.
    for (const auto* list : {&attach_->Keyboards(), &attach_->Mice(), &attach_->Mousepads()}) {
        for (device::CTalvexUSBDevice* page : *list) {
            fn(*page);
        }
    }
}

void CMainWnd::SetPagesHostLightControl(bool on) {
    ForEachLightingPage([on](device::CTalvexUSBDevice& page) { page.SetHostLightControl(on); });
}

void CMainWnd::SetPagesRepaint(bool on) {
    ForEachLightingPage([on](device::CTalvexUSBDevice& page) { page.SetRepaintKeyPanel(on); });
}

// Keeps the flag, the status text and every page's host light control in step.
void CMainWnd::SetLightControl(bool on) {
    light_control_on_ = on;
    if (dui::Control* status = manager_.FindControl("control_light_status")) {
        status->SetText(on ? kLightControlOnText : kLightControlOffText);
    }
    SetPagesHostLightControl(on);
}

// Values other than 0 and 1 are ignored.
void CMainWnd::OnLightControlRequest(platform::LParam lparam) {
    if (lparam == 0 || lparam == 1) {
        SetLightControl(lparam == 1);
    }
}

// The supported-device table goes to the companion endpoint, with this window's handle as wparam.
void CMainWnd::AnswerDeviceTableQuery() {
    const auto record = MakeDeviceTableRecord(discovery::kSupportedDevices);
    platform::IpcSend(kCompanionEndpoint, kDeviceTableQueryName, handle_, kDeviceTableRecordTag,
                      record);
}

// A wparam above 2, no current page, or an lparam outside 0..255 is ignored. Otherwise lparam
// becomes the lighting mode byte: lparam 3 sets mode 3, which is then saved, shown and written.
void CMainWnd::OnGameEvent(platform::WParam wparam, platform::LParam lparam) {
    device::CTalvexUSBDevice* page = CurrentPage();
    if (wparam > 2 || page == nullptr || lparam < 0 || lparam > 0xFF) {
        return;
    }
    if (device::IDeviceSelectorEntry* entry = page->SelectorEntry()) {
        // The page leaves synchronised lighting before its own mode is set.
        entry->SetSynchronised(false);
    }
    page->SetSyncLighting(false);
    device::LightParameters parameters = page->LightParams();
    parameters.mode = static_cast<std::uint8_t>(lparam);
    page->SetLightParameters(parameters.FirstWord(), parameters.SecondWord(),
                             parameters.kind_specific, parameters.custom_slot);
    page->SaveProfile();
    page->RefreshPage();
    page->WriteParameters(0, 0, 1, screen_size_.cx, screen_size_.cy);
}

// Remembers the key so ApplyLanguage can show it again. An empty key hides the label and shows the
// spacer.
void CMainWnd::ShowUserNotice(std::string_view key) {
    notice_key_ = std::string(key);
    const std::string text = key.empty() ? std::string() : context_.Language().Resolve(key);
    if (!text.empty()) {
        platform::TraceFormat("status: %s", text.c_str());
    }
    if (dui::Control* label = manager_.FindControl("status_notice")) {
        label->SetText(text);
        label->SetVisible(!text.empty());
    }
    // The notice takes the spacer's room, so the progress bar stays at the right either way.
    if (dui::Control* spacer = manager_.FindControl("status_spacer")) {
        spacer->SetVisible(text.empty());
    }
}

void CMainWnd::ShowDamagedFileNotices() {
    const std::vector<storage::DamagedFileNotice> notices = storage::TakeDamagedFileNotices();
    if (notices.empty()) {
        return;
    }
    const std::string format = context_.Language().Resolve("stored_file_damaged");
    std::string text;
    // Notices are joined with spaces, and a missing copy shows as "-". With the format "%s kept as
    // %s", a notice for a.cfg without a copy reads "a.cfg kept as -".
    for (const storage::DamagedFileNotice& notice : notices) {
        text += (text.empty() ? "" : " ") +
                FormatPaths(format, notice.file.string(),
                            notice.copy.empty() ? std::string("-") : notice.copy.string());
    }
    // The text is no language key, so the status line shows it as it stands.
    ShowUserNotice(text);
}

std::string CMainWnd::StatusNotice() const {
    const dui::Control* label = manager_.FindControl("status_notice");
    return label != nullptr ? label->GetText() : std::string();
}

// Prepares the macro panel, loads the profile, then writes the parameters, macros and key list for
// the current page.
void CMainWnd::ApplyProfileToDevice() {
    device::CTalvexUSBDevice* page = CurrentPage();
    if (page == nullptr) {
        return;
    }
    ui::MacroHandlers::PreparePanel(*page);
    page->LoadCurrentProfile();
    page->WriteParameters(0, 0, 1, screen_size_.cx, screen_size_.cy);
    ReportMacroUpload(page->WriteMacros());
    // The message may have been answered after the page went away.
    if (device::CTalvexUSBDevice* current = CurrentPage(); current == page) {
        page->WriteKeyList(0);
    }
}

// A negative upload shows message_text_7, a positive one shows the count in message_text_16, and
// zero shows nothing.
void CMainWnd::ReportMacroUpload(int upload) {
    if (upload < 0) {
        MessageRequest request;
        request.text = "message_text_7";
        request.dpi = manager_.GetDpi();
        prompt_.ShowMessage(request);
    } else if (upload > 0) {
        // The translated text is a format for the count; the hidden label resolves it.
        std::string format = "message_text_16";
        // If the hidden label is missing, the key itself is the format. It has no "%d", so
        // FormatCount returns it unchanged.
        if (dui::Control* label = manager_.FindControl("str_test")) {
            label->SetText("message_text_16");
            format = label->GetText();
        }
        MessageRequest request;
        request.text = FormatCount(format, upload);
        request.text_is_key = false;
        request.dpi = manager_.GetDpi();
        prompt_.ShowMessage(request);
    }
}

// Without a file chooser, every request reads as cancelled.
std::optional<std::filesystem::path> CMainWnd::AskForFile(bool save, std::string_view title_key,
                                                          std::string_view filter,
                                                          const std::string& suggested_name) {
    if (options_.file_chooser == nullptr) {
        return std::nullopt;
    }
    FileChoice choice;
    choice.mode = save ? FileChoice::Mode::kSave : FileChoice::Mode::kOpen;
    choice.title = context_.Language().Resolve(title_key);
    choice.filter = std::string(filter);
    choice.suggested_name = suggested_name;
    return options_.file_chooser->ChooseFile(choice);
}

ui::MacroHost CMainWnd::MacroHost() {
    const auto ask = [this](std::string_view key, int buttons) {
        MessageRequest request;
        request.text = std::string(key);
        request.buttons = buttons;
        request.dpi = manager_.GetDpi();
        return prompt_.ShowMessage(request) == 1;
    };
    return ui::MacroHost{
        .current_page = [this] { return CurrentPage(); },
        .confirm = [ask](std::string_view key) { return ask(key, 1); },
        .tell = [ask](std::string_view key) { ask(key, 0); },
        .notice = [this](std::string_view key) { ShowUserNotice(key); },
        .choose_file =
            [this](bool save, const std::string& suggested) {
                return AskForFile(save, save ? "macro_export_title" : "macro_import_title",
                                  ui::kMacroFileFilter, suggested);
            },
        .write_macros =
            [this](device::CTalvexUSBDevice& page) { ReportMacroUpload(page.WriteMacros()); },
        .record_command = {}};
}

// Ids above 0xFFFF and unknown products are ignored. A version at or above the minimum marks the
// firmware accepted.
void CMainWnd::CheckFirmware(platform::WParam product_id, platform::LParam version) {
    if (product_id > 0xFFFF) {
        return;
    }
    const std::optional<FirmwareRule> rule =
        FindFirmwareRule(static_cast<std::uint16_t>(product_id));
    if (!rule) {
        return;
    }
    if (version >= rule->minimum_version) {
        firmware_accepted_ = true;
        return;
    }
    // While firmware_accepted_ is false, left tray clicks no longer hide the no-device notice.
    firmware_accepted_ = false;
    SetNoDeviceNotice(true);
    MessageRequest request;
    request.text = "KB_Update_Text";
    request.buttons = 1;
    request.dpi = manager_.GetDpi();
    // The question offers an update: only OK acts on it, Cancel leaves everything as it is.
    if (prompt_.ShowMessage(request) != 1) {
        return;
    }
    // Both exit rules act the same once OK is chosen; the updater rule keeps the program running.
    switch (rule->after_prompt) {
        case FirmwareAfterPrompt::kExitWhenConfirmed:
        case FirmwareAfterPrompt::kExitAlways:
            ExitProgram();
            break;
        case FirmwareAfterPrompt::kUpdaterOrExit:
            LaunchUpdater();
            break;
    }
}

// The updater starts in its own folder with kUpdaterArguments. A failed start is only traced.
void CMainWnd::LaunchUpdater() {
    const std::filesystem::path& program = options_.updater_program;
    if (!platform::LaunchProcess(program, kUpdaterArguments, program.parent_path())) {
        platform::TraceFormat("cannot start the firmware updater %s", program.c_str());
    }
}

// Secondary windows close first. With a frame, the window is hidden and closed through it; without
// one, the loop quits directly.
void CMainWnd::ExitProgram() {
    windows_->CloseWindows();
    if (frame_ != nullptr) {
        frame_->Hide();
        frame_->Close();
    } else {
        context_.Loop().Quit(0);
    }
}

// The redraw, the notice and page re-texting and the window update happen only when Apply reports
// success.
void CMainWnd::ApplyLanguage(int index) {
    if (language_ && language_->Apply(index)) {
        manager_.NeedUpdate();
        manager_.Invalidate();
        // The status line's notice was resolved when it came; it is told again in the new
        // language.
        ShowUserNotice(std::string(notice_key_));
        ForEachLightingPage([](device::CTalvexUSBDevice& page) { page.RetextPage(); });
        windows_->LanguageChanged();
    }
}

// --- window placement ---

void CMainWnd::SetNoDeviceNotice(bool shown) {
    if (dui::Control* notice = manager_.FindControl(discovery::kNoDeviceNoticeName)) {
        notice->SetVisible(shown);
    }
}

// Topmost is set now and cleared by a one-shot timer after kTopmostPause. This lifts the window
// above others without keeping it there.
void CMainWnd::LiftAboveOthers() {
    if (frame_ == nullptr) {
        return;
    }
    frame_->SetTopmost(true);
    context_.Loop().SetTimer(
        this, kTimerTopmostOff, kTopmostPause,
        [this] {
            if (frame_ != nullptr) {
                frame_->SetTopmost(false);
            }
        },
        platform::UiLoop::TimerMode::kOnce);
}

void CMainWnd::BringToFront() {
    SetNoDeviceNotice(!AnyDevicePresent());
    if (frame_ == nullptr) {
        return;
    }
    frame_->Restore();
    LiftAboveOthers();
}

// Lays out at 96 DPI with the base size, then switches to the monitor's DPI, so every fit scales
// from the same base.
void CMainWnd::FitAndShow() {
    if (frame_ == nullptr) {
        return;
    }
    // A hidden or minimised window is restored for the fit and hidden again afterwards, so fitting
    // never changes whether it shows.
    const bool shown = frame_->IsVisible() && !frame_->IsMinimized();
    if (!shown) {
        frame_->Restore();
    }
    const dui::Rect monitor = frame_->MonitorGeometry();
    // The monitor's DPI is worked out from its pixel size before the layout is reset to 96.
    const int dpi = DpiForMonitor({monitor.Width(), monitor.Height()});
    context_.SetDpiForAll(96);
    manager_.SetWindowSize(kMainWindowBaseSize);
    if (dui::IWindowHost* host = manager_.GetHost()) {
        host->ResizeWindow(kMainWindowBaseSize);
    }
    context_.SetDpiForAll(dpi);
    frame_->CenterOnScreen();
    fitted_ = true;
    if (shown) {
        frame_->Show();
    } else {
        frame_->Hide();
    }
}

// --- tray ---

void CMainWnd::OnTrayClick(platform::LParam mouse_message) {
    // A right button release opens the tray menu after kTrayMenuDelay. A left release toggles the
    // window. Other mouse messages do nothing.
    if (mouse_message == kTrayRightButtonUp) {
        context_.Loop().SetTimer(
            this, kTimerTrayMenu, kTrayMenuDelay, [this] { OpenTrayMenu(); },
            platform::UiLoop::TimerMode::kOnce);
        return;
    }
    if (mouse_message != kTrayLeftButtonUp || frame_ == nullptr) {
        return;
    }
    const bool shown = frame_->IsVisible() && !frame_->IsMinimized();
    // Open settings windows close on every left click.
    windows_->CloseWindows();
    // The notice shows when no device is present. It is hidden only when a device is present and
    // its firmware was accepted.
    if (!AnyDevicePresent()) {
        SetNoDeviceNotice(true);
    } else if (firmware_accepted_) {
        SetNoDeviceNotice(false);
    }
    if (shown) {
        frame_->Hide();
        return;
    }
    frame_->Show();
    // Fitted once, the window keeps the place the user gave it (screen changes fit it anew).
    if (!fitted_) {
        FitAndShow();
    }
    frame_->Restore();
    LiftAboveOthers();
    manager_.NeedUpdate();
    manager_.Invalidate();
}

void CMainWnd::OpenTrayMenu() {
    dui::IWindowHost* host = manager_.GetHost();
    if (host == nullptr) {
        return;
    }
    // Any earlier menu is destroyed before a new one opens.
    tray_menu_.reset();
    const dui::Rect area = frame_ != nullptr ? frame_->AvailableGeometry() : dui::Rect{};
    // The placement comes from the cursor and the free screen area. Without a frame, the area is
    // an empty rectangle.
    const MenuPlacement placement = TrayMenuPlacement(host->CursorScreenPos(), area);
    tray_menu_ =
        dui::Menu::Create(manager_, "menu.xml", placement.point, placement.align,
                          [this](const dui::MenuCommand& command) { OnMenuCommand(command); });
}

void CMainWnd::OnMenuCommand(const dui::MenuCommand& command) {
    if (dui::EqualsNoCase(command.name, "exit")) {
        ExitProgram();
    } else if (dui::EqualsNoCase(command.name, "about_menu")) {
        windows_->OpenAbout();
    } else if (dui::EqualsNoCase(command.name, "setwnd_menu")) {
        windows_->OpenSettings(*language_, SettingsPlacement::kCentred);
    }
    // The macro recorder's items open editors that the program does not have yet.
}

// --- messages ---

bool CMainWnd::HandleSystemMessage(platform::MessageId message, platform::WParam wparam,
                                   platform::LParam lparam) {
    // Activation sets both active_ and hovered_. While the window is active, mouse leave and hover
    // leave hovered_ alone, so pages keep repainting.
    if (message == kMsgActivate) {
        active_ = hovered_ = wparam != 0;
        SetPagesRepaint(hovered_);
    } else if (message == kMsgMouseLeave || message == kMsgMouseHover) {
        platform::Trace(message == kMsgMouseLeave ? "鼠标移出" : "鼠标移入");
        if (!active_) {
            hovered_ = message == kMsgMouseHover;
            SetPagesRepaint(hovered_);
        }
    } else if (message == messages_.instance_activate && message != 0) {
        // The non-zero checks on the registered ids keep a message id of 0 from matching these
        // branches.
        platform::TraceFormat("软件标示 %u，%lxd%lxd", message, static_cast<unsigned long>(wparam),
                              static_cast<unsigned long>(lparam));
        // The scanner's first pass (lParam 0) only brings the window forward when it found a
        // device; a program started without one stays in the tray.
        if (lparam != 0 || AnyDevicePresent()) {
            BringToFront();
        } else {
            SetNoDeviceNotice(true);
        }
    } else if (message == messages_.light_control_request && message != 0) {
        if (wparam == 1) {
            OnLightControlRequest(lparam);
        }
    } else if (message == messages_.device_table_query && message != 0) {
        AnswerDeviceTableQuery();
    } else if (message == platform::kMsgUserNotice) {
        ShowUserNotice(platform::UserNoticeKey(lparam));
    } else if (message == platform::kMsgDestroy) {
        // Threads and handlers shut down before the loop quits.
        Shutdown();
        context_.Loop().Quit(0);
    } else if (message == kMsgPowerBroadcast) {
        // On resume, each page's host light control goes back to the saved switch. On suspend it
        // is turned off without changing light_control_on_.
        if (wparam == kPowerResumeAutomatic) {
            system_awake_ = true;
            SetPagesHostLightControl(light_control_on_);
        } else if (wparam == kPowerSuspend) {
            system_awake_ = false;
            SetPagesHostLightControl(false);
        }
    } else {
        return false;
    }
    return true;
}

platform::LResult CMainWnd::HandleMessage(platform::WindowHandle, platform::MessageId message,
                                          platform::WParam wparam, platform::LParam lparam) {
    // System messages are handled first. While the system is suspended every other message is
    // dropped, and damaged-file notices are not shown.
    if (HandleSystemMessage(message, wparam, lparam) || !system_awake_) {
        return 0;
    }
    if (message == kMsgInputHook) {
        OnInputHookMessage(wparam);
    } else if (message == macro::RegisteredHookMessages().key_single && lparam != 0) {
        // A key captured for the key-set panel; the record lives while this message runs.
        if (keys_) {
            const auto* record = reinterpret_cast<const macro::KeyHookRecord*>(lparam);
            keys_->OnCapturedKey(wparam == macro::kKeyDown || wparam == macro::kSysKeyDown,
                                 record->scan_code, (record->flags & macro::kKeyFlagExtended) != 0);
        }
    } else if (recording_ && recording_->HandleHookMessage(message, wparam, lparam)) {
        // A recorded key or mouse button.
    } else if (message == kMsgDisplayChange) {
        platform::Trace("显示器分辨率发生变化");
        display_changed_ = true;
        FitAndShow();
    } else if (message == kMsgDpiChanged) {
        // The low 16 bits of wparam carry the new DPI. The window is recentred only when SetDpi
        // reports a change and a frame exists.
        if (manager_.SetDpi(static_cast<int>(wparam & 0xFFFF)) && frame_ != nullptr) {
            frame_->CenterOnScreen();
        }
        manager_.NeedUpdate();
        platform::Trace("界面 DPI 发生变化");
    } else if (message == kMsgTrayIcon) {
        OnTrayClick(lparam);
    } else if (message == kMsgDpiTrace) {
        platform::Trace("界面 DPI 1发生变化");
    } else if (message == kMsgShowProgress) {
        if (dui::Control* progress = manager_.FindControl("setting_progress")) {
            progress->SetVisible(true);
        }
    } else if (message == kMsgApplyLanguage) {
        // Indices above INT_MAX are ignored rather than wrapped to negative values.
        if (wparam <= static_cast<platform::WParam>(std::numeric_limits<int>::max())) {
            ApplyLanguage(static_cast<int>(wparam));
        }
    } else if (message == kMsgOpenSettings) {
        windows_->OpenSettings(*language_, SettingsPlacement::kCentred);
    } else if (message == messages_.update_progress && message != 0) {
        windows_->ForwardToSettings(message, wparam, lparam);
    } else if (message == kMsgClearUpdateMark) {
        if (auto* button = FindAs<dui::Button>(manager_, "setbtn")) {
            button->SetForeImage("");
        }
    } else if (attach_ && attach_->HandleMessage(message, wparam)) {
        // Device arrival and removal; every arrival ends with BringToFront.
    } else if (message == device::kMsgDeviceParametersRead) {
        ApplyProfileToDevice();
    } else if (message == device::kMsgDeviceFirmwareTooOld) {
        CheckFirmware(wparam, lparam);
    } else if (std::find(game_messages_.begin(), game_messages_.end(), message) !=
               game_messages_.end()) {
        // Whichever registered game message arrived, it is handled the same way.
        OnGameEvent(wparam, lparam);
    }
    // Runs after every message that gets this far, handled or not, so notices queued by any
    // handler appear.
    ShowDamagedFileNotices();
    return 0;
}

}  // namespace calvorn::shell
