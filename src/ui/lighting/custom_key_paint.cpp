/*
 * Decides whether a click or a rubber band over the key picture paints custom lighting, and passes
 * the keys on to the keyboard. PaintingKeyboard is the one gate for both painting calls: the page
 * must be a keyboard, show the lighting tab and run the custom effect. Group selection skips that
 * gate and needs only a keyboard.
 */
#include "ui/lighting/custom_key_paint.h"

#include <vector>

#include "device/keyboard_device.h"
#include "dui/attributes.h"
#include "dui/container.h"
#include "ui/controls/device_key_button.h"

namespace calvorn::ui {

namespace {

device::CTalvexKeyboardDevice* PaintingKeyboard(device::CTalvexUSBDevice& page) {
    auto* keyboard = dynamic_cast<device::CTalvexKeyboardDevice*>(&page);
    if (keyboard == nullptr || page.GetFunctionTab() != kLightingFunctionTab ||
        keyboard->ActiveLight().mode != device::kCustomLightEffect) {
        return nullptr;
    }
    return keyboard;
}

}  // namespace

bool CustomPaintActive(device::CTalvexUSBDevice& page) {
    return PaintingKeyboard(page) != nullptr;
}

bool PaintClickedKey(device::CTalvexUSBDevice& page, int key) {
    device::CTalvexKeyboardDevice* keyboard = PaintingKeyboard(page);
    if (keyboard == nullptr) {
        return false;
    }
    // Once the gate passes, the click counts as taken, and the key index goes to the keyboard as
    // given.
    keyboard->PaintCustomKey(key);
    return true;
}

bool PaintBandedKeys(device::CTalvexUSBDevice& page, dui::Control& panel) {
    device::CTalvexKeyboardDevice* keyboard = PaintingKeyboard(page);
    auto* container = dynamic_cast<dui::Container*>(&panel);
    if (keyboard == nullptr || container == nullptr) {
        return false;
    }
    std::vector<int> keys;
    for (int i = 0; i < container->GetCount(); ++i) {
        auto* button = dynamic_cast<CDeviceKeyButtonUI*>(container->GetItemAt(i));
        // A button counts only if the band marked it and it is visible; only children named key_ n
        // contribute n.
        if (button == nullptr || button->GetRubberBandSelected() == 0 || !button->IsVisible()) {
            continue;
        }
        const std::optional<dui::IndexedName> name = dui::SplitIndexedName(button->GetName());
        if (name && dui::EqualsNoCase(name->prefix, "key_")) {
            keys.push_back(name->index);
        }
    }
    // A band that marked no usable key paints nothing and reports false.
    if (keys.empty()) {
        return false;
    }
    keyboard->PaintCustomKeys(keys);
    return true;
}

void SelectCustomGroup(device::CTalvexUSBDevice& page, int group) {
    // Pages that are not keyboards ignore the group choice.
    if (auto* keyboard = dynamic_cast<device::CTalvexKeyboardDevice*>(&page)) {
        keyboard->SelectCustomGroup(group);
    }
}

}  // namespace calvorn::ui
