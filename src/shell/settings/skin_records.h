#pragma once

// The window background ("skin"): the record a choice makes, the subject that hands it to
// every window that registered, and "main.ini" in the user data folder, which keeps the last
// choice so that it comes back at the next start:
//
//   {"SKINIMAGE": {"FLAGS": "1", "IMAGE": "skin/aurora.png"}}
//
// FLAGS "0" is the default background, "1" an image (a skin file or a file of the user's),
// "2" a colour, kept in COLOR as "#AARRGGBB".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dui/geometry.h"

namespace calvorn::shell {

// The background every window starts with, and what "skin_reset" returns to.
inline constexpr std::string_view kDefaultSkinImage = "common/background.png";

struct SkinRecord {
    bool is_color = false;
    dui::Color color = 0;  // ARGB, when is_color
    std::string image;     // when not is_color: a skin resource or an absolute path

    bool operator==(const SkinRecord&) const = default;
};

class ISkinReceiver {
public:
    virtual ~ISkinReceiver() = default;
    virtual void OnSkinChange(const SkinRecord& record) = 0;
};

class SkinSubject {
public:
    void AddReceiver(ISkinReceiver* receiver);
    void RemoveReceiver(ISkinReceiver* receiver);
    void Broadcast(const SkinRecord& record) const;

private:
    std::vector<ISkinReceiver*> receivers_;
};

// "main.ini" in the user data folder (<local application data>/Calvorn).
std::filesystem::path SkinRecordFile();

// Writes the record into section SKINIMAGE of `file`, keeping the file's other sections.
// `flags` is "0" for the default background. False when the file could not be written.
bool WriteSkinRecord(const std::filesystem::path& file, const SkinRecord& record,
                     std::string_view flags);

// The record kept in `file`; nothing when there is none or it cannot be used (a damaged
// file, unknown flags, an empty image, a colour that is no "#AARRGGBB").
std::optional<SkinRecord> ReadSkinRecord(const std::filesystem::path& file);

}  // namespace calvorn::shell
