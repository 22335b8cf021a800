#pragma once

#include <QtGlobal>

#include <memory>

class QObject;

namespace veltrin {

class InvisibleWindow;

// Receives the messages delivered to an InvisibleWindow (device completions of the wave
// services). The base implementation handles nothing and returns 0.
class InvisibleWindowSink {
public:
    virtual ~InvisibleWindowSink() = default;
    virtual qintptr HandleMessage(InvisibleWindow *window, quint32 message, quintptr wParam,
                                  qintptr lParam);
};

// A hidden receiver for posted wave-device messages. The wave services post their completions
// to Handle(); each one reaches the sink's HandleMessage through the event loop, one at a
// time, in posting order. Messages still queued when the window is destroyed are dropped.
class InvisibleWindow {
public:
    InvisibleWindow();
    ~InvisibleWindow();
    InvisibleWindow(const InvisibleWindow &) = delete;
    InvisibleWindow &operator=(const InvisibleWindow &) = delete;

    // Creates the window when there is none yet; true when the holder now has a window.
    // A sink is required.
    bool Create(InvisibleWindowSink *sink);
    void Destroy();
    bool IsCreated() const;
    // The object the wave services post to; nullptr before Create.
    QObject *Handle() const;

private:
    class Receiver;
    std::unique_ptr<Receiver> window_;
};

} // namespace veltrin
