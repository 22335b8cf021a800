#pragma once

// What the call controller and the answering window need from the telephony session. The
// program hands the controller a TTapiCallLine over its modem connection; tests give a fake.
// Results follow the session's conventions: negative = the service's error code.

#include "telephony/ModemConnection.h"
#include "telephony/Ttapi.h"

#include <QtGlobal>

namespace veltrin {

class TCallLine {
public:
    virtual ~TCallLine() = default;
    // A session exists (the line's operations may be called).
    virtual bool Connected() const { return true; }
    // The request id (>= 0) or negative.
    virtual int Answer() = 0;
    // 1 or 0.
    virtual int Hangup() = 0;
    // The request id, -1 with a call owned, or negative.
    virtual int MakeCall(const char *number) = 0;
    virtual int Flash() = 0;
    virtual int IsCallOwner() = 0;
    // An offered (incoming) call was seen since the line was last opened.
    virtual bool CallOffered() const = 0;
    // 1 when found; the id is then WaveDeviceId().
    virtual int GetDeviceId(const char *deviceClass) = 0;
    virtual quint32 WaveDeviceId() const = 0;
    // SPEAKER_TEST, SPEAKER_ON or SPEAKER_OFF: 1 on success (test: supported), 0 otherwise.
    virtual int SetSpeakerphone(int mode) = 0;
};

// The connection's session, whichever it is at the moment (none while not connected).
class TTapiCallLine final : public TCallLine {
public:
    explicit TTapiCallLine(const TModemConnection &connection) : connection_(connection) {}
    bool Connected() const override { return connection_.Session() != nullptr; }
    int Answer() override { return Session().Answer(); }
    int Hangup() override { return Session().Hangup(); }
    int MakeCall(const char *number) override { return Session().MakeCall(number); }
    int Flash() override { return Session().Flash(); }
    int IsCallOwner() override { return Session().IsCallOwner(); }
    bool CallOffered() const override { return Session().CallOffered != 0; }
    int GetDeviceId(const char *deviceClass) override { return Session().GetDeviceId(deviceClass); }
    quint32 WaveDeviceId() const override { return Session().WaveDeviceId; }
    int SetSpeakerphone(int mode) override { return Session().SetSpeakerphone(mode); }

private:
    TTapi &Session() const { return *connection_.Session(); }

    const TModemConnection &connection_;
};

} // namespace veltrin
