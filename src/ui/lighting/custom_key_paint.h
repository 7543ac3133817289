#pragma once

// Painting a keyboard's custom lighting on the key picture: while the keyboard runs its custom
// effect and its page shows the lighting tab, a click on a key paints that key and a rubber
// band painted over the picture paints every key it touched, with the colour the lighting
// panel shows. The colours reach the keyboard's custom light memory and the profile.

#include "device/usb_device.h"
#include "dui/control.h"

namespace calvorn::ui {

// The page's function tab that shows the lighting panel.
inline constexpr int kLightingFunctionTab = 1;

// Whether clicks on `page`'s key picture paint keys now.
bool CustomPaintActive(device::CTalvexUSBDevice& page);
// A click on logical key `key`: painted when CustomPaintActive. True when the click was
// taken for painting (whether or not the keyboard took the colours).
bool PaintClickedKey(device::CTalvexUSBDevice& page, int key);
// The rubber band of the selection panel `panel` ended: the key buttons it marked are painted
// when CustomPaintActive. True when painting was attempted.
bool PaintBandedKeys(device::CTalvexUSBDevice& page, dui::Control& panel);
// The lighting panel chose custom group `group` on `page`: a keyboard switches to it.
void SelectCustomGroup(device::CTalvexUSBDevice& page, int group);

}  // namespace calvorn::ui
