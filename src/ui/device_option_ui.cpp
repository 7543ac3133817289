/*
 * Implements the device selector entry: it looks up its two option children by name on first use
 * and caches them, turns a device kind and channel role into four icon files and a tooltip key,
 * and passes selection, synchronise, page-binding and grouping requests on to those options. Timer
 * events reaching DoEvent go to RunTimer, which calls the linked device's operations; each timer
 * kills itself and is re-armed only under its own condition. `device_` is read when a timer fires,
 * not when it is armed, so a device linked after Start() but before the first delay runs out still
 * gets synced. It also registers the entry and its sibling controls with the control factory.
 */
#include "ui/device_option_ui.h"

#include <memory>
#include <optional>

#include "device/usb_device.h"
#include "discovery/supported_devices.h"
#include "dui/option.h"
#include "dui/paint_manager.h"
#include "dui/window_host.h"
#include "ui/device_power_ui.h"
#include "ui/headset_magic_control_ui.h"
#include "ui/headset_voice7290_control_ui.h"

namespace calvorn::ui {
namespace {

constexpr std::string_view kSynchroOptionName = "synchro_device_select";
constexpr std::string_view kSelectOptionName = "device_select";
constexpr std::string_view kNameLabelName = "device_select_name";

// The dynamic_cast yields null both when no child has that name and when the child is not an
// Option, and every caller treats either case as a missing child.
dui::Option* FindOption(dui::Container& entry, std::string_view name) {
    return dynamic_cast<dui::Option*>(entry.FindSubControl(name));
}

// The icon stem and tooltip key of a device kind.
struct KindIcon {
    std::string_view stem;
    std::string_view tooltip;
};

// Nothing for a mousepad whose channel role names neither pad kind: it keeps its icons.
std::optional<KindIcon> KindIconOf(int kind, int channel_role) {
    switch (kind) {
        case discovery::DEVICE_KEYBOARD:
            return KindIcon{"kb", "kb_device_name_text"};
        case discovery::DEVICE_MOUSE:
            return KindIcon{"ms", "ms_device_name_text"};
        case discovery::DEVICE_MOUSEPAD:
            // Role 0 takes the "hard_mp" icons and role 1 the "soft_mp" icons; with role 2, for
            // example, nothing is returned and SetKind leaves the option's images and tooltip as
            // they were.
            if (channel_role == 0) {
                return KindIcon{"hard_mp", "hard_mp_device_name_text"};
            }
            if (channel_role == 1) {
                return KindIcon{"soft_mp", "soft_mp_device_name_text"};
            }
            return std::nullopt;
        // Kinds 4 (a second headset kind) and 5 (a hub) have no device class here; their
        // entries still show their icons.
        case 4:
        // Kind 4 falls through to this case, so it shares the headset's "hd" icons and tooltip.
        case discovery::DEVICE_HEADSET:
            return KindIcon{"hd", "hd_device_name_text"};
        case 5:
            return KindIcon{"hub", "hub_device_name_text"};
        // Kind 0 and any other unlisted kind get the "unknow" files, which are also the defaults
        // `images_` starts with.
        default:
            return KindIcon{"unknow", "unknow_device_name_text"};
    }
}

// For example, IconFile("kb", "selected") gives "common/device_ico/kb_device_selected.png".
std::string IconFile(std::string_view stem, std::string_view state) {
    std::string file = "common/device_ico/";
    file += stem;
    file += "_device_";
    file += state;
    file += ".png";
    return file;
}

}  // namespace

// The const getter fills the mutable cache. A failed lookup leaves the cache null, so the search
// runs again on every call until the child exists.
dui::Option* CDeviceOptionUI::SynchroOption() const {
    if (synchro_option_ == nullptr) {
        synchro_option_ = FindOption(const_cast<CDeviceOptionUI&>(*this), kSynchroOptionName);
    }
    return synchro_option_;
}

dui::Option* CDeviceOptionUI::SelectOption() const {
    if (select_option_ == nullptr) {
        select_option_ = FindOption(const_cast<CDeviceOptionUI&>(*this), kSelectOptionName);
    }
    return select_option_;
}

// Kind and role are stored before the early return, so Kind() and ChannelRole() follow the call
// even when the icons cannot change.
void CDeviceOptionUI::SetKind(int kind, int channel_role) {
    kind_ = kind;
    channel_role_ = channel_role;
    dui::Option* option = SelectOption();
    const std::optional<KindIcon> icon = KindIconOf(kind, channel_role);
    if (option == nullptr || !icon) {
        return;
    }
    // The order follows DeviceEntryImages: synchronised selected, synchronised normal, selected,
    // normal.
    images_ = {IconFile(icon->stem, "synchro_selected"), IconFile(icon->stem, "synchro_normal"),
               IconFile(icon->stem, "selected"), IconFile(icon->stem, "normal")};
    // The plain icons are set here whatever the check's state; only ShowSynchroCheck and
    // SetSynchronised swap in the synchronised pair.
    option->SetNormalImage(images_.normal);
    option->SetDisabledImage(images_.normal);
    option->SetSelectedImage(images_.selected);
    option->SetToolTip(icon->tooltip);
}

void CDeviceOptionUI::ApplySelectImages(bool synchronised) {
    if (dui::Option* option = SelectOption()) {
        option->SetNormalImage(synchronised ? images_.synchro_normal : images_.normal);
        option->SetSelectedImage(synchronised ? images_.synchro_selected : images_.selected);
    }
}

// The icons follow the check's own selection, not `shown`, so hiding a check that is still
// selected keeps the synchronised icons.
void CDeviceOptionUI::ShowSynchroCheck(bool shown) {
    if (dui::Option* check = SynchroOption()) {
        check->SetVisible(shown);
    }
    ApplySelectImages(IsSynchronised());
}

// The icons follow `on` even when the check child is missing, while IsSynchronised() then still
// reports false.
void CDeviceOptionUI::SetSynchronised(bool on) {
    if (dui::Option* check = SynchroOption()) {
        check->Selected(on, true);
    }
    ApplySelectImages(on);
}

bool CDeviceOptionUI::IsSynchronised() const {
    const dui::Option* check = SynchroOption();
    return check != nullptr && check->IsSelected();
}

void CDeviceOptionUI::Select(bool selected) {
    if (dui::Option* option = SelectOption()) {
        option->Selected(selected, true);
    }
}

bool CDeviceOptionUI::IsSelected() const {
    const dui::Option* option = SelectOption();
    return option != nullptr && option->IsSelected();
}

void CDeviceOptionUI::BindPage(std::string_view container_name, int index) {
    if (dui::Option* option = SelectOption()) {
        option->BindTabLayout(container_name, index);
    }
}

int CDeviceOptionUI::PageIndex() const {
    const dui::Option* option = SelectOption();
    return option != nullptr ? option->GetBindTabIndex() : -1;
}

std::string CDeviceOptionUI::PageContainerName() const {
    const dui::Option* option = SelectOption();
    return option != nullptr ? option->GetBindTabLayoutName() : std::string();
}

// An empty name changes nothing. A negative index updates only the name and keeps the earlier
// index, which starts at -1.
void CDeviceOptionUI::SetPowerLink(std::string_view container_name, int index) {
    if (container_name.empty()) {
        return;
    }
    power_container_ = container_name;
    if (index >= 0) {
        power_index_ = index;
    }
}

void CDeviceOptionUI::SetGroup(std::string_view group) {
    if (dui::Option* option = SelectOption()) {
        option->SetGroup(group);
    }
}

void CDeviceOptionUI::SetDeviceName(std::string_view name) {
    if (dui::Control* label = FindSubControl(kNameLabelName)) {
        label->SetText(name);
    }
}

// The device is told about this entry as well, so the link runs both ways; passing null clears
// only this side.
void CDeviceOptionUI::LinkDevice(device::CTalvexUSBDevice* device) {
    device_ = device;
    if (device_ != nullptr) {
        device_->LinkSelectorEntry(this);
    }
}

// Both starters only arm a timer; the work runs later, on the UI thread, in RunTimer.
void CDeviceOptionUI::Start() {
    SetTimer(kTimerSyncFromDevice, kTimerStartDelayMs);
}

void CDeviceOptionUI::StartParameterRead() {
    SetTimer(kTimerReadParameters, kTimerStartDelayMs);
}

bool CDeviceOptionUI::Activate() {
    if (!HorizontalLayout::Activate()) {
        return false;
    }
    SendNotify("selectchanged");
    return true;
}

// Timer events whose id RunTimer knows are consumed here. Every other event, including unknown
// timer ids, goes to the base layout.
void CDeviceOptionUI::DoEvent(dui::UiEvent& event) {
    if (event.type == dui::EventType::kTimer &&
        RunTimer(static_cast<std::uint32_t>(event.wparam))) {
        return;
    }
    HorizontalLayout::DoEvent(event);
}

bool CDeviceOptionUI::RunTimer(std::uint32_t id) {
    switch (id) {
        case kTimerSyncFromDevice:
            // Each case kills its own timer first, so a timer fires again only if it is re-armed
            // below.
            KillTimer(id);
            if (device_ != nullptr) {
                device_->SyncFromDevice();
                // Light frames begin 5 ms after the sync. The power poll is armed only when the
                // device reports a power value other than 0.
                SetTimer(kTimerLightFrame, kFirstLightFrameMs);
                if (device_->PowerValue() != 0) {
                    SetTimer(kTimerPollPower, kPowerPollPeriodMs);
                }
            }
            return true;
        case kTimerLightFrame:
            KillTimer(id);
            // When the primary channel is closed, nothing is re-armed, so the frames stop until
            // Start() runs the sync again.
            if (device_ != nullptr && device_->PrimaryChannel().IsOpen()) {
                // A window in the tray shows no preview: no frames until it is back.
                if (const dui::IWindowHost* host = GetManager() ? GetManager()->GetHost() : nullptr;
                    host != nullptr && !host->IsShown()) {
                    SetTimer(kTimerLightFrame, kHiddenLightFramePeriodMs);
                    return true;
                }
                // The panel is marked first: the keys the frame recolours then lie inside an
                // area already due for repaint. Only live parts change, so its kept layer
                // stays. A frame that changes no colour (a steady effect) repaints nothing; a
                // key whose button changes all the same marks the layer that holds it.
                device_->PrepareLightFrame();
                // The frame is prepared before the repaint check and sent after it. The panel is
                // invalidated only when all four conditions hold, while the frame itself is sent
                // whether or not the entry is selected.
                if (IsSelected() && device_->RepaintKeyPanel() && key_selection_panel_ != nullptr &&
                    device_->LedColoursChanged()) {
                    key_selection_panel_->InvalidateLive();
                }
                device_->SendLightFrame();
                SetTimer(kTimerLightFrame, kLightFramePeriodMs);
            }
            return true;
        case kTimerReadParameters:
            KillTimer(id);
            if (device_ != nullptr) {
                device_->ReadParameters();
            }
            return true;
        case kTimerFirstHook:
        case kTimerSecondHook:
            // The device's hook operations do nothing in every kind: the timer only ends.
            KillTimer(id);
            return true;
        case kTimerPollPower:
            KillTimer(id);
            // A closed channel ends the poll for good, because the re-arm below is skipped.
            if (device_ != nullptr && device_->PrimaryChannel().IsOpen()) {
                device_->PollPowerStatus();
                SetTimer(kTimerPollPower, kPowerPollPeriodMs);
            }
            return true;
        default:
            // False lets DoEvent hand the event to the base layout.
            return false;
    }
}

// Each registered name maps to a factory that builds a fresh, default-constructed control every
// time it is called.
void RegisterDeviceEntryControls(dui::ControlFactory& factory) {
    factory.Register("CDeviceOptionUI", [] { return std::make_unique<CDeviceOptionUI>(); });
    factory.Register("CMpDevicePowerUI", [] { return std::make_unique<CMpDevicePowerUI>(); });
    factory.Register("CMagicControlUI", [] { return std::make_unique<CMagicControlUI>(); });
    factory.Register("CVoice7290ControlUI", [] { return std::make_unique<CVoice7290ControlUI>(); });
}

}  // namespace calvorn::ui
