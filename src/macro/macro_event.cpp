/*
 * Builds, reads, checks and names the JSON event objects of a macro, and turns them into
 * single-line text and back. MakeEvent and DelayFromText keep delays within 0 to kMaxDelay, and
 * MakeEvent writes the delay as a digit string. The readers EventDelay, EventType and EventButton
 * accept a digit string or a number and clamp rather than fail. EventProblem is the strict check
 * that rejects any field outside its range. EventNameKey looks the button up in the device
 * keyboard and mouse-button tables, and the text converters keep one writer and one reader per
 * thread.
 */
#include "macro/macro_event.h"

#include <array>
#include <charconv>
#include <memory>
#include <sstream>

#include "device/key_codes.h"
#include "storage/json_access.h"

namespace calvorn::macro {

namespace {

constexpr std::string_view kMoveLeftName = "macro_move_left";
constexpr std::string_view kMoveRightName = "macro_move_right";
constexpr std::string_view kMoveUpName = "macro_move_up";
constexpr std::string_view kMoveDownName = "macro_move_down";

// Types 2 and 3 count as known even though they carry no name; any other number, 0 included, makes
// EventProblem report an unknown event.
bool IsKnownType(std::int64_t type) {
    switch (type) {
        case kTypeMouseButton:
        case kTypeMouseOther2:
        case kTypeMouseOther3:
        case kTypeMoveHorizontal:
        case kTypeMoveVertical:
        case kTypeModifier:
        case kTypeKey:
            return true;
        default:
            return false;
    }
}

// Booleans are excluded, so a true or false "Type", "Button" or "Delay" is rejected instead of
// being taken as 1 or 0.
bool IsWholeNumber(const Json::Value& value) {
    return value.isIntegral() && !value.isBool();
}

// The digits of a stored delay string as a number; nothing when it holds anything else.
std::optional<std::int64_t> DigitsValue(std::string_view text) {
    // Allowing at most 18 characters means every value that gets through fits in std::int64_t
    // without overflow.
    if (text.empty() || text.size() > 18) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes a leading '-', so "-5" parses and is then refused by the sign test.
    // Trailing text such as "12ms" leaves end short of the last character and is refused too.
    if (error != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

// Example: MakeEvent(10, 0x104, true, 70000) gives
// {"Action":"down","Button":4,"Delay":"65535","Type":10}, because 0x104 & 0xFF is 4 and 70000 is
// capped.
Json::Value MakeEvent(int type, int button, bool down, int delay) {
    Json::Value event(Json::objectValue);
    event["Action"] = down ? "down" : "up";
    event["Button"] = button & 0xFF;
    event["Delay"] = std::to_string(delay < 0 ? 0 : (delay > kMaxDelay ? kMaxDelay : delay));
    event["Type"] = type;
    return event;
}

bool IsPress(const Json::Value& event) {
    return storage::StringOf(storage::Member(event, "Action")) == "down";
}

int EventType(const Json::Value& event) {
    return static_cast<int>(storage::IntegerOf(storage::Member(event, "Type")));
}

int EventButton(const Json::Value& event) {
    return storage::ByteOf(storage::Member(event, "Button"));
}

// A string that is not all digits, such as "12ms" or "", reads as 0. A number is clamped, so -5
// reads as 0 and 70000 as 65535.
int EventDelay(const Json::Value& event) {
    const Json::Value& delay = storage::Member(event, "Delay");
    std::int64_t value = 0;
    if (delay.isString()) {
        value = DigitsValue(storage::StringOf(delay)).value_or(0);
    } else {
        value = storage::IntegerOf(delay);
    }
    return static_cast<int>(value < 0 ? 0 : (value > kMaxDelay ? kMaxDelay : value));
}

// Only the leading digits count, so "250ms" gives 250 and "ms" gives 0.
int DelayFromText(std::string_view text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        ++digits;
    }
    if (digits == 0) {
        return 0;
    }
    // More digits than fit the range are the range's top anyway.
    if (digits > 9) {
        return kMaxDelay;
    }
    // With at most 9 digits the parse cannot overflow. Example: "070000" parses to 70000, which is
    // above kMaxDelay and becomes 65535.
    const std::optional<std::int64_t> value = DigitsValue(text.substr(0, digits));
    return static_cast<int>(value && *value <= kMaxDelay ? *value : kMaxDelay);
}

// The checks run in a fixed order (object, type, action, button, delay), and the first failure
// decides the key. An event with both a bad type and a bad button therefore reports
// macro_import_unknown_event. A missing or empty "Delay" reports out of range.
std::optional<std::string_view> EventProblem(const Json::Value& event) {
    if (!event.isObject()) {
        return "macro_import_not_macro";
    }
    const Json::Value& type = storage::Member(event, "Type");
    const Json::Value& button = storage::Member(event, "Button");
    const Json::Value& action = storage::Member(event, "Action");
    const Json::Value& delay = storage::Member(event, "Delay");
    if (!IsWholeNumber(type) || !IsKnownType(storage::IntegerOf(type))) {
        return "macro_import_unknown_event";
    }
    if (!action.isString()) {
        return "macro_import_unknown_event";
    }
    if (!IsWholeNumber(button) || storage::IntegerOf(button) < 0 ||
        storage::IntegerOf(button) > 0xFF) {
        return "macro_import_value_out_of_range";
    }
    std::optional<std::int64_t> delay_value;
    if (delay.isString()) {
        delay_value = DigitsValue(storage::StringOf(delay));
    } else if (IsWholeNumber(delay)) {
        delay_value = storage::IntegerOf(delay);
    }
    if (!delay_value || *delay_value < 0 || *delay_value > kMaxDelay) {
        return "macro_import_value_out_of_range";
    }
    return std::nullopt;
}

// For keys the row must have a zero modifier part and a usage equal to the button; for modifiers
// it is the other way round. A button of 0 never gets a name. Movement rows are named by their
// "Action", not by the "Button" count.
std::string_view EventNameKey(const Json::Value& event) {
    const int type = EventType(event);
    const int button = EventButton(event);
    switch (type) {
        case kTypeKey:
            for (const device::KeyboardKeyRow& row : device::kKeyboardKeys) {
                if (row.code.type == device::kCodeKeyboardKey && row.code.value1 == 0 &&
                    row.code.value2 == button && button != 0) {
                    return row.name;
                }
            }
            return {};
        case kTypeModifier:
            for (const device::KeyboardKeyRow& row : device::kKeyboardKeys) {
                if (row.code.type == device::kCodeKeyboardKey && row.code.value2 == 0 &&
                    row.code.value1 == button && button != 0) {
                    return row.name;
                }
            }
            return {};
        case kTypeMouseButton:
            for (const device::NamedCode& row : device::kMouseButtonCodes) {
                if (row.code.value1 == button) {
                    return row.name;
                }
            }
            return {};
        case kTypeMoveHorizontal:
            return IsPress(event) ? kMoveLeftName : kMoveRightName;
        case kTypeMoveVertical:
            return IsPress(event) ? kMoveUpName : kMoveDownName;
        default:
            return {};
    }
}

std::string EventText(const Json::Value& event) {
    // Empty indentation makes the writer put the whole object on one line. thread_local gives each
    // thread its own writer, so no two threads write through the same one.
    thread_local const std::unique_ptr<Json::StreamWriter> writer = [] {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
    }();
    std::ostringstream out;
    writer->write(event, &out);
    return out.str();
}

Json::Value EventFromText(std::string_view text) {
    thread_local const std::unique_ptr<Json::CharReader> reader = [] {
        Json::CharReaderBuilder builder;
        return std::unique_ptr<Json::CharReader>(builder.newCharReader());
    }();
    Json::Value value;
    std::string errors;
    // Empty text, a parse error or JSON that is no object (such as "[]" or "5") all give a null
    // value. The parser's error text is thrown away.
    if (text.empty() || !reader->parse(text.data(), text.data() + text.size(), &value, &errors) ||
        !value.isObject()) {
        return Json::Value();
    }
    return value;
}

}  // namespace calvorn::macro
