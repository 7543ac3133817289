/*
 * Implements the stored-JSON helpers: readers check a value's type before each lookup or
 * conversion and fall back to the shared null value or to 0, while writers first replace a value
 * of the wrong kind. CheckedInteger builds on IntegerOf and IsNumeric, adding a range test, a
 * trace line and the field's fallback when the stored value does not fit.
 */
#include "storage/json_access.h"

#include <cmath>

#include "platform/trace.h"

namespace calvorn::storage {

const Json::Value& Member(const Json::Value& object, const char* key) {
    if (!object.isObject()) {
        return Json::Value::nullSingleton();
    }
    // find takes an explicit end pointer and, unlike operator[], never inserts the key, so reading
    // a missing member leaves the document unchanged.
    const Json::Value* member = object.find(key, key + std::char_traits<char>::length(key));
    return member != nullptr ? *member : Json::Value::nullSingleton();
}

const Json::Value& Element(const Json::Value& array, std::size_t index) {
    if (!array.isArray() || index >= array.size()) {
        return Json::Value::nullSingleton();
    }
    return array[static_cast<Json::ArrayIndex>(index)];
}

Json::Value& MemberForWrite(Json::Value& object, const char* key) {
    if (!object.isObject()) {
        // Whatever the value held is discarded: a stored number 5 becomes {} and then gains `key`
        // as a null member.
        object = Json::Value(Json::objectValue);
    }
    return object[key];
}

Json::Value& ElementForWrite(Json::Value& array, std::size_t index) {
    if (!array.isArray()) {
        array = Json::Value(Json::arrayValue);
    }
    // operator[] grows the array with nulls: index 3 on an empty array yields four elements, the
    // last one returned.
    return array[static_cast<Json::ArrayIndex>(index)];
}

std::int64_t IntegerOf(const Json::Value& value) {
    switch (value.type()) {
        case Json::intValue:
            return value.asInt64();
        case Json::uintValue:
            return static_cast<std::int64_t>(value.asUInt64());
        case Json::realValue: {
            const double real = value.asDouble();
            // Within ±2^63 the truncation is defined; anything else (and NaN) reads as 0.
            if (!(std::fabs(real) < 9.2e18)) {
                return 0;
            }
            // The cast truncates toward zero, so 3.9 reads as 3 and -3.9 as -3.
            return static_cast<std::int64_t>(real);
        }
        case Json::booleanValue:
            return value.asBool() ? 1 : 0;
        default:
            return 0;
    }
}

std::string StringOf(const Json::Value& value) {
    return value.isString() ? value.asString() : std::string();
}

namespace {

// A short description of a stored value for a trace line.
std::string Describe(const Json::Value& value) {
    switch (value.type()) {
        case Json::stringValue:
            return "a string";
        case Json::arrayValue:
            return "an array";
        case Json::objectValue:
            return "an object";
        default: {
            // Numbers, booleans and null print as their JSON text; the writer ends it with line
            // ends, which the loop strips so the value fits one trace line.
            std::string text = value.toStyledString();
            while (!text.empty() && text.back() == '\n') {
                text.pop_back();
            }
            return text;
        }
    }
}

}  // namespace

bool IsNumeric(const Json::Value& value) {
    // The isBool test is needed because jsoncpp's isNumeric counts only integer and real types.
    return value.isNumeric() || value.isBool();
}

std::int64_t CheckedInteger(const Json::Value& value, const ValueRange& range,
                            std::string_view what) {
    if (value.isNull()) {
        // Example: range {0, 5, 5} gives 0 for a missing value, while {1, 31, 31} would give 31.
        return range.min <= 0 && range.max >= 0 ? 0 : range.fallback;
    }
    const std::int64_t number = IntegerOf(value);
    // The range test uses the converted number, so a real is truncated first: 4.7 against 0..5
    // passes as 4. A string converts to 0, but IsNumeric rejects it.
    if (IsNumeric(value) && number >= range.min && number <= range.max &&
        (!value.isDouble() || std::fabs(value.asDouble()) < 9.2e18)) {
        return number;
    }
    const std::string text = Describe(value);
    platform::TraceFormat("stored value out of range: %.*s = %s (%lld to %lld), using %lld",
                          static_cast<int>(what.size()), what.data(), text.c_str(),
                          static_cast<long long>(range.min), static_cast<long long>(range.max),
                          static_cast<long long>(range.fallback));
    return range.fallback;
}

}  // namespace calvorn::storage
