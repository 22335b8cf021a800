#pragma once

// The main window's speech: the engine, loaded only when a "Speak When" setting is on, and the
// queue of one text that the main timer speaks when it falls due.

#include <QString>
#include <QtGlobal>

#include <memory>

namespace veltrin {

struct TSettings;
class TSapi;

class TSpeech {
public:
    TSpeech();
    ~TSpeech();

    enum TLoadResult { lrNotNeeded, lrLoaded, lrFailed };
    // Loads the engine when a "Speak When" setting is on and none is loaded yet. On failure
    // *error holds the engine's reason and no engine is kept. The settings are read again at
    // every queued text.
    TLoadResult Load(const TSettings &settings, QString *error = nullptr);
    // Whether Load would create an engine now.
    bool LoadWanted(const TSettings &settings) const;

    // An engine is loaded.
    bool Loaded() const { return engine_ != nullptr; }
    // The engine takes inline tags (emphasis, pitch, speed).
    bool TagsSupported() const;
    TSapi *Engine() const { return engine_.get(); }

    // Replaces the queued text, to be spoken delaySeconds from now; false without an engine.
    bool QueueSpeech(const QString &text, int delaySeconds);
    // The main timer's turn: speaks the queued text once, at the first tick after it is due.
    void Tick(qint64 now);

    QString SpeechQueueText;
    qint64 SpeechDueTime = 0;
    int SpeechRepeatCount = 0;
    int SpeechRepeatLimit = 0;

private:
    const TSettings *settings_ = nullptr;
    std::unique_ptr<TSapi> engine_;
};

} // namespace veltrin
