#pragma once

// The answering sequence as the call controller sees it: play the greeting and a beep, record
// the caller into the message file until silence or the time limit, beep again and report the
// result. The windows layer provides it (the "Taking Message" window); the controller only
// fills a request and starts it, so it runs the same with or without a window.

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace veltrin {

struct TAnsweringRequest {
    QString CurrentFile; // the greeting
    QString BeepFile;    // empty: no beeps (greeting only)
    QString MessagePath; // where the message goes
    QString ShownName;   // the caller as shown while answering
    QString ShownNumber;
    int OutDevice = 0;
    int InDevice = 0; // 0 = greeting only
    int MaxRecordSeconds = 0;
    quint16 SilenceSeconds = 7;
    bool StreamToFile = true;
    // Failures also in message boxes (the telephony trace window is open).
    bool ShowMessages = false;
};

class TAnswering {
public:
    virtual ~TAnswering() = default;
    // Begins the sequence (again, when one runs). onFinished hears 1 (message taken) or 2
    // (stopped, failed, or greeting only); it may come twice for one call.
    virtual void Start(const TAnsweringRequest &request, std::function<void(int)> onFinished) = 0;
    // Ends the sequence at once; with save, what was being recorded is kept.
    virtual void AbortAnswering(bool save) = 0;
    // Shown, or the sequence still runs.
    virtual bool Active() const = 0;
};

using TAnsweringFactory = std::function<std::unique_ptr<TAnswering>()>;

} // namespace veltrin
