/*
 * Keeps the background choice in a JSON file and passes it to receivers. WriteSkinRecord replaces
 * one section holding FLAGS and either IMAGE or COLOR, and leaves the file's other sections as
 * they are. ReadSkinRecord turns that section back into a record and rejects anything incomplete
 * or of an unknown kind. SkinSubject is a plain receiver list whose registration never holds
 * duplicates.
 */
#include "shell/settings/skin_records.h"

#include <algorithm>
#include <cstdio>

#include "dui/attributes.h"
#include "platform/folders.h"
#include "storage/json_file.h"

namespace calvorn::shell {
namespace {

constexpr const char* kSection = "SKINIMAGE";

std::string ColorText(dui::Color color) {
    char text[16];
    // The result is always '#' plus eight hex digits, nine characters, which ReadSkinRecord
    // checks: 0xFF336699 gives "#FF336699".
    std::snprintf(text, sizeof text, "#%08X", static_cast<unsigned>(color));
    return text;
}

}  // namespace

void SkinSubject::AddReceiver(ISkinReceiver* receiver) {
    // Adding the same receiver twice registers it only once.
    if (std::find(receivers_.begin(), receivers_.end(), receiver) == receivers_.end()) {
        receivers_.push_back(receiver);
    }
}

void SkinSubject::RemoveReceiver(ISkinReceiver* receiver) {
    receivers_.erase(std::remove(receivers_.begin(), receivers_.end(), receiver), receivers_.end());
}

void SkinSubject::Broadcast(const SkinRecord& record) const {
    // The loop iterates a copy, so a receiver may add or remove receivers during its callback.
    const std::vector<ISkinReceiver*> receivers = receivers_;
    for (ISkinReceiver* receiver : receivers) {
        receiver->OnSkinChange(record);
    }
}

std::filesystem::path SkinRecordFile() {
    return platform::LocalAppDataFolder() / "Calvorn" / "main.ini";
}

bool WriteSkinRecord(const std::filesystem::path& file, const SkinRecord& record,
                     std::string_view flags) {
    if (!platform::CreatePrivateFolder(file.parent_path())) {
        return false;
    }
    // The existing file is read so its other sections survive; a result that is not an object
    // starts a fresh object.
    Json::Value root = storage::ReadJsonFile(file);
    if (!root.isObject()) {
        root = Json::Value(Json::objectValue);
    }
    // A new section replaces the old one whole, so an IMAGE key does not linger beside a later
    // COLOR.
    Json::Value section(Json::objectValue);
    section["FLAGS"] = std::string(flags);
    if (record.is_color) {
        section["COLOR"] = ColorText(record.color);
    } else {
        section["IMAGE"] = record.image;
    }
    root[kSection] = section;
    return storage::WriteJsonFile(file, root);
}

std::optional<SkinRecord> ReadSkinRecord(const std::filesystem::path& file) {
    const Json::Value root = storage::ReadJsonFile(file);
    // The end pointer covers all 9 characters of "SKINIMAGE".
    const Json::Value* section = root.isObject() ? root.find(kSection, kSection + 9) : nullptr;
    if (section == nullptr || !section->isObject() || !(*section)["FLAGS"].isString()) {
        return std::nullopt;
    }
    const std::string flags = (*section)["FLAGS"].asString();
    SkinRecord record;
    // Flag "0" gives the default image whatever IMAGE holds, flag "1" requires a non-empty IMAGE
    // string, and any other flag gives nothing.
    if (flags == "0") {
        record.image = std::string(kDefaultSkinImage);
        return record;
    }
    if (flags == "1") {
        const Json::Value& image = (*section)["IMAGE"];
        if (!image.isString() || image.asString().empty()) {
            return std::nullopt;
        }
        record.image = image.asString();
        return record;
    }
    if (flags == "2") {
        const Json::Value& color = (*section)["COLOR"];
        const std::string text = color.isString() ? color.asString() : std::string();
        const std::optional<dui::Color> parsed = dui::ParseColor(text);
        // Parsing alone is not enough: the text must also have the nine-character form that
        // ColorText writes.
        if (text.size() != 9 || text[0] != '#' || !parsed) {
            return std::nullopt;
        }
        record.is_color = true;
        record.color = *parsed;
        return record;
    }
    return std::nullopt;
}

}  // namespace calvorn::shell
