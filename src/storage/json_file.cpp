#include "storage/json_file.h"

#include <cerrno>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/file_io.h"
#include "platform/trace.h"

namespace calvorn::storage {

namespace {

// Whether `text` holds more than kMaxJsonValues values: every value but the first is preceded
// by a comma or opens an array or object, so counting those outside strings is enough.
bool HoldsTooManyValues(const std::string& text) {
    std::size_t values = 1;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if ((c == ',' || c == '[' || c == '{') && ++values > kMaxJsonValues) {
            return true;
        }
    }
    return false;
}

}  // namespace

StoredDocument ReadStoredDocument(const std::filesystem::path& path) {
    errno = 0;
    const std::optional<std::string> content = platform::ReadWholeFile(path);
    const int error = content ? 0 : errno;
    platform::TraceFormat("readjsonFile 错误吗：：%d\n", error);
    if (!content || content->empty()) {
        platform::Trace(path.string());
        std::error_code ignored;
        const bool present = !content ? std::filesystem::exists(path, ignored) : true;
        return {Json::Value(), present ? StoredFileState::kDamaged : StoredFileState::kMissing};
    }
    if (HoldsTooManyValues(*content)) {
        platform::TraceFormat("refusing %s: more than %zu values", path.c_str(), kMaxJsonValues);
        return {Json::Value(), StoredFileState::kDamaged};
    }
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    try {
        if (!reader->parse(content->data(), content->data() + content->size(), &root, &errors)) {
            return {Json::Value(), StoredFileState::kDamaged};
        }
    } catch (const std::exception&) {
        // The reader throws when the document nests deeper than its stack limit.
        return {Json::Value(), StoredFileState::kDamaged};
    }
    return {std::move(root), StoredFileState::kRead};
}

Json::Value ReadJsonFile(const std::filesystem::path& path) {
    return ReadStoredDocument(path).root;
}

std::string StyledJsonText(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "   ";
    builder["emitUTF8"] = true;
    const std::string raw = Json::writeString(builder, value);
    // The writer leaves a space after "key :" when the value starts on the next line; no
    // string can end a line (line ends inside strings are escaped), so such spaces can go.
    std::string text;
    text.reserve(raw.size() + 1);
    for (const char c : raw) {
        if (c == '\n') {
            while (!text.empty() && text.back() == ' ') {
                text.pop_back();
            }
        }
        text += c;
    }
    text += '\n';
    return text;
}

bool WriteJsonFile(const std::filesystem::path& path, const Json::Value& value) {
    return platform::WriteFileAtomically(path, StyledJsonText(value));
}

}  // namespace calvorn::storage
