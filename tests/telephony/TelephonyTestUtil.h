/*
 * Catches what a TTapi session reports through three plain function callbacks into process-wide
 * vectors, and provides a line device whose every move the test makes by hand. Record puts
 * RecordEvent, RecordTrace and RecordCallerId on a session. The vectors are function-local statics
 * shared by every session and every test, which is why tests call ClearReports between steps.
 * CountEvents, HasEvent, HasText and IndexOf read only Events(). InstallFakes and InstallNoDevices
 * replace the service's device source; FakeLine queues its completions, so a test has to run the
 * event loop before it can see them.
 */
#pragma once

// What the session reported, caught by plain callbacks, and a line device the test drives by
// hand.

#include "platform/tapi/LineDevice.h"
#include "platform/tapi/Tapi.h"
#include "telephony/Ttapi.h"

#include <QMetaObject>
#include <QString>

#include <string>
#include <vector>

namespace veltrin::test {

// The text is copied into a std::string, so a report stays valid after the caller's buffer is
// gone.
struct Reported {
    int code;
    std::string text;
};

struct CallerIdReport {
    unsigned flags;
    std::string name, number;
};

// Keeping the vectors as statics inside inline functions lets this header be included anywhere
// while there is still one vector per kind for the whole program.
inline std::vector<Reported> &Events() {
    static std::vector<Reported> v;
    return v;
}
inline std::vector<Reported> &Traces() {
    static std::vector<Reported> v;
    return v;
}
inline std::vector<CallerIdReport> &CallerIds() {
    static std::vector<CallerIdReport> v;
    return v;
}

inline void RecordEvent(int code, const char *text) { Events().push_back({code, text}); }
inline void RecordTrace(int code, const char *text) { Traces().push_back({code, text}); }
inline void RecordCallerId(unsigned flags, const char *name, const char *number) {
    CallerIds().push_back({flags, name, number});
}

inline void ClearReports() {
    Events().clear();
    Traces().clear();
    CallerIds().clear();
}

// All three callbacks are replaced together; a session that never gets Record keeps its default
// callbacks.
inline void Record(TTapi &t) {
    t.Callbacks = TTapiCallbacks{&RecordEvent, &RecordTrace, &RecordCallerId};
}

// Each match adds a bool that converts to 0 or 1, so the result is the number of events with that
// code.
inline int CountEvents(int code) {
    int n = 0;
    for (const Reported &e : Events())
        n += e.code == code;
    return n;
}

inline bool HasEvent(int code, const std::string &text) {
    for (const Reported &e : Events())
        if (e.code == code && e.text == text) return true;
    return false;
}

// Matches the text under any code.
inline bool HasText(const std::string &text) {
    for (const Reported &e : Events())
        if (e.text == text) return true;
    return false;
}

// Index of the first event with the code at or after from, or -1.
inline int IndexOf(int code, int from = 0) {
    // For example, with event codes [0, 5, 3, 5], IndexOf(5) gives 1, IndexOf(5, 2) gives 3 and
    // IndexOf(7) gives -1.
    for (int i = from; i < int(Events().size()); ++i)
        if (Events()[size_t(i)].code == code) return i;
    return -1;
}

// A line device driven by the test: it emits what the test tells it to, and completes every
// request on the next turn of the event loop.
class FakeLine final : public tapi::LineDevice {
public:
    FakeLine(const QString &name, bool voice, bool speakerphone)
        : name_(name), voice_(voice), speakerphone_(speakerphone) {}

    QString Name() const override { return name_; }
    // Only a voice device adds UNKNOWN and AUTOMATEDVOICE to the modes; a non-voice device offers
    // interactive voice and data alone.
    uint32_t MediaModes() const override {
        using namespace tapi;
        return voice_ ? (LINEMEDIAMODE_UNKNOWN | LINEMEDIAMODE_INTERACTIVEVOICE |
                         LINEMEDIAMODE_AUTOMATEDVOICE | LINEMEDIAMODE_DATAMODEM)
                      : (LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_DATAMODEM);
    }
    bool HasSpeakerphone() const override { return speakerphone_; }
    // Never fails; every open is counted, so tests can check how often the line was reopened.
    int32_t Open() override {
        ++opens;
        open = true;
        return 0;
    }
    void Close() override { open = false; }
    void Answer(std::function<void(bool)> done) override {
        Later([done] { done(true); });
    }
    void Drop(std::function<void()> done) override { Later(done); }
    // Records the dial string exactly as it was passed, then completes with 0 on the next turn of
    // the loop.
    void Dial(const QByteArray &dial, std::function<void(uint32_t)> done) override {
        dialed.push_back(dial.toStdString());
        Later([done] { done(0); });
    }
    void GenerateDigits(const QByteArray &, std::function<void(bool)> done) override {
        Later([done] { done(true); });
    }
    void SetSpeakerphone(bool on, std::function<void(bool)> done) override {
        speakerOn = on;
        Later([done] { done(true); });
    }
    bool SpeakerphoneOn() const override { return speakerOn; }
    wave::LineAudio *Audio() override { return nullptr; }

    // The test's hands.
    void Ring(int count) { Q_EMIT Ringing(count); }
    void Offer() { Q_EMIT Offered(); }
    void GiveCallerId(uint32_t flags, const QString &name, const QString &number) {
        Q_EMIT CallerIdReceived(flags, name, number, QString(), QString());
    }
    // Marks the device closed before emitting Closed, as if the line had been taken away
    // underneath the session.
    void Unplug() {
        open = false;
        Q_EMIT Closed();
    }

    // Public so that tests can read what the session asked of the device.
    bool open = false;
    int opens = 0;
    bool speakerOn = false;
    std::vector<std::string> dialed;

private:
    void Later(std::function<void()> f) {
        // Queued on this object, so the completion runs only when the event loop next processes
        // events, never inside the call that made the request.
        QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
    }
    QString name_;
    bool voice_, speakerphone_;
};

struct FakeSpec {
    QString name;
    // Both flags default to true, so a spec given only a name is a voice modem with a
    // speakerphone.
    bool voice = true;
    bool speakerphone = true;
};

// Installs the fake devices as the service's only devices; returns them in device order.
inline std::vector<FakeLine *> InstallFakes(std::vector<FakeSpec> specs) {
    // specs are captured by value so the source can rebuild the devices each time it is called.
    tapi::SetLineDeviceSource([specs] {
        std::vector<std::unique_ptr<tapi::LineDevice>> out;
        for (const FakeSpec &s : specs)
            out.push_back(std::make_unique<FakeLine>(s.name, s.voice, s.speakerphone));
        return out;
    });
    std::vector<FakeLine *> out;
    // The devices are enumerated at once through the new source; the cast holds because that
    // source creates only FakeLine objects. The returned pointers are not owned and follow the
    // order of specs.
    for (tapi::LineDevice *d : tapi::LineDevices())
        out.push_back(static_cast<FakeLine *>(d));
    return out;
}

// No devices at all (and no probing of real ports).
inline void InstallNoDevices() {
    // Returns an empty list, so the service sees zero devices.
    tapi::SetLineDeviceSource([] { return std::vector<std::unique_ptr<tapi::LineDevice>>(); });
}

} // namespace veltrin::test
