/*
 * Switches the program's interface language among a list of entries, and uses a built-in entry
 * when the list is empty. Apply is the one path for a switch. It may rebuild the main window's
 * fonts from the table captured at construction, then loads the entry's file into the shared UI
 * context, optionally saves the entry's id, and marks every window for layout and repaint. Because
 * index_ starts at -1, the first Apply always counts as a change.
 */
#include "shell/settings/language_switch.h"

#include "platform/trace.h"

namespace calvorn::shell {

LanguageSwitch::LanguageSwitch(dui::UiContext& context, dui::PaintManager& main_window,
                               platform::SettingsStore& store, std::vector<LanguageEntry> entries)
    : context_(context),
      main_window_(main_window),
      store_(store),
      entries_(std::move(entries)),
      fonts_(context.SharedFonts()) {
    if (entries_.empty()) {
        entries_.push_back(BuiltInLanguage());
    }
}

// For example, going from 3 to 5 keeps the fonts, while going from -1 (nothing applied yet) to 5,
// or from 2 to 5, rebuilds them.
bool LanguageSwitch::RebuildsFonts(int from, int to) {
    const auto own_faces = [](int index) { return index == 0 || index == 2 || index == 15; };
    return own_faces(to) || own_faces(from) || from == -1;
}

bool LanguageSwitch::Apply(int index, bool save) {
    if (index == index_) {
        return false;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) {
        platform::TraceFormat("no language %d to apply", index);
        return false;
    }
    if (RebuildsFonts(index_, index)) {
        RebuildFonts();
    }
    // This is set before the file is loaded, so a failed load still counts as applied and a second
    // Apply of the same index returns false.
    index_ = index;
    const LanguageEntry& entry = entries_[static_cast<std::size_t>(index)];
    if (!context_.LoadLanguage(entry.file)) {
        platform::TraceFormat("the language file %s cannot be loaded; using English",
                              entry.file.c_str());
        context_.LoadLanguage(BuiltInLanguage().file);
    }
    context_.Language().SetName(entry.name);
    if (save) {
        SaveLanguage(entry.id);
    }
    for (dui::PaintManager* window : context_.Windows()) {
        window->NeedUpdate();
        window->Invalidate();
    }
    return true;
}

void LanguageSwitch::ApplyStartLanguage() {
    Apply(StartLanguage(store_, entries_), false);
}

void LanguageSwitch::RebuildFonts() {
    main_window_.RemoveAllFonts();
    for (const auto& [id, font] : fonts_.fonts) {
        // A font is marked as the default only when it equals the table's default font; when the
        // table has no default font, none is marked.
        main_window_.AddFont(id, font, fonts_.default_font && *fonts_.default_font == font, true);
    }
}

void LanguageSwitch::SaveLanguage(std::int64_t id) {
    if (store_.SetInt(kLanguageValueName, id)) {
        platform::Trace("写成功！");
    }
}

}  // namespace calvorn::shell
