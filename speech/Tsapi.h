#pragma once

// The speech engine: eSpeak NG synthesises a text into memory, and the sound card's default
// device (or AudioDevice) plays it through the wave layer while the program goes on. Texts may
// carry the pitch, speed and emphasis tags of SpeechTags.h. A machine without the engine or
// its voice data behaves as a failing Initialize.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace veltrin {

class TSpeechOutput;

class TSapi {
public:
    TSapi();
    ~TSapi();
    TSapi(const TSapi &) = delete;
    TSapi &operator=(const TSapi &) = delete;

    // Opens the engine and checks the audio device; false with ErrorText on failure.
    bool Initialize();
    // Synthesises the text and starts playing it (a text still playing is cut off); true when
    // the playback started. Failures while speaking are not reported to the user.
    bool Speak(const QString &text);
    // The samples of a text (16-bit mono at SampleRate()), without playing them.
    QByteArray Synthesize(const QString &text);
    int SampleRate() const { return sampleRate_; }
    bool Speaking() const;

    std::int16_t AudioDevice = -1;
    std::uint32_t TagsSupported = 0;
    QString ErrorText;

    // How many engines were created in this process (start-up is not free; tests check it).
    static int CreatedCount();
    // Tests: makes the next Initialize fail as on a machine without an engine.
    static void SetUnavailableForTests(bool unavailable);

private:
    void Fail(const QString &operation, const QString &reason);

    bool open_ = false;
    int sampleRate_ = 0;
    std::unique_ptr<TSpeechOutput> output_;
};

} // namespace veltrin
