/*
 * Holds the speech engine, which is created only once a speaking setting is on, and one pending
 * text with its due time. QueueSpeech overwrites that text, and the main timer's Tick speaks it.
 * Load has to run before QueueSpeech, because it stores the settings that supply the pitch and
 * speed prefix.
 */
#include "speech/Speech.h"

#include "platform/base/Clock.h"
#include "settings/Settings.h"
#include "speech/SpeechTags.h"
#include "speech/Tsapi.h"

namespace veltrin {

TSpeech::TSpeech() = default;
TSpeech::~TSpeech() = default;

bool TSpeech::LoadWanted(const TSettings &s) const {
    return !engine_ && (s.SpeakOnCall || s.SpeakOnDial);
}

TSpeech::TLoadResult TSpeech::Load(const TSettings &s, QString *error) {
    settings_ = &s;
    // The settings pointer is stored before this check, so a later QueueSpeech still reads the
    // current settings when no engine is made.
    if (!LoadWanted(s)) return lrNotNeeded;
    auto engine = std::make_unique<TSapi>();
    if (!engine->Initialize()) {
        if (error) *error = engine->ErrorText;
        return lrFailed;
    }
    engine_ = std::move(engine);
    return lrLoaded;
}

bool TSpeech::TagsSupported() const { return engine_ && engine_->TagsSupported; }

bool TSpeech::QueueSpeech(const QString &text, int delaySeconds) {
    if (!engine_) return false;
    const QString prefix = TagsSupported() && settings_
                               ? PitchSpeedPrefix(settings_->SpeechPitch, settings_->SpeechSpeed)
                               : QString();
    // The queue holds 256 characters.
    SpeechQueueText = QStringLiteral("%1 %2").arg(prefix, text).left(255);
    SpeechRepeatCount = 0;
    SpeechDueTime = Now() + delaySeconds;
    SpeechRepeatLimit = 1;
    return true;
}

// With the limit of 1 that QueueSpeech sets: queued at 100 with a delay of 2, the first tick past
// 102 speaks and moves the due time to now + 6. The first tick past that clears it to 0.
void TSpeech::Tick(qint64 now) {
    if (!engine_ || SpeechDueTime == 0 || SpeechDueTime >= now) return;
    if (SpeechRepeatCount < SpeechRepeatLimit) {
        ++SpeechRepeatCount;
        SpeechDueTime = now + 6;
        engine_->Speak(SpeechQueueText);
    } else {
        SpeechDueTime = 0;
    }
}

} // namespace veltrin
