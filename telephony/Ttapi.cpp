/*
 * Wraps the telephony service's line and phone functions in one session object. Initialize
 * registers LineThunk, and OpenLine passes the object's own address as callback instance, so the
 * thunks route messages back to LineMessage and PhoneMessage. These turn service messages into
 * coded events for the installed handlers, track the call handle, accept offered calls, reopen the
 * line when a call goes idle, and match asynchronous replies to requests kept in the Requests
 * slots. Every handler call and message dispatch runs under a Depth guard on callbackDepth_. Error
 * codes become texts through kKinds and kPhoneReasons, stored in LastError.
 */
#include "telephony/Ttapi.h"

#include "telephony/TelephonyTrace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace veltrin {

using namespace tapi;

namespace {

// The application name given to both lineInitialize and phoneInitialize.
const char *const kAppName = "MYTAPI";
// A device with automated voice is opened for every media mode listed here; any other device is
// opened for data only.
constexpr uint32_t kOpenMediaAll = LINEMEDIAMODE_UNKNOWN | LINEMEDIAMODE_INTERACTIVEVOICE |
                                   LINEMEDIAMODE_AUTOMATEDVOICE | LINEMEDIAMODE_DATAMODEM; // 0x1E
constexpr uint32_t kOpenMediaData = LINEMEDIAMODE_DATAMODEM;                               // 0x10
// Opened with owner and monitor privileges, so the session can own offered calls and also sees
// calls it only watches.
constexpr uint32_t kOpenPrivileges = LINECALLPRIVILEGE_MONITOR | LINECALLPRIVILEGE_OWNER;
// Requested after each successful open: ringing, connected and disconnected line-device states.
constexpr uint32_t kStatusMessages =
    LINEDEVSTATE_RINGING | LINEDEVSTATE_CONNECTED | LINEDEVSTATE_DISCONNECTED; // 0x0E

// printf-style formatting into a 512-byte buffer; longer results are cut to 511 characters. The
// format attribute lets the compiler check the arguments against the format.
__attribute__((format(printf, 1, 2))) std::string Fmt(const char *format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// The session whose callback instance the service passes back.
TTapi *Session(uintptr_t instance) { return reinterpret_cast<TTapi *>(instance); }

// The service calls this with the instance handed over in lineOpen; a zero instance is dropped.
void LineThunk(uint32_t hDevice, uint32_t msg, uintptr_t instance, uintptr_t p1, uintptr_t p2,
               uintptr_t p3) {
    if (TTapi *t = Session(instance)) t->LineMessage(hDevice, msg, p1, p2, p3);
}

void PhoneThunk(uint32_t hDevice, uint32_t msg, uintptr_t instance, uintptr_t p1, uintptr_t p2,
                uintptr_t p3) {
    if (TTapi *t = Session(instance)) t->PhoneMessage(hDevice, msg, p1, p2, p3);
}

struct Reason {
    int32_t code;
    const char *text;
};

// One table row per kind of TAPI call: label names the call in the message, reasons map codes to
// texts, and fallback covers codes the row doesn't list.
struct Kind {
    int kind;
    const char *label;
    const char *fallback; // null: a code missing from the table gives no text at all
    std::initializer_list<Reason> reasons;
};

// Rows are found by their kind number. A kind absent from the table gets label "Unknown" and
// reason "Unprocessed error". In the row with a null fallback, a code it doesn't list yields no
// text: LineErrorText then returns 0 and leaves LastError unchanged.
const Kind kKinds[] = {
    {1,
     "lineInit",
     "unknown lineinit error",
     {{LINEERR_INIFILECORRUPT, "lineinit error"},
      {LINEERR_INVALAPPNAME, "lineinit error"},
      {LINEERR_INVALPOINTER, "lineinit error"},
      {LINEERR_NODEVICE, "lineinit error"},
      {LINEERR_NODRIVER, "lineinit error"},
      {LINEERR_NOMEM, "lineinit error"},
      {LINEERR_OPERATIONFAILED, "lineinit error"},
      {LINEERR_RESOURCEUNAVAIL, "lineinit error"},
      {LINEERR_REINIT, "lineinit error"},
      {LINEERR_NOMULTIPLEINSTANCE, "lineinit error"}}},
    {2,
     "lineOpen",
     "Unknown",
     {{LINEERR_ALLOCATED, "Line already allocated"},
      {LINEERR_BADDEVICEID, "Bad device id"},
      {LINEERR_INCOMPATIBLEAPIVERSION, "Incompatible API version"},
      {LINEERR_INCOMPATIBLEEXTVERSION, "Incompatible EXT Version"},
      {LINEERR_INVALAPPHANDLE, "Invalid application handle"},
      {LINEERR_INVALMEDIAMODE, "Invalid media mode - Modem probably not a voice modem"},
      {LINEERR_INVALPOINTER, "Invalid Pointer"},
      {LINEERR_INVALPRIVSELECT, "Invalid privledge's"},
      {LINEERR_LINEMAPPERFAILED, "Line mapper failed"},
      {LINEERR_NODEVICE, "No device"},
      {LINEERR_NODRIVER, "No driver"},
      {LINEERR_NOMEM, "No memory"},
      {LINEERR_OPERATIONFAILED, "Operation Failed"},
      {LINEERR_OPERATIONUNAVAIL, "Operation unavaliable"},
      {LINEERR_RESOURCEUNAVAIL, "Resource (modem) unavailable"},
      {LINEERR_STRUCTURETOOSMALL, "Structure too small"},
      {LINEERR_UNINITIALIZED, "Line uninitialized"},
      {LINEERR_REINIT, "Reinitalize"}}},
    {3,
     "lineGetID",
     "Unknown",
     {{LINEERR_INVALLINEHANDLE, "Invalid line handle"},
      {LINEERR_INVALADDRESSID, "Invalid address ID"},
      {LINEERR_INVALCALLHANDLE, "Invalid call handle"},
      {LINEERR_INVALCALLSELECT, "Invalid call select"},
      {LINEERR_INVALPOINTER, "Invalid pointer"},
      {LINEERR_NODEVICE, "No device"},
      {LINEERR_NOMEM, "No memory"},
      {LINEERR_OPERATIONFAILED, "Operation failed"},
      {LINEERR_OPERATIONUNAVAIL, "Operation unavailable"},
      {LINEERR_RESOURCEUNAVAIL, "Resource unavailable"},
      {LINEERR_STRUCTURETOOSMALL, "Structure too small"},
      {LINEERR_UNINITIALIZED, "Uninitialized"}}},
    {4,
     "MakeCall",
     nullptr,
     {{LINEERR_DIALBILLING, "Dial billing"},
      {LINEERR_DIALDIALTONE, "Dial tone"},
      {LINEERR_DIALPROMPT, "Dial prompt"},
      {LINEERR_DIALQUIET, "dial quiet"},
      {LINEERR_INVALCALLHANDLE, "bad handle"},
      {LINEERR_INVALCALLSTATE, "inval. callstate"},
      {LINEERR_INVALCOUNTRYCODE, "bad country code"},
      {LINEERR_INVALPOINTER, "Invalid pointer"},
      {LINEERR_NOMEM, "No mem"},
      {LINEERR_NOTOWNER, "Not owner"},
      {LINEERR_OPERATIONFAILED, "op failed"},
      {LINEERR_OPERATIONUNAVAIL, "not avail"},
      {LINEERR_RESOURCEUNAVAIL, "resource unav"},
      {LINEERR_UNINITIALIZED, "Un init"},
      {LINEERR_ADDRESSBLOCKED, "Address blocked"}}},
    {6,
     "Get call status failed reason:",
     "Unknown",
     {{LINEERR_INVALCALLHANDLE, "Invalid call handle"},
      {LINEERR_INVALPOINTER, "Invalid pointer"},
      {LINEERR_NOMEM, "No memory"},
      {LINEERR_OPERATIONFAILED, "Operation failed"},
      {LINEERR_OPERATIONUNAVAIL, "Operation unavailable"},
      {LINEERR_RESOURCEUNAVAIL, "Resource unavailable"},
      {LINEERR_STRUCTURETOOSMALL, "Structure too small"},
      {LINEERR_UNINITIALIZED, "Uninitialized"}}},
    {7,
     "MakeCall",
     "Unknown",
     {{LINEERR_BEARERMODEUNAVAIL, "Bearer mode unavailable"},
      {LINEERR_CALLUNAVAIL, "Call unavailble"},
      {LINEERR_DIALBILLING, "Dial billing"},
      {LINEERR_DIALDIALTONE, "Dial tone"},
      {LINEERR_DIALPROMPT, "Dial prompt"},
      {LINEERR_DIALQUIET, "Dial quite"},
      {LINEERR_INUSE, "In use"},
      {LINEERR_INVALADDRESS, "Lineinit error"},
      {LINEERR_INVALADDRESSID, "Invalid address ID"},
      {LINEERR_INVALADDRESSMODE, "invalid address mode"},
      {LINEERR_INVALBEARERMODE, "Invalid bearer mode"},
      {LINEERR_INVALCALLPARAMS, "Invalid call parameters"},
      {LINEERR_INVALCOUNTRYCODE, "Invalid country code"},
      {LINEERR_INVALLINEHANDLE, "Invalid handle"},
      {LINEERR_INVALLINESTATE, "Invalid line state"},
      {LINEERR_INVALMEDIAMODE, "Invalid media mode - Modem probably not a voice modem"},
      {LINEERR_INVALPARAM, "Lineinit error"},
      {LINEERR_INVALPOINTER, "Invalid Point"},
      {LINEERR_INVALRATE, "Invalid rate"},
      {LINEERR_NOMEM, "No memory"},
      {LINEERR_OPERATIONFAILED, "Operation failed"},
      {LINEERR_OPERATIONUNAVAIL, "Operation is unavailable"},
      {LINEERR_RATEUNAVAIL, "Rate unavailable"},
      {LINEERR_RESOURCEUNAVAIL, "Resource unavailable"},
      {LINEERR_STRUCTURETOOSMALL, "Structure too small"},
      {LINEERR_UNINITIALIZED, "Uninitialized"},
      {LINEERR_USERUSERINFOTOOBIG, "User info too big"},
      {LINEERR_ADDRESSBLOCKED, "Address blocked"}}},
};

// Phone error texts; a code not listed reads "unknown".
const Reason kPhoneReasons[] = {
    {PHONEERR_BADDEVICEID, "bad device id"},
    {PHONEERR_INCOMPATIBLEAPIVERSION, "incompatible api version"},
    {PHONEERR_INCOMPATIBLEEXTVERSION, "incompatible ext version"},
    {PHONEERR_INVALAPPHANDLE, "invalid handle"},
    {PHONEERR_INVALPOINTER, "invalid pointer"},
    {PHONEERR_NODEVICE, "no device"},
    {PHONEERR_NODRIVER, "no driver"},
    {PHONEERR_NOMEM, "no memory"},
    {PHONEERR_OPERATIONFAILED, "operation failed"},
    {PHONEERR_OPERATIONUNAVAIL, "operation unavailable"},
    {PHONEERR_RESOURCEUNAVAIL, "resource unavailable"},
    {PHONEERR_STRUCTURETOOSMALL, "structure too small"},
    {PHONEERR_UNINITIALIZED, "uninitialized"},
};

struct PhoneStateText {
    uint32_t state;
    const char *text;
};

// PhoneMessage traces a PHONE_STATE message with every row whose state equals the reported value.
const PhoneStateText kPhoneStates[] = {
    {PHONESTATE_OTHER, "State Other"},
    {PHONESTATE_CONNECTED, "State Connected"},
    {PHONESTATE_DISCONNECTED, "State Disconnected"},
    {PHONESTATE_OWNER, "State Owner"},
    {PHONESTATE_MONITORS, "State Monitors"},
    {PHONESTATE_DISPLAY, "State Display"},
    {PHONESTATE_LAMP, "State Lamp"},
    {PHONESTATE_RINGMODE, "State Ringmode"},
    {PHONESTATE_RINGVOLUME, "State Ringvolumn"},
    {PHONESTATE_HANDSETHOOKSWITCH, "State Hook Switch"},
    {PHONESTATE_HANDSETVOLUME, "State Handset Volumn"},
    {PHONESTATE_HANDSETGAIN, "State Handset Gain"},
    {PHONESTATE_SPEAKERHOOKSWITCH, "State Speaker Hook Switch"},
    {PHONESTATE_SPEAKERVOLUME, "State Speaker Volumn"},
    {PHONESTATE_SPEAKERGAIN, "State Speaker Gain"},
    {PHONESTATE_HEADSETHOOKSWITCH, "State Headset Hook Switch"},
    {PHONESTATE_HEADSETVOLUME, "State Headset Volumn"},
    {PHONESTATE_HEADSETGAIN, "State Headset Gain"},
    {PHONESTATE_SUSPEND, "State Suspend"},
    {PHONESTATE_RESUME, "State Resume"},
    {PHONESTATE_DEVSPECIFIC, "State Device Specific"},
    {PHONESTATE_REINIT, "State ReInit"},
    {PHONESTATE_CAPSCHANGE, "State Caps Change"},
    {PHONESTATE_REMOVED, "State Removed"},
};

// The identifier in a lineGetID answer: ASCII decimal or four bytes little-endian; -1 otherwise.
int64_t IdFromVarString(const VarString &v) {
    // strtol stops at the first non-digit, so a text without leading digits gives 0.
    if (v.stringFormat == STRINGFORMAT_ASCII) return std::strtol(v.data.constData(), nullptr, 10);
    if (v.stringFormat == STRINGFORMAT_BINARY && v.data.size() >= 4) {
        uint32_t id = 0;
        // Only the first four bytes count, the lowest first. Example: bytes 03 00 00 00 give id 3.
        for (int i = 0; i < 4; ++i)
            id |= uint32_t(uint8_t(v.data[i])) << (8 * i);
        return id;
    }
    return -1;
}

// Scope guard: raises the counter for its lifetime and lowers it on every exit, exceptions
// included, so nested guards add up.
struct Depth {
    int &depth;
    explicit Depth(int &d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
};

} // namespace

// Default handlers that ignore events and caller ID, so a session created without an owner still
// has handlers to call.
void NoEventHandler(int, const char *) {}
void NoCallerIdHandler(unsigned, const char *, const char *) {}

// Maps letters of either case to the phone keypad digits and turns '~' into 'w'; every other
// character passes unchanged. Example: "1-800-FLOWERS" becomes "1-800-3569377".
std::string ConvertDialLetters(const std::string &number) {
    std::string out = number;
    for (char &c : out) {
        const char u = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        if (u >= 'A' && u <= 'C')
            c = '2';
        else if (u >= 'D' && u <= 'F')
            c = '3';
        else if (u >= 'G' && u <= 'I')
            c = '4';
        else if (u >= 'J' && u <= 'L')
            c = '5';
        else if (u >= 'M' && u <= 'O')
            c = '6';
        else if (u >= 'P' && u <= 'S')
            c = '7';
        else if (u >= 'T' && u <= 'V')
            c = '8';
        else if (u >= 'W' && u <= 'Z')
            c = '9';
        else if (c == '~')
            c = 'w';
    }
    return out;
}

// ---- Session ----------------------------------------------------------------------------------

TTapi::TTapi(void *instance)
    : hInstance(instance), Callbacks{&NoEventHandler, &TelephonyTrace, &NoCallerIdHandler} {
    // Every request slot starts free, with id -1.
    ClearRequests(-1);
}

TTapi::~TTapi() {
    // Both services are shut down here, which also zeroes the line, call and phone handles held by
    // the session.
    ShutdownLine();
    ShutdownPhone();
}

// Every handler call counts as a callback: an owner that closes the session from inside one
// must let it return first.
void TTapi::Event(int code, const std::string &text) {
    Depth depth(callbackDepth_);
    if (Callbacks.EventHandler) Callbacks.EventHandler(code, text.c_str());
}

void TTapi::Trace(int code, const std::string &text) {
    Depth depth(callbackDepth_);
    if (Callbacks.TraceHandler) Callbacks.TraceHandler(code, text.c_str());
}

int TTapi::Initialize() {
    // Initializing twice does no harm: 1 means already initialised, 0 a new start, and a negative
    // value is the service's error.
    if (hLineApp) return 1;
    const int32_t r = lineInitialize(&hLineApp, &LineThunk, kAppName, &NumLineDevices);
    if (r < 0) {
        hLineApp = 0;
        std::string text;
        // The error text goes to the event handler as a trace; LineErrorText also stores the
        // reason in LastError when the table gives one.
        LineErrorText(LE_LINE_INIT, r, &text);
        Event(EV_TRACE, text);
        return r;
    }
    // The device count comes from lineInitialize; NumLineDevices bounds the device loops in
    // FindDevice and in the modem listings.
    Event(EV_TRACE, Fmt("Init Line OK # Modems=%d", int(NumLineDevices)));
    return 0;
}

int TTapi::InitializePhone() {
    // Unlike Initialize, an already initialised phone service returns 0.
    if (hPhoneApp) return 0;
    const int32_t r = phoneInitialize(&hPhoneApp, &PhoneThunk, kAppName, &NumPhoneDevices);
    if (r < 0) hPhoneApp = 0;
    return r < 0 ? r : 0;
}

int TTapi::GetDeviceName(uint32_t deviceId, char *buffer, uint16_t bufferSize) {
    // The line service is initialised on demand, so names can be read without Initialize. A
    // failure here is not traced.
    if (!hLineApp) {
        const int32_t r = lineInitialize(&hLineApp, &LineThunk, kAppName, &NumLineDevices);
        if (r < 0) {
            hLineApp = 0;
            return r;
        }
    }
    LineExtensionId ext;
    // Negotiation stores the version in LineApiVersion, the same field OpenLine uses.
    const int32_t r = lineNegotiateAPIVersion(hLineApp, deviceId, TAPI_VERSION_1_4,
                                              TAPI_VERSION_1_4, &LineApiVersion, &ext);
    if (r < 0) return r;
    LineDevCaps caps;
    if (lineGetDevCaps(hLineApp, deviceId, LineApiVersion, 0, &caps) < 0) return -1;
    // A null or zero-size buffer returns 0, which callers that keep only positive results treat as
    // no name.
    if (!buffer || bufferSize == 0) return 0;
    // Example: a 300-character name read into a 256-byte buffer copies 255 characters, adds the
    // NUL and returns 255.
    const size_t n = std::min(caps.lineName.size(), size_t(bufferSize) - 1);
    std::memcpy(buffer, caps.lineName.data(), n);
    buffer[n] = '\0';
    return int(n);
}

int TTapi::FindDevice(const char *name) {
    if (!name) return -1;
    // A failed name read ends the search with -1 instead of skipping that device. Only exact,
    // case-sensitive matches count, and the 256-byte buffer means a name longer than 255
    // characters never matches.
    for (uint32_t id = 0; id < NumLineDevices; ++id) {
        char buffer[256];
        if (GetDeviceName(id, buffer, sizeof buffer) < 0) return -1;
        if (std::strcmp(buffer, name) == 0) return int(id);
    }
    return -1;
}

std::unique_ptr<LineDevCaps> TTapi::GetDevCaps(uint32_t deviceId) {
    if (!hLineApp) return nullptr;
    uint32_t version = 0;
    LineExtensionId ext;
    // The version is negotiated into a local variable, so LineApiVersion is left untouched.
    if (lineNegotiateAPIVersion(hLineApp, deviceId, TAPI_VERSION_1_4, TAPI_VERSION_1_4, &version,
                                &ext) < 0)
        return nullptr;
    auto caps = std::make_unique<LineDevCaps>();
    if (lineGetDevCaps(hLineApp, deviceId, version, 0, caps.get()) < 0) return nullptr;
    // The caller owns the returned caps; nullptr means the service, the negotiation or the caps
    // query failed.
    return caps;
}

int TTapi::SupportsAutomatedVoice(uint32_t deviceId) {
    const auto caps = GetDevCaps(deviceId);
    if (!caps) return -1;
    // Three results: 1 for automated voice, 0 for none, -1 when the caps can't be read. OpenLine
    // tests != 0, so a device whose caps are unreadable is opened with every media mode.
    return (caps->mediaModes & LINEMEDIAMODE_AUTOMATEDVOICE) ? 1 : 0;
}

int TTapi::OpenLine(uint32_t deviceId, std::string *errorText) {
    // Pending requests and the offered flag of the previous call are dropped on every open, the
    // reopen after an idle call included.
    ClearRequests(-1);
    CallOffered = 0;

    LineExtensionId ext;
    int32_t r = lineNegotiateAPIVersion(hLineApp, deviceId, TAPI_VERSION_1_4, TAPI_VERSION_1_4,
                                        &LineApiVersion, &ext);
    if (r < 0) {
        // Traced even without a buffer: a failed reopen after a call is only seen here.
        LastError = "Error negotiating API";
        if (errorText) *errorText = LastError;
        Event(EV_TRACE, LastError);
        return r;
    }
    Event(EV_TRACE,
          Fmt("Negotiated API to %d.%d", int(LineApiVersion >> 16), int(LineApiVersion & 0xFFFF)));

    const uint32_t media = SupportsAutomatedVoice(deviceId) != 0 ? kOpenMediaAll : kOpenMediaData;
    // The instance handed to lineOpen is this object's address, and LineThunk casts it back, so
    // the session must not move or die while the line is open.
    r = lineOpen(hLineApp, deviceId, &hLine, LineApiVersion, 0, reinterpret_cast<uintptr_t>(this),
                 kOpenPrivileges, media, nullptr);
    if (r < 0) {
        hLine = 0;
        std::string text;
        LineErrorText(LE_LINE_OPEN, r, &text);
        if (errorText) *errorText = text;
        Event(EV_TRACE, text);
        return r;
    }

    char name[256];
    // The name is read again after the open; an unreadable name leaves DeviceName empty. DeviceId
    // is stored only after EV_LINE_OPENED has been raised, so handlers of that event still see the
    // previous id.
    DeviceName =
        GetDeviceName(deviceId, name, sizeof name) >= 0 ? std::string(name) : std::string();
    Event(EV_LINE_OPENED, Fmt("Opened %s", DeviceName.c_str()));
    DeviceId = deviceId;

    // A failed status request is only traced; the line stays open and 0 is returned.
    if (hLine && lineSetStatusMessages(hLine, kStatusMessages, 0) >= 0)
        Event(EV_TRACE, "lineSetStatusMessages OK");
    else
        Event(EV_TRACE, "lineSetStatusMessages Failed");
    return 0;
}

int TTapi::CloseLine() {
    // Closes the line but keeps the line service, so OpenLine can follow without Initialize.
    // Pending requests are freed with id 0, and the phone is closed too.
    if (hLine) {
        lineClose(hLine);
        Event(EV_TRACE, "Closed line");
    }
    hLine = 0;
    hCall = 0;
    ClearRequests(0);
    ClosePhone();
    return 1;
}

int TTapi::ShutdownLine() {
    // Ends the whole line service, so Initialize must run again before the next OpenLine.
    if (hLineApp) lineShutdown(hLineApp);
    hLineApp = 0;
    hLine = 0;
    hCall = 0; // shutting the service down drops the call with the line
    return 1;
}

int TTapi::ShutdownPhone() {
    if (hPhoneApp) phoneShutdown(hPhoneApp);
    hPhoneApp = 0;
    hPhone = 0;
    return 1;
}

// Label and reason come from the kind's row, and the last matching code in the row wins. Example:
// the "lineOpen" row with LINEERR_ALLOCATED gives "Error calling TAPI function lineOpen\rReason:
// Line already allocated\rCode: " followed by the code.
int TTapi::LineErrorText(int kind, int32_t code, std::string *out) {
    const char *label = "Unknown";
    const char *reason = "Unprocessed error";
    for (const Kind &k : kKinds) {
        if (k.kind != kind) continue;
        label = k.label;
        reason = k.fallback;
        for (const Reason &r : k.reasons)
            if (r.code == code) reason = r.text;
        break;
    }
    // A null reason returns 0 and leaves both LastError and out unchanged.
    if (!reason) return 0;
    LastError = reason;
    if (out)
        *out =
            Fmt("Error calling TAPI function %s\rReason: %s\rCode: %ld", label, reason, long(code));
    return 1;
}

// ---- Requests -----------------------------------------------------------------------------------

void TTapi::ClearRequests(int32_t freeId) {
    // freeId is -1 at construction and on open, and 0 on close. PutRequest treats any id of 0 or
    // less as free, so both values free the slot.
    for (TTapiRequest &r : Requests) {
        std::memset(r.Name, 0, sizeof r.Name);
        r.RequestId = freeId;
        r.Kind = 0;
    }
}

void TTapi::PutRequest(int32_t id, int kind, const char *label) {
    for (TTapiRequest &r : Requests) {
        // Takes the first free slot. Name is NUL-terminated because at most its size minus one
        // bytes are copied into a zeroed buffer.
        if (r.RequestId > 0) continue;
        r.RequestId = id;
        r.Kind = kind;
        std::memset(r.Name, 0, sizeof r.Name);
        std::strncpy(r.Name, label ? label : "", sizeof r.Name - 1);
        Event(EV_TRACE, Fmt("PutRequest %d %s", int(id), r.Name));
        return;
    }
    // All slots taken: the completion will be reported as "Unknown".
}

std::string TTapi::FindRequest(int32_t id, int *kind) {
    // Ids of 0 or less never match, so freed slots can't be found. An unknown id gives kind -1 and
    // label "Unknown".
    if (id > 0)
        for (const TTapiRequest &r : Requests)
            if (r.RequestId == id) {
                if (kind) *kind = r.Kind;
                return r.Name;
            }
    if (kind) *kind = -1;
    return "Unknown";
}

void TTapi::RemoveRequest(int32_t id) {
    if (id <= 0) return;
    // Frees every slot holding that id, in case the id was put more than once.
    for (TTapiRequest &r : Requests)
        if (r.RequestId == id) r.RequestId = -1;
}

// ---- Line messages ------------------------------------------------------------------------------

void TTapi::LineMessage(uint32_t hDevice, uint32_t msg, uintptr_t p1, uintptr_t p2, uintptr_t p3) {
    // The guard covers the whole dispatch, including the CloseLine and OpenLine run for an idle
    // call, so an owner that checks the depth defers any delete until the message has been
    // handled.
    Depth depth(callbackDepth_);
    switch (msg) {
    case LINE_ADDRESSSTATE: Event(0, "Address State"); break;
    case LINE_CALLINFO:
        // The state is read fresh from the service only for this trace; it reads 0 when the read
        // fails.
        Event(1, Fmt("Call Info Current State is %ld param1=%ld", long(GetCallState(hDevice)),
                     long(p1)));
        // Only the call this session owns is identified: an offer we merely watch is left alone.
        if (CallOffered && hCall != 0 && hDevice == hCall) {
            if (p1 & LINECALLINFOSTATE_CALLERID) ReportCallerId(hDevice);
        } else {
            Event(1, "Call info for a call we don't own");
        }
        break;
    case LINE_CALLSTATE: OnCallState(hDevice, p1, p3); break;
    case LINE_CLOSE:
        // The service has closed the line; its handles are gone.
        hLine = 0;
        hCall = 0;
        Event(EV_LINE_CLOSED, "Line Close");
        break;
    case LINE_DEVSPECIFIC: Event(4, "Device Specific"); break;
    case LINE_DEVSPECIFICFEATURE: Event(5, "Specific Feature"); break;
    case LINE_GATHERDIGITS: Event(6, "Gathering Digits"); break;
    case LINE_GENERATE: Event(7, "Line Generate"); break;
    case LINE_LINEDEVSTATE:
        // Only the ringing and reinit states are raised; other device states are ignored.
        if (p1 == LINEDEVSTATE_RINGING)
            Event(EV_RINGING, "Ringing");
        else if (p1 == LINEDEVSTATE_REINIT)
            Event(EV_REINIT, "Reinit");
        break;
    // The digit arrives in the low byte of the first parameter and is passed on as a one-character
    // text.
    case LINE_MONITORDIGITS: Event(EV_DIGIT, std::string(1, char(p1 & 0xFF))); break;
    case LINE_MONITORMEDIA: Event(10, "Line Monitor Media"); break;
    case LINE_MONITORTONE: Event(11, "Line Monitor Tone"); break;
    // The request id and the result are narrowed to signed 32-bit values, so error results come
    // out negative.
    case LINE_REPLY: OnReply(int32_t(uint32_t(p1)), int32_t(uint32_t(p2))); break;
    case LINE_REQUEST: Event(13, "Line Request"); break;
    default: break;
    }
}

void TTapi::OnCallState(HCALL call, uintptr_t state, uintptr_t privilege) {
    switch (state) {
    case LINECALLSTATE_IDLE:
        Event(1, "Call State Idle");
        // Closing and reopening the line on the same device clears hCall and the requests and
        // raises EV_LINE_OPENED again. A failed reopen is traced by OpenLine.
        CloseLine();
        OpenLine(DeviceId, nullptr);
        break;
    case LINECALLSTATE_OFFERING:
        // Set for every offer, owned or not; LINE_CALLINFO also checks hCall before it reports
        // caller ID.
        CallOffered = 1;
        if (privilege == LINECALLPRIVILEGE_OWNER) {
            Event(2, "Call State Offering - we own this call");
            // While a call is held, later offers are not taken. A positive return from lineAccept
            // is its request id, kept so that its reply can be named.
            if (!hCall) {
                hCall = call;
                Event(EV_TRACE, Fmt("hCall is %ld", long(hCall)));
                const int32_t r = lineAccept(hCall, nullptr, 0);
                if (r > 0) {
                    PutRequest(r, REQ_ACCEPT, "Line Accept");
                    Event(2, "lineAccept OK");
                } else {
                    Event(2, "lineAccept failed");
                }
            }
        } else {
            Event(2, "Call State Offering - we don't own this call");
        }
        break;
    case LINECALLSTATE_ACCEPTED: Event(4, "Call State Accepted"); break;
    case LINECALLSTATE_DIALTONE: Event(8, "Dial tone"); break;
    case LINECALLSTATE_DIALING: Event(EV_DIALING, "Call State Dialing"); break;
    case LINECALLSTATE_BUSY: Event(EV_BUSY, "Call State Busy"); break;
    case LINECALLSTATE_CONNECTED:
        // Connected is raised when the message grants ownership or a call is already held.
        if ((privilege & LINECALLPRIVILEGE_OWNER) || hCall) Event(EV_CONNECTED, "Connected");
        break;
    case LINECALLSTATE_PROCEEDING:
        if (privilege & LINECALLPRIVILEGE_OWNER) Event(EV_PROCEEDING, "Call State Proceeding");
        break;
    case LINECALLSTATE_DISCONNECTED: Event(EV_DISCONNECTED, "Call State Disconnected"); break;
    default: Event(EV_TRACE, "Unknown Call State"); break;
    }
}

// The request is looked up before its slot is freed. A successful reply to an answer request is
// raised as EV_ANSWERED; every other reply, success or failure, uses code 12.
void TTapi::OnReply(int32_t id, int32_t result) {
    int kind = -1;
    const std::string label = FindRequest(id, &kind);
    RemoveRequest(id);
    if (result == 0) {
        const std::string text = Fmt("\tSuccess for %s:%ld", label.c_str(), long(id));
        Event(kind == REQ_ANSWER ? EV_ANSWERED : 12, text);
    } else {
        Event(12, Fmt("\tFailed to %s:%ld", label.c_str(), long(id)));
    }
}

void TTapi::ReportCallerId(HCALL call) {
    LineCallInfo info;
    if (lineGetCallInfo(call, &info) < 0) {
        Event(1, "Can't get caller ID lineGetCallInfo failed");
        return;
    }
    std::string name, number;
    const uint32_t flags = info.callerIdFlags;
    // Blocked, out-of-area and unavailable callers get a fixed name and a number of ten zeros; in
    // that order, the first flag set wins.
    if (flags & LINECALLPARTYID_BLOCKED) {
        name = "Caller Blocked";
        number = "0000000000";
    } else if (flags & LINECALLPARTYID_OUTOFAREA) {
        name = "Out Of Area";
        number = "0000000000";
    } else if (flags & LINECALLPARTYID_UNAVAILABLE) {
        name = "Unavailable";
        number = "0000000000";
    } else if (!info.callerIdName.empty()) {
        name = info.callerIdName;
        number = info.callerIdNumber;
    } else {
        return; // a number without a name is not passed on
    }
    Event(1, name);
    Event(1, number);
    // The caller ID handler is called directly rather than through Event, so it gets a guard of
    // its own.
    Depth depth(callbackDepth_);
    if (Callbacks.CallerIdHandler) Callbacks.CallerIdHandler(flags, name.c_str(), number.c_str());
}

// ---- Call operations ----------------------------------------------------------------------------

bool TTapi::CallStatus(LineCallStatus *status) {
    *status = LineCallStatus{};
    if (!hCall) return false;
    const int32_t r = lineGetCallStatus(hCall, status);
    if (r < 0) {
        std::string text;
        LineErrorText(LE_CALL_STATUS, r, &text);
        Event(EV_TRACE, text);
        return false;
    }
    return true;
}

int TTapi::CanAnswer() {
    LineCallStatus status;
    if (!CallStatus(&status)) return 0;
    // Answering is offered only when the call's current features include answer.
    if (status.callFeatures & LINECALLFEATURE_ANSWER) {
        Event(EV_TRACE, "We can answer");
        return 1;
    }
    Event(EV_TRACE, "Line provides no answer");
    return 0;
}

int TTapi::Answer() {
    if (!hCall) {
        Event(EV_TRACE, "Answer async failed");
        return -1;
    }
    if (!CanAnswer()) return -1;
    // Digit monitoring starts before the answer, so digits pressed right after it arrive as
    // EV_DIGIT events; its result is not checked.
    lineMonitorDigits(hCall, LINEDIGITMODE_DTMF);
    const int32_t r = lineAnswer(hCall, nullptr, 0);
    if (r >= 0) {
        // The return is a request id; its reply later raises EV_ANSWERED through OnReply.
        PutRequest(r, REQ_ANSWER, "Answer Line");
        Event(EV_TRACE, "Should answer soon");
    } else {
        Event(EV_TRACE, "Answer async failed");
    }
    return r;
}

int TTapi::Hangup() {
    const int32_t r = hCall ? lineDrop(hCall, nullptr, 0) : -1;
    // hCall is cleared whether or not the drop succeeded, so a failed hangup still forgets the
    // call.
    hCall = 0;
    if (r < 0) {
        Event(EV_TRACE, "Hangup failed");
        return 0;
    }
    Event(EV_HUNG_UP, "Hangup success");
    return 1;
}

int TTapi::MakeCall(const char *number) {
    // One call at a time: with a call held, this returns -1 without dialling.
    if (hCall) return -1;
    LineCallParams params;
    params.bearerMode = 0;
    params.minRate = 9600;
    params.maxRate = 9600;
    params.mediaMode = LINEMEDIAMODE_INTERACTIVEVOICE;
    int32_t r;
    HCALL call = 0;
    if (number) {
        // At most 255 characters of the number are read, and its letters are turned into digits.
        const std::string dial = ConvertDialLetters(std::string(number, strnlen(number, 255)));
        // A number of blanks only (the dial pad's "Hook") asks for dial tone, as no number does.
        const bool blank = dial.find_first_not_of(' ') == std::string::npos;
        r = lineMakeCall(hLine, &call, blank ? nullptr : dial.c_str(), 0, &params);
    } else {
        r = lineMakeCall(hLine, &call, nullptr, 0, &params);
    }
    if (r < 0) {
        // The failure text goes only into LastError, and only when the table gives one.
        LineErrorText(LE_MAKE_CALL, r, nullptr);
        return r;
    }
    // The call handle is kept at once; the positive return is the request id whose reply is
    // matched later.
    hCall = call;
    PutRequest(r, REQ_MAKE_CALL, "Line Make Call");
    return r;
}

int TTapi::DialDigits(const char *digits) {
    // Without a call this fails as an invalid call handle and is traced and stored in LastError
    // like a service error.
    const int32_t r = hCall ? lineGenerateDigits(hCall, LINEDIGITMODE_DTMF, digits ? digits : "", 0)
                            : LINEERR_INVALCALLHANDLE;
    if (r < 0) {
        Event(EV_TRACE, "Dial failed");
        LineErrorText(LE_GENERATE_DIGITS, r, nullptr);
        return 0;
    }
    Event(EV_TRACE, "Dial OK");
    return 1;
}

int TTapi::Flash() {
    // The flash is sent as the "!" character of a DTMF digit string.
    const int32_t r =
        hCall ? lineGenerateDigits(hCall, LINEDIGITMODE_DTMF, "!", 0) : LINEERR_INVALCALLHANDLE;
    Event(EV_TRACE, r < 0 ? "Flash failed" : "Flash OK");
    return r < 0 ? 0 : 1;
}

int TTapi::IsConnected() {
    LineCallStatus status;
    // Both IsConnected and IsCallOwner read a fresh status and give 0 when there is no call or the
    // status can't be read.
    return CallStatus(&status) && (status.callState & LINECALLSTATE_CONNECTED) ? 1 : 0;
}

int TTapi::IsCallOwner() {
    LineCallStatus status;
    return CallStatus(&status) && (status.callPrivilege & LINECALLPRIVILEGE_OWNER) ? 1 : 0;
}

uint32_t TTapi::GetCallState(HCALL call) {
    if (!call) return 0;
    LineCallStatus status;
    const int32_t r = lineGetCallStatus(call, &status);
    if (r < 0) {
        std::string text;
        LineErrorText(LE_CALL_STATUS, r, &text);
        Event(EV_TRACE, text);
        return 0;
    }
    return status.callState;
}

int TTapi::GetDeviceId(const char *deviceClass) {
    // WaveDeviceId is reset first, so a failure leaves it 0. With a call held the id comes from
    // the call, otherwise from the line. An ASCII answer is read as decimal, a binary one as four
    // bytes, and a binary answer shorter than four bytes gives 0.
    WaveDeviceId = 0;
    VarString id;
    const int32_t r = hCall ? lineGetID(hLine, 0, hCall, LINECALLSELECT_CALL, &id, deviceClass)
                            : lineGetID(hLine, 0, 0, LINECALLSELECT_LINE, &id, deviceClass);
    if (r < 0) {
        std::string text;
        LineErrorText(LE_LINE_GET_ID, r, &text);
        Event(EV_TRACE, text);
        return 0;
    }
    if (id.stringFormat == STRINGFORMAT_ASCII) {
        WaveDeviceId = uint32_t(IdFromVarString(id));
    } else if (id.stringFormat == STRINGFORMAT_BINARY) {
        const int64_t v = IdFromVarString(id);
        WaveDeviceId = v < 0 ? 0 : uint32_t(v);
        Event(EV_TRACE, Fmt("Line ID = %ld hCall = %ld", long(WaveDeviceId), long(hCall)));
    }
    // Any successful answer returns 1, even one in a format that sets no id.
    return 1;
}

// ---- Phone ------------------------------------------------------------------------------------

int TTapi::GetPhoneId(const char *deviceClass, HLINE line) {
    VarString v;
    int64_t id = -1;
    const int32_t r = lineGetID(line, 0, 0, LINECALLSELECT_LINE, &v, deviceClass);
    if (r < 0)
        LineErrorText(LE_LINE_GET_ID, r, nullptr);
    else
        id = IdFromVarString(v);
    // Ids beyond the int range count as failure, so the int returned is either a real id or -1.
    if (id > 0x7FFFFFFF) id = -1;
    Event(EV_TRACE, id >= 0 ? "Got ID for phone" : "Failed to get ID for phone");
    return int(id);
}

int TTapi::SupportsSpeakerphone(uint32_t phoneId) {
    LineExtensionId ext;
    // Negotiation stores the phone version in PhoneApiVersion, which OpenPhone uses as well.
    if (phoneNegotiateAPIVersion(hPhoneApp, phoneId, TAPI_VERSION_1_4, TAPI_VERSION_1_4,
                                 &PhoneApiVersion, &ext) < 0)
        return 0;
    PhoneCaps caps;
    const int32_t r = phoneGetDevCaps(hPhoneApp, phoneId, PhoneApiVersion, 0, &caps);
    if (r < 0) {
        // When the caps can't be read, the phone error sentence goes into LastError and to the
        // trace.
        PhoneErrorText(0, r, nullptr);
        Event(EV_TRACE, LastError);
        return 0;
    }
    // Support means that the speaker hook switch can take the mic-and-speaker mode.
    if (caps.speakerHookSwitchModes & PHONEHOOKSWITCHMODE_MICSPEAKER) {
        Event(EV_TRACE, "phone supports speaker phone");
        return 1;
    }
    Event(EV_TRACE, "phone does not support speaker phone");
    return 0;
}

int TTapi::OpenPhone(uint32_t phoneId) {
    // Any open phone is closed first; the session holds one phone handle at a time.
    ClosePhone();
    LineExtensionId ext;
    if (phoneNegotiateAPIVersion(hPhoneApp, phoneId, TAPI_VERSION_1_4, TAPI_VERSION_1_4,
                                 &PhoneApiVersion, &ext) < 0)
        return 0;
    if (phoneOpen(hPhoneApp, phoneId, &hPhone, PhoneApiVersion, 0,
                  reinterpret_cast<uintptr_t>(this), PHONEPRIVILEGE_OWNER) < 0) {
        hPhone = 0;
        Event(EV_TRACE, "Can't open phone");
        return 0;
    }
    Event(EV_TRACE, "Opened phone");
    return 1;
}

int TTapi::ClosePhone() {
    if (hPhone) phoneClose(hPhone);
    hPhone = 0;
    return 1;
}

int TTapi::SetSpeakerphone(int mode) {
    // Each call closes the phone and looks the phone id up again from the current line.
    ClosePhone();
    int result = 0;
    const int id = GetPhoneId("tapi/phone", hLine);
    if (id >= 0 && SupportsSpeakerphone(uint32_t(id))) {
        // SPEAKER_TEST reports support without opening the phone. ON and OFF open the phone and
        // set the speaker hook switch: mic and speaker for on, on-hook for off. Only the on
        // request is kept for its reply, and the phone stays open afterwards.
        if (mode == SPEAKER_TEST) {
            result = 1;
        } else if ((mode == SPEAKER_ON || mode == SPEAKER_OFF) && OpenPhone(uint32_t(id))) {
            const int32_t r = phoneSetHookSwitch(hPhone, PHONEHOOKSWITCHDEV_SPEAKER,
                                                 mode == SPEAKER_ON ? PHONEHOOKSWITCHMODE_MICSPEAKER
                                                                    : PHONEHOOKSWITCHMODE_ONHOOK);
            if (r >= 0) {
                if (mode == SPEAKER_ON) PutRequest(r, REQ_SET_HOOK, "Phone set hook");
                result = 1;
            }
        }
    }
    if (result)
        Event(8, "set speaker phone success");
    else
        Event(EV_TRACE, "set speaker phone failed");
    if (mode == SPEAKER_TEST) Event(EV_TRACE, "this was a test");
    return result;
}

int TTapi::PhoneErrorText(int kind, int32_t code, std::string *out) {
    // Kind 0 is the speakerphone, and the last matching code wins. LastError always gets the full
    // sentence, while out gets only the reason.
    const char *label = kind == 0 ? "Speaker phone" : "Unknown";
    const char *reason = "unknown";
    for (const Reason &r : kPhoneReasons)
        if (r.code == code) reason = r.text;
    if (out) *out = reason;
    LastError = Fmt("Phone failed. Function: %s Reason: %s", label, reason);
    return 1;
}

void TTapi::PhoneMessage(uint32_t, uint32_t msg, uintptr_t p1, uintptr_t p2, uintptr_t) {
    Depth depth(callbackDepth_);
    // Phone messages go only to the trace handler, never to the event handler, so owners see them
    // only in the trace.
    switch (msg) {
    case PHONE_BUTTON:
        if (p1 == 2)
            Trace(2, "Ringing");
        else if (p1 == 0x40000)
            Trace(EV_REINIT, "Reinit");
        break;
    case PHONE_CLOSE:
        // The service has closed the phone, so its handle is gone.
        hPhone = 0;
        Trace(15, "Line Close");
        break;
    case PHONE_DEVSPECIFIC: Trace(16, "Phone Device specific"); break;
    case PHONE_REPLY: Trace(17, p2 == 0 ? "Phone Reply Success" : "Phone Reply Failed"); break;
    case PHONE_STATE:
        for (const PhoneStateText &s : kPhoneStates)
            if (s.state == p1) Trace(int(s.state), s.text);
        break;
    case PHONE_CREATE: break;
    case PHONE_REMOVE: Trace(20, "Line Close"); break;
    default: break;
    }
}

} // namespace veltrin
