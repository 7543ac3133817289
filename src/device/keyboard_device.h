#pragma once

// `CTalvexKeyboardDevice` ("TalvexKeyboardDevice"): the page and device object of an attached
// keyboard. On top of the device base it
// - gates the table reads and the profile push by firmware version (kKeyboardModels);
// - reads the key table and the LED table and maps them onto the 126 logical keys
//   (`kDefaultKeyboardKeys`): the position map (logical key -> key-table position) and the
//   LED map (logical key -> LED index), 255 where the keyboard has no such key;
// - owns the keyboard's profile document (`CKeyboardProfiledata`) in the user device folder;
// - reads and writes the 26-byte settings page (keyboard_settings_page.h), the key table,
//   the macro image (event_image.h) and the custom per-key light blocks;
// - runs the keyboard's light thread over the keyboard light effects, and turns the
//   keyboard's key reports into key reactions.
//
// The main window creates it for the layout class "TalvexKeyboardDevice" with the same
// argument as the device base, fills it like any device page, and on message 3328 applies
// the profile: LoadCurrentProfile, WriteParameters(0, 0, 1, w, h), WriteMacros and
// WriteKeyList(0).
//
// Threads: everything runs on the UI thread except the light thread, which reads the active
// light record (locked) and the primary channel's flags (atomic) and writes the colour array
// (atomic records).

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/key_codes.h"
#include "device/keyboard_light_driver.h"
#include "device/keyboard_settings_page.h"
#include "device/light_parameters.h"
#include "device/usb_device.h"
#include "storage/keyboard_profiledata.h"
#include "storage/light_presets.h"
#include "storage/profile_records.h"

namespace calvorn::device {

inline constexpr std::size_t kKeyTableImageBytes = 512;
inline constexpr std::size_t kLedTableImageBytes = 512;
inline constexpr std::size_t kCustomLightBlockBytes = 512;
inline constexpr int kUnmapped = 255;
// Device information block: number of key positions, macro capacity in 128-byte units.
inline constexpr std::size_t kInfoKeyCountByte = 5;
inline constexpr std::size_t kInfoMacroCapacityByte = 6;
// The custom light effect: per-key colours from the profile.
inline constexpr std::uint8_t kCustomLightEffect = 20;
// The effect number of the first user light preset: they follow the built-in effects 0-30.
inline constexpr int kFirstUserPresetEffect = 31;
// The custom light groups offered in the lighting panel ("light_combo_custommodeSelect").
inline constexpr int kCustomLightGroups = 5;
// The logical key of the Fn key; it cannot be reassigned on the key tab.
inline constexpr int kFnLogicalKey = 110;
// The page's function tab on which keys are picked for reassignment.
inline constexpr int kKeyFunctionTab = 2;
// The selector-entry timer that reads the parameters after the keyboard asked for it.
inline constexpr std::uint32_t kParameterReadTimer = 1002;
inline constexpr platform::Millis kKeyboardParameterReadDelay{100};
// A failed key-table read at attach is tried again on this timer, at most this many times.
inline constexpr std::uint32_t kTableReadRetryTimer = 1003;
inline constexpr platform::Millis kTableReadRetryDelay{1000};
inline constexpr int kTableReadRetries = 3;
// While the keyboard is out of step with the profile, the whole state is sent again on this
// timer, at most this many times in a row; after that at the next change or attach.
inline constexpr std::uint32_t kResyncTimer = 1004;
inline constexpr platform::Millis kResyncDelay{3000};
inline constexpr int kResyncAttempts = 5;
// Consumer usages of the keyboard: a second parameter-read request, and key press and release
// reports (+ key position).
inline constexpr std::uint16_t kUsageKeyboardReadRequest = 0x0402;
inline constexpr std::uint16_t kUsageKeyPressBase = 0x0500;
inline constexpr std::uint16_t kUsageKeyReleaseBase = 0x0600;

// The keyboard options the page's option controls change.
enum class KeyboardOption {
    kWinLock,      // "winlockflag_option": sent
    kWFlag,        // "wflag_option": sent
    kKey6Flag,     // "6flag_option": sent
    kPollingRate,  // "polling_rate_option_" + i: sent
    kRepeatDelay,  // "repeat_delay_check_" + i: stored only
    kRepeatRate,   // "repeat_rate_slider": stored only
    kRepeatReset,  // "reset_repeat_btn": repeat rate and delay back to their defaults, stored
};

// The key repeat settings "reset_repeat_btn" restores: the fastest rate, 500 ms delay.
inline constexpr int kDefaultRepeatRate = 31;
inline constexpr int kDefaultRepeatDelay = 1;

class CTalvexKeyboardDevice : public CTalvexUSBDevice {
public:
    // The backend must outlive the device.
    explicit CTalvexKeyboardDevice(hid::HidBackend& backend);
    // Stops the light thread before the members it reads go.
    ~CTalvexKeyboardDevice() override;

    std::string_view GetClass() const override { return "TalvexKeyboardDevice"; }

    // --- profile ---
    // The identifier of the current profile (handed over by the profile panel). Until one is
    // given, the profile list's selected profile is used (made on first use).
    void SetProfileIdentifier(std::string_view identifier) { profile_identifier_ = identifier; }
    // The profile file of the current profile; empty when none can be named.
    std::filesystem::path CurrentProfilePath() const;
    storage::CKeyboardProfiledata& Document() { return document_; }

    // --- what attach and the reads found ---
    const std::array<std::uint8_t, kKeyTableImageBytes>& KeyTableImage() const {
        return key_table_image_;
    }
    const std::array<std::uint8_t, kLedTableImageBytes>& LedTableImage() const {
        return led_table_image_;
    }
    bool KeyTableRead() const { return key_table_read_; }
    // True while a write of the profile's state did not reach the keyboard: the profile keeps
    // the change, the status line says so, and the whole state (settings page, macros, key
    // table) is sent again at the next successful exchange, on the resync timer, or at the
    // next attach. A parameter read-back does not replace the profile meanwhile.
    bool OutOfStep() const { return out_of_step_; }
    // Whether the last profile save failed (reported to the user; the next save retries).
    bool SaveFailed() const { return save_failed_; }
    // Key-table position / LED index of logical key `key`; kUnmapped when it has none.
    int PositionOf(int key) const;
    int LedOf(int key) const;
    const KeyboardSettingsPage& SettingsPage() const { return settings_page_; }
    const KeyboardOptions& Options() const { return options_; }
    const std::vector<storage::KeyAssignmentPair>& KeyList() const { return key_list_; }
    // Replaces the key list (a macro was deleted and the keys that ran macros were repaired):
    // stored in the profile document and shown in the key-info list; not saved or sent.
    void StoreKeyList(std::vector<storage::KeyAssignmentPair> keys);
    // The light record the light thread animates. Any thread.
    LightParameters ActiveLight() const { return active_light_.Load(); }
    // The layout variant bound at attach; -1 before or for products without one.
    int LayoutVariant() const { return layout_variant_; }
    const KeyInfoList& KeyInfo() const { return key_info_; }
    const std::vector<std::string>& MacroNames() const { return macro_names_; }
    const storage::LightNameLists& LightNames() const { return light_names_; }
    // The effect number that plays user preset `preset` (they follow the built-in effects in
    // the lighting panel's effect list).
    static int EffectOfUserPreset(int preset) { return kFirstUserPresetEffect + preset; }
    // The steps the light thread plays for the current effect when it plays a user preset.
    const std::vector<LightEffectStep>& PresetSteps() const { return presets_.PresetEffects(); }

    // --- option controls ---
    // Stores an option in the system words and saves the profile; the options the keyboard
    // knows are also written to it (WriteParameters). For kPollingRate and kRepeatDelay
    // `value` is the option index, for kRepeatRate the slider value, otherwise 0 or 1.
    void SetKeyboardOption(KeyboardOption option, int value);

    // --- custom lighting ---
    // Paints logical key `key` with the light setting's colour while the custom effect runs:
    // stores the group's colours, saves, and sends the group's light block (not over
    // wireless links). False when nothing was painted or the send failed.
    bool PaintCustomKey(int key);
    // The same for several keys at once (a rubber-band selection): one save and one send.
    // Keys outside the LED count are skipped; false when none was painted or the send failed.
    bool PaintCustomKeys(std::span<const int> keys);
    // Every key takes the static colour (`on`) or black; stored, saved and sent as above.
    bool CustomFill(bool on);
    // Makes `group` (0 .. kCustomLightGroups - 1) the custom light group: stored in the light
    // setting and the profile, its colours loaded into the preview, saved, and written to the
    // keyboard (its settings page names the group it shows). False for a group out of range.
    bool SelectCustomGroup(int group);

    // --- key assignments (the key tab) ---
    // The key-set panel of the page ("KeySetControlItem"), linked by BindPage; null without.
    void SetKeySetPanel(IKeySetPanel* panel) { key_set_panel_ = panel; }
    IKeySetPanel* KeySetPanel() const { return key_set_panel_; }
    // The keys picked for editing, in picking order; empty while none is.
    const std::vector<int>& SelectedKeys() const { return selected_keys_; }
    // Whether logical key `key` can be given another function here: a key of this keyboard
    // whose button the picture shows and lets the user press (the Fn key cannot).
    bool KeyAssignable(int key) const;
    // Picks several keys at once (a rubber band on the key tab); the editor shows the first.
    // Keys that cannot be reassigned are left out. False, and the selection kept, when none
    // is left.
    bool SetSelectedKeys(std::span<const int> keys);
    // Gives every picked key `code` in the key list, not yet saved nor sent (the profile
    // document takes it at SaveKeyEdits). False when no key is picked.
    bool AssignSelectedKeys(AssignmentCode code);
    // The current and the default code of logical key `key` (its factory code when the key
    // list has no element for it).
    AssignmentCode KeyCode(int key) const;
    AssignmentCode DefaultKeyCode(int key) const;
    // Whether the key list differs from the one last saved and sent.
    bool HasKeyEdits() const { return key_list_ != saved_key_list_; }
    // Drops the edits not yet saved: the key list last saved comes back, and the editor
    // shows the first picked key's code from it.
    void CancelKeyEdits();
    // Sends the key list (WriteKeyList(0)) and saves the profile; the key list becomes the
    // one cancel returns to. The result of the key-table write.
    int SaveKeyEdits();

    // Selects tab `v` of "keyboard_device_key_layout" and binds the key buttons of its
    // "keyboard_device_key_light_" + v.
    void BindLayoutVariant(int variant);

    // The current effect's reaction to a press or release of logical key `key` (a key report
    // runs it for press and then release, or for release).
    virtual void KeyReaction(int key, bool press);

    // --- device base operations ---
    // Binds the key buttons of "keyboard_device_key_light_0", links the page's lighting
    // panel ("LightControlItem") and sets up its profile panel ("DeviceProfileItem"), which
    // names the current profile. A page without a layout path binds nothing.
    void BindPage() override;
    int RefreshPage() override;
    // The repeat delay's text ("Repeat_Delay_Time" and the delay).
    void RetextPage() override { ShowRepeatOptions(); }
    void SendLightFrame() override;
    void PrepareLightFrame() override;
    void SyncFromDevice() override;
    void ReadParameters() override;
    int LoadCurrentProfile() override;
    void ApplyProfile() override;
    void ValidateMacroKeys() override;
    void RestoreDefaults() override;
    int WriteKeyTable(int slot, std::span<const std::uint32_t> key_list) override;
    int WriteKeyList(int slot) override;
    int WriteMacros() override;
    int WriteParameters(int slot, int active_profile, int flag, int screen_width,
                        int screen_height) override;
    void PrepareUserData() override;
    void SelectFunctionTab(int tab) override;
    void LoadProfile() override;
    std::string GetProfileName() const override;
    void SaveProfile() override;
    void SetViewValue(int value) override;
    void SetLightParameters(std::uint32_t first, std::uint32_t second, std::uint32_t third,
                            std::uint32_t fourth) override;
    void OnConsumerNotice(std::uint16_t usage) override;
    // Picks key `index` for editing and shows its code in the key-set panel; -1 picks none.
    void SetSelectedKey(int index) override;

private:
    // Whether a key list of `count` elements fits this keyboard's 126 logical keys; a list
    // of another length is never written (traced).
    static bool KeyListFits(std::size_t count);
    // Shows the first picked key's codes in the key-set panel.
    void ShowSelectedKeyCodes();
    // Reads the device information, key table and LED table in one session. Only a complete
    // read replaces the images and marks the table read; false otherwise.
    bool ReadKeyTables();
    // The table-read retry timer's work.
    void RetryTableRead();
    // The transfers behind the write operations, without the out-of-step handling. Each
    // returns transport::RESULT_OK (WriteMacros: 0 or the excess count) or the failure.
    int SendParameters(int slot, int active_profile);
    int SendKeyTable(int slot, std::span<const std::uint32_t> key_list);
    int SendMacros();
    // After a write: a failure marks the keyboard out of step and tells the user
    // (`problem_key`); a success while out of step sends the whole state again.
    void AfterWrite(bool ok, std::string_view problem_key);
    void MarkOutOfStep(std::string_view problem_key);
    // Sends settings page, macros and key table; true (and in step again) when all went.
    bool Resync();
    void ScheduleResync();
    void BuildKeyMaps();
    // The part of an effect change that needs the profile: the custom effect takes its
    // group's colours from the profile into the colour array.
    void PrepareEffect(const LightParameters& record);
    // Hands the light thread the steps of the user preset `effect` plays (none for others).
    void LoadPresetSteps(std::uint8_t effect);
    void RebuildKeyInfo();
    void ShowOptions();
    // The repeat rate, the repeat delay option and its text, and the empty test field.
    void ShowRepeatOptions();
    // Shows the key buttons of the keys this keyboard has: after a key-table read the keys
    // found in it, before one (or without one) every key but the regional ones.
    void ShowPresentKeys();
    // Fills the custom group combo (once) and selects the current group.
    void ShowCustomGroups();
    // Sends the custom group's light block from the colour array; true when sent.
    bool SendCustomFrame(bool scale_by_brightness);
    void StoreCustomColours();
    std::vector<std::uint32_t> KeyListCodes() const;
    // The logical key whose key-table position is `position`; -1 for none.
    int LogicalKeyAtPosition(int position) const;

    std::array<std::uint8_t, kKeyTableImageBytes> key_table_image_{};
    std::array<std::uint8_t, kLedTableImageBytes> led_table_image_{};
    bool key_table_read_ = false;
    // This attach tried to read the key tables and failed (retrying, or given up). A table
    // never read by design (old firmware, unknown product) is not a failure.
    bool table_read_failed_ = false;
    int table_read_retries_ = 0;
    bool out_of_step_ = false;
    // The last profile save failed; the user was told, and the next save tries again.
    bool save_failed_ = false;
    bool resyncing_ = false;
    int resync_attempts_ = 0;
    SharedLightParameters active_light_;
    KeyboardSettingsPage settings_page_{};
    KeyboardOptions options_;
    std::vector<storage::KeyAssignmentPair> key_list_;
    // The key list as last loaded or saved: what cancel returns to.
    std::vector<storage::KeyAssignmentPair> saved_key_list_;
    std::vector<int> selected_keys_;
    IKeySetPanel* key_set_panel_ = nullptr;
    storage::CKeyboardProfiledata document_;
    std::string profile_identifier_;
    int layout_variant_ = -1;
    KeyInfoList key_info_;
    std::vector<std::string> macro_names_;
    storage::LightNameLists light_names_;
    storage::LightPresetStore presets_;
    std::unique_ptr<KeyboardLightDriver> light_driver_;
    LightFrameMark light_frames_;  // the preview frames, for the light thread's pace
};

}  // namespace calvorn::device
