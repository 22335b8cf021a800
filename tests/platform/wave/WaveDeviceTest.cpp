/*
 * Exercises the waveOut and waveIn calls against the null backend, the capture backend, and a
 * telephone line registered through RegisterLineAudio with a FakeLineAudio as its audio path. A
 * typical test opens a device with a Receiver as the callback window, prepares and writes or adds
 * a WAVEHDR, then runs the event loop with WaitFor until the expected MM_WOM_* or MM_WIM_* message
 * shows up, because completions are posted rather than delivered inside the call. The fixture
 * resets the backend selection and the null device's volume support before each test and
 * unregisters the line after it. The last test checks ConvertPcm alone.
 */
#include "platform/wave/WaveApi.h"
#include "platform/wave/WaveConvert.h"
#include "tests/platform/wave/FakeLineAudio.h"
#include "tests/testlib/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

// Lets the test macros print QStrings.
inline std::ostream &operator<<(std::ostream &os, const QString &s) {
    return os << s.toStdString();
}

using namespace veltrin;
using namespace veltrin::wave;
using veltrin::test::FakeLineAudio;
using veltrin::test::WaitFor;

namespace {

// Collects the completions posted to it.
class Receiver : public QObject {
public:
    // message is the MM_* code, handle the device it came from, and param carries the WAVEHDR
    // address for a done message.
    struct Msg {
        quint32 message;
        quintptr handle;
        quintptr param;
    };
    std::vector<Msg> got;
    // Only WaveMessageEvent is recorded; other events go to QObject so ordinary Qt handling keeps
    // working, and returning true marks the message consumed.
    bool event(QEvent *e) override {
        if (e->type() != WaveMessageEvent::EventType()) return QObject::event(e);
        auto *m = static_cast<WaveMessageEvent *>(e);
        got.push_back({m->message, m->handle, m->param});
        return true;
    }
    // Arrival order is kept, so whole sequences such as open, done, close can be compared.
    std::vector<quint32> Messages() const {
        std::vector<quint32> r;
        for (const Msg &m : got)
            r.push_back(m.message);
        return r;
    }
    bool Has(quint32 message) const {
        for (const Msg &m : got)
            if (m.message == message) return true;
        return false;
    }
};

// k11k is the rate the tests treat as the file's; k8k matches FakeLineAudio::SampleRate, the
// line's own rate.
const WAVEFORMATEX k11k = PcmFormat(1, 11025, 16);
const WAVEFORMATEX k8k = PcmFormat(1, 8000, 16);
// A registered line id; the "no such line" case uses kLineWaveDeviceBase + 99, which nothing
// registers.
constexpr int kLine = kLineWaveDeviceBase + 3;

class WaveDevices : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAudioSelection();
        SetNullDeviceHasVolume(true);
    }
    // Each test's FakeLineAudio is a local that dies with the test, so its registration must not
    // carry into the next one.
    void TearDown() override { UnregisterLineAudio(kLine); }
};

TEST_F(WaveDevices, CompletionsArriveThroughTheEventLoopInPostingOrder) {
    ASSERT_EQ(AudioBackendName(), "null");
    Receiver rx;
    QByteArray pcm = test::Sine(440, 11025, 0.05);
    HWAVEOUT h = 0;
    ASSERT_EQ(waveOutOpen(&h, 0, &k11k, &rx, CALLBACK_WINDOW | WAVE_MAPPED), MMSYSERR_NOERROR);
    WAVEHDR hdr{};
    hdr.lpData = pcm.data();
    hdr.dwBufferLength = quint32(pcm.size());
    ASSERT_EQ(waveOutPrepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    // Not even MM_WOM_OPEN is here yet: every message, open included, waits for a turn of the
    // event loop.
    EXPECT_TRUE(rx.got.empty()) << "nothing may be delivered from inside a call";
    ASSERT_TRUE(WaitFor([&] { return rx.Has(MM_WOM_DONE); }, 5000));
    EXPECT_TRUE(hdr.dwFlags & WHDR_DONE);
    EXPECT_FALSE(hdr.dwFlags & WHDR_INQUEUE);
    EXPECT_EQ(waveOutUnprepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
    // waveOutClose has returned, but its close message is only posted.
    EXPECT_FALSE(rx.Has(MM_WOM_CLOSE));
    ASSERT_TRUE(WaitFor([&] { return rx.Has(MM_WOM_CLOSE); }));
    EXPECT_EQ(rx.Messages(), (std::vector<quint32>{MM_WOM_OPEN, MM_WOM_DONE, MM_WOM_CLOSE}));
    // got[1] is the done message, whose param must be the very header that was written.
    EXPECT_EQ(rx.got[1].param, reinterpret_cast<quintptr>(&hdr));
    for (const auto &m : rx.got)
        EXPECT_EQ(m.handle, h);
}

// Each case is a format query with a null handle, tried on output and input alike, so one table
// covers both directions.
TEST_F(WaveDevices, OpenRefusesWhatNoDeviceCanTake) {
    struct Case {
        const char *what;
        WAVEFORMATEX format;
        int device;
        quint32 flags;
        MMRESULT expected;
    };
    WAVEFORMATEX adpcm = k11k;
    adpcm.wFormatTag = 2;
    WAVEFORMATEX bits12 = PcmFormat(1, 11025, 12);
    WAVEFORMATEX badAlign = k11k;
    badAlign.nBlockAlign = 0;
    WAVEFORMATEX sixChannels = PcmFormat(6, 11025, 16);
    WAVEFORMATEX zeroRate = PcmFormat(1, 0, 16);
    const Case cases[] = {
        {"non-PCM", adpcm, -1, WAVE_FORMAT_QUERY, WAVERR_BADFORMAT},
        {"12 bits", bits12, -1, WAVE_FORMAT_QUERY, WAVERR_BADFORMAT},
        {"block align 0", badAlign, -1, WAVE_FORMAT_QUERY, WAVERR_BADFORMAT},
        {"6 channels", sixChannels, -1, WAVE_FORMAT_QUERY, WAVERR_BADFORMAT},
        {"rate 0", zeroRate, -1, WAVE_FORMAT_QUERY, WAVERR_BADFORMAT},
        {"no such card device", k11k, 7, WAVE_FORMAT_QUERY | WAVE_MAPPED, MMSYSERR_BADDEVICEID},
        {"no such line", k11k, kLineWaveDeviceBase + 99, WAVE_FORMAT_QUERY | WAVE_MAPPED,
         MMSYSERR_BADDEVICEID},
        {"line, file rate, not mapped", k11k, kLine, WAVE_FORMAT_QUERY, WAVERR_BADFORMAT},
        {"line, file rate, mapped", k11k, kLine, WAVE_FORMAT_QUERY | WAVE_MAPPED, MMSYSERR_NOERROR},
        {"line, own rate", k8k, kLine, WAVE_FORMAT_QUERY, MMSYSERR_NOERROR},
        {"card default", k11k, -1, WAVE_FORMAT_QUERY, MMSYSERR_NOERROR},
    };
    FakeLineAudio line;
    RegisterLineAudio(kLine, &line);
    for (const Case &c : cases) {
        EXPECT_EQ(waveOutOpen(nullptr, c.device, &c.format, nullptr, c.flags), c.expected)
            << "output: " << c.what;
        EXPECT_EQ(waveInOpen(nullptr, c.device, &c.format, nullptr, c.flags), c.expected)
            << "input: " << c.what;
    }
    // An unavailable line refuses even its own rate, with an error that has text.
    line.available = false;
    EXPECT_EQ(waveOutOpen(nullptr, kLine, &k8k, nullptr, WAVE_FORMAT_QUERY), MMSYSERR_NOTENABLED);
    EXPECT_FALSE(waveOutGetErrorText(MMSYSERR_NOTENABLED).isEmpty());
}

TEST_F(WaveDevices, OneBufferAtATimeAndHandlesChecked) {
    Receiver rx;
    QByteArray pcm = test::Sine(440, 11025, 1.0);
    HWAVEOUT h = 0;
    ASSERT_EQ(waveOutOpen(&h, -1, &k11k, &rx, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    WAVEHDR a{}, b{};
    a.lpData = b.lpData = pcm.data();
    a.dwBufferLength = b.dwBufferLength = quint32(pcm.size());
    // Writing a header that was never prepared is refused before anything plays.
    EXPECT_EQ(waveOutWrite(h, &a, sizeof a), WAVERR_UNPREPARED);
    waveOutPrepareHeader(h, &a, sizeof a);
    waveOutPrepareHeader(h, &b, sizeof b);
    EXPECT_EQ(waveOutWrite(h, &a, sizeof a), MMSYSERR_NOERROR);
    // A second buffer, unprepare and close are all refused while the first buffer is still queued;
    // reset returns it marked done.
    EXPECT_EQ(waveOutWrite(h, &b, sizeof b), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(h, &a, sizeof a), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutClose(h), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
    EXPECT_TRUE(a.dwFlags & WHDR_DONE);
    EXPECT_EQ(waveOutUnprepareHeader(h, &a, sizeof a), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
    quint32 pos = 0;
    // After close the handle is dead for every call, and handle 0 is never valid.
    EXPECT_EQ(waveOutGetPosition(h, &pos), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutClose(h), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutWrite(0, &a, sizeof a), MMSYSERR_INVALHANDLE);
    ASSERT_TRUE(WaitFor([&] { return rx.Has(MM_WOM_CLOSE); }));
    // The reset returned the buffer: its done message comes between open and close.
    EXPECT_EQ(rx.Messages(), (std::vector<quint32>{MM_WOM_OPEN, MM_WOM_DONE, MM_WOM_CLOSE}));
}

TEST_F(WaveDevices, NullOutputKeepsRealTimeAndReportsPosition) {
    Receiver rx;
    // 0.6 s at 11025 Hz mono 16-bit is 13230 bytes.
    QByteArray pcm = test::Sine(440, 11025, 0.6);
    HWAVEOUT h = 0;
    ASSERT_EQ(waveOutOpen(&h, 0, &k11k, &rx, CALLBACK_WINDOW | WAVE_MAPPED), MMSYSERR_NOERROR);
    WAVEHDR hdr{};
    hdr.lpData = pcm.data();
    hdr.dwBufferLength = quint32(pcm.size());
    waveOutPrepareHeader(h, &hdr, sizeof hdr);
    QElapsedTimer clock;
    clock.start();
    waveOutWrite(h, &hdr, sizeof hdr);
    // A predicate that is never true just lets 200 ms pass with the event loop running.
    WaitFor([] { return false; }, 200);
    quint32 pos = 0;
    ASSERT_EQ(waveOutGetPosition(h, &pos), MMSYSERR_NOERROR);
    EXPECT_GT(pos, 0u);
    EXPECT_LE(pos, quint32(pcm.size()));
    // Position is in bytes and must fall on a whole 2-byte sample.
    EXPECT_EQ(pos % 2, 0u);
    ASSERT_TRUE(WaitFor([&] { return rx.Has(MM_WOM_DONE); }, 10000));
    // The null device plays in real time: the 600 ms sound cannot finish before 500 ms, leaving
    // 100 ms of slack.
    EXPECT_GE(clock.elapsed(), 500);
    waveOutUnprepareHeader(h, &hdr, sizeof hdr);
    waveOutClose(h);
}

TEST_F(WaveDevices, NullVolumeIsKeptPerDeviceAndCanBeAbsent) {
    HWAVEOUT h = 0;
    ASSERT_EQ(waveOutOpen(&h, 0, &k11k, nullptr, CALLBACK_NULL), MMSYSERR_NOERROR);
    // The volume set on this open must be read back after a close and a fresh open of device 0.
    EXPECT_EQ(waveOutSetVolume(h, 0x12345678), MMSYSERR_NOERROR);
    waveOutClose(h);
    ASSERT_EQ(waveOutOpen(&h, 0, &k11k, nullptr, CALLBACK_NULL), MMSYSERR_NOERROR);
    quint32 v = 0;
    EXPECT_EQ(waveOutGetVolume(h, &v), MMSYSERR_NOERROR);
    EXPECT_EQ(v, 0x12345678u);
    // Dropping volume support affects a handle that is already open.
    SetNullDeviceHasVolume(false);
    EXPECT_EQ(waveOutGetVolume(h, &v), MMSYSERR_NOTSUPPORTED);
    waveOutClose(h);
    SetNullDeviceHasVolume(true);
}

// What a line caller hears: the file's 11025 Hz sound, converted to the line's 8000 Hz.
TEST_F(WaveDevices, PlaybackOnALineReachesItResampled) {
    // Unpaced, so everything queued goes out on the next loop turn and the done message comes
    // quickly.
    FakeLineAudio line;
    RegisterLineAudio(kLine, &line);
    Receiver rx;
    const QByteArray pcm = test::Sine(1000, 11025, 1.0);
    HWAVEOUT h = 0;
    ASSERT_EQ(waveOutOpen(&h, kLine, &k11k, &rx, CALLBACK_WINDOW | WAVE_MAPPED), MMSYSERR_NOERROR);
    WAVEHDR hdr{};
    hdr.lpData = const_cast<char *>(pcm.constData());
    hdr.dwBufferLength = quint32(pcm.size());
    waveOutPrepareHeader(h, &hdr, sizeof hdr);
    ASSERT_EQ(waveOutWrite(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    ASSERT_TRUE(WaitFor([&] { return rx.Has(MM_WOM_DONE); }));
    // One second at 8000 Hz is 8000 samples; 40 samples of slack allow for the resampler's ends.
    EXPECT_NEAR(line.sent.size() / 2, 8000, 40);
    EXPECT_NEAR(test::ZeroCrossingFrequency(line.sent, 8000), 1000, 10);
    EXPECT_NEAR(test::Peak(line.sent), 16383, 800);
    // Sample by sample against the same sound made at 8000 Hz directly.
    const QByteArray direct = test::Sine(1000, 8000, 1.0);
    const auto got = test::Samples16(line.sent.constData(), line.sent.size());
    const auto want = test::Samples16(direct.constData(), direct.size());
    double err = 0, sig = 0;
    // The first and last 200 samples, where the resampler starts and stops, are left out; of about
    // 8000 samples, some 7600 are compared.
    for (size_t i = 200; i < std::min(got.size(), want.size()) - 200; ++i) {
        err += double(got[i] - want[i]) * (got[i] - want[i]);
        sig += double(want[i]) * want[i];
    }
    // Error energy over signal energy: 0.01 means the difference carries under a hundredth of the
    // tone's energy.
    EXPECT_LT(err / sig, 0.01) << "more than 1% error energy";
    quint32 pos = 0;
    waveOutGetPosition(h, &pos);
    // Position is reported in the file's format: one second at 11025 Hz 16-bit is 22050 bytes, not
    // the 16000 bytes sent to the line.
    EXPECT_NEAR(double(pos), double(pcm.size()), 100);
    waveOutUnprepareHeader(h, &hdr, sizeof hdr);
    waveOutClose(h);
    // Closing stops the line's playback exactly once.
    EXPECT_EQ(line.playbackStops, 1);
}

TEST_F(WaveDevices, LineHangingUpEndsPlayback) {
    // Paced: 320 bytes every 20 ms is 160 samples per 20 ms, the line's 8000 Hz, so the looping
    // sound is still playing at hangup.
    FakeLineAudio line(true);
    RegisterLineAudio(kLine, &line);
    Receiver rx;
    QByteArray pcm = test::Sine(1000, 11025, 5.0);
    HWAVEOUT h = 0;
    ASSERT_EQ(waveOutOpen(&h, kLine, &k11k, &rx, CALLBACK_WINDOW | WAVE_MAPPED), MMSYSERR_NOERROR);
    WAVEHDR hdr{};
    hdr.lpData = pcm.data();
    hdr.dwBufferLength = quint32(pcm.size());
    hdr.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    // Both loop flags with the largest loop count make the buffer repeat; only the hangup can end
    // it.
    hdr.dwLoops = 0xFFFFFFFF;
    waveOutPrepareHeader(h, &hdr, sizeof hdr);
    ASSERT_EQ(waveOutWrite(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    WaitFor([] { return false; }, 100);
    // Hangup makes the line unavailable and emits Closed; the device must then return the buffer
    // as done.
    line.Hangup();
    ASSERT_TRUE(WaitFor([&] { return rx.Has(MM_WOM_DONE); }));
    waveOutUnprepareHeader(h, &hdr, sizeof hdr);
    // Close succeeds because the hangup already returned the buffer.
    EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

// What a line caller says lands in the buffer at the file's rate.
TEST_F(WaveDevices, RecordingFromALineIsResampledAndGapless) {
    FakeLineAudio line;
    RegisterLineAudio(kLine, &line);
    Receiver rx;
    HWAVEIN h = 0;
    ASSERT_EQ(waveInOpen(&h, kLine, &k11k, &rx, CALLBACK_WINDOW | WAVE_MAPPED), MMSYSERR_NOERROR);
    // 11025 bytes are 5512 samples at 2 bytes each.
    QByteArray buffer(11025, '\0'); // half a second
    WAVEHDR hdr{};
    hdr.lpData = buffer.data();
    hdr.dwBufferLength = quint32(buffer.size());
    waveInPrepareHeader(h, &hdr, sizeof hdr);
    ASSERT_EQ(waveInAddBuffer(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
    ASSERT_TRUE(line.IsRecording());
    // One and a half seconds arrive at once: the first buffer fills, the rest waits for the
    // next buffer instead of being lost.
    line.Feed(test::Sine(500, 8000, 1.5));
    ASSERT_TRUE(WaitFor([&] { return rx.Has(MM_WIM_DATA); }));
    EXPECT_EQ(hdr.dwBytesRecorded, 11025u);
    // The same buffer is added again and refilled in place, so its first contents are kept
    // separately.
    QByteArray recorded(buffer.constData(), buffer.size()); // a copy, not a share
    ASSERT_EQ(waveInAddBuffer(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    EXPECT_EQ(hdr.dwBytesRecorded, 0u) << "filled later from the event loop, not inside the call";
    WaitFor([] { return false; }, 50);
    // The second fill comes from samples left over from the one Feed, with no new audio: nothing
    // was dropped between buffers.
    EXPECT_EQ(hdr.dwBytesRecorded, 11025u);
    recorded.append(buffer);
    // The first 2000 bytes, 1000 samples, where the resampler starts up, are skipped before
    // measuring the 500 Hz tone.
    EXPECT_NEAR(test::ZeroCrossingFrequency(recorded.mid(2000), 11025), 500, 8);
    EXPECT_GT(test::Peak(recorded), 15000);
    EXPECT_EQ(waveInReset(h), MMSYSERR_NOERROR);
    waveInUnprepareHeader(h, &hdr, sizeof hdr);
    EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
    // Closing the device stops recording on the line.
    EXPECT_FALSE(line.IsRecording());
    ASSERT_TRUE(WaitFor([&] { return rx.Has(MM_WIM_CLOSE); }));
}

TEST_F(WaveDevices, CaptureDeviceWritesWhatWasPlayed) {
    QTemporaryDir dir;
    // VELTRIN_AUDIO set to "capture:" plus a folder picks the capture backend once
    // ResetAudioSelection reads it again.
    qputenv("VELTRIN_AUDIO", ("capture:" + dir.path()).toLocal8Bit());
    ResetAudioSelection();
    EXPECT_EQ(AudioBackendName(), "capture");
    Receiver rx;
    QByteArray pcm = test::Sine(700, 11025, 0.1);
    HWAVEOUT h = 0;
    ASSERT_EQ(waveOutOpen(&h, -1, &k11k, &rx, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    WAVEHDR hdr{};
    hdr.lpData = pcm.data();
    hdr.dwBufferLength = quint32(pcm.size());
    waveOutPrepareHeader(h, &hdr, sizeof hdr);
    waveOutWrite(h, &hdr, sizeof hdr);
    ASSERT_TRUE(WaitFor([&] { return rx.Has(MM_WOM_DONE); }));
    waveOutUnprepareHeader(h, &hdr, sizeof hdr);
    waveOutClose(h);
    // The null backend is restored before the files are checked, so later tests find the default
    // selection.
    qputenv("VELTRIN_AUDIO", "null");
    ResetAudioSelection();
    const QStringList files = QDir(dir.path()).entryList({"*.wav"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile f(QDir(dir.path()).filePath(files[0]));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // A 44-byte header and then the played bytes unchanged, since the file's format matches the
    // buffer's.
    ASSERT_EQ(bytes.size(), 44 + pcm.size());
    EXPECT_EQ(bytes.left(4), "RIFF");
    EXPECT_EQ(bytes.mid(44), pcm);
}

TEST(WaveConvert, RoundTripKeepsATone) {
    const QByteArray pcm = test::Sine(1000, 11025, 0.5);
    // The chain runs 11025 Hz mono 16-bit, 8000 Hz mono 16-bit, 22050 Hz stereo 8-bit, and back to
    // 11025 Hz mono 16-bit; half a second at 8000 Hz is 4000 samples.
    const QByteArray line = ConvertPcm(pcm.constData(), pcm.size(), k11k, k8k);
    EXPECT_NEAR(line.size() / 2, 4000, 20);
    WAVEFORMATEX stereo8 = PcmFormat(2, 22050, 8);
    const QByteArray wide = ConvertPcm(line.constData(), line.size(), k8k, stereo8);
    // Stereo 8-bit frames are 2 bytes, so size / 2 counts frames: half a second at 22050 Hz is
    // 11025.
    EXPECT_NEAR(wide.size() / 2, 11025, 60);
    const QByteArray back = ConvertPcm(wide.constData(), wide.size(), stereo8, k11k);
    EXPECT_NEAR(test::ZeroCrossingFrequency(back, 11025), 1000, 10);
}

} // namespace
