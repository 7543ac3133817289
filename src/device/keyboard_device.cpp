/*
 * Implements the keyboard device over CTalvexUSBDevice, keeping the keyboard and its profile
 * document in step. On attach, SyncFromDevice reads the device information and the key and LED
 * tables, maps logical keys to table positions and LED indexes, loads the profile, merges the
 * read-back settings page and starts the light thread. Parameter, key-table and macro writes each
 * run inside a begin/end session; a failed write marks the device out of step and schedules timed
 * resyncs that send the whole profile state again. Key edits stay in key_list_ until saved, with
 * saved_key_list_ as what cancel returns to. Custom lighting paints per-key colours, stores them
 * in the profile and sends a frame indexed by LED.
 */
#include "device/keyboard_device.h"

#include <algorithm>
#include <memory>

#include "device/event_image.h"
#include "device/light_keyboard_effects.h"
#include "device/light_tables.h"
#include "device/light_thread.h"
#include "device/profile_selection.h"
#include "dui/combo.h"
#include "dui/container.h"
#include "dui/edit.h"
#include "dui/list_label_element.h"
#include "dui/option.h"
#include "dui/paint_manager.h"
#include "dui/progress.h"
#include "dui/tab_layout.h"
#include "dui/ui_context.h"
#include "platform/trace.h"
#include "storage/data_folders.h"
#include "transport/report_protocol.h"

namespace calvorn::device {

namespace {

constexpr std::string_view kLightThreadExitTrace = "KB灯光线程设定退出";
constexpr std::size_t kLogicalKeys = kLogicalKeyCount;
// Key positions whose three bytes fit the 512-byte key table image.
constexpr int kMaxKeyPositions = static_cast<int>(kKeyTableImageBytes / 3);
// LED indexes whose three bytes fit a 512-byte custom light block.
constexpr int kMaxCustomLeds = static_cast<int>(kCustomLightBlockBytes / 3);
constexpr int kOptionCount = 4;  // report-rate and repeat-delay options
// Each repeat-delay option index adds 250 ms: index 0 shows 250ms, index 3 shows 1000ms.
constexpr int kRepeatDelayStepMs = 250;
// The lighting panel's mode-to-layout table for keyboards, and its slider ranges: the
// brightness levels of the light engine and the five speed levels of its period row.
constexpr int kKeyboardPanelLayout = 1;
// The highest index into kBrightnessLevels, so a table of N levels gives a slider of 0 to N-1.
constexpr int kBrightnessMax = static_cast<int>(kBrightnessLevels.size()) - 1;
constexpr int kSpeedMax = 4;

// The lighting panel's words carry the secondary mode in byte 11, the third word's high byte;
// the keyboard's light record keeps it as its light-effect code, in the low byte.
std::uint32_t PanelThirdWord(const LightParameters& record) {
    // Any bits of kind_specific above the low byte are masked off first. Example: an effect code
    // 0x12 gives 0x12000000.
    return (record.kind_specific & 0xFFu) << 24;
}

LightParameters RecordOfPanelWords(std::uint32_t first, std::uint32_t second, std::uint32_t third,
                                   std::uint32_t fourth) {
    LightParameters record = LightParameters::FromWords(first, second, third, fourth);
    // This undoes PanelThirdWord: only byte 11 goes back into kind_specific, so a third word of
    // 0x12345678 gives 0x12. FromWords is still handed the whole third word.
    record.kind_specific = third >> 24;
    return record;
}

// Keys that only some regional layouts have (ISO, JIS, Korean, Brazilian), and a function key
// only some models have.
bool IsRegionalKey(int key) {
    // ShowPresentKeys hides these keys while no key table has been read.
    return key == 17 || key == 62 || (key >= 79 && key <= 83) || (key >= 100 && key <= 103);
}

// Values outside 0 to 3 fall back to option 0, so a stored 7 selects the control ending in _0.
int OptionIndex(int value) {
    return value >= 0 && value < kOptionCount ? value : 0;
}

void SetSelected(dui::Control* control, bool selected) {
    // A missing control or one that is not an option is ignored, since dynamic_cast of null or of
    // another type gives null.
    if (auto* option = dynamic_cast<dui::Option*>(control)) {
        option->Selected(selected, false);
    }
}

// Runs `write` inside a session of `channel` and ends the session whatever the write gave: a
// session begun but never ended blocks the keyboard. The write's failure wins over the end's.
template <typename Write>
int WriteInSession(transport::CReportTransport& channel, Write&& write) {
    int result = channel.BeginSession();
    if (result == transport::RESULT_OK) {
        // The write runs only when the session began; otherwise the result is BeginSession's
        // failure.
        result = write();
    }
    // EndSession is called even when BeginSession failed.
    const int end = channel.EndSession();
    // Example: a failed write with a successful end returns the write's failure. A successful
    // write with a failed end returns the end's result.
    return result == transport::RESULT_OK ? end : result;
}

}  // namespace

// The light driver is given this device's colour store, active light record, primary channel,
// light data lock and LED layers.
CTalvexKeyboardDevice::CTalvexKeyboardDevice(hid::HidBackend& backend)
    : CTalvexUSBDevice(backend),
      light_driver_(std::make_unique<KeyboardLightDriver>(Colors(), active_light_, PrimaryChannel(),
                                                          LightDataLock(), led_layers_)) {
    SetKind(discovery::DEVICE_KEYBOARD);
    // Every logical key starts unmapped in both maps until BuildKeyMaps fills them from a read key
    // table.
    for (std::size_t key = 0; key < kLogicalKeys; ++key) {
        key_map_a_[static_cast<int>(key)] = kUnmapped;
        key_map_b_[static_cast<int>(key)] = kUnmapped;
    }
}

CTalvexKeyboardDevice::~CTalvexKeyboardDevice() {
    // Timers owned by this device are killed before anything else, so none of their lambdas
    // capturing this runs after destruction. The light thread is stopped afterwards.
    if (Loop() != nullptr) {
        Loop()->KillTimers(this);
    }
    StopLightThread();
}

// --- profile ---

std::filesystem::path CTalvexKeyboardDevice::CurrentProfilePath() const {
    const std::filesystem::path folder = UserDataFolder();
    // An identifier set from the profile panel wins; without one, SelectedProfileIdentifier looks
    // up the stored choice in the user folder.
    const std::string identifier = profile_identifier_.empty()
                                       ? SelectedProfileIdentifier(folder, DefaultDataPath())
                                       : profile_identifier_;
    return storage::ProfileFilePath(folder, identifier);
}

void CTalvexKeyboardDevice::LoadProfile() {
    const std::filesystem::path profile = CurrentProfilePath();
    document_.SetDefaultProfilePath(DefaultDataPath());
    document_.SetProfilePath(profile);
    document_.SetPresetListPath(storage::DataFilePath(UserDataFolder(), LightName(), ".config"));
    // An empty current path is not loaded as it stands; the document's own profile path is loaded
    // instead.
    document_.Load(profile.empty() ? document_.GetProfilePath() : profile);
    // The preset list is read from the path set just above, after the document has loaded.
    presets_.LoadPresetList(document_.GetPresetListPath());
}

int CTalvexKeyboardDevice::LoadCurrentProfile() {
    LoadProfile();
    key_list_ = document_.ReadKeyAssignments();
    // The freshly read list is also what a later cancel returns to.
    saved_key_list_ = key_list_;
    RefreshPage();
    // Another profile may light the same custom effect in other colours: the preview takes
    // this profile's, whether or not the effect changed.
    PrepareEffect(active_light_.Load());
    // The options are rebuilt from the three system-stage words of the loaded document.
    options_ = KeyboardOptions::FromWords(document_.ReadSystemStages());
    return 1;
}

std::string CTalvexKeyboardDevice::GetProfileName() const {
    return document_.GetProfilePath().string();
}

void CTalvexKeyboardDevice::SaveProfile() {
    // The whole in-memory document is written each time, so the next save after a failed one
    // also stores the change that failed.
    if (document_.Save()) {
        // A success after a failed save clears the problem only while the keyboard is in step. An
        // out-of-step problem stays shown until Resync clears it.
        if (save_failed_) {
            save_failed_ = false;
            platform::Trace("profile saved again");
            if (!out_of_step_) {
                ClearProblem();
            }
        }
        return;
    }
    // Every failed save reports the problem again.
    save_failed_ = true;
    ReportProblem("profile_save_failed");
}

void CTalvexKeyboardDevice::SetViewValue(int value) {
    CTalvexUSBDevice::SetViewValue(value);
    // The document is pointed at device index 0 whatever the view value; the base class keeps the
    // value itself.
    document_.SetDeviceIndex(0);
}

void CTalvexKeyboardDevice::SetLightParameters(std::uint32_t first, std::uint32_t second,
                                               std::uint32_t third, std::uint32_t fourth) {
    // The base class keeps the panel words. The document stores them as a light setting whose
    // secondary mode comes from byte 11 of the third word.
    CTalvexUSBDevice::SetLightParameters(first, second, third, fourth);
    document_.WriteLightInfo(
        LightSettingOfRecord(RecordOfPanelWords(first, second, third, fourth)));
}

int CTalvexKeyboardDevice::RefreshPage() {
    const storage::LightSetting setting = document_.ReadLightInfo();
    const LightParameters record = LightRecordOfSetting(setting);
    // The panel receives the record in its own layout: the light-effect code moves to the third
    // word's high byte, and the fourth word carries the custom slot.
    CTalvexUSBDevice::SetLightParameters(record.FirstWord(), record.SecondWord(),
                                         PanelThirdWord(record), record.custom_slot);
    const LightParameters previous = active_light_.Load();
    active_light_.Store(record);
    // Only a change of mode counts. Other fields of the record are stored without reloading the
    // custom colours.
    const bool effect_changed = record.mode != previous.mode;
    if (effect_changed) {
        PrepareEffect(record);
    }
    light_driver_->Effects().RequestRefresh(record.mode, effect_changed);
    LoadPresetSteps(record.mode);
    const std::vector<storage::LightEffectRecord> list = document_.ReadLightList();
    // The layers are rebuilt under the same lock the light driver was given, so the driver is not
    // handed a half-filled table.
    std::lock_guard lock(LightDataLock());
    for (std::size_t i = 0; i < led_layers_.size(); ++i) {
        // Each layer is cleared first, so layers beyond the profile's list stay empty. A list of 3
        // records fills layers 0 to 2 and zeroes the rest.
        led_layers_[i] = {};
        if (i < list.size()) {
            const storage::LightEffectRecord& area = list[i];
            led_layers_[i] = {area.mode,        area.brightness,  area.speed,  area.direction,
                              area.multi_color, area.red,         area.green,  area.blue,
                              area.reserved[0], area.reserved[1], area.present};
        }
    }
    // The lock is still held while the driver's areas are reset from the new layers.
    light_driver_->Effects().Areas().Reset(led_layers_);
    if (ILightingPanel* panel = LightingPanel()) {
        panel->ShowRecord(record.FirstWord(), record.SecondWord(), PanelThirdWord(record));
    }
    return 1;
}

void CTalvexKeyboardDevice::LoadPresetSteps(std::uint8_t effect) {
    // User presets follow the built-in effects; the effects that name no preset of their own
    // (0, 19, 21, 28) play the first one.
    presets_.SetGroup(GetViewValue());
    presets_.SetUserPresetBase(EffectOfUserPreset(0));
    const bool plays_preset = KeyboardEffectOf(effect).renderer == KeyboardRenderer::kPresetPlayer;
    // An effect above kLastKeyboardEffect is itself a user preset item; any other effect uses the
    // first user preset's item.
    const int item = effect > kLastKeyboardEffect ? effect : EffectOfUserPreset(0);
    // An effect that plays no preset clears the steps (an item below the base names none).
    light_driver_->Effects().Steps().Replace(presets_.ReadPresetEffects(plays_preset ? item : -1));
}

void CTalvexKeyboardDevice::PrepareEffect(const LightParameters& record) {
    // Only the custom effect has per-key colours to load; any other mode leaves the colour store
    // as it is.
    if (record.mode != kCustomLightEffect) {
        return;
    }
    // Colours are read for the record's custom slot, up to LedCount entries. A shorter list leaves
    // the remaining keys' colours unchanged.
    const std::vector<LedColor> colours = document_.ReadCustomColours(
        static_cast<int>(record.custom_slot), static_cast<std::size_t>(LedCount()));
    for (std::size_t i = 0; i < colours.size(); ++i) {
        Colors().Set(i, colours[i]);
    }
}

void CTalvexKeyboardDevice::RestoreDefaults() {
    // The defaults load into a copy of the document, which replaces the current one only after the
    // load succeeded.
    storage::CKeyboardProfiledata defaults = document_;
    defaults.SetDefaultProfilePath(DefaultDataPath());
    defaults.Load(DefaultDataPath());
    // Without a shipped default there is nothing to restore; the profile stays as it is.
    if (defaults.Document().isNull()) {
        return;
    }
    document_ = defaults;
    // The key list, saved list, options and page are all rebuilt from the new document, so cancel
    // cannot bring back the old assignments.
    key_list_ = document_.ReadKeyAssignments();
    saved_key_list_ = key_list_;
    options_ = KeyboardOptions::FromWords(document_.ReadSystemStages());
    RefreshPage();
    SaveProfile();
    // After saving, the panels are refreshed and the picked key's codes shown again; nothing here
    // writes to the keyboard.
    ApplyProfile();
    ShowSelectedKeyCodes();
}

void CTalvexKeyboardDevice::ValidateMacroKeys() {
    const std::size_t macros = device::MacroNames(UserDataFolder()).size();
    const auto validate = [macros](std::vector<storage::KeyAssignmentPair>& list) {
        bool changed = false;
        for (storage::KeyAssignmentPair& pair : list) {
            // A macro code whose first value reaches past the library goes back to the key's
            // default code. Example: with 5 macros left (0 to 4), macro 5 is reset.
            const bool macro_code =
                pair.code.type == kCodeMacro || pair.code.type == kCodeMacroRepeat;
            if (macro_code && pair.code.value1 >= macros) {
                pair.code = pair.default_code;
                changed = true;
            }
        }
        return changed;
    };
    // What cancel returns to must not name a macro that is gone either.
    validate(saved_key_list_);
    // Only a change in the working list writes the document, and the list written is the saved
    // one; unsaved edits stay out of the document.
    const bool changed = validate(key_list_);
    if (changed) {
        document_.WriteKeyAssignments(saved_key_list_);
        RebuildKeyInfo();
    }
}

void CTalvexKeyboardDevice::StoreKeyList(std::vector<storage::KeyAssignmentPair> keys) {
    // Unlike key edits, this list goes into the document at once. saved_key_list_ keeps its old
    // value, and nothing is sent to the keyboard.
    key_list_ = std::move(keys);
    document_.WriteKeyAssignments(key_list_);
    // Macro names are reread so the key texts name the macros as they are now.
    macro_names_ = device::MacroNames(UserDataFolder());
    RebuildKeyInfo();
}

void CTalvexKeyboardDevice::PrepareUserData() {
    storage::RefreshLightNames(light_names_,
                               storage::DefaultDataFolder() / storage::kDefaultLightFileName,
                               UserDataFolder() / storage::kPresetListFileName, GetViewValue());
    // The macro list is refreshed before it fills the key-set panel, so new and removed macros
    // show up there.
    macro_names_ = device::MacroNames(UserDataFolder());
    if (key_set_panel_ != nullptr) {
        key_set_panel_->FillMacroList(macro_names_);
    }
    if (ILightingPanel* panel = LightingPanel()) {
        // The user's presets follow the built-in effects, at the effect numbers that play them.
        std::vector<std::string> names = light_names_.effect_names;
        // Names are laid out by effect number. The built-in names are padded or cut to the first
        // user preset's number, the padding hidden, and the user presets follow, shown. Example:
        // 20 built-ins, a first preset at 24 and 2 presets give 26 entries, with 20 to 23 hidden.
        std::vector<bool> visible = light_names_.effect_visible;
        names.resize(static_cast<std::size_t>(EffectOfUserPreset(0)), "light_effect_user_preset");
        visible.resize(names.size(), false);
        names.insert(names.end(), light_names_.preset_names.begin(),
                     light_names_.preset_names.end());
        visible.resize(names.size(), true);
        panel->SetLayoutType(kKeyboardPanelLayout);
        panel->Configure(names, visible, kBrightnessMax, kSpeedMax);
        const LightParameters record = LightParams();
        panel->ShowRecord(record.FirstWord(), record.SecondWord(), record.kind_specific);
    }
}

// --- attach and reads ---

void CTalvexKeyboardDevice::SyncFromDevice() {
    transport::CReportTransport& channel = PrimaryChannel();
    bool push = false;
    if (channel.IsOpen()) {
        const hid::HidAttributes& attributes = channel.Device().Attributes();
        // Only a product id of a known keyboard model resets the flags and reads tables; any other
        // leaves the held tables and flags as they were and pushes nothing.
        if (const std::optional<KeyboardModel> model = KeyboardModelOf(attributes.product_id)) {
            // The tables of an earlier attach may not be this keyboard's.
            key_table_read_ = false;
            table_read_failed_ = false;
            // Firmware older than the model's table-read version gets a notice and no read, so
            // key_table_read_ stays false.
            if (attributes.version_number < model->table_read_version) {
                SendToMainWindow(kMsgDeviceFirmwareTooOld, attributes.product_id,
                                 attributes.version_number);
            } else if (!ReadKeyTables()) {
                // Retried on a timer, so the UI thread is not held for long; meanwhile no key
                // table is written (there is nothing read to lay the assignments over).
                table_read_failed_ = true;
                table_read_retries_ = 0;
                RetryTableRead();
            }
            // Whether to push depends on the firmware version alone, whatever the table read gave.
            push = attributes.version_number >= model->profile_push_version;
        }
    }
    // The maps are built on every attach, from whatever table images and key count are held at
    // this point.
    BuildKeyMaps();
    // A new attach starts a fresh count of resync attempts.
    resync_attempts_ = 0;
    ShowPresentKeys();
    LoadCurrentProfile();
    // The layout variant comes from the device identity, so it is bound whether or not the primary
    // channel was open above.
    if (const std::optional<KeyboardModel> model = KeyboardModelOf(Identity().product_id)) {
        BindLayoutVariant(model->layout_variant);
    }
    // ReadParameters runs after the profile is loaded, because it merges the read-back into the
    // loaded document and then applies it.
    ReadParameters();
    KeyboardLightDriver* driver = light_driver_.get();
    const platform::Clock* clock = &DeviceClock();
    const LightFrameMark* frames = &light_frames_;
    // The thread's lambda captures the driver, clock and frame mark by pointer rather than this,
    // so only those three objects are reached from the thread.
    StartLightThread([driver, clock, frames](platform::ManualResetEvent& stop) {
        platform::NameCurrentThread(kLightThreadName);
        RunLightThread(*driver, *clock, stop, kLightThreadExitTrace, frames);
    });
    if (push) {
        SendToMainWindow(kMsgDeviceParametersRead, 0, 0);
    }
}

bool CTalvexKeyboardDevice::ReadKeyTables() {
    transport::CReportTransport& channel = PrimaryChannel();
    std::array<std::uint8_t, kKeyTableImageBytes> keys_image{};
    std::array<std::uint8_t, kLedTableImageBytes> leds_image{};
    // A failed information read leaves no key count to size the tables by: a zero count would
    // "read" an empty table and later write it over the user's keys.
    bool read = channel.BeginSession() == transport::RESULT_OK &&
                channel.ReadDeviceInfo(device_info_) == transport::RESULT_OK;
    // The count byte is taken even when the info read failed; the false flag then keeps it from
    // being used.
    const unsigned keys = device_info_[kInfoKeyCountByte];
    // Each key position takes three bytes, so 104 keys set a block size of 312.
    read = read && keys > 0 && channel.SetBlockSize(keys * 3) &&
           channel.ReadKeyTable(keys_image) == transport::RESULT_OK &&
           channel.ReadKeyBytes(leds_image) == transport::RESULT_OK;
    // The session is closed whatever happened, so the keyboard is not left waiting in it.
    channel.EndSession();
    // The held images change only on a complete read. A partial read leaves the earlier images and
    // flag as they were.
    if (read) {
        key_table_image_ = keys_image;
        led_table_image_ = leds_image;
        key_table_read_ = true;
    }
    return read;
}

void CTalvexKeyboardDevice::RetryTableRead() {
    // After kTableReadRetries attempts, or with no UI loop to run a timer, the problem is reported
    // and retries stop, with table_read_failed_ still true.
    if (table_read_retries_ >= kTableReadRetries || Loop() == nullptr) {
        platform::Trace("key table not read; key assignments are not written");
        ReportProblem("device_problem_read_failed");
        return;
    }
    ++table_read_retries_;
    // Each attempt is a one-shot timer, and a failed read schedules the next, so attempts are
    // spaced by kTableReadRetryDelay.
    Loop()->SetTimer(
        this, kTableReadRetryTimer, kTableReadRetryDelay,
        [this] {
            // A closed channel or a table already read ends the chain without reporting anything.
            if (!PrimaryChannel().IsOpen() || key_table_read_) {
                return;
            }
            if (!ReadKeyTables()) {
                RetryTableRead();
                return;
            }
            // Success lifts the failure and rebuilds the maps and key texts from the new images.
            table_read_failed_ = false;
            BuildKeyMaps();
            RebuildKeyInfo();
            // The key table could not be written without it: send the whole state now.
            Resync();
        },
        platform::UiLoop::TimerMode::kOnce);
}

void CTalvexKeyboardDevice::BuildKeyMaps() {
    // A key count larger than kMaxKeyPositions is cut to it, so the search stays inside the
    // 512-byte image.
    const int keys = std::min<int>(device_info_[kInfoKeyCountByte], kMaxKeyPositions);
    for (std::size_t key = 0; key < kLogicalKeys; ++key) {
        const AssignmentCode code = kDefaultKeyboardKeys[key];
        int position = kUnmapped;
        // A logical key's position is the first one whose three bytes equal the key's default
        // code; a code found in no position leaves the key unmapped.
        for (int k = 0; k < keys; ++k) {
            const auto at = static_cast<std::size_t>(k) * 3;
            if (key_table_image_[at] == code.type && key_table_image_[at + 1] == code.value1 &&
                key_table_image_[at + 2] == code.value2) {
                position = k;
                break;
            }
        }
        key_map_a_[static_cast<int>(key)] = position;
        // A key's LED index is the LED table's byte at the key's position.
        key_map_b_[static_cast<int>(key)] =
            position == kUnmapped ? kUnmapped
                                  : led_table_image_[static_cast<std::size_t>(position)];
    }
}

int CTalvexKeyboardDevice::PositionOf(int key) const {
    const auto found = key_map_a_.find(key);
    return found == key_map_a_.end() ? kUnmapped : found->second;
}

int CTalvexKeyboardDevice::LedOf(int key) const {
    const auto found = key_map_b_.find(key);
    return found == key_map_b_.end() ? kUnmapped : found->second;
}

int CTalvexKeyboardDevice::LogicalKeyAtPosition(int position) const {
    for (const auto& [key, at] : key_map_a_) {
        // The at != kUnmapped test keeps a position equal to kUnmapped from matching an unmapped
        // key; a position no key holds gives -1.
        if (at == position && at != kUnmapped) {
            return key;
        }
    }
    return -1;
}

void CTalvexKeyboardDevice::ReadParameters() {
    transport::CReportTransport& channel = PrimaryChannel();
    // The light hold is released on the channel before the read.
    channel.SetLightHold(false);
    std::array<std::uint8_t, 1> active{};
    KeyboardSettingsPage page{};
    // Only a page that was really read replaces the profile's lighting and options.
    const bool read =
        channel.IsOpen() && channel.ReadParams(active, 0) == transport::RESULT_OK &&
        channel.ReadParams(page, active[0] * kKeyboardPageStride) == transport::RESULT_OK;
    // While out of step the keyboard holds an older state than the profile: the profile's
    // change is kept and sent instead of being replaced by the read-back.
    if (read && out_of_step_) {
        ApplyProfile();
        Resync();
        return;
    }
    // A failed read marks out of step only with the channel open, which also schedules a resync. A
    // closed channel marks nothing.
    if (!read && channel.IsOpen()) {
        // Nothing read is taken; the profile is sent to the keyboard instead.
        MarkOutOfStep("device_problem_settings_not_read");
    }
    if (read) {
        // The kept page gets byte 0 set to the active index, and settings_page_ gets byte 16
        // cleared. The page passed on below keeps its own byte 16.
        page[0] = active[0];
        settings_page_ = page;
        settings_page_[16] = 0;
        const storage::LightSetting setting =
            LightSettingAfterReadBack(page, document_.ReadLightInfo());
        LightParameters record = LightRecordOfPage(page);
        // The mode comes from the setting the read-back was merged into, not from the raw page.
        record.mode = setting.select_item;
        const LightParameters previous = active_light_.Load();
        active_light_.Store(record);
        // Only a change of mode reloads the custom colours and forces an effect refresh.
        if (record.mode != previous.mode) {
            PrepareEffect(record);
            light_driver_->Effects().RequestRefresh(record.mode, true);
        }
        options_ = OptionsAfterReadBack(page, options_);
        const storage::KeyboardSystemWords words = options_.Words();
        document_.WriteSystemStages(words[0], words[1], words[2]);
        document_.WriteLightInfo(setting);
        // The merged state is saved with the document's own Save, outside SaveProfile's problem
        // reporting.
        document_.Save();
    }
    // The page is refreshed in every case, from the read-back or from the unchanged profile.
    ApplyProfile();
}

void CTalvexKeyboardDevice::ApplyProfile() {
    // These steps refresh only the page: names and panels, key texts, option controls and the
    // group combo. Nothing is sent to the keyboard.
    PrepareUserData();
    RebuildKeyInfo();
    ShowOptions();
    ShowCustomGroups();
}

void CTalvexKeyboardDevice::RebuildKeyInfo() {
    key_info_.Clear();
    // Rows are filled for at most kLogicalKeys keys; a shorter list leaves the remaining rows
    // cleared.
    const std::size_t count = std::min(key_list_.size(), kLogicalKeys);
    for (std::size_t key = 0; key < count; ++key) {
        key_info_.SetRow(key, std::string(KeyboardKeyName(kDefaultKeyboardKeys[key])),
                         CodeText(key_list_[key].code, macro_names_));
    }
    if (key_set_panel_ != nullptr) {
        key_set_panel_->ShowAssignments(*this);
    }
}

void CTalvexKeyboardDevice::ShowOptions() {
    SetSelected(FindSubControl("winlockflag_option"), options_.win_flag != 0);
    SetSelected(FindSubControl("wflag_option"), options_.w_flag != 0);
    SetSelected(FindSubControl("6flag_option"), options_.key6_flag != 0);
    ShowRepeatOptions();
    // Example: polling_rate 2 selects polling_rate_option_2, and an out-of-range 9 selects
    // polling_rate_option_0.
    SetSelected(
        FindSubControl("polling_rate_option_" + std::to_string(OptionIndex(options_.polling_rate))),
        true);
}

void CTalvexKeyboardDevice::ShowRepeatOptions() {
    if (auto* slider = dynamic_cast<dui::Progress*>(FindSubControl("repeat_rate_slider"))) {
        slider->SetValue(options_.repeat);
    }
    const int delay = OptionIndex(options_.repeat_delay);
    SetSelected(FindSubControl("repeat_delay_check_" + std::to_string(delay)), true);
    if (dui::Control* label = FindSubControl("repeat_delay_time_label1")) {
        const std::string key = "Repeat_Delay_Time";
        // Without a manager, the language key itself is shown as the text.
        const std::string text =
            GetManager() != nullptr ? GetManager()->Context().Language().Resolve(key) : key;
        label->SetResourceText(false);
        // Delay option 2 shows the resolved text followed by 750ms.
        label->SetText(text + std::to_string(kRepeatDelayStepMs * (delay + 1)) + "ms");
    }
    if (auto* edit = dynamic_cast<dui::Edit*>(FindSubControl("repeat_input_richedit"))) {
        edit->SetText("");
        edit->SetTipValue("Repeat_input_text");
    }
}

void CTalvexKeyboardDevice::SetKeyboardOption(KeyboardOption option, int value) {
    // Values meant for 16-bit fields are truncated, so 70000 becomes 4464.
    const auto half = static_cast<std::uint16_t>(value);
    bool send = true;
    switch (option) {
        case KeyboardOption::kWinLock:
            // Any nonzero value turns a flag on as 1.
            options_.win_flag = value != 0 ? 1 : 0;
            break;
        case KeyboardOption::kWFlag:
            options_.w_flag = value != 0 ? 1 : 0;
            break;
        case KeyboardOption::kKey6Flag:
            options_.key6_flag = value != 0 ? 1 : 0;
            break;
        case KeyboardOption::kPollingRate:
            options_.polling_rate = half;
            break;
        case KeyboardOption::kRepeatDelay:
            options_.repeat_delay = half;
            // Repeat settings are only stored and saved; they are not sent to the keyboard here.
            send = false;
            break;
        case KeyboardOption::kRepeatRate:
            options_.repeat = half;
            send = false;
            break;
        case KeyboardOption::kRepeatReset:
            options_.repeat = kDefaultRepeatRate;
            options_.repeat_delay = kDefaultRepeatDelay;
            send = false;
            break;
    }
    // Every option change is written to the document and saved, whether or not it is sent.
    const storage::KeyboardSystemWords words = options_.Words();
    document_.WriteSystemStages(words[0], words[1], words[2]);
    SaveProfile();
    if (option == KeyboardOption::kRepeatDelay || option == KeyboardOption::kRepeatReset) {
        ShowRepeatOptions();
    }
    if (send) {
        // Flag and polling-rate changes send the settings page for slot 0 with active profile 0.
        WriteParameters(0, 0, 1, 0, 0);
    }
}

// --- writes ---

int CTalvexKeyboardDevice::WriteParameters(int slot, int active_profile, int, int, int) {
    if (!PrimaryChannel().IsOpen()) {
        // A closed channel returns RESULT_NOT_SENT without marking out of step.
        return transport::RESULT_NOT_SENT;
    }
    const int result = SendParameters(slot, active_profile);
    // A failure marks out of step; a success while out of step triggers a full resync.
    AfterWrite(result == transport::RESULT_OK, "device_problem_settings_not_written");
    return result;
}

int CTalvexKeyboardDevice::SendParameters(int slot, int active_profile) {
    // The page is built from the document, not from options_ or the active record, so only what
    // was written to the document is sent.
    const KeyboardSettingsPage page =
        BuildSettingsPage(static_cast<std::uint8_t>(active_profile), document_.ReadLightInfo(),
                          KeyboardOptions::FromWords(document_.ReadSystemStages()));
    transport::CReportTransport& channel = PrimaryChannel();
    return WriteInSession(channel, [&] {
        // A negative slot counts as 0; slot n is written at n × kKeyboardPageStride.
        return channel.WriteParams(
            page, static_cast<std::size_t>(std::max(slot, 0)) * kKeyboardPageStride);
    });
}

std::vector<std::uint32_t> CTalvexKeyboardDevice::KeyListCodes() const {
    std::vector<std::uint32_t> codes;
    codes.reserve(key_list_.size());
    for (const storage::KeyAssignmentPair& pair : key_list_) {
        // Each working code is packed in key order, so index k of the result is logical key k.
        codes.push_back(AssignmentFromCode(pair.code));
    }
    return codes;
}

bool CTalvexKeyboardDevice::KeyListFits(std::size_t count) {
    // Only a list of exactly kLogicalKeys entries is accepted; any other length is traced and
    // refused.
    if (count == kLogicalKeys) {
        return true;
    }
    platform::TraceFormat("key list of %zu keys refused: the keyboard has %zu", count,
                          kLogicalKeys);
    return false;
}

int CTalvexKeyboardDevice::WriteKeyTable(int slot, std::span<const std::uint32_t> key_list) {
    // A list of another length would put codes on the wrong keys: it is not the keyboard's.
    if (!KeyListFits(key_list.size())) {
        return transport::RESULT_NOT_SENT;
    }
    // A keyboard whose tables are not read by design takes no key table; that is no failure.
    if (!PrimaryChannel().IsOpen() || (!key_table_read_ && !table_read_failed_)) {
        return transport::RESULT_NOT_SENT;
    }
    // A failed table read passes the test above, so SendKeyTable refuses and the device stays out
    // of step until a retry reads the table.
    const int result = SendKeyTable(slot, key_list);
    AfterWrite(result == transport::RESULT_OK, "device_problem_keys_not_written");
    return result;
}

int CTalvexKeyboardDevice::SendKeyTable(int slot, std::span<const std::uint32_t> key_list) {
    transport::CReportTransport& channel = PrimaryChannel();
    // Without a key table read from this keyboard there is nothing to lay the assignments
    // over: sending the empty image would clear every key.
    if (!channel.IsOpen() || !key_table_read_) {
        return transport::RESULT_NOT_SENT;
    }
    // The device information is read again before each table write.
    const int result = channel.ReadDeviceInfo(device_info_);
    if (result != transport::RESULT_OK) {
        return result;
    }
    // The read image is the base, so positions no logical key maps to keep the keyboard's own
    // codes.
    std::array<std::uint8_t, kKeyTableImageBytes> buffer = key_table_image_;
    const std::size_t count = std::min(key_list.size(), kLogicalKeys);
    for (std::size_t key = 0; key < count; ++key) {
        const int position = PositionOf(static_cast<int>(key));
        // Unmapped keys and positions past the image are skipped and keep the image's bytes.
        if (position == kUnmapped || position >= kMaxKeyPositions) {
            continue;
        }
        const AssignmentCode code = CodeFromAssignment(key_list[key]);
        // Position 10 writes bytes 30, 31 and 32.
        const auto at = static_cast<std::size_t>(position) * 3;
        buffer[at] = code.type;
        buffer[at + 1] = code.value1;
        buffer[at + 2] = code.value2;
    }
    return WriteInSession(channel, [&] { return channel.WriteKeyTable(buffer, slot); });
}

int CTalvexKeyboardDevice::WriteKeyList(int slot) {
    const std::vector<std::uint32_t> codes = KeyListCodes();
    return WriteKeyTable(slot, codes);
}

int CTalvexKeyboardDevice::WriteMacros() {
    if (!PrimaryChannel().IsOpen()) {
        return -1;
    }
    const int result = SendMacros();
    // Any non-negative result counts as success.
    AfterWrite(result >= 0, "device_problem_macros_not_written");
    return result;
}

int CTalvexKeyboardDevice::SendMacros() {
    transport::CReportTransport& channel = PrimaryChannel();
    // The image is sized by the macro capacity just read; without it nothing is sent.
    if (channel.ReadDeviceInfo(device_info_) != transport::RESULT_OK) {
        return -1;
    }
    const MacroImage macros =
        BuildMacroImage(UserDataFolder(), device_info_[kInfoMacroCapacityByte]);
    // A nonzero result or an empty image is returned without a session; an empty image with result
    // 0 returns 0, which callers count as success.
    if (macros.result != 0 || macros.image.empty()) {
        return macros.result;
    }
    const int result =
        WriteInSession(channel, [&] { return channel.WriteMacroData(macros.image); });
    // The transport result is folded to 0 or -1.
    return result == transport::RESULT_OK ? 0 : -1;
}

// --- keeping keyboard and profile in step ---

void CTalvexKeyboardDevice::AfterWrite(bool ok, std::string_view problem_key) {
    // While Resync is sending, nothing is marked and no further resync is started from here.
    if (resyncing_) {
        return;
    }
    if (!ok) {
        MarkOutOfStep(problem_key);
    } else if (out_of_step_) {
        Resync();
    }
}

void CTalvexKeyboardDevice::MarkOutOfStep(std::string_view problem_key) {
    out_of_step_ = true;
    // The problem is reported first; ScheduleResync then adds an attempt unless the attempt count
    // is used up.
    ReportProblem(problem_key);
    ScheduleResync();
}

bool CTalvexKeyboardDevice::Resync() {
    if (!PrimaryChannel().IsOpen()) {
        return false;
    }
    // The flag is raised for the whole of the sends below and lowered before any result is
    // handled.
    resyncing_ = true;
    const std::vector<std::uint32_t> codes = KeyListCodes();
    // A keyboard whose tables are not read by design takes no key table. One whose table read
    // failed stays out of step until a retry reads it (and then sends the whole state).
    const bool sent = SendParameters(0, 0) == transport::RESULT_OK && SendMacros() >= 0 &&
                      (key_table_read_ ? !KeyListFits(codes.size()) ||
                                             SendKeyTable(0, codes) == transport::RESULT_OK
                                       : !table_read_failed_);
    resyncing_ = false;
    if (!sent) {
        // A failure schedules another attempt, up to kResyncAttempts since the count was last
        // reset.
        ScheduleResync();
        return false;
    }
    platform::Trace("keyboard back in step with the profile");
    // Success clears the flag, the attempt count, any pending resync timer and the shown problem.
    out_of_step_ = false;
    resync_attempts_ = 0;
    if (Loop() != nullptr) {
        Loop()->KillTimer(this, kResyncTimer);
    }
    ClearProblem();
    return true;
}

void CTalvexKeyboardDevice::ScheduleResync() {
    // Attempts stop at kResyncAttempts; a successful resync or a new attach resets the count.
    if (Loop() == nullptr || resync_attempts_ >= kResyncAttempts) {
        return;
    }
    ++resync_attempts_;
    Loop()->SetTimer(
        this, kResyncTimer, kResyncDelay,
        [this] {
            // The timer checks the flag again, since a write may have brought the keyboard back in
            // step meanwhile.
            if (out_of_step_) {
                Resync();
            }
        },
        platform::UiLoop::TimerMode::kOnce);
}

// --- custom lighting ---

void CTalvexKeyboardDevice::StoreCustomColours() {
    std::vector<LedColor> colours(static_cast<std::size_t>(LedCount()));
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = Colors().Get(i);
    }
    // All LedCount colours go to the document under the light setting's current custom group.
    document_.WriteCustomColours(colours, document_.ReadLightInfo().custom_group);
}

bool CTalvexKeyboardDevice::SendCustomFrame(bool scale_by_brightness) {
    transport::CReportTransport& channel = PrimaryChannel();
    // A closed channel, or one whose LongTimeout() is true, sends nothing and returns false.
    if (!channel.IsOpen() || channel.LongTimeout()) {
        return false;
    }
    std::array<std::uint8_t, kCustomLightBlockBytes> frame{};
    // The frame is indexed by LED, not by key: key k's colour fills the three bytes at its LED
    // index, so a key on LED 7 fills bytes 21 to 23.
    for (std::size_t key = 0; key < kLogicalKeys; ++key) {
        const int led = LedOf(static_cast<int>(key));
        if (led == kUnmapped || led >= kMaxCustomLeds) {
            continue;
        }
        const LedColor colour = Colors().Get(key);
        const auto scale = [&](std::uint8_t component) {
            // Scaling multiplies by brightness / 256, so component 200 at brightness 128 sends
            // 100.
            return scale_by_brightness
                       ? static_cast<std::uint8_t>(component * colour.brightness / 256)
                       : component;
        };
        const auto at = static_cast<std::size_t>(led) * 3;
        frame[at] = scale(colour.red);
        frame[at + 1] = scale(colour.green);
        frame[at + 2] = scale(colour.blue);
    }
    // Three bytes are sent per entry of the LED map, capped at the block; the full block size is
    // still passed along.
    const std::size_t size = std::min(key_map_b_.size() * 3, frame.size());
    return channel.WriteCustomLight(std::span(frame.data(), size),
                                    document_.ReadLightInfo().custom_group,
                                    kCustomLightBlockBytes) == transport::RESULT_OK;
}

bool CTalvexKeyboardDevice::PaintCustomKey(int key) {
    const std::array<int, 1> keys{key};
    return PaintCustomKeys(keys);
}

bool CTalvexKeyboardDevice::PaintCustomKeys(std::span<const int> keys) {
    // Painting works only in the custom effect; in any other mode nothing changes and false is
    // returned.
    if (active_light_.Load().mode != kCustomLightEffect) {
        return false;
    }
    const storage::LightSetting setting = document_.ReadLightInfo();
    bool painted = false;
    for (const int key : keys) {
        // Out-of-range keys are skipped. Only red, green and blue come from the setting, and each
        // key keeps its brightness.
        if (key < 0 || key >= LedCount()) {
            continue;
        }
        LedColor colour = Colors().Get(static_cast<std::size_t>(key));
        colour.red = setting.red;
        colour.green = setting.green;
        colour.blue = setting.blue;
        Colors().Set(static_cast<std::size_t>(key), colour);
        painted = true;
    }
    if (!painted) {
        return false;
    }
    // The picture shows the new colours at once instead of on the next preview frame.
    PaintLedButtons();
    StoreCustomColours();
    SaveProfile();
    // The frame goes out unscaled here, while CustomFill sends it scaled by brightness.
    return SendCustomFrame(false);
}

bool CTalvexKeyboardDevice::CustomFill(bool on) {
    const storage::LightSetting setting = document_.ReadLightInfo();
    // Off fills every key with black. The colours are stored and saved in any mode, but only the
    // custom effect sends them.
    for (std::size_t key = 0; key < static_cast<std::size_t>(LedCount()); ++key) {
        LedColor colour = Colors().Get(key);
        colour.red = on ? setting.red : 0;
        colour.green = on ? setting.green : 0;
        colour.blue = on ? setting.blue : 0;
        Colors().Set(key, colour);
    }
    StoreCustomColours();
    SaveProfile();
    return active_light_.Load().mode == kCustomLightEffect && SendCustomFrame(true);
}

bool CTalvexKeyboardDevice::SelectCustomGroup(int group) {
    // Groups outside 0 to kCustomLightGroups - 1 are refused before anything is written.
    if (group < 0 || group >= kCustomLightGroups) {
        return false;
    }
    storage::LightSetting setting = document_.ReadLightInfo();
    setting.custom_group = static_cast<std::uint8_t>(group);
    document_.WriteLightInfo(setting);
    // The group is written both into the light setting and as the document's group index.
    document_.WriteCustomGroupIndex(group);
    RefreshPage();
    // RefreshPage loads a group's colours only when the effect changes; the group changed.
    const LightParameters record = active_light_.Load();
    PrepareEffect(record);
    PaintLedButtons();
    SaveProfile();
    // The settings page carries the group the keyboard shows.
    WriteParameters(0, 0, 1, 0, 0);
    return true;
}

void CTalvexKeyboardDevice::ShowCustomGroups() {
    auto* combo = dynamic_cast<dui::Combo*>(FindSubControl("light_combo_custommodeSelect"));
    if (combo == nullptr) {
        return;
    }
    // Rows are rebuilt only when their count differs, so a combo already holding every group keeps
    // its rows.
    if (combo->GetCount() != kCustomLightGroups) {
        combo->RemoveAll();
        for (int group = 0; group < kCustomLightGroups; ++group) {
            auto row = std::make_unique<dui::ListLabelElement>();
            row->SetFixedHeight(30);
            row->SetText("light_custom_group_" + std::to_string(group + 1));
            combo->Add(std::move(row));
        }
    }
    // A stored group past the last shows as the last one: with 4 groups, a stored 9 selects row 3.
    combo->SelectItem(std::min<int>(document_.ReadLightInfo().custom_group, kCustomLightGroups - 1),
                      false, false);
}

// --- page ---

void CTalvexKeyboardDevice::BindPage() {
    // A page without a layout path is bound by the base class alone.
    if (PageLayoutPath().empty()) {
        CTalvexUSBDevice::BindPage();
        return;
    }
    // Key buttons bind first to variant 0's panel; BindLayoutVariant rebinds them to the model's
    // variant on attach.
    BindKeyButtons(FindSubControl("keyboard_device_key_light_0"));
    ShowPresentKeys();
    if (auto* panel = dynamic_cast<ILightingPanel*>(FindSubControl("LightControlItem"))) {
        SetLightingPanel(panel);
    }
    key_set_panel_ = dynamic_cast<IKeySetPanel*>(FindSubControl("KeySetControlItem"));
    if (key_set_panel_ != nullptr) {
        key_set_panel_->SetPageKind(discovery::DEVICE_KEYBOARD);
        key_set_panel_->ShowEditor(false);
        key_set_panel_->FillMacroList(macro_names_);
    }
    // The profile panel names the current profile from now on.
    if (auto* profiles = dynamic_cast<IProfilePanel*>(FindSubControl("DeviceProfileItem"))) {
        // The identifier the panel selected is stored with SetProfileIdentifier, so later profile
        // paths follow it.
        SetProfileIdentifier(profiles->Initialise(Kind(), UserDataFolder(), DefaultDataPath()));
    }
}

void CTalvexKeyboardDevice::BindLayoutVariant(int variant) {
    if (auto* layouts =
            dynamic_cast<dui::TabLayout*>(FindSubControl("keyboard_device_key_layout"))) {
        layouts->SelectItem(variant);
    }
    // The variant is stored even when its panel is missing, and the buttons then stay bound to the
    // earlier panel.
    layout_variant_ = variant;
    dui::Control* panel = FindSubControl("keyboard_device_key_light_" + std::to_string(variant));
    if (panel == nullptr) {
        return;
    }
    BindKeyButtons(panel);
    ShowPresentKeys();
    if (SelectorEntry() != nullptr) {
        SelectorEntry()->SetKeySelectionPanel(panel);
    }
}

void CTalvexKeyboardDevice::ShowPresentKeys() {
    for (int key = 0; key < static_cast<int>(kLogicalKeys); ++key) {
        if (dui::Control* button = KeyButton(key)) {
            // With a table read, a key shows only when it has a position; without one, every key
            // but the regional ones shows.
            button->SetVisible(key_table_read_ ? PositionOf(key) != kUnmapped
                                               : !IsRegionalKey(key));
        }
    }
}

void CTalvexKeyboardDevice::SelectFunctionTab(int tab) {
    CTalvexUSBDevice::SelectFunctionTab(tab);
    // On tabs 1 and 2 the Fn button is enabled only on tab 1; other tabs leave it as it was.
    if (dui::Control* fn = KeyButton(kFnLogicalKey); fn != nullptr && (tab == 1 || tab == 2)) {
        fn->SetEnabled(tab == 1);
    }
    // Keys are picked on the key tab only; another tab drops the pick and its marks.
    if (tab != kKeyFunctionTab && !selected_keys_.empty()) {
        SetSelectedKey(-1);
    }
}

// --- key assignments ---

bool CTalvexKeyboardDevice::KeyAssignable(int key) const {
    // Fn and keys outside the logical range are never assignable.
    if (key < 0 || key >= static_cast<int>(kLogicalKeys) || key == kFnLogicalKey) {
        return false;
    }
    // The flag, not the shown state: a page on a hidden tab still knows its keys.
    const dui::Control* button = KeyButton(key);
    // A key with no button counts as assignable.
    return button == nullptr || button->GetVisibleFlag();
}

AssignmentCode CTalvexKeyboardDevice::KeyCode(int key) const {
    // An index past the working list falls back to the default code.
    if (key >= 0 && static_cast<std::size_t>(key) < key_list_.size()) {
        return key_list_[static_cast<std::size_t>(key)].code;
    }
    return DefaultKeyCode(key);
}

AssignmentCode CTalvexKeyboardDevice::DefaultKeyCode(int key) const {
    if (key >= 0 && static_cast<std::size_t>(key) < key_list_.size()) {
        return key_list_[static_cast<std::size_t>(key)].default_code;
    }
    // Past the list the built-in default is used, and an index outside every range gives an empty
    // code.
    if (key >= 0 && static_cast<std::size_t>(key) < kLogicalKeys) {
        return kDefaultKeyboardKeys[static_cast<std::size_t>(key)];
    }
    return {};
}

void CTalvexKeyboardDevice::SetSelectedKey(int index) {
    // A negative index clears the pick; an unassignable key leaves the pick unchanged.
    if (index >= 0 && !KeyAssignable(index)) {
        return;
    }
    CTalvexUSBDevice::SetSelectedKey(index);
    selected_keys_.clear();
    if (index >= 0) {
        selected_keys_.push_back(index);
    }
    ShowSelectedKeyCodes();
}

bool CTalvexKeyboardDevice::SetSelectedKeys(std::span<const int> keys) {
    std::vector<int> picked;
    for (const int key : keys) {
        // Unassignable and repeated keys are dropped with order kept, and the first key left
        // becomes the base class's selected key.
        if (KeyAssignable(key) && std::find(picked.begin(), picked.end(), key) == picked.end()) {
            picked.push_back(key);
        }
    }
    // With no key left, the pick is unchanged and false is returned.
    if (picked.empty()) {
        return false;
    }
    CTalvexUSBDevice::SetSelectedKey(picked.front());
    selected_keys_ = std::move(picked);
    ShowSelectedKeyCodes();
    return true;
}

void CTalvexKeyboardDevice::ShowSelectedKeyCodes() {
    if (key_set_panel_ == nullptr) {
        return;
    }
    if (selected_keys_.empty()) {
        key_set_panel_->ShowEditor(false);
    } else {
        const int key = selected_keys_.front();
        // With several keys picked, the editor shows the first one's codes.
        key_set_panel_->SetCodes(KeyCode(key), DefaultKeyCode(key));
        key_set_panel_->ShowEditor(true);
    }
    key_set_panel_->ShowAssignments(*this);
}

bool CTalvexKeyboardDevice::AssignSelectedKeys(AssignmentCode code) {
    bool assigned = false;
    for (const int key : selected_keys_) {
        // Picked keys past the working list are skipped.
        if (static_cast<std::size_t>(key) < key_list_.size()) {
            key_list_[static_cast<std::size_t>(key)].code = code;
            assigned = true;
        }
    }
    // The profile document takes the edits only when they are saved, so that another save of
    // the profile (a lighting change) does not keep them behind the keyboard's back.
    if (assigned) {
        RebuildKeyInfo();
    }
    return assigned;
}

void CTalvexKeyboardDevice::CancelKeyEdits() {
    // Cancel returns to the last saved list; the edits were never written to the document.
    key_list_ = saved_key_list_;
    RebuildKeyInfo();
    ShowSelectedKeyCodes();
}

int CTalvexKeyboardDevice::SaveKeyEdits() {
    document_.WriteKeyAssignments(key_list_);
    // The keyboard's result is returned, but the edits count as saved whatever it was. A failed
    // write is left to the out-of-step resync.
    const int result = WriteKeyList(0);
    SaveProfile();
    saved_key_list_ = key_list_;
    return result;
}

void CTalvexKeyboardDevice::PrepareLightFrame() {
    // This frame then carries the colours of now; the light thread, which shares the pacer,
    // sleeps while frames are taken.
    if (HostLightControl() && light_driver_ != nullptr && LightThreadRunning()) {
        // Frames are turned only while the host controls the lights and the light thread runs.
        light_frames_.Turn(*light_driver_, DeviceClock().Now());
    }
}

void CTalvexKeyboardDevice::SendLightFrame() {
    if (HostLightControl()) {
        PaintLedButtons();
        // Each shown frame's time is marked on the pacer the light thread also holds.
        light_frames_.Mark(DeviceClock().Now());
    }
}

// --- keyboard notices ---

void CTalvexKeyboardDevice::OnConsumerNotice(std::uint16_t usage) {
    if (usage == kUsageParameterReadRequest || usage == kUsageKeyboardReadRequest) {
        if (Loop() != nullptr) {
            // Both read requests schedule one ReadParameters after kKeyboardParameterReadDelay
            // under the kParameterReadTimer id.
            Loop()->SetTimer(
                this, kParameterReadTimer, kKeyboardParameterReadDelay,
                [this] { ReadParameters(); }, platform::UiLoop::TimerMode::kOnce);
        }
        return;
    }
    // Presses run from kUsageKeyPressBase up to the release base, and releases cover 256 usages
    // from kUsageKeyReleaseBase. The offset from the base is the key's table position, so press
    // base + 12 is a press at position 12.
    const bool press = usage >= kUsageKeyPressBase && usage < kUsageKeyReleaseBase;
    const bool release = usage >= kUsageKeyReleaseBase && usage < kUsageKeyReleaseBase + 0x100;
    if (!press && !release) {
        return;
    }
    const int key =
        LogicalKeyAtPosition((usage - (press ? kUsageKeyPressBase : kUsageKeyReleaseBase)));
    // Positions that no logical key holds are ignored.
    if (key < 0) {
        return;
    }
    if (press) {
        KeyReaction(key, true);
    }
    KeyReaction(key, false);
}

void CTalvexKeyboardDevice::KeyReaction(int key, bool press) {
    // The reaction uses the active record's mode at the moment of the notice.
    light_driver_->Effects().KeyReaction(active_light_.Load().mode, static_cast<std::size_t>(key),
                                         press);
}

}  // namespace calvorn::device
