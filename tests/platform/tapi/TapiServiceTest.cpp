// The line service's own rules, on a fake line device: handles, errors, privileges, message
// delivery through the event loop.

#include "platform/tapi/DialString.h"
#include "platform/tapi/LineDevice.h"
#include "platform/tapi/Tapi.h"
#include "platform/wave/LineAudio.h"
#include "tests/testlib/TestEnv.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::tapi;

namespace {

// One recorded callback invocation, with its fields in the callback's argument order.
struct Msg {
    uint32_t dev, msg;
    uintptr_t inst, p1, p2, p3;
};
// Every message delivered during a test, in arrival order. SetUp clears it.
std::vector<Msg> g_msgs;
// In() sets g_inCall around a service call. Callback sets g_reentrant if it runs while that flag
// is up, and TearDown fails the test if it did: messages must come through the event loop, never
// from inside the call that caused them.
bool g_inCall = false, g_reentrant = false;

void Callback(uint32_t dev, uint32_t msg, uintptr_t inst, uintptr_t p1, uintptr_t p2,
              uintptr_t p3) {
    if (g_inCall) g_reentrant = true;
    g_msgs.push_back(Msg{dev, msg, inst, p1, p2, p3});
}

// An audio endpoint that accepts everything at a fixed 8000 rate. The tests only need its address,
// to compare with what FindLineAudio returns while the line is open.
class FakeAudio : public wave::LineAudio {
public:
    int SampleRate() const override { return 8000; }
    bool IsAvailable() const override { return true; }
    bool StartPlayback() override { return true; }
    void QueuePlayback(const QByteArray &) override {}
    qint64 PlaybackQueuedSamples() const override { return 0; }
    void StopPlayback() override {}
    bool StartRecording() override { return true; }
    void StopRecording() override {}
};

// A line device whose outcomes are set through its public fields. Every asynchronous operation
// finishes through Later, so no completion can run inside the service call that started it.
class FakeDevice : public LineDevice {
public:
    FakeDevice(QString name, bool voice, bool speaker)
        : name_(std::move(name)), voice_(voice), speaker_(speaker) {}
    QString Name() const override { return name_; }
    uint32_t MediaModes() const override {
        // The non-voice device leaves out automated voice. OpeningRules relies on that both for
        // its caps check and for the LINEERR_INVALMEDIAMODE refusal.
        return voice_ ? 0x1E : LINEMEDIAMODE_DATAMODEM | LINEMEDIAMODE_INTERACTIVEVOICE;
    }
    bool HasSpeakerphone() const override { return speaker_; }
    // lineOpen hands this value back unchanged, so a test can make opening fail with a chosen
    // error.
    int32_t Open() override { return openResult; }
    void Close() override { closed = true; }
    // answerOk is read when the deferred call runs, not when Answer is called.
    void Answer(std::function<void(bool)> done) override {
        Later([done, this] { done(answerOk); });
    }
    void Drop(std::function<void()> done) override {
        ++drops;
        Later(done);
    }
    // dialed receives the string after the service has sanitised it. dialResult is delivered
    // later: 0 means connected, and a disconnect mode such as BUSY ends the call.
    void Dial(const QByteArray &dial, std::function<void(uint32_t)> done) override {
        dialed = dial;
        Later([done, this] { done(dialResult); });
    }
    // Digits are appended, so several generate calls concatenate in generated.
    void GenerateDigits(const QByteArray &d, std::function<void(bool)> done) override {
        generated += d;
        Later([done] { done(true); });
    }
    // Within one deferred call the state is set first, then SpeakerphoneChanged is emitted, then
    // done runs. The phone service can therefore report the new mode in PHONE_STATE.
    void SetSpeakerphone(bool on, std::function<void(bool)> done) override {
        Later([this, on, done] {
            spk = on;
            Q_EMIT SpeakerphoneChanged(on);
            done(true);
        });
    }
    bool SpeakerphoneOn() const override { return spk; }
    // The non-voice device has no audio, so nothing can be registered as its wave device.
    wave::LineAudio *Audio() override { return voice_ ? &audio : nullptr; }

    // A zero-delay single shot with this device as its context. It runs on a later event-loop pass
    // and is dropped if the device is destroyed first.
    void Later(std::function<void()> f) { QTimer::singleShot(0, this, std::move(f)); }

    QString name_;
    bool voice_, speaker_;
    int32_t openResult = 0;
    bool answerOk = true, closed = false, spk = false;
    uint32_t dialResult = 0;
    int drops = 0;
    QByteArray dialed, generated;
    FakeAudio audio;
};

// Each test starts with two fake devices, "Voice" at index 0 and "Data" at index 1, in the order
// the source pushes them, and with one initialised line application.
class TapiService : public ::testing::Test {
protected:
    void SetUp() override {
        g_msgs.clear();
        g_reentrant = false;
        // The source records raw pointers to the devices each time it runs. They stay valid only
        // while the service owns the devices it listed.
        SetLineDeviceSource([this] {
            std::vector<std::unique_ptr<LineDevice>> v;
            auto a = std::make_unique<FakeDevice>("Voice", true, true);
            auto b = std::make_unique<FakeDevice>("Data", false, false);
            voice = a.get();
            data = b.get();
            v.push_back(std::move(a));
            v.push_back(std::move(b));
            return v;
        });
        uint32_t n = 0;
        // Initialising must list both devices from the source above.
        ASSERT_EQ(lineInitialize(&app, Callback, "TEST", &n), 0);
        ASSERT_EQ(n, 2u);
    }
    // The app is shut down unless the test already did so and zeroed app. The source is then
    // cleared, and pending events are processed so that late deliveries still count in the
    // re-entrancy check.
    void TearDown() override {
        if (app) lineShutdown(app);
        SetLineDeviceSource({});
        QCoreApplication::processEvents();
        EXPECT_FALSE(g_reentrant);
    }
    // Wraps a service call so that any callback delivered before it returns is flagged as
    // re-entrant.
    template <typename F> auto In(F f) {
        g_inCall = true;
        auto r = f();
        g_inCall = false;
        // Nothing may have arrived yet.
        return r;
    }
    // Polls for up to 2000 ms for the first message of the given kind and, unless p1 is left at
    // the all-ones wildcard, with that p1. It returns null if none arrived in time.
    const Msg *Wait(uint32_t msg, uintptr_t p1 = ~uintptr_t(0)) {
        auto find = [&]() -> const Msg * {
            for (const Msg &m : g_msgs)
                if (m.msg == msg && (p1 == ~uintptr_t(0) || m.p1 == p1)) return &m;
            return nullptr;
        };
        test::WaitFor([&] { return find() != nullptr; }, 2000);
        return find();
    }
    // Simulates an incoming call on the voice device. The new call handle comes back in the
    // OFFERING message's dev field; the line argument is not used.
    HCALL Offer(HLINE line) {
        Q_EMIT voice->Offered();
        const Msg *m = Wait(LINE_CALLSTATE, LINECALLSTATE_OFFERING);
        EXPECT_TRUE(m);
        (void)line;
        return m ? m->dev : 0;
    }

    HLINEAPP app = 0;
    FakeDevice *voice = nullptr, *data = nullptr;
};

} // namespace

TEST_F(TapiService, OpeningRules) {
    HLINE line = 0;
    uint32_t v = 0;
    // A version range that does not reach 1.4 is refused. A range from 0x10000 to 0x20000 settles
    // on TAPI_VERSION_1_4.
    EXPECT_EQ(lineNegotiateAPIVersion(app, 0, 0x10003, 0x10003, &v, nullptr),
              LINEERR_INCOMPATIBLEAPIVERSION);
    EXPECT_EQ(lineNegotiateAPIVersion(app, 0, 0x10000, 0x20000, &v, nullptr), 0);
    EXPECT_EQ(v, TAPI_VERSION_1_4);
    // Only device ids 0 and 1 exist.
    EXPECT_EQ(lineNegotiateAPIVersion(app, 7, 0x10004, 0x10004, &v, nullptr), LINEERR_BADDEVICEID);
    // An application handle the service never issued.
    EXPECT_EQ(lineNegotiateAPIVersion(app + 100, 0, 0x10004, 0x10004, &v, nullptr),
              LINEERR_INVALAPPHANDLE);
    LineDevCaps caps;
    // Device 1 is "Data", by the order the source lists the devices.
    ASSERT_EQ(lineGetDevCaps(app, 1, v, 0, &caps), 0);
    EXPECT_EQ(caps.lineName, "Data");
    EXPECT_EQ(caps.mediaModes & LINEMEDIAMODE_AUTOMATEDVOICE, 0u);
    // Both of these privilege values are refused before the device is touched.
    EXPECT_EQ(lineOpen(app, 0, &line, v, 0, 0, 0, 0x1E, nullptr), LINEERR_INVALPRIVSELECT);
    EXPECT_EQ(lineOpen(app, 0, &line, v, 0, 0, 0x40, 0x1E, nullptr), LINEERR_INVALPRIVSELECT);
    // Automated voice on a data modem.
    EXPECT_EQ(lineOpen(app, 1, &line, v, 0, 0, 6, 0x1E, nullptr), LINEERR_INVALMEDIAMODE);
    // The data device does open with media mode 0x10 instead of 0x1E.
    ASSERT_EQ(lineOpen(app, 1, &line, v, 0, 0, 6, 0x10, nullptr), 0);
    EXPECT_EQ(lineClose(line), 0);
    // The device's own open error reaches the caller unchanged.
    data->openResult = LINEERR_RESOURCEUNAVAIL;
    EXPECT_EQ(lineOpen(app, 1, &line, v, 0, 0, 6, 0x10, nullptr), LINEERR_RESOURCEUNAVAIL);
    ASSERT_EQ(lineOpen(app, 0, &line, v, 0, 0, 6, 0x1E, nullptr), 0);
    HLINE second = 0;
    // A device already open cannot be opened a second time.
    EXPECT_EQ(lineOpen(app, 0, &second, v, 0, 0, 6, 0x1E, nullptr), LINEERR_ALLOCATED);
    // The line's wave device is registered while it is open.
    EXPECT_EQ(wave::FindLineAudio(wave::kLineWaveDeviceBase), &voice->audio);
    EXPECT_EQ(lineClose(line), 0);
    // Closing the line unregisters its wave device, and the closed handle is refused afterwards.
    EXPECT_EQ(wave::FindLineAudio(wave::kLineWaveDeviceBase), nullptr);
    EXPECT_EQ(lineClose(line), LINEERR_INVALLINEHANDLE);
}

TEST_F(TapiService, IncomingCallMessagesComeThroughTheEventLoop) {
    HLINE line = 0;
    // The callback instance 42 given here comes back in the inst field of every message for this
    // line.
    ASSERT_EQ(lineOpen(app, 0, &line, TAPI_VERSION_1_4, 0, 42, 6, 0x1E, nullptr), 0);
    ASSERT_EQ(lineSetStatusMessages(line, 0x0E, 0), 0);
    const HCALL call = Offer(line);
    ASSERT_NE(call, 0u);
    // This is the same message Offer already waited for. Its p3 carries the privilege this
    // application has on the call.
    EXPECT_EQ(Wait(LINE_CALLSTATE, LINECALLSTATE_OFFERING)->p3, LINECALLPRIVILEGE_OWNER);
    EXPECT_EQ(Wait(LINE_CALLSTATE, LINECALLSTATE_OFFERING)->inst, 42u);
    // Ring counts are reported in p3 and must arrive in the order they were emitted.
    Q_EMIT voice->Ringing(1);
    Q_EMIT voice->Ringing(2);
    // A blocked caller ID with empty strings still produces a CALLINFO message, and the blocked
    // flag is kept in the call info.
    Q_EMIT voice->CallerIdReceived(LINECALLPARTYID_BLOCKED, "", "", "", "");
    ASSERT_TRUE(Wait(LINE_CALLINFO, LINECALLINFOSTATE_CALLERID));
    std::vector<uintptr_t> rings;
    for (const Msg &m : g_msgs)
        if (m.msg == LINE_LINEDEVSTATE && m.p1 == LINEDEVSTATE_RINGING) rings.push_back(m.p3);
    EXPECT_EQ(rings, (std::vector<uintptr_t>{1, 2}));
    LineCallInfo info;
    ASSERT_EQ(lineGetCallInfo(call, &info), 0);
    EXPECT_EQ(info.callerIdFlags, LINECALLPARTYID_BLOCKED);

    // Touch tones are not reported before monitoring starts, nor before the call connects.
    Q_EMIT voice->Digit('1');
    // Monitoring starts here, before the call connects. The '1' emitted above must never be
    // reported, and digitMsgs below counts exactly one message.
    ASSERT_EQ(lineMonitorDigits(call, LINEDIGITMODE_DTMF), 0);
    // lineAccept returns a positive request id and completes later.
    const int32_t acc = In([&] { return lineAccept(call, nullptr, 0); });
    ASSERT_GT(acc, 0);
    // Once accepted, the call is no longer in a state that can be accepted.
    EXPECT_EQ(lineAccept(call, nullptr, 0), LINEERR_INVALCALLSTATE);
    const int32_t ans = In([&] { return lineAnswer(call, nullptr, 0); });
    ASSERT_GT(ans, 0);
    // Each asynchronous request gets its own id.
    EXPECT_NE(ans, acc);
    ASSERT_TRUE(Wait(LINE_CALLSTATE, LINECALLSTATE_CONNECTED));
    // The reply carries the request id in p1 and the result in p2, with 0 for success.
    EXPECT_TRUE(Wait(LINE_REPLY, uintptr_t(ans)));
    EXPECT_EQ(Wait(LINE_REPLY, uintptr_t(ans))->p2, 0u);
    Q_EMIT voice->Digit('7');
    const Msg *d = Wait(LINE_MONITORDIGITS);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->p1, uintptr_t('7'));
    int digitMsgs = 0;
    for (const Msg &m : g_msgs)
        digitMsgs += m.msg == LINE_MONITORDIGITS;
    EXPECT_EQ(digitMsgs, 1);

    // An invalid digit is refused at once with an error code, not with a request id. A valid
    // string returns 0 and finishes with a LINE_GENERATE message. The '!' is passed through to the
    // device unchanged.
    EXPECT_EQ(lineGenerateDigits(call, LINEDIGITMODE_DTMF, "12x", 0), LINEERR_INVALDIGITS);
    ASSERT_EQ(In([&] { return lineGenerateDigits(call, LINEDIGITMODE_DTMF, "1!2", 0); }), 0);
    EXPECT_TRUE(Wait(LINE_GENERATE, LINEGENERATETERM_DONE));
    EXPECT_EQ(voice->generated, QByteArray("1!2"));

    VarString id;
    // The wave id is four bytes in binary format. TapiSimTest decodes them little-endian as the
    // line's wave device id.
    ASSERT_EQ(lineGetID(0, 0, call, LINECALLSELECT_CALL, &id, "wave/in"), 0);
    EXPECT_EQ(id.stringFormat, STRINGFORMAT_BINARY);
    EXPECT_EQ(id.data, QByteArray("\x00\x00\x01\x00", 4));
    // An unknown device class is refused.
    EXPECT_EQ(lineGetID(line, 0, 0, LINECALLSELECT_LINE, &id, "video/out"),
              LINEERR_INVALDEVICECLASS);

    // The far end hanging up moves the call only to DISCONNECTED. The application still has to
    // drop it to reach IDLE.
    Q_EMIT voice->RemoteHangup('b');
    ASSERT_TRUE(Wait(LINE_CALLSTATE, LINECALLSTATE_DISCONNECTED));
    const int32_t drop = In([&] { return lineDrop(call, nullptr, 0); });
    ASSERT_GT(drop, 0);
    ASSERT_TRUE(Wait(LINE_CALLSTATE, LINECALLSTATE_IDLE));
    // A second drop of the idle call fails at once.
    EXPECT_EQ(lineDrop(call, nullptr, 0), LINEERR_INVALCALLSTATE);
    // The call is deallocated after it is idle, and its handle is refused afterwards.
    EXPECT_EQ(lineDeallocateCall(call), 0);
    EXPECT_EQ(lineGetCallInfo(call, &info), LINEERR_INVALCALLHANDLE);
}

TEST_F(TapiService, MonitorOnlyLineCannotAnswer) {
    HLINE line = 0;
    ASSERT_EQ(
        lineOpen(app, 0, &line, TAPI_VERSION_1_4, 0, 0, LINECALLPRIVILEGE_MONITOR, 0x1E, nullptr),
        0);
    Q_EMIT voice->Offered();
    const Msg *m = Wait(LINE_CALLSTATE, LINECALLSTATE_OFFERING);
    ASSERT_TRUE(m);
    // With monitor privilege only, the offer reports monitor in p3, the call offers no features,
    // and answer and drop fail at once with LINEERR_NOTOWNER.
    EXPECT_EQ(m->p3, LINECALLPRIVILEGE_MONITOR);
    LineCallStatus st;
    ASSERT_EQ(lineGetCallStatus(m->dev, &st), 0);
    EXPECT_EQ(st.callFeatures, 0u);
    EXPECT_EQ(lineAnswer(m->dev, nullptr, 0), LINEERR_NOTOWNER);
    EXPECT_EQ(lineDrop(m->dev, nullptr, 0), LINEERR_NOTOWNER);
}

TEST_F(TapiService, OutgoingCallsAndTheirEnds) {
    HLINE line = 0;
    ASSERT_EQ(lineOpen(app, 0, &line, TAPI_VERSION_1_4, 0, 0, 6, 0x1E, nullptr), 0);
    HCALL call = 0;
    // The fake dial ends busy, so the call goes to BUSY and then to DISCONNECTED with mode BUSY.
    voice->dialResult = LINEDISCONNECTMODE_BUSY;
    // The dial string reaches the device sanitised: "555-2255w,1" loses the hyphen and the w is
    // upper-cased, giving "5552255W,1".
    const int32_t req = In([&] { return lineMakeCall(line, &call, "555-2255w,1", 0, nullptr); });
    ASSERT_GT(req, 0);
    EXPECT_EQ(voice->dialed, QByteArray("5552255W,1"));
    HCALL other = 0;
    // A second call on the line is refused while the first one still exists.
    EXPECT_EQ(lineMakeCall(line, &other, "1", 0, nullptr), LINEERR_CALLUNAVAIL);
    ASSERT_TRUE(Wait(LINE_CALLSTATE, LINECALLSTATE_BUSY));
    EXPECT_EQ(Wait(LINE_CALLSTATE, LINECALLSTATE_DISCONNECTED)->p2, LINEDISCONNECTMODE_BUSY);
    // A call that ended busy still has to be dropped and deallocated.
    ASSERT_GT(lineDrop(call, nullptr, 0), 0);
    ASSERT_TRUE(Wait(LINE_CALLSTATE, LINECALLSTATE_IDLE));
    EXPECT_EQ(lineDeallocateCall(call), 0);
    // Only dial characters reach the modem; nothing dialable is refused.
    EXPECT_EQ(lineMakeCall(line, &call, "\r\n", 0, nullptr), LINEERR_INVALADDRESS);
}

TEST_F(TapiService, ClosedDeviceAndShutdown) {
    HLINE line = 0;
    // The instance 9 comes back in the LINE_CLOSE message below.
    ASSERT_EQ(lineOpen(app, 0, &line, TAPI_VERSION_1_4, 0, 9, 6, 0x1E, nullptr), 0);
    const HCALL call = Offer(line);
    // When the device reports it closed, the application gets LINE_CLOSE for its line handle, and
    // the handles of that line's calls become invalid.
    Q_EMIT voice->Closed();
    const Msg *c = Wait(LINE_CLOSE);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->dev, line);
    EXPECT_EQ(c->inst, 9u);
    EXPECT_EQ(lineAnswer(call, nullptr, 0), LINEERR_INVALCALLHANDLE);
    // Messages still queued for an application that shuts down are not delivered.
    ASSERT_EQ(lineOpen(app, 0, &line, TAPI_VERSION_1_4, 0, 0, 6, 0x1E, nullptr), 0);
    // The message list is cleared so that only messages caused after this point are counted.
    g_msgs.clear();
    // The offer is queued but not yet delivered when the application shuts down. After the event
    // loop runs, nothing must have reached the callback, and the device must be closed.
    Q_EMIT voice->Offered();
    ASSERT_EQ(lineShutdown(app), 0);
    app = 0;
    QCoreApplication::processEvents();
    EXPECT_TRUE(g_msgs.empty());
    EXPECT_TRUE(voice->closed);
}

TEST_F(TapiService, PhoneSpeakerphone) {
    HPHONEAPP papp = 0;
    uint32_t n = 0;
    ASSERT_EQ(phoneInitialize(&papp, Callback, "TEST", &n), 0);
    PhoneCaps caps;
    // Device 1, the data device without a speakerphone, reports no speaker hook-switch modes.
    ASSERT_EQ(phoneGetDevCaps(papp, 1, TAPI_VERSION_1_4, 0, &caps), 0);
    EXPECT_EQ(caps.speakerHookSwitchModes, 0u);
    ASSERT_EQ(phoneGetDevCaps(papp, 0, TAPI_VERSION_1_4, 0, &caps), 0);
    EXPECT_TRUE(caps.speakerHookSwitchModes & PHONEHOOKSWITCHMODE_MICSPEAKER);
    HPHONE phone = 0;
    ASSERT_EQ(phoneOpen(papp, 0, &phone, TAPI_VERSION_1_4, 0, 3, PHONEPRIVILEGE_OWNER), 0);
    // The speakerphone works through the open line.
    EXPECT_EQ(phoneSetHookSwitch(phone, PHONEHOOKSWITCHDEV_SPEAKER, PHONEHOOKSWITCHMODE_MICSPEAKER),
              PHONEERR_RESOURCEUNAVAIL);
    HLINE line = 0;
    ASSERT_EQ(lineOpen(app, 0, &line, TAPI_VERSION_1_4, 0, 0, 6, 0x1E, nullptr), 0);
    // Only the speaker hook-switch device is supported. The handset is refused at once.
    EXPECT_EQ(phoneSetHookSwitch(phone, PHONEHOOKSWITCHDEV_HANDSET, PHONEHOOKSWITCHMODE_MICSPEAKER),
              PHONEERR_INVALHOOKSWITCHDEV);
    // The request completes asynchronously. PHONE_REPLY carries the request id in p1, the result 0
    // in p2, and the instance 3 given to phoneOpen.
    const int32_t req = In([&] {
        return phoneSetHookSwitch(phone, PHONEHOOKSWITCHDEV_SPEAKER,
                                  PHONEHOOKSWITCHMODE_MICSPEAKER);
    });
    ASSERT_GT(req, 0);
    const Msg *r = Wait(PHONE_REPLY, uintptr_t(req));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->p2, 0u);
    EXPECT_EQ(r->inst, 3u);
    // PHONE_STATE reports the speaker hook switch in p1 and its new mode in p2, following the fake
    // device's SpeakerphoneChanged signal.
    const Msg *st = Wait(PHONE_STATE);
    ASSERT_TRUE(st);
    EXPECT_EQ(st->p1, PHONESTATE_SPEAKERHOOKSWITCH);
    EXPECT_EQ(st->p2, PHONEHOOKSWITCHMODE_MICSPEAKER);
    EXPECT_TRUE(voice->spk);
    // Closing the phone device releases the speakerphone.
    ASSERT_EQ(phoneClose(phone), 0);
    // Closing the phone switches the speakerphone off asynchronously, so the test waits for it.
    EXPECT_TRUE(test::WaitFor([&] { return !voice->spk; }, 2000));
    EXPECT_EQ(phoneShutdown(papp), 0);
}

namespace {

// The providers' devices are made at each listing; the test keeps no pointers to them.
std::vector<std::unique_ptr<LineDevice>> Devices(std::initializer_list<const char *> names) {
    // Each call makes new voice devices without a speakerphone.
    std::vector<std::unique_ptr<LineDevice>> v;
    for (const char *n : names)
        v.push_back(std::make_unique<FakeDevice>(QString::fromLatin1(n), true, false));
    return v;
}

// Collects the names of devices 0 to n-1, skipping any device whose caps cannot be read.
QStringList ListedNames(HLINEAPP app, uint32_t n) {
    QStringList names;
    for (uint32_t i = 0; i < n; ++i) {
        LineDevCaps caps;
        if (lineGetDevCaps(app, i, TAPI_VERSION_1_4, 0, &caps) == 0)
            names << QString::fromStdString(caps.lineName);
    }
    return names;
}

} // namespace

TEST(LineProviders, TheServiceListsEveryRegisteredProviderInOrder) {
    // The voice modems registered by the test main list nothing here: no serial ports, no
    // built-in simulator, no given paths.
    const QByteArray oldModems = qgetenv("VELTRIN_MODEMS");
    qunsetenv("VELTRIN_MODEMS");
    qputenv("VELTRIN_SERIAL_PROBE", "0");
    qputenv("VELTRIN_BUILTIN_SIMULATOR", "0");
    // With the test source cleared, the service lists the devices of the registered providers.
    SetLineDeviceSource({});

    RegisterLineProvider({"Test line A", [] { return Devices({"A1", "A2"}); }});
    RegisterLineProvider({"Test line B", [] { return Devices({"B1"}); }});
    // Registering appends the provider, and each name appears only once in the list.
    EXPECT_TRUE(LineProviderNames().endsWith("Test line B"));
    EXPECT_EQ(LineProviderNames().count("Test line A"), 1);

    HLINEAPP app = 0;
    uint32_t n = 0;
    ASSERT_EQ(lineInitialize(&app, Callback, "TEST", &n), 0);
    // Devices are listed in provider registration order, and within one provider in the order its
    // listing returns them.
    EXPECT_EQ(ListedNames(app, n), QStringList({"A1", "A2", "B1"}));
    // Devices of a provider are opened as any other line.
    HLINE line = 0;
    // Index 2 is B1, the device of the second provider.
    EXPECT_EQ(
        lineOpen(app, 2, &line, TAPI_VERSION_1_4, 0, 0, LINECALLPRIVILEGE_OWNER, 0x1E, nullptr), 0);
    EXPECT_EQ(lineClose(line), 0);

    // The same name again replaces the provider in its place; a provider can leave.
    RegisterLineProvider({"Test line A", [] { return Devices({"A3"}); }});
    // The new registration takes effect only after RefreshDevices. The second application then
    // sees A3 where A1 and A2 were.
    RefreshDevices();
    uint32_t again = 0;
    HLINEAPP app2 = 0;
    ASSERT_EQ(lineInitialize(&app2, Callback, "TEST", &again), 0);
    EXPECT_EQ(ListedNames(app2, again), QStringList({"A3", "B1"}));
    UnregisterLineProvider("Test line A");
    RefreshDevices();
    // With A unregistered and the devices refreshed, only B1 remains.
    EXPECT_EQ(LineDevices().size(), 1u);
    EXPECT_FALSE(LineProviderNames().contains("Test line A"));

    // Both applications and provider B are removed and the environment is restored, so later tests
    // see the usual devices.
    lineShutdown(app);
    lineShutdown(app2);
    UnregisterLineProvider("Test line B");
    qunsetenv("VELTRIN_SERIAL_PROBE");
    qunsetenv("VELTRIN_BUILTIN_SIMULATOR");
    if (!oldModems.isEmpty()) qputenv("VELTRIN_MODEMS", oldModems);
    SetLineDeviceSource({});
}

TEST(DialString, OnlyDigitsAndModifiersReachTheLine) {
    const struct {
        const char *in, *out;
    } cases[] = {
        {"555-2255", "5552255"},
        {"9w555,1234@", "9W555,1234@"},
        {"1234\r\nATH0", "1234AT0"}, // a second command cannot ride along
        {"(555) 123 *#!", "555123*#!"},
        {"p1t2;", "P1T2;"},
        {"", ""},
    };
    // Worked cases: hyphens, parentheses and spaces are dropped; w, p and t are upper-cased; in
    // "1234\r\nATH0" the CR, LF and H are dropped, leaving "1234AT0".
    for (const auto &c : cases)
        EXPECT_EQ(SanitizeDialString(c.in), QByteArray(c.out)) << c.in;
    // One hundred digits are cut to 64.
    EXPECT_EQ(SanitizeDialString(QByteArray(100, '7')).size(), 64);
}
