/*
 * The constructor starts the worker thread, moves a bare context object onto it and builds and
 * starts the simulator there, blocking until Path() is set. The destructor deletes the simulator
 * on that same thread and then stops and joins it.
 */
#pragma once

// A simulated modem on its own thread, so that a blocking probe from the test's thread gets
// answers.

#include "platform/linesim/Simulator.h"

#include <QObject>
#include <QString>
#include <QThread>

namespace veltrin::test {

class ThreadedSim {
public:
    explicit ThreadedSim(const QString &persona) {
        thread_.start();
        ctx_.moveToThread(&thread_);
        QMetaObject::invokeMethod(
            &ctx_,
            [this, persona] {
                sim_ = new linesim::Simulator(persona);
                sim_->Start();
                path_ = sim_->DevicePath();
            },
            Qt::BlockingQueuedConnection);
    }
    ~ThreadedSim() {
        // The thread that destroys the object is captured so that ctx_ can be moved back to it
        // before the worker stops.
        QThread *home = QThread::currentThread();
        QMetaObject::invokeMethod(
            &ctx_,
            [this, home] {
                delete sim_;
                ctx_.moveToThread(home);
            },
            Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    QString Path() const { return path_; }

private:
    QThread thread_;
    QObject ctx_;
    linesim::Simulator *sim_ = nullptr;
    QString path_;
};

} // namespace veltrin::test
