/*
 * Keeps the program's telephony trace in one object created on first use and owned by the
 * application when an application object exists. The object holds the last MaxLines lines in a
 * deque and signals each new line.
 */
#include "telephony/TelephonyTrace.h"

#include <QCoreApplication>
#include <QPointer>

namespace veltrin {

TTelephonyTrace &TTelephonyTrace::Instance() {
    static QPointer<TTelephonyTrace> trace;
    if (!trace) {
        trace = new TTelephonyTrace;
        if (QCoreApplication::instance()) trace->setParent(QCoreApplication::instance());
    }
    return *trace;
}

void TTelephonyTrace::Append(const QString &line) {
    lines_.push_back(line);
    // Once the deque holds more than MaxLines lines the oldest are dropped, so the 5001st append
    // removes the first line.
    while (lines_.size() > size_t(MaxLines))
        lines_.pop_front();
    Q_EMIT LineAdded(line);
}

QStringList TTelephonyTrace::Lines() const {
    QStringList out;
    out.reserve(qsizetype(lines_.size()));
    for (const QString &l : lines_)
        out << l;
    return out;
}

void TTelephonyTrace::Clear() { lines_.clear(); }

void TelephonyTrace(int, const char *text) {
    TTelephonyTrace::Instance().Append(QString::fromLatin1(text ? text : ""));
}

} // namespace veltrin
