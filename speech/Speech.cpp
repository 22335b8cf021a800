#include "speech/Speech.h"

#include "platform/base/Clock.h"

namespace veltrin {

bool TSpeech::QueueSpeech(const QString &text, int delaySeconds) {
    if (!loaded_) return false;
    SpeechQueueText = QStringLiteral(" ") + text;
    SpeechRepeatCount = 0;
    SpeechDueTime = Now() + delaySeconds;
    SpeechRepeatLimit = 1;
    return true;
}

void TSpeech::Tick(qint64 now) {
    if (!loaded_ || SpeechDueTime == 0 || SpeechDueTime >= now) return;
    if (SpeechRepeatCount < SpeechRepeatLimit) {
        ++SpeechRepeatCount;
        SpeechDueTime = now + 6;
        // Speaking the text is the engine's.
    } else {
        SpeechDueTime = 0;
    }
}

} // namespace veltrin
