#pragma once

// What the call controller and the answering window need from the telephony session. The main
// window hands the controller an adapter over its TTapi while connected; tests give a fake.
// Results follow the session's conventions: negative = the service's error code.

#include <QtGlobal>

namespace veltrin {

// Line events the controller acts on (the session's event codes).
enum : int {
    EV_TRACE = 0,
    EV_LINE_CLOSED = 3,
    EV_DIGIT = 9,
    EV_LINE_OPENED = 5009,
    EV_CONNECTED = 5010,
    EV_RINGING = 5011,
    EV_DIALING = 5012,
    EV_ANSWERED = 5013,
    EV_HUNG_UP = 5014,
    EV_DISCONNECTED = 16384,
};

// Speakerphone modes.
enum : int { SPEAKERPHONE_TEST = 0, SPEAKERPHONE_ON = 1, SPEAKERPHONE_OFF = 2 };

class TCallLine {
public:
    virtual ~TCallLine() = default;
    // The request id (>= 0) or negative.
    virtual int Answer() = 0;
    // 1 or 0.
    virtual int Hangup() = 0;
    // number null: off hook for dial tone. The request id, -1 with a call owned, or negative.
    virtual int MakeCall(const char *number) = 0;
    virtual int Flash() = 0;
    virtual int IsCallOwner() = 0;
    // An offered (incoming) call was seen since the line was last opened.
    virtual bool CallOffered() const = 0;
    // 1 when found; the id is then WaveDeviceId().
    virtual int GetDeviceId(const char *deviceClass) = 0;
    virtual quint32 WaveDeviceId() const = 0;
    // 1 on success (mode test: supported), 0 otherwise.
    virtual int SetSpeakerphone(int mode) = 0;
};

} // namespace veltrin
