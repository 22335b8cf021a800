// A caller announced by name: with SpeakOnCall on, "BOB SMITH" calling on the simulated line is
// spoken on the computer's default sound device (the capture device here) a few seconds after
// the caller ID, for over a second, and it is not silence.

#include "speech/Speech.h"
#include "tests/e2e/E2eSupport.h"

#include "platform/wave/WaveApi.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cmath>

namespace veltrin::test {
namespace {

class Announce : public E2eCall {};

TEST_F(Announce, CallerIsSpokenOnTheDefaultDevice) {
    const QString dir = StartDir() + QStringLiteral("/captured");
    qputenv("VELTRIN_AUDIO", ("capture:" + dir).toLocal8Bit());
    wave::ResetAudioSelection();
    settings.SpeakOnCall = 1;
    settings.RingsToAnswer = 0; // never answer: only the announcement is played
    SetFieldText(settings.RingSound, QString());
    StartAndConnect();
    ASSERT_TRUE(WaitFor([&] { return calls->Speech().Loaded(); }, kE2eWait))
        << "loaded at a tick after the connect";

    QElapsedTimer sinceCallerId;
    QObject::connect(&calls->Connection(), &TModemConnection::CallerId, form.get(),
                     [&](unsigned, const QString &, const QString &) {
                         if (!sinceCallerId.isValid()) sinceCallerId.start();
                     });
    linesim::IncomingCall c = Caller();
    c.name = QStringLiteral("BOB SMITH");
    c.maxRings = 3;
    ASSERT_TRUE(sim->PlaceCall(c, nullptr));

    auto captured = [&] {
        return QDir(dir).entryList({QStringLiteral("played-*.wav")}, QDir::Files, QDir::Name);
    };
    ASSERT_TRUE(WaitFor([&] { return !captured().isEmpty(); }, kE2eWait));
    ASSERT_TRUE(sinceCallerId.isValid());
    EXPECT_LT(sinceCallerId.elapsed(), 12000)
        << "spoken a few seconds after the caller ID (and played out)";

    QFile f(dir + "/" + captured().first());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray wav = f.readAll();
    ASSERT_GT(wav.size(), 44);
    quint32 rate = 0;
    std::memcpy(&rate, wav.constData() + 24, 4);
    const QByteArray pcm = wav.mid(44);
    const auto *s = reinterpret_cast<const qint16 *>(pcm.constData());
    const qsizetype n = pcm.size() / 2;
    ASSERT_GT(rate, 0u);
    EXPECT_GE(double(n) / rate, 1.0) << "about a second or more of speech";
    double sum = 0;
    for (qsizetype i = 0; i < n; ++i)
        sum += double(s[i]) * s[i];
    EXPECT_GT(std::sqrt(sum / double(std::max<qsizetype>(n, 1))), 300.0) << "not silence";

    qputenv("VELTRIN_AUDIO", "null");
    wave::ResetAudioSelection();
}

} // namespace
} // namespace veltrin::test
