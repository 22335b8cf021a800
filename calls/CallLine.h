#pragma once

// What the call controller and the answering window need from the telephony session. The main
// window hands the controller a TTapiCallLine over its session pointer; tests give a fake.
// Results follow the session's conventions: negative = the service's error code.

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

// The main window's session, whichever it is at the moment: session points at the window's
// Tapi pointer (null while not connected).
class TTapiCallLine final : public TCallLine {
public:
    explicit TTapiCallLine(TTapi *const *session) : session_(session) {}
    bool Connected() const override { return *session_ != nullptr; }
    int Answer() override { return (*session_)->Answer(); }
    int Hangup() override { return (*session_)->Hangup(); }
    int MakeCall(const char *number) override { return (*session_)->MakeCall(number); }
    int Flash() override { return (*session_)->Flash(); }
    int IsCallOwner() override { return (*session_)->IsCallOwner(); }
    bool CallOffered() const override { return (*session_)->CallOffered != 0; }
    int GetDeviceId(const char *deviceClass) override { return (*session_)->GetDeviceId(deviceClass); }
    quint32 WaveDeviceId() const override { return (*session_)->WaveDeviceId; }
    int SetSpeakerphone(int mode) override { return (*session_)->SetSpeakerphone(mode); }

private:
    TTapi *const *session_;
};

} // namespace veltrin
