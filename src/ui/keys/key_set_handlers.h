#pragma once

// `KeySetHandlers`: the main window's side of the key tab. It picks keys on the device
// picture ("key_" n, or a rubber band) while the page shows its key tab, and turns the key-set
// panel's notifications into changes of the current keyboard page's key list:
// - a category combo, a parameter edit losing the focus, a modifier option or "key_butt_keysave"
//   builds the code, gives it to the picked keys and enables the edit buttons;
// - "key_butt_keydefalut" gives the picked keys their default code;
// - "key_butt_keycancel" drops the edits not yet saved;
// - "key_butt_prosave" writes the macros (the result reaches the user), the key list and the
//   profile, in that order;
// - a row chosen in the key-info list picks its key.
// The edit buttons stay enabled while the page holds edits not yet saved. UI thread only.

#include <cstdint>
#include <functional>

#include "dui/event.h"

namespace calvorn::device {
class CTalvexUSBDevice;
class CTalvexKeyboardDevice;
}  // namespace calvorn::device

namespace calvorn::dui {
class Control;
}

namespace calvorn::ui {

class CKeySetControlUI;

struct KeySetHost {
    // The device page shown now; null while none is.
    std::function<device::CTalvexUSBDevice*()> current_page;
    // Tells the user what the macro upload gave: below 0 failed, above 0 the excess bytes.
    // Unset: nothing is told.
    std::function<void(int upload)> report_macro_upload;
};

class KeySetHandlers {
public:
    explicit KeySetHandlers(KeySetHost host) : host_(std::move(host)) {}

    // Handles a notification of the key-set panel; false when it is not one or no keyboard
    // page with a panel is shown.
    bool HandleNotify(const dui::Notify& notify);
    // A key press captured while "keyset_keyboard_text_edit" has the focus (the hook's key
    // message: `pressed` for a press, the record's scan code and extended flag): a key of the
    // keyboard table fills the key edit or the modifier option and is given to the picked
    // keys. False when it was not taken (a release, a key no row has, no panel).
    bool OnCapturedKey(bool pressed, std::uint32_t scan_code, bool extended);
    // Picks logical key `key` for editing; false when the page does not show its key tab.
    bool PickKey(int key);
    // Picks the keys a rubber band over `picture` touched; false when the page does not show
    // its key tab or the band touched no key that can be reassigned.
    bool PickBandedKeys(dui::Control& picture);

private:
    struct Target {
        device::CTalvexKeyboardDevice* page = nullptr;
        CKeySetControlUI* panel = nullptr;
    };
    Target Current() const;
    // Builds the code and gives it to the picked keys.
    void Apply(const Target& target);

    KeySetHost host_;
};

}  // namespace calvorn::ui
