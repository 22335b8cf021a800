#pragma once

// The telephony trace: every line the session and the main window's line-event handler report,
// kept in a bounded buffer so that the trace window shows the whole recent history whenever it
// is opened.

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>

namespace veltrin {

class TTelephonyTrace : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxLines = 5000;

    // The one trace of the program.
    static TTelephonyTrace &Instance();

    void Append(const QString &line);
    QStringList Lines() const;
    int Count() const { return int(lines_.size()); }
    void Clear();

Q_SIGNALS:
    // A line was added (the oldest may have been dropped to make room).
    void LineAdded(const QString &line);

private:
    std::deque<QString> lines_;
};

// The trace function: keeps the text. Installed as the session's TraceHandler.
void TelephonyTrace(int code, const char *text);

} // namespace veltrin
