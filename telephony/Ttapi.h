#pragma once

// The telephony session: the program's only door to the line and phone service. It opens the
// chosen modem's line with monitor and owner privileges, turns the service's line messages into
// the program's own event codes, answers, hangs up, places calls, sends touch tones, switches the
// speakerphone, and reports everything through three plain callbacks installed by its owner.
//
// All operations return plain integers (negative: the service's LINEERR_ / PHONEERR_ code,
// passed through) and leave a reason text in LastError. Everything runs on the user-interface
// thread; the service's messages arrive through the event loop, never from inside a call.

#include "platform/tapi/Tapi.h"

#include <cstdint>
#include <memory>
#include <string>

namespace veltrin {

// Event codes given to EventHandler. 0 to 13 are trace categories equal to the service's line
// message numbers, call-state codes equal the LINECALLSTATE_ bits, 5009 to 5014 are our own.
enum TTapiEvent : int {
    EV_TRACE = 0,
    EV_LINE_CLOSED = 3,
    EV_DIGIT = 9,
    EV_BUSY = 64,
    EV_PROCEEDING = 512,
    EV_LINE_OPENED = 5009,
    EV_CONNECTED = 5010,
    EV_RINGING = 5011,
    EV_DIALING = 5012,
    EV_ANSWERED = 5013,
    EV_HUNG_UP = 5014,
    EV_DISCONNECTED = 16384,
    EV_REINIT = 262144,
};

// What a pending asynchronous request was.
enum TRequestKind : int {
    REQ_ACCEPT = 2,
    REQ_SET_HOOK = 8,
    REQ_ANSWER = 5013,
    REQ_MAKE_CALL = 5015,
};

// Speakerphone modes of SetSpeakerphone.
enum TSpeakerphoneMode : int { SPEAKER_TEST = 0, SPEAKER_ON = 1, SPEAKER_OFF = 2 };

// Failure-text kinds of LineErrorText.
enum TLineErrorKind : int {
    LE_LINE_INIT = 1,
    LE_LINE_OPEN = 2,
    LE_LINE_GET_ID = 3,
    LE_GENERATE_DIGITS = 4,
    LE_CALL_STATUS = 6,
    LE_MAKE_CALL = 7,
};

using TEventHandler = void (*)(int code, const char *text);
using TCallerIdHandler = void (*)(unsigned flags, const char *name, const char *number);

struct TTapiCallbacks {
    TEventHandler EventHandler;
    TEventHandler TraceHandler;
    TCallerIdHandler CallerIdHandler;
};

// One pending asynchronous request. A slot whose id is 0 or negative is free.
struct TTapiRequest {
    char Name[64];
    std::int32_t RequestId;
    std::int32_t Kind;
};

constexpr int kRequestSlots = 10;

// The default callbacks: events and caller identification go nowhere; TraceHandler keeps the
// text in the telephony trace.
void NoEventHandler(int code, const char *text);
void NoCallerIdHandler(unsigned flags, const char *name, const char *number);

// A dialled number with the keypad's letters turned into digits and '~' into the service's
// wait-for-dial-tone mark 'w'. Everything else is kept.
std::string ConvertDialLetters(const std::string &number);

class TTapi {
public:
    explicit TTapi(void *instance = nullptr);
    ~TTapi();
    TTapi(const TTapi &) = delete;
    TTapi &operator=(const TTapi &) = delete;

    // ---- Session and devices ----
    // 1 when already initialised, 0 on success, negative error.
    int Initialize();
    // 0 on success or when already initialised, negative error.
    int InitializePhone();
    // The name of a line device into buffer (cut to size - 1 characters and terminated);
    // the length copied, a negative negotiation error, or -1 when the capabilities can't be read.
    int GetDeviceName(std::uint32_t deviceId, char *buffer, std::uint16_t bufferSize);
    // The first device whose name equals name exactly, or -1.
    int FindDevice(const char *name);
    // The device's capabilities, or none.
    std::unique_ptr<tapi::LineDevCaps> GetDevCaps(std::uint32_t deviceId);
    // 1, 0, or -1 when the capabilities can't be read.
    int SupportsAutomatedVoice(std::uint32_t deviceId);
    // 0 or a negative error; a failure text goes to errorText when one is given.
    int OpenLine(std::uint32_t deviceId, std::string *errorText);
    int CloseLine();
    int ShutdownLine();
    int ShutdownPhone();
    // Nonzero when a text was made; the reason goes to LastError and, when out is given,
    // "Error calling TAPI function %s\rReason: %s\rCode: %ld" to out.
    int LineErrorText(int kind, std::int32_t code, std::string *out);

    // ---- Calls ----
    int Answer();
    int Hangup();
    // number null: off hook without dialling. Request id, -1 when a call is owned, or negative.
    int MakeCall(const char *number);
    int DialDigits(const char *digits);
    int Flash();
    int IsConnected();
    int IsCallOwner();
    int CanAnswer();
    std::uint32_t GetCallState(tapi::HCALL call);
    // 1 with the identifier in WaveDeviceId, 0 on failure.
    int GetDeviceId(const char *deviceClass);
    void ReportCallerId(tapi::HCALL call);

    // The request table.
    void PutRequest(std::int32_t id, int kind, const char *label);
    // The slot's label and kind; "Unknown" and -1 for an id not in the table.
    std::string FindRequest(std::int32_t id, int *kind);
    void RemoveRequest(std::int32_t id);

    // ---- Phone device and speakerphone ----
    int GetPhoneId(const char *deviceClass, tapi::HLINE line);
    int SupportsSpeakerphone(std::uint32_t phoneId);
    int OpenPhone(std::uint32_t phoneId);
    int ClosePhone();
    int SetSpeakerphone(int mode);
    int PhoneErrorText(int kind, std::int32_t code, std::string *out);

    // The service's messages; public so that tests can feed synthetic ones.
    void LineMessage(std::uint32_t hDevice, std::uint32_t msg, std::uintptr_t p1, std::uintptr_t p2,
                     std::uintptr_t p3);
    void PhoneMessage(std::uint32_t hDevice, std::uint32_t msg, std::uintptr_t p1,
                      std::uintptr_t p2, std::uintptr_t p3);
    // True while one of the session's callbacks or handlers is running (the owner must not
    // destroy the session then, only shut it down).
    bool InCallback() const { return callbackDepth_ > 0; }

    // ---- Fields ----
    void *hInstance;
    std::uint32_t LineApiVersion = 0;
    std::uint32_t PhoneApiVersion = 0;
    TTapiRequest Requests[kRequestSlots];
    std::string DeviceName;
    std::string LastError = "Unknown";
    TTapiCallbacks Callbacks;
    std::uint32_t NumLineDevices = 0;
    std::uint32_t NumPhoneDevices = 0;
    std::uint32_t DeviceId = 0;
    tapi::HLINEAPP hLineApp = 0;
    tapi::HPHONEAPP hPhoneApp = 0;
    std::int32_t CallOffered = 0;
    tapi::HCALL hCall = 0;
    tapi::HLINE hLine = 0;
    tapi::HPHONE hPhone = 0;
    std::uint32_t WaveDeviceId = 0;

private:
    void Event(int code, const std::string &text);
    void Trace(int code, const std::string &text);
    void ClearRequests(std::int32_t freeId);
    void OnCallState(tapi::HCALL call, std::uintptr_t state, std::uintptr_t privilege);
    void OnReply(std::int32_t id, std::int32_t result);
    bool CallStatus(tapi::LineCallStatus *status);

    int callbackDepth_ = 0;
};

} // namespace veltrin
