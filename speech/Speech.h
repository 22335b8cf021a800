#pragma once

// Speaking callers' names through the speech engine, as the call controller and the main timer
// ask for it.
//
// STUB: the engine arrives with the speech work; until then none is ever loaded, so QueueSpeech
// does nothing and returns false, as it does on a computer without an engine.

#include <QString>
#include <QtGlobal>

namespace veltrin {

class TSpeech {
public:
    // An engine is loaded.
    bool Loaded() const { return loaded_; }
    // The engine takes inline tags (emphasis, pitch, speed).
    bool TagsSupported() const { return false; }

    // Replaces the queued text, to be spoken delaySeconds from now; false without an engine.
    bool QueueSpeech(const QString &text, int delaySeconds);
    // The main timer's turn: speaks the queued text when it is due.
    void Tick(qint64 now);

    QString SpeechQueueText;
    qint64 SpeechDueTime = 0;
    int SpeechRepeatCount = 0;
    int SpeechRepeatLimit = 0;

private:
    bool loaded_ = false;
};

} // namespace veltrin
