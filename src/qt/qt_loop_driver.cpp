#include "qt/qt_loop_driver.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

namespace calvorn::qt {

QtLoopDriver::QtLoopDriver(platform::UiLoop& loop, QObject* parent) : QObject(parent), loop_(loop) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &QtLoopDriver::Pump);
    loop_.SetWakeCallback([this] {
        // Work queued by the pump itself, not from an event loop nested in it (a modal
        // window's), is seen to when the pump ends: queuing a call would cost the Qt loop a
        // wake-up of its own, and a light frame sets the next frame's timer twenty times a
        // second.
        if (QThread::currentThread() == thread() && pumping_ &&
            QThread::currentThread()->loopLevel() == pump_loop_level_) {
            return;
        }
        // Coalesce wake-ups: one queued pump handles everything queued before it runs.
        if (!wake_pending_.exchange(true)) {
            QMetaObject::invokeMethod(this, &QtLoopDriver::Pump, Qt::QueuedConnection);
        }
    });
    QMetaObject::invokeMethod(this, &QtLoopDriver::Pump, Qt::QueuedConnection);
}

QtLoopDriver::~QtLoopDriver() {
    loop_.SetWakeCallback(nullptr);
}

void QtLoopDriver::Pump() {
    wake_pending_ = false;
    const bool was_pumping = pumping_;
    const int was_loop_level = pump_loop_level_;
    pumping_ = true;
    pump_loop_level_ = QThread::currentThread()->loopLevel();
    loop_.ProcessPending();
    pumping_ = was_pumping;
    pump_loop_level_ = was_loop_level;
    if (loop_.QuitRequested()) {
        QCoreApplication::exit(loop_.ExitCode());
        return;
    }
    // Messages the handlers queued are handled by one more pump; timers they set, below.
    if (loop_.HasQueuedMessages() && !wake_pending_.exchange(true)) {
        QMetaObject::invokeMethod(this, &QtLoopDriver::Pump, Qt::QueuedConnection);
    }
    ScheduleNextTimer();
}

void QtLoopDriver::ScheduleNextTimer() {
    const std::optional<platform::Millis> due = loop_.NextTimerDue();
    if (!due) {
        timer_.stop();
        return;
    }
    const auto delay = std::max<platform::Millis::rep>(0, (*due - loop_.GetClock().Now()).count());
    timer_.start(static_cast<int>(std::min<platform::Millis::rep>(delay, 24 * 3600 * 1000)));
}

}  // namespace calvorn::qt
