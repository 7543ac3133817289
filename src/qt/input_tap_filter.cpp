#include "qt/input_tap_filter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <optional>

#include "platform/input_tap.h"

namespace calvorn::qt {
namespace {

std::optional<platform::TapButton> ToTapButton(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return platform::TapButton::kLeft;
        case Qt::RightButton:
            return platform::TapButton::kRight;
        case Qt::MiddleButton:
            return platform::TapButton::kMiddle;
        case Qt::BackButton:
            return platform::TapButton::kBack;
        case Qt::ForwardButton:
            return platform::TapButton::kForward;
        default:
            return std::nullopt;
    }
}

class InputTapFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The desktop delivers input to the native window first, which hands it on to the
        // widget with focus (or under the cursor); looking at windows only sees each event
        // once, however far it travels among the widgets afterwards.
        platform::InputTapSink* sink = platform::CurrentInputTapSink();
        if (sink == nullptr || !watched->isWindowType()) {
            return false;
        }
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease: {
                const auto* key = static_cast<QKeyEvent*>(event);
                return sink->OnTapKey({platform::LinuxKeyFromXkb(key->nativeScanCode()),
                                       event->type() == QEvent::KeyPress, key->isAutoRepeat()});
            }
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease: {
                // A double click arrives as a press followed by a double-click event for the
                // same press; only the press counts.
                const auto* mouse = static_cast<QMouseEvent*>(event);
                const std::optional<platform::TapButton> button = ToTapButton(mouse->button());
                if (!button) {
                    return false;
                }
                const QPointF at = mouse->globalPosition();
                return sink->OnTapButton({*button, event->type() == QEvent::MouseButtonPress,
                                          static_cast<int>(at.x()), static_cast<int>(at.y())});
            }
            default:
                return false;
        }
    }
};

}  // namespace

void InstallInputTapFilter() {
    static InputTapFilter* filter = nullptr;
    QCoreApplication* app = QCoreApplication::instance();
    if (filter != nullptr || app == nullptr) {
        return;
    }
    filter = new InputTapFilter(app);
    app->installEventFilter(filter);
}

}  // namespace calvorn::qt
