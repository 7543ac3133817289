/*
 * Sends one update question and turns the answer into an UpdateResult. QueryUpdate builds the form
 * body with UpdateQueryBody and posts it through the shared HTTP client into a fixed buffer. The
 * reply goes to ParseUpdateReply only when a body arrived with a 2xx status. Every other path
 * calls ParseUpdateReply with an empty reply, so the result still carries the local version text.
 * Parsing caps the JSON nesting, reads members leniently and compares the reply's version with the
 * local one in the base that the item's kind uses.
 */
#include "update/update_query.h"

#include <json/json.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "net/http_client.h"
#include "platform/trace.h"

namespace calvorn::update {
namespace {

// Nesting deeper than this is no reply of the service.
constexpr int kMaxReplyDepth = 32;

std::string StringMember(const Json::Value& root, const char* name) {
    const Json::Value& value = root[name];
    // A missing member, or one of another type, reads as empty rather than failing the reply.
    return value.isString() ? value.asString() : std::string();
}

// The leading digits of `text` in `base` (at most 0xFFFFFFFF); 0 when there are none.
std::uint64_t LeadingNumber(std::string_view text, int base) {
    std::uint64_t value = 0;
    // from_chars stops at the first character that is not a digit, so "104-rc" in base 16 reads
    // 0x104. A leading character that is not a digit gives 0.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // A number too long for 64 bits saturates to the 32-bit maximum, as does any larger value
    // below, so a huge server version compares as newer than any local version under that maximum.
    if (error == std::errc::result_out_of_range) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    if (error != std::errc()) {
        return 0;
    }
    return std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max());
}

std::string LocalVersionText(std::uint32_t version, UpdateKind kind) {
    // A temporary item, so that the text matches UpdateItem::LocalVersionText exactly. Only the
    // kind decides between hex and decimal there.
    UpdateItem item;
    item.row.kind = kind;
    item.row.board_code = kind == UpdateKind::kApplication ? kApplicationMarker : "";
    item.current_version = version;
    return item.LocalVersionText();
}

}  // namespace

UpdateResult ParseUpdateReply(std::string_view reply, std::uint32_t current_version,
                              UpdateKind kind) {
    UpdateResult result;
    result.local_version_text = LocalVersionText(current_version, kind);
    // Anything after a zero byte is ignored. A reply that starts with one becomes empty and is not
    // parsed.
    reply = reply.substr(0, reply.find('\0'));

    Json::CharReaderBuilder builder;
    // stackLimit bounds the nesting at kMaxReplyDepth. Deeper input makes the reader throw, and
    // the catch below turns that into a failed parse.
    builder["stackLimit"] = kMaxReplyDepth;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    bool parsed = false;
    try {
        parsed = !reply.empty() &&
                 reader->parse(reply.data(), reply.data() + reply.size(), &root, nullptr);
    } catch (const Json::Exception&) {
        // The reader throws instead of failing when the nesting passes its limit.
        parsed = false;
    }
    // A JSON array or scalar counts as no answer, the same as text that is not JSON.
    if (!parsed || !root.isObject()) {
        return result;
    }
    result.answered = true;
    result.download_path = StringMember(root, "path");
    result.name = StringMember(root, "name");
    result.version_name = StringMember(root, "version_name");
    const std::string version = StringMember(root, "version");
    const Json::Value& device_id = root["device_id"];
    // A device_id that is not an int leaves it at 0.
    if (device_id.isInt()) {
        result.device_id = device_id.asInt();
    }
    const bool firmware = kind == UpdateKind::kFirmware;
    // Example: a reply "105" read for firmware at 0x104 is 0x105, so the item is newer. Read for
    // the application at 105, it is equal, so the item is current.
    const std::uint64_t server_version = LeadingNumber(version, firmware ? 16 : 10);
    result.state = current_version < server_version ? kStateNewer : kStateCurrent;
    // For the application, the shown server version is version_name, not the number that was
    // compared.
    result.server_version_text = firmware ? "V" + version : result.version_name;
    return result;
}

std::string UpdateQueryBody(std::string_view key, std::uint32_t current_version, UpdateKind kind) {
    char version[16];
    // Firmware versions are sent in unpadded lower-case hex, so 0x104 is sent as "104". The
    // application's version is sent as a signed decimal.
    std::snprintf(
        version, sizeof version, kind == UpdateKind::kFirmware ? "%x" : "%d",
        kind == UpdateKind::kFirmware ? current_version : static_cast<int>(current_version));
    std::string body = "app_key=";
    body += key;
    body += "&version=";
    body += version;
    // The zero byte is part of the string and so counts in body.size(), which means it is sent.
    body += '\0';
    return body;
}

UpdateResult QueryUpdate(std::string_view key, std::uint32_t current_version, UpdateKind kind,
                         std::string_view api_base, const platform::ManualResetEvent* cancel) {
    net::ResetHttpSettings();
    const std::string url = std::string(api_base) + "updates";
    const std::string body = UpdateQueryBody(key, current_version, kind);
    // The buffer is zero-filled, so whatever the client leaves in it can be read below as a C
    // string bounded by strnlen.
    std::vector<char> buffer(kReplyCapacity, '\0');
    const int received = net::HttpRequest(
        "POST", url, std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()),
        buffer, false, cancel);
    if (received <= 0) {
        UpdateResult result = ParseUpdateReply({}, current_version, kind);
        // On failure the text the client left in the buffer becomes the name. RowFromResult
        // compares that name with net::kNoLinkServer, and the missing answer already marks the row
        // as failed.
        result.name = std::string(buffer.data(), ::strnlen(buffer.data(), buffer.size()));
        return result;
    }
    const int status = net::HttpLastStatus();
    if (status < 200 || status > 299) {
        // An error page, even in JSON, says nothing about the item.
        platform::TraceFormat("update service answered HTTP %d", status);
        return ParseUpdateReply({}, current_version, kind);
    }
    return ParseUpdateReply(std::string_view(buffer.data(), static_cast<std::size_t>(received)),
                            current_version, kind);
}

}  // namespace calvorn::update
