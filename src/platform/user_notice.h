#pragma once

// User notices: a problem the user must hear about (a device that did not take a change, a
// file that could not be saved or read) is told in plain words in the main window's status
// line. Any layer can send one: it sends kMsgUserNotice to the main window with a language
// key; the main window resolves the key through the current language and shows the text. An
// empty key clears the line (the problem is over).
//
// The message is sent, not posted: the key's text lives in the sender's frame and the main
// window copies it before SendMessage returns. From the UI thread the call is direct.

#include <string>
#include <string_view>

#include "platform/ui_loop.h"

namespace calvorn::platform {

inline constexpr MessageId kMsgUserNotice = 3340;  // lParam: the notice's language key

// Sends `key` to `window` (blocking). Nothing happens without a loop or a window.
inline LResult SendUserNotice(UiLoop* loop, WindowHandle window, std::string_view key) {
    if (loop == nullptr || window == 0) {
        return 0;
    }
    const std::string text(key);
    return loop->SendMessage(window, kMsgUserNotice, 0, reinterpret_cast<LParam>(&text));
}

// The key carried by a kMsgUserNotice message; valid while the message is handled.
inline std::string_view UserNoticeKey(LParam lparam) {
    const auto* text = reinterpret_cast<const std::string*>(lparam);
    return text == nullptr ? std::string_view() : std::string_view(*text);
}

}  // namespace calvorn::platform
