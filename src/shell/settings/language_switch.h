#pragma once

// `LanguageSwitch`: the interface language of the whole program. Applying a language loads
// its file into the UI context (every window shows the new texts at its next paint, and is
// repainted and laid out again at once), rebuilds the shared font table where the language
// needs it, and saves the choice in the settings store under "LANGUAGE".
//
// The shared font table is rebuilt, from the table the main layout declared, when the new
// language is entry 0, 2 or 15, when the previous one was, and when none was applied yet;
// a switch between two other entries keeps the fonts as they are.

#include <vector>

#include "dui/paint_manager.h"
#include "dui/ui_context.h"
#include "platform/settings_store.h"
#include "shell/settings/language_list.h"

namespace calvorn::shell {

class LanguageSwitch {
public:
    // Takes the shared fonts that `main_window`'s layout declared as the table to rebuild.
    // Every argument must outlive the switch.
    LanguageSwitch(dui::UiContext& context, dui::PaintManager& main_window,
                   platform::SettingsStore& store, std::vector<LanguageEntry> entries);

    // The applied entry's index; -1 until the first language is applied.
    int Index() const { return index_; }
    const std::vector<LanguageEntry>& Entries() const { return entries_; }

    // Applies entry `index`: nothing when it is the applied one or names no entry. A language
    // file that cannot be loaded gives English (with a trace line). With `save`, the entry's
    // id is written to the store. True when the language changed.
    bool Apply(int index, bool save = true);

    // Applies the saved language, else the one of the user's locale, without saving it: a
    // user who never chose one follows the locale.
    void ApplyStartLanguage();

    // Whether switching from `from` to `to` rebuilds the font table.
    static bool RebuildsFonts(int from, int to);

private:
    void RebuildFonts();
    void SaveLanguage(std::int64_t id);

    dui::UiContext& context_;
    dui::PaintManager& main_window_;
    platform::SettingsStore& store_;
    std::vector<LanguageEntry> entries_;
    dui::UiContext::SharedFontTable fonts_;
    int index_ = -1;
};

}  // namespace calvorn::shell
