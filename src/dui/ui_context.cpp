/*
 * Implements the state shared by a process's windows. It loads the resource index when the skin
 * folder has one, keeps the list of windows for DPI changes and repaints, and holds a shared font
 * table keyed by id with an optional default. Deferred deletion is a depth counter raised by each
 * DispatchScope; objects handed to DeferDelete while it is above zero are parked, and the
 * outermost scope to close destroys them.
 */
#include "dui/ui_context.h"

#include <algorithm>

#include "dui/paint_manager.h"

namespace calvorn::dui {

UiContext::UiContext(platform::UiLoop& loop, std::filesystem::path skin_folder)
    : loop_(loop), resources_(std::move(skin_folder)) {
    std::error_code error;
    // The index is read only when the file exists, so a skin without one skips LoadIndex and its
    // trace line. The error_code form does not throw and reports false on error.
    if (std::filesystem::exists(resources_.SkinFolder() / "res.xml", error)) {
        resources_.LoadIndex();
    }
}

UiContext::~UiContext() {
    // Parked objects are destroyed at the start of the destructor, while the windows list, factory
    // and other members are still alive.
    graveyard_.clear();
}

bool UiContext::LoadLanguage(std::string_view file) {
    const std::optional<std::filesystem::path> path = resources_.ResolveFile(file);
    if (!path || !language_.Load(*path)) {
        return false;
    }
    InvalidateAll();
    return true;
}

void UiContext::SetDpiForAll(int dpi) {
    // The loop runs over a copy, so it stays valid if a SetDpi call adds or removes windows.
    const std::vector<PaintManager*> windows = windows_;
    for (PaintManager* window : windows) {
        window->SetDpi(dpi);
    }
}

void UiContext::InvalidateAll() {
    for (PaintManager* window : windows_) {
        window->Invalidate();
    }
}

void UiContext::AddSharedFont(int id, const FontSpec& font, bool is_default) {
    // A known id has its description replaced in place, and a new id is appended. The default is
    // stored as a copy, so replacing that id later leaves the default unchanged.
    auto it = std::find_if(shared_fonts_.begin(), shared_fonts_.end(),
                           [id](const SharedFont& f) { return f.id == id; });
    if (it != shared_fonts_.end()) {
        it->description = font;
    } else {
        shared_fonts_.push_back({font, id});
    }
    if (is_default) {
        shared_default_ = font;
    }
}

const FontSpec* UiContext::FindSharedFont(int id) const {
    auto it = std::find_if(shared_fonts_.begin(), shared_fonts_.end(),
                           [id](const SharedFont& f) { return f.id == id; });
    // The pointer points into the vector, and a later AddSharedFont that appends, or
    // RemoveSharedFonts, invalidates it.
    return it != shared_fonts_.end() ? &it->description : nullptr;
}

const FontSpec* UiContext::SharedDefaultFont() const {
    return shared_default_ ? &*shared_default_ : nullptr;
}

UiContext::SharedFontTable UiContext::SharedFonts() const {
    SharedFontTable table;
    for (const SharedFont& font : shared_fonts_) {
        table.fonts.emplace_back(font.id, font.description);
    }
    table.default_font = shared_default_;
    return table;
}

void UiContext::RemoveSharedFonts() {
    shared_fonts_.clear();
    shared_default_.reset();
}

UiContext::DispatchScope::DispatchScope(UiContext& context) : context_(context) {
    ++context_.dispatch_depth_;
}

UiContext::DispatchScope::~DispatchScope() {
    // Only the outermost scope empties the graveyard; nested scopes just lower the depth.
    if (--context_.dispatch_depth_ == 0) {
        context_.EmptyGraveyard();
    }
}

void UiContext::AddWindow(PaintManager* window) {
    windows_.push_back(window);
}

void UiContext::RemoveWindow(PaintManager* window) {
    // Every copy of the pointer is removed; an unknown window changes nothing.
    windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}

void UiContext::EmptyGraveyard() {
    // Destroying an object may park more (a closed pop-up's tree); keep going until empty,
    // with the depth raised so nothing is destroyed twice.
    ++dispatch_depth_;
    while (!graveyard_.empty()) {
        std::vector<std::shared_ptr<void>> batch;
        // Moving the batch out first means objects parked by the destructors land in the now-empty
        // graveyard_ and are caught on the next pass.
        batch.swap(graveyard_);
        batch.clear();
    }
    --dispatch_depth_;
}

}  // namespace calvorn::dui
