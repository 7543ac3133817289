#pragma once

// One action of a macro as it is stored in a ".mac" file and carried by an action row: a JSON
// object {"Action", "Button", "Delay", "Type"}.
//
// - "Action": "down" for a press; anything else (the program writes "up") is a release.
// - "Button": what is pressed, by "Type": 10 a keyboard usage, 9 a modifier bit, 1 a mouse
//   button bit, 4 and 5 a pointer movement count (0-255); 2 and 3 carry no name.
// - "Delay": milliseconds to wait after the action, 0 to 65535, written as a string of
//   decimal digits (the first event of a fresh recording as the integer 0; both are read).
// - "Type": the event type above.

#include <json/json.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace calvorn::macro {

// Event types.
inline constexpr int kTypeMouseButton = 1;
inline constexpr int kTypeMouseOther2 = 2;
inline constexpr int kTypeMouseOther3 = 3;
inline constexpr int kTypeMoveHorizontal = 4;  // "down" moves left, otherwise right
inline constexpr int kTypeMoveVertical = 5;    // "down" moves up, otherwise down
inline constexpr int kTypeModifier = 9;
inline constexpr int kTypeKey = 10;

// Mouse button bits.
inline constexpr int kButtonLeft = 0x01;
inline constexpr int kButtonRight = 0x02;
inline constexpr int kButtonMiddle = 0x04;
inline constexpr int kButtonBack = 0x08;
inline constexpr int kButtonForward = 0x10;

inline constexpr int kMaxDelay = 65535;
// A delay edit takes at most this many digits.
inline constexpr int kDelayDigits = 6;
// "Version" of every macro file written.
inline constexpr int kMacroFileVersion = 64;

// A new event with the delay written as a decimal string; `button` keeps its low 8 bits.
Json::Value MakeEvent(int type, int button, bool down, int delay);

bool IsPress(const Json::Value& event);
int EventType(const Json::Value& event);
int EventButton(const Json::Value& event);
// The stored delay: a string of digits or a number, capped at 65535; anything else is 0.
int EventDelay(const Json::Value& event);

// A delay edit's text as the delay to store: empty or non-numeric text is 0, more than 65535
// is 65535 (the device keeps 16 bits, so a larger number would play as a much shorter one).
int DelayFromText(std::string_view text);

// Why an event cannot be part of a macro the program accepts from outside, or nothing when
// it can: an object whose "Type" is a known type, "Button" a number 0-255, "Action" a string
// and "Delay" 0-65535 (digits or a whole number). The text is a language key.
std::optional<std::string_view> EventProblem(const Json::Value& event);

// The language key of the name shown for an event, or empty when it has none: the keyboard
// table's name for a key or modifier, the mouse button's name, the movement's direction.
std::string_view EventNameKey(const Json::Value& event);

// The event as the single-line JSON text a row keeps in its user data, and back (null when
// the text is no JSON object).
std::string EventText(const Json::Value& event);
Json::Value EventFromText(std::string_view text);

}  // namespace calvorn::macro
