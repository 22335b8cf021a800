// The speech engine and the main window's speech queue: tags become SSML that no caller's name
// can break, the queue's texts, loading only when a "Speak When" setting asks, and eSpeak's
// samples for a caller's announcement.

#include "speech/Speech.h"
#include "app/MainWindowCalls.h"
#include "app/Mainform.h"
#include "platform/wave/WaveApi.h"
#include "settings/Settings.h"
#include "speech/SpeechTags.h"
#include "speech/Tsapi.h"
#include "tests/testlib/TestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

using namespace veltrin;
using namespace veltrin::test;

namespace {

struct TagCase {
    const char *name;
    QString text;
    QString ssml;
};

TEST(SpeechTags, BecomeSsml) {
    const TagCase cases[] = {
        {"plain", QStringLiteral("Bob is calling."),
         QStringLiteral("<speak>Bob is calling.</speak>")},
        {"emphasis on the next word only", QStringLiteral("\\emp\\ Bob is calling."),
         QStringLiteral("<speak> <emphasis>Bob</emphasis> is calling.</speak>")},
        {"pitch and speed last to the end", QStringLiteral("\\pit=100\\ \\spd=120\\ Calling Bob"),
         QStringLiteral(
             "<speak><prosody pitch=\"+0%\" rate=\"100%\"> </prosody><prosody pitch=\"+0%\" "
             "rate=\"120%\"> Calling Bob</prosody></speak>")},
        {"lower pitch", QStringLiteral("\\pit=90\\Hi"),
         QStringLiteral("<speak><prosody pitch=\"-10%\" rate=\"100%\">Hi</prosody></speak>")},
        {"speed clamped", QStringLiteral("\\spd=9999\\Hi"),
         QStringLiteral("<speak><prosody pitch=\"+0%\" rate=\"500%\">Hi</prosody></speak>")},
        {"markup in a name is spoken, not obeyed", QStringLiteral("<break time=\"9s\"/> & O'Neil"),
         QStringLiteral("<speak>&lt;break time=&quot;9s&quot;/&gt; &amp; O&apos;Neil</speak>")},
        {"unknown tag dropped", QStringLiteral("\\vol=5\\Hi"), QStringLiteral("<speak>Hi</speak>")},
        {"lone backslash", QStringLiteral("A \\ B"), QStringLiteral("<speak>A   B</speak>")},
        {"control characters",
         QStringLiteral("A\x01"
                        "B"),
         QStringLiteral("<speak>A B</speak>")},
    };
    // Comparing as std::string lets gtest print both strings in full when they differ, and the
    // case name says which row failed.
    for (const TagCase &c : cases)
        EXPECT_EQ(TagsToSsml(c.text).toStdString(), c.ssml.toStdString()) << c.name;
}

TEST(SpeechTags, DigitsAreReadOneByOne) {
    // Each dialed character is separated by a space, and * and # are spoken as star and pound.
    // DialAnnouncement uses the name when there is one. Without a name, it spells the digits only
    // when the third argument is true; otherwise the number is kept as written.
    EXPECT_EQ(SpokenDigits(QStringLiteral("555-12*#")), QStringLiteral("5 5 5 1 2 star pound"));
    EXPECT_EQ(DialAnnouncement(QStringLiteral("Bob"), QStringLiteral("5551234"), true),
              QStringLiteral("Calling Bob"));
    EXPECT_EQ(DialAnnouncement(QString(), QStringLiteral("55"), true),
              QStringLiteral("Dialing 5 5"));
    EXPECT_EQ(DialAnnouncement(QString(), QStringLiteral("55"), false),
              QStringLiteral("Calling 55"));
}

class SpeechQueue : public ::testing::Test {
protected:
    // Each test starts from default settings with engine creation allowed. TearDown clears the
    // unavailable flag again, so a test that sets it cannot make later tests fail.
    void SetUp() override {
        SetDefaults(settings);
        TSapi::SetUnavailableForTests(false);
    }
    void TearDown() override { TSapi::SetUnavailableForTests(false); }
    TSettings settings{};
};

TEST_F(SpeechQueue, BothSettingsOffNeverCreateAnEngine) {
    // CreatedCount is compared before and after, so the test can prove that no engine was built
    // even after a tick ten seconds later.
    const int before = TSapi::CreatedCount();
    TSpeech speech;
    EXPECT_EQ(speech.Load(settings), TSpeech::lrNotNeeded);
    EXPECT_FALSE(speech.QueueSpeech(QStringLiteral("Bob is calling."), 1));
    speech.Tick(Now() + 10);
    EXPECT_FALSE(speech.Loaded());
    EXPECT_EQ(TSapi::CreatedCount(), before);
}

TEST_F(SpeechQueue, AFailingEngineLeavesNoneWithItsReason) {
    settings.SpeakOnCall = 1;
    TSapi::SetUnavailableForTests(true);
    TSpeech speech;
    QString error;
    EXPECT_EQ(speech.Load(settings, &error), TSpeech::lrFailed);
    // The reason text is matched exactly as the engine reports it, with a carriage return between
    // its two parts.
    EXPECT_EQ(error,
              QStringLiteral("Error during call to Open\rReason: Can't Initalize speech engine."));
    EXPECT_FALSE(speech.Loaded());
    EXPECT_FALSE(speech.QueueSpeech(QStringLiteral("Bob"), 1));
}

TEST_F(SpeechQueue, QueuedTextsCarryThePitchAndSpeedAndOnlyTheLastIsSpoken) {
    settings.SpeakOnDial = 1;
    settings.SpeechPitch = 100;
    settings.SpeechSpeed = 120;
    TSpeech speech;
    ASSERT_EQ(speech.Load(settings), TSpeech::lrLoaded);
    EXPECT_TRUE(speech.TagsSupported());
    // An engine that is already loaded makes a second Load report lrNotNeeded instead of building
    // another.
    EXPECT_EQ(speech.Load(settings), TSpeech::lrNotNeeded) << "one engine is enough";

    ASSERT_TRUE(speech.QueueSpeech(QStringLiteral("Calling Alice"), 1));
    ASSERT_TRUE(speech.QueueSpeech(QStringLiteral("Calling Bob"), 1));
    // The second text replaces the first, and the pitch and speed settings are put in front as
    // tags.
    EXPECT_EQ(speech.SpeechQueueText, QStringLiteral("\\pit=100\\ \\spd=120\\ Calling Bob"));
    const qint64 due = speech.SpeechDueTime;
    EXPECT_EQ(due, Now() + 1);

    speech.Tick(due); // not yet: due must be earlier than now
    EXPECT_EQ(speech.SpeechRepeatCount, 0);
    speech.Tick(due + 1);
    EXPECT_EQ(speech.SpeechRepeatCount, 1);
    // After speaking, the next due time is 7 later, at due + 7. The tick at due + 8 then clears it
    // to 0 without speaking again, so the repeat count stays at 1.
    EXPECT_EQ(speech.SpeechDueTime, due + 7);
    speech.Tick(due + 8);
    EXPECT_EQ(speech.SpeechDueTime, 0) << "spoken once";
    EXPECT_EQ(speech.SpeechRepeatCount, 1);
}

class MainWindowSpeech : public SpeechQueue {};

TEST_F(MainWindowSpeech, LoadsOnlyWhenAskedAndReportsAFailure) {
    ASSERT_TRUE(SaveSettings(settings));
    const int before = TSapi::CreatedCount();
    auto form = std::make_unique<TMainForm>();
    form->NextImportTime = Now() + 100;
    // With SpeechLoadPending set, a timer tick loads speech only when a Speak When setting is on.
    // Both are off here, so the flag clears and no engine is created.
    form->SpeechLoadPending = true;
    form->Timer1Timer();
    EXPECT_FALSE(form->SpeechLoadPending);
    EXPECT_EQ(TSapi::CreatedCount(), before) << "both Speak When settings off: no engine";
    EXPECT_TRUE(Prompts().MessageTexts().isEmpty());

    form->Settings.SpeakOnCall = 1;
    TSapi::SetUnavailableForTests(true);
    // The status text is saved so the test can show that a failed load leaves the status line
    // unchanged.
    const QString status = form->StatusText();
    EXPECT_FALSE(form->LoadSpeech());
    // The prompt wraps Load's reason between "Can't load speech.\rReason:" and a line telling the
    // user how to turn speech off.
    EXPECT_EQ(Prompts().MessageTexts().value(0),
              QStringLiteral(
                  "Can't load speech.\rReason:Error during call to Open\rReason: Can't "
                  "Initalize speech engine.\rTurn speech off in setup to avoid this message."));
    EXPECT_EQ(form->StatusText(), status);
    EXPECT_FALSE(TMainWindowCalls::Of(*form)->Speech().Loaded());

    TSapi::SetUnavailableForTests(false);
    EXPECT_TRUE(form->LoadSpeech());
    EXPECT_TRUE(TMainWindowCalls::Of(*form)->Speech().Loaded());
    EXPECT_FALSE(form->LoadSpeech()) << "an engine stays loaded";
}

// Returns the root mean square of count 16-bit samples starting at from; count 0 gives 0 instead
// of dividing by zero. The caller must keep from + count within the buffer.
double Rms(const QByteArray &pcm16, qsizetype from, qsizetype count) {
    const auto *s = reinterpret_cast<const qint16 *>(pcm16.constData());
    double sum = 0;
    for (qsizetype i = from; i < from + count; ++i)
        sum += double(s[i]) * s[i];
    return count ? std::sqrt(sum / double(count)) : 0;
}

TEST(Tsapi, AnnouncementIsOverASecondOfSoundAndTagsChangeIt) {
    TSapi sapi;
    ASSERT_TRUE(sapi.Initialize()) << sapi.ErrorText.toStdString();
    EXPECT_EQ(sapi.TagsSupported, 1u);
    const QByteArray plain = sapi.Synthesize(QStringLiteral("BOB SMITH is calling."));
    const int rate = sapi.SampleRate();
    ASSERT_GT(rate, 0);
    // Each sample is two bytes of 16-bit PCM, so the sample count is the byte size divided by 2,
    // and more samples than the rate means more than a second.
    const qsizetype samples = plain.size() / 2;
    EXPECT_GT(samples, rate) << "more than a second";
    EXPECT_GT(Rms(plain, 0, samples), 300.0) << "not silence";

    const QByteArray fast = sapi.Synthesize(QStringLiteral("\\spd=300\\ BOB SMITH is calling."));
    // At speed 300 the same sentence must come out under three quarters of the plain length. Empty
    // text must give less than half a second.
    EXPECT_LT(fast.size(), plain.size() * 3 / 4) << "the speed tag is obeyed";
    EXPECT_TRUE(sapi.Synthesize(QString()).size() < rate / 2);
}

TEST(Tsapi, SpeakPlaysOnTheDefaultDevice) {
    const QString dir = StartDir() + QStringLiteral("/captured");
    // The capture: setting writes each played sound to a WAV file in dir, and ResetAudioSelection
    // makes the next playback read the variable again.
    qputenv("VELTRIN_AUDIO", ("capture:" + dir).toLocal8Bit());
    wave::ResetAudioSelection();
    {
        TSapi sapi;
        ASSERT_TRUE(sapi.Initialize());
        ASSERT_TRUE(sapi.Speak(QStringLiteral("\\pit=120\\ \\spd=200\\ Veltrin is calling.")));
        EXPECT_TRUE(sapi.Speaking()) << "the program goes on while it speaks";
        EXPECT_TRUE(WaitFor([&] { return !sapi.Speaking(); }, 15000));
    }
    // The null device is restored before the files are checked. The test then waits up to 5 s for
    // exactly one WAV larger than 22050 bytes.
    qputenv("VELTRIN_AUDIO", "null");
    wave::ResetAudioSelection();
    EXPECT_TRUE(
        WaitFor([&] { return !QDir(dir).entryList({QStringLiteral("*.wav")}).isEmpty(); }, 5000));
    const QStringList files = QDir(dir).entryList({QStringLiteral("*.wav")});
    ASSERT_EQ(files.size(), 1);
    EXPECT_GT(QFile(dir + "/" + files.first()).size(), 22050);
}

} // namespace
