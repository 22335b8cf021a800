/*
 * Turns wave-device messages posted to a hidden QObject into calls on an InvisibleWindowSink.
 * Create makes the Receiver once, and its event override forwards each wave message to the sink.
 * Destroy may run from inside that call, because the deletion is then deferred.
 */
#include "sound/InvisibleWindow.h"

#include "platform/wave/WaveApi.h"

#include <QEvent>
#include <QObject>
#include <QPointer>

namespace veltrin {

qintptr InvisibleWindowSink::HandleMessage(InvisibleWindow *, quint32, quintptr, qintptr) {
    return 0;
}

class InvisibleWindow::Receiver : public QObject {
public:
    InvisibleWindow *holder = nullptr;
    InvisibleWindowSink *sink = nullptr;
    // Set while the sink's HandleMessage runs; Destroy reads it to choose between deleting now and
    // handing the object to deleteLater.
    bool dispatching = false;

    bool event(QEvent *e) override {
        if (e->type() != wave::WaveMessageEvent::EventType()) return QObject::event(e);
        // A null sink means the holder was destroyed during an earlier dispatch; the event is
        // swallowed and reaches no one.
        if (!sink) return true;
        auto *m = static_cast<wave::WaveMessageEvent *>(e);
        dispatching = true;
        // The sink may destroy its holder (and so this window) while it handles the message:
        // the holder then hands this object to deleteLater and clears sink.
        QPointer<Receiver> self(this);
        sink->HandleMessage(holder, m->message, m->handle, qintptr(m->param));
        // The QPointer becomes null only if this object was deleted during the call; then no
        // member may be touched.
        if (self) dispatching = false;
        return true;
    }
};

InvisibleWindow::InvisibleWindow() = default;

InvisibleWindow::~InvisibleWindow() { Destroy(); }

bool InvisibleWindow::Create(InvisibleWindowSink *sink) {
    Q_ASSERT(sink && "InvisibleWindowSink required");
    if (!sink) return false;
    if (!window_) {
        window_ = std::make_unique<Receiver>();
        window_->holder = this;
        window_->sink = sink;
    }
    return window_ != nullptr;
}

void InvisibleWindow::Destroy() {
    if (!window_) return;
    if (window_->dispatching) {
        window_->sink = nullptr;
        window_->holder = nullptr;
        // Deleting now would free the Receiver whose event() is still on the stack; deleteLater
        // frees it once control returns to the event loop.
        window_.release()->deleteLater();
        return;
    }
    window_.reset();
}

bool InvisibleWindow::IsCreated() const { return window_ != nullptr; }

QObject *InvisibleWindow::Handle() const { return window_.get(); }

} // namespace veltrin
