/*
 * Maps the ten custom control classes to the names layouts use for them, and creates them on
 * request. One table serves both entry points: RegisterCustomControls hands each class name and
 * its creator to a dui::ControlFactory, and CreateCustomControl looks a layout class name up in
 * the same table.
 */
#include "ui/controls/custom_controls.h"

#include <array>

#include "dui/attributes.h"
#include "ui/controls/circle_progress.h"
#include "ui/controls/cloud_share_list_item.h"
#include "ui/controls/combo_edit_container_element.h"
#include "ui/controls/device_key_button.h"
#include "ui/controls/hand_img_button.h"
#include "ui/controls/hand_img_select_button.h"
#include "ui/controls/redio_macro_button.h"
#include "ui/controls/select_panel.h"
#include "ui/lighting/light_control_ui.h"
#include "ui/macros/macro_control_ui.h"

namespace calvorn::ui {

namespace {

// Returns a newly built, default-constructed T owned by the caller; its address is the creator
// stored in the table.
template <typename T>
std::unique_ptr<dui::Control> Make() {
    return std::make_unique<T>();
}

// The name the factory registers, the name layouts use, and the function that builds the control.
struct CustomClass {
    std::string_view class_name;
    std::string_view layout_name;
    std::unique_ptr<dui::Control> (*make)();
};

constexpr std::array<CustomClass, 10> kCustomClasses{{
    {"CDeviceKeyButtonUI", "DeviceKeyButton", &Make<CDeviceKeyButtonUI>},
    {"CSelectPanelUI", "SelectPanel", &Make<CSelectPanelUI>},
    {"CHandImgButtonUI", "HandImgButton", &Make<CHandImgButtonUI>},
    {"CHandImgSelectButtonUI", "HandImgSelectButton", &Make<CHandImgSelectButtonUI>},
    {"CRedioMacroButtonUI", "RedioMacroButton", &Make<CRedioMacroButtonUI>},
    {"CCircleProgressUI", "CircleProgress", &Make<CCircleProgressUI>},
    {"CComboEditContainerElementUI", "ComboEditContainerElement",
     &Make<CComboEditContainerElementUI>},
    {"CCloudShareListItemUI", "CloudShareListItemUI", &Make<CCloudShareListItemUI>},
    {"CLightControlUI", "LightControl", &Make<CLightControlUI>},
    {"CMacroControlUI", "MacroControl", &Make<CMacroControlUI>},
}};

}  // namespace

void RegisterCustomControls(dui::ControlFactory& factory) {
    for (const CustomClass& custom : kCustomClasses) {
        factory.Register(custom.class_name, custom.make);
    }
    // The cloud share item can also be created through the factory by its layout name, besides its
    // class name.
    factory.Register("CloudShareListItemUI", &Make<CCloudShareListItemUI>);
}

std::unique_ptr<dui::Control> CreateCustomControl(std::string_view layout_class_name) {
    for (const CustomClass& custom : kCustomClasses) {
        // The match ignores case, so "selectpanel" yields a CSelectPanelUI.
        if (dui::EqualsNoCase(custom.layout_name, layout_class_name)) {
            return custom.make();
        }
    }
    // No entry's layout name matched.
    return nullptr;
}

}  // namespace calvorn::ui
