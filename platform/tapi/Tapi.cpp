/*
 * Implements the line and phone functions of a TAPI 1.4 interface over LineDevice objects from
 * registered providers. A Service created on first use holds all state: the device list, whose
 * index is the device id for lines and phones, the usage handles, open lines, calls and phones,
 * all numbered from one counter. Asynchronous functions return a request id at once and report
 * later as LINE_REPLY or PHONE_REPLY. Every message reaches an application through a queued
 * invocation. Attach turns device signals into call state changes, with at most one active call
 * per line.
 */
#include "platform/tapi/Tapi.h"

#include "platform/tapi/DialString.h"
#include "platform/tapi/LineDevice.h"
#include "platform/wave/LineAudio.h"

#include <QCoreApplication>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <map>

namespace veltrin::tapi {

namespace {

// A usage handle from lineInitialize or phoneInitialize; phone tells the kinds apart, since both
// share one map.
struct App {
    LineCallback callback = nullptr;
    bool phone = false;
};

// An open line: the owning app, a guarded device pointer that reads null once the device object is
// destroyed, the device index (kept current by Refresh) and the signal connections CloseLine cuts.
struct Line {
    HLINEAPP app = 0;
    QPointer<LineDevice> device;
    uint32_t deviceId = 0;
    uintptr_t instance = 0;
    uint32_t privileges = 0;
    uint32_t mediaModes = 0;
    // Ring messages are sent until lineSetStatusMessages changes the mask.
    uint32_t statusMask = LINEDEVSTATE_RINGING;
    std::vector<QMetaObject::Connection> connections;
};

// state and mode are the last ones posted; info.callStates accumulates every state the call has
// reached.
struct Call {
    HLINE line = 0;
    uint32_t state = 0;
    uint32_t mode = 0;
    uint32_t privilege = 0;
    bool monitorDigits = false;
    bool active = true; // the device is busy with this call (not yet idle)
    LineCallInfo info;
};

struct Phone {
    HPHONEAPP app = 0;
    uint32_t deviceId = 0;
    uintptr_t instance = 0;
};

// Function-local statics, so the source and provider list exist on first use whatever the static
// initialisation order.
LineDeviceSource &Source() {
    static LineDeviceSource source;
    return source;
}

std::vector<LineProvider> &Providers() {
    static std::vector<LineProvider> providers;
    return providers;
}

std::vector<std::unique_ptr<LineDevice>> ListDevices() {
    // A test source, when set, replaces all registered providers rather than adding to them.
    if (Source()) return Source()();
    std::vector<std::unique_ptr<LineDevice>> out;
    for (const LineProvider &p : Providers()) {
        if (!p.devices) continue;
        // Providers are asked in registration order and null devices are dropped, so device ids
        // are contiguous positions in the result.
        for (auto &d : p.devices())
            if (d) out.push_back(std::move(d));
    }
    return out;
}

// The service's state; lives on the thread of the first initialisation.
class Service : public QObject {
public:
    std::vector<std::unique_ptr<LineDevice>> devices;
    bool enumerated = false;
    std::map<uint32_t, App> apps; // line and phone usage handles share one numbering
    std::map<HLINE, Line> lines;
    std::map<HCALL, Call> calls;
    std::map<HPHONE, Phone> phones;
    // Handles start at 1 because 0 means none, as ActiveCall and LineOf return.
    uint32_t nextHandle = 1;
    int32_t nextRequest = 1;

    uint32_t NewHandle() {
        // Wraps back to 1 past 0x7FFFFFF0 and never hands out 0.
        if (nextHandle == 0 || nextHandle > 0x7FFFFFF0u) nextHandle = 1;
        return nextHandle++;
    }
    int32_t NewRequest() {
        // Request ids stay positive because the asynchronous functions return them in the same
        // value where LINEERR_ codes are negative.
        if (nextRequest <= 0 || nextRequest > 0x7FFFFFF0) nextRequest = 1;
        return nextRequest++;
    }

    void Enumerate() {
        // Lists devices once; later calls keep the same objects and ids until Refresh or
        // SetLineDeviceSource.
        if (enumerated) return;
        enumerated = true;
        devices = ListDevices();
    }

    // Keeps every device object that has an open line and takes the rest from a fresh listing.
    // Example: old [A open, B], fresh [B2, A2] gives [B2, A]: the open line on A moves from id 0
    // to id 1.
    void Refresh() {
        auto fresh = ListDevices();
        std::vector<std::unique_ptr<LineDevice>> result;
        // Devices in use stay (same object); the rest are taken from the fresh list.
        for (auto &f : fresh) {
            std::unique_ptr<LineDevice> keep;
            for (auto &old : devices)
                if (old && old->Name() == f->Name() && InUse(old.get())) keep = std::move(old);
            result.push_back(keep ? std::move(keep) : std::move(f));
        }
        for (auto &old : devices)
            if (old && InUse(old.get())) result.push_back(std::move(old));
        devices = std::move(result);
        enumerated = true;
        // Open lines follow their device to its new id.
        for (auto &[h, l] : lines)
            for (size_t i = 0; i < devices.size(); ++i)
                if (devices[i].get() == l.device.data()) l.deviceId = uint32_t(i);
    }

    // Only open lines make a device in use; phones alone do not.
    bool InUse(LineDevice *d) const {
        for (const auto &[h, l] : lines)
            if (l.device.data() == d) return true;
        return false;
    }

    LineDevice *Device(uint32_t id) const {
        return id < devices.size() ? devices[id].get() : nullptr;
    }

    // The invocation is queued on the service, so a callback never runs inside the API call or
    // device signal that caused it. The app is looked up at delivery, so messages for an app shut
    // down meanwhile are dropped.
    void Post(uint32_t app, uint32_t hDevice, uint32_t msg, uintptr_t inst, uintptr_t p1,
              uintptr_t p2, uintptr_t p3) {
        QMetaObject::invokeMethod(
            this,
            [this, app, hDevice, msg, inst, p1, p2, p3] {
                auto it = apps.find(app);
                if (it == apps.end() || !it->second.callback) return;
                it->second.callback(hDevice, msg, inst, p1, p2, p3);
            },
            Qt::QueuedConnection);
    }

    // Messages for a line already closed are dropped; hDevice is the line or call handle the
    // message is about.
    void PostLine(HLINE h, uint32_t hDevice, uint32_t msg, uintptr_t p1, uintptr_t p2,
                  uintptr_t p3) {
        auto it = lines.find(h);
        if (it == lines.end()) return;
        Post(it->second.app, hDevice, msg, it->second.instance, p1, p2, p3);
    }

    // LINE_REPLY carries the request id in p1 and the result in p2, zero or a negative LINEERR_
    // code cast through uint32_t.
    void Reply(HLINE h, int32_t request, int32_t result) {
        auto it = lines.find(h);
        if (it == lines.end()) return;
        Post(it->second.app, 0, LINE_REPLY, it->second.instance, uintptr_t(request),
             uintptr_t(uint32_t(result)), 0);
    }

    // Posts LINE_CALLSTATE only when state or mode actually changes; reaching IDLE clears active,
    // which frees the line for a new call.
    void SetState(HCALL hc, uint32_t state, uint32_t mode = 0) {
        auto it = calls.find(hc);
        if (it == calls.end()) return;
        Call &c = it->second;
        if (c.state == state && c.mode == mode) return;
        c.state = state;
        c.mode = mode;
        c.info.callStates |= state;
        if (state == LINECALLSTATE_IDLE) c.active = false;
        PostLine(c.line, hc, LINE_CALLSTATE, state, mode, c.privilege);
    }

    // The active call on a line (the modem has one at a time).
    HCALL ActiveCall(HLINE h) const {
        // The first call on the line still marked active; 0 when there is none.
        for (const auto &[hc, c] : calls)
            if (c.line == h && c.active) return hc;
        return 0;
    }

    HLINE LineOf(LineDevice *d) const {
        for (const auto &[h, l] : lines)
            if (l.device.data() == d) return h;
        return 0;
    }

    // Each lambda captures the line handle and looks the line up again, since it may have closed
    // before the signal arrives; the connections are kept so CloseLine can cut them.
    void Attach(HLINE h, LineDevice *d) {
        Line &l = lines[h];
        auto &cs = l.connections;
        cs.push_back(connect(d, &LineDevice::Offered, this, [this, h] { OnOffered(h); }));
        cs.push_back(connect(d, &LineDevice::Ringing, this, [this, h](int count) {
            auto it = lines.find(h);
            if (it == lines.end()) return;
            // A ring with no active call creates the offering call first, so the app sees OFFERING
            // before the ring message.
            if (!ActiveCall(h)) OnOffered(h);
            // Sent with p1 1 and the ring count in p3, only while ringing is in the line's status
            // mask.
            if (it->second.statusMask & LINEDEVSTATE_RINGING)
                PostLine(h, h, LINE_LINEDEVSTATE, LINEDEVSTATE_RINGING, 1, uintptr_t(count));
        }));
        cs.push_back(connect(d, &LineDevice::CallerIdReceived, this,
                             [this, h](uint32_t flags, const QString &name, const QString &number,
                                       const QString &date, const QString &time) {
                                 // Caller ID without an active call is dropped; otherwise it is
                                 // stored in the call's info before LINE_CALLINFO tells the app to
                                 // read it.
                                 const HCALL hc = ActiveCall(h);
                                 if (!hc) return;
                                 LineCallInfo &info = calls[hc].info;
                                 info.callerIdFlags = flags;
                                 info.callerIdName = name.toStdString();
                                 info.callerIdNumber = number.toStdString();
                                 info.callerIdDate = date.toStdString();
                                 info.callerIdTime = time.toStdString();
                                 PostLine(h, hc, LINE_CALLINFO, LINECALLINFOSTATE_CALLERID, 0, 0);
                             }));
        cs.push_back(connect(d, &LineDevice::OfferGone, this, [this, h] {
            const HCALL hc = ActiveCall(h);
            if (!hc) return;
            // A withdrawn offer goes through DISCONNECTED with UNAVAIL to IDLE, which also clears
            // active.
            SetState(hc, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_UNAVAIL);
            SetState(hc, LINECALLSTATE_IDLE);
        }));
        cs.push_back(connect(d, &LineDevice::Digit, this, [this, h](char digit) {
            const HCALL hc = ActiveCall(h);
            // Digits are reported only on a connected call whose app switched DTMF monitoring on
            // with lineMonitorDigits.
            if (!hc || !calls[hc].monitorDigits || calls[hc].state != LINECALLSTATE_CONNECTED)
                return;
            PostLine(h, hc, LINE_MONITORDIGITS, uintptr_t(uint8_t(digit)), LINEDIGITMODE_DTMF, 0);
        }));
        cs.push_back(connect(d, &LineDevice::Silence, this, [this, h](char kind) {
            const HCALL hc = ActiveCall(h);
            if (hc)
                PostLine(h, hc, LINE_DEVSPECIFIC, LINEDEVSPECIFIC_SILENCE, uintptr_t(uint8_t(kind)),
                         0);
        }));
        cs.push_back(connect(d, &LineDevice::RemoteHangup, this, [this, h](char) {
            const HCALL hc = ActiveCall(h);
            if (!hc) return;
            // The modem is already on hook; the call stays disconnected until it is dropped.
            SetState(hc, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL);
        }));
        cs.push_back(connect(d, &LineDevice::SpeakerphoneChanged, this, [this, h](bool on) {
            auto it = lines.find(h);
            if (it == lines.end()) return;
            // Speakerphone changes go to every phone opened on the line's device id, not to the
            // line's own app.
            for (const auto &[hp, p] : phones)
                if (p.deviceId == it->second.deviceId)
                    Post(p.app, hp, PHONE_STATE, p.instance, PHONESTATE_SPEAKERHOOKSWITCH,
                         on ? PHONEHOOKSWITCHMODE_MICSPEAKER : PHONEHOOKSWITCHMODE_ONHOOK, 0);
        }));
        cs.push_back(connect(d, &LineDevice::Closed, this, [this, h] {
            auto it = lines.find(h);
            if (it == lines.end()) return;
            const HLINEAPP app = it->second.app;
            const uintptr_t inst = it->second.instance;
            // The app and instance are copied first because CloseLine erases the Line.
            CloseLine(h, false);
            Post(app, h, LINE_CLOSE, inst, 0, 0, 0);
        }));
    }

    // Creates at most one offering call per line, and only for owner or monitor privilege; with
    // both bits set the call is owned.
    void OnOffered(HLINE h) {
        auto it = lines.find(h);
        if (it == lines.end() || ActiveCall(h)) return;
        const Line &l = it->second;
        if (!(l.privileges & (LINECALLPRIVILEGE_OWNER | LINECALLPRIVILEGE_MONITOR))) return;
        const HCALL hc = NewHandle();
        Call c;
        c.line = h;
        c.privilege = (l.privileges & LINECALLPRIVILEGE_OWNER) ? LINECALLPRIVILEGE_OWNER
                                                               : LINECALLPRIVILEGE_MONITOR;
        c.info.origin = LINECALLORIGIN_INBOUND;
        c.info.mediaMode = LINEMEDIAMODE_UNKNOWN;
        calls[hc] = c;
        SetState(hc, LINECALLSTATE_OFFERING);
    }

    // The line is erased and its connections cut before the device is closed, so signals raised by
    // closing find no line. Its calls are erased without state messages, and its wave device is
    // unregistered.
    void CloseLine(HLINE h, bool hangUp) {
        auto it = lines.find(h);
        if (it == lines.end()) return;
        Line l = std::move(it->second);
        lines.erase(it);
        for (auto &c : l.connections)
            disconnect(c);
        for (auto c = calls.begin(); c != calls.end();)
            c = c->second.line == h ? calls.erase(c) : std::next(c);
        // kLineWaveDeviceBase plus the device id, the same id lineOpen registers and lineGetID
        // reports.
        wave::UnregisterLineAudio(wave::kLineWaveDeviceBase + int(l.deviceId));
        // Closing the device puts the modem on hook when a call or the speakerphone is active.
        (void)hangUp;
        if (l.device) l.device->Close();
    }
};

// Parented to the application object when one exists and destroyed with it; the QPointer then
// reads null and the next call builds a new, empty service.
Service *S() {
    static QPointer<Service> service;
    if (!service) {
        service = new Service;
        if (QCoreApplication::instance()) service->setParent(QCoreApplication::instance());
    }
    return service;
}

// The pointer stays valid only until the calls map changes, so completion handlers look the call
// up again.
Call *FindCall(HCALL hc) {
    auto it = S()->calls.find(hc);
    return it == S()->calls.end() ? nullptr : &it->second;
}

Line *FindLine(HLINE h) {
    auto it = S()->lines.find(h);
    return it == S()->lines.end() ? nullptr : &it->second;
}

// Phone usage handles fail here, and line handles in IsPhoneApp, since both kinds share the apps
// map.
bool IsLineApp(HLINEAPP h) {
    auto it = S()->apps.find(h);
    return it != S()->apps.end() && !it->second.phone;
}

bool IsPhoneApp(HPHONEAPP h) {
    auto it = S()->apps.find(h);
    return it != S()->apps.end() && it->second.phone;
}

} // namespace

// A duplicate name is replaced in place and keeps its position; registering alone does not relist
// devices.
void RegisterLineProvider(LineProvider provider) {
    auto &list = Providers();
    for (LineProvider &p : list)
        if (p.name == provider.name) {
            p = std::move(provider);
            return;
        }
    list.push_back(std::move(provider));
}

void UnregisterLineProvider(const QString &name) {
    auto &list = Providers();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const LineProvider &p) { return p.name == name; }),
               list.end());
}

QStringList LineProviderNames() {
    QStringList names;
    for (const LineProvider &p : Providers())
        names << p.name;
    return names;
}

// The iterator is advanced before CloseLine erases its entry; clearing the list makes the next use
// enumerate the new source.
void SetLineDeviceSource(LineDeviceSource source) {
    Source() = std::move(source);
    Service *s = S();
    for (auto it = s->lines.begin(); it != s->lines.end();) {
        const HLINE h = it->first;
        ++it;
        s->CloseLine(h, false);
    }
    s->devices.clear();
    s->enumerated = false;
}

// Enumerates on first use, so diagnostics see the list lineInitialize would.
std::vector<LineDevice *> LineDevices() {
    S()->Enumerate();
    std::vector<LineDevice *> out;
    for (auto &d : S()->devices)
        out.push_back(d.get());
    return out;
}

void RefreshDevices() { S()->Refresh(); }

int32_t lineInitialize(HLINEAPP *hLineApp, LineCallback callback, const char *appName,
                       uint32_t *numDevs) {
    if (!hLineApp || !numDevs) return LINEERR_INVALPOINTER;
    if (!callback) return LINEERR_INVALPOINTER;
    // A null appName is allowed; an empty one is rejected.
    if (appName && !*appName) return LINEERR_INVALAPPNAME;
    Service *s = S();
    s->Enumerate();
    const uint32_t h = s->NewHandle();
    s->apps[h] = App{callback, false};
    *hLineApp = h;
    *numDevs = uint32_t(s->devices.size());
    return 0;
}

// The app's lines are collected first because CloseLine erases from the map being walked; its
// phones are untouched.
int32_t lineShutdown(HLINEAPP hLineApp) {
    Service *s = S();
    if (!IsLineApp(hLineApp)) return LINEERR_INVALAPPHANDLE;
    std::vector<HLINE> mine;
    for (const auto &[h, l] : s->lines)
        if (l.app == hLineApp) mine.push_back(h);
    for (HLINE h : mine)
        s->CloseLine(h, true);
    s->apps.erase(hLineApp);
    return 0;
}

int32_t lineNegotiateAPIVersion(HLINEAPP hLineApp, uint32_t deviceId, uint32_t lo, uint32_t hi,
                                uint32_t *apiVersion, LineExtensionId *extensionId) {
    if (!IsLineApp(hLineApp)) return LINEERR_INVALAPPHANDLE;
    if (!apiVersion) return LINEERR_INVALPOINTER;
    if (!S()->Device(deviceId)) return LINEERR_BADDEVICEID;
    // The range lo to hi must include 1.4, the only version offered; the extension id is zeroed
    // when asked for.
    if (lo > TAPI_VERSION_1_4 || hi < TAPI_VERSION_1_4) return LINEERR_INCOMPATIBLEAPIVERSION;
    *apiVersion = TAPI_VERSION_1_4;
    if (extensionId) *extensionId = LineExtensionId{};
    return 0;
}

int32_t lineGetDevCaps(HLINEAPP hLineApp, uint32_t deviceId, uint32_t apiVersion, uint32_t,
                       LineDevCaps *caps) {
    if (!IsLineApp(hLineApp)) return LINEERR_INVALAPPHANDLE;
    if (!caps) return LINEERR_INVALPOINTER;
    LineDevice *d = S()->Device(deviceId);
    if (!d) return LINEERR_BADDEVICEID;
    if (apiVersion != TAPI_VERSION_1_4) return LINEERR_INCOMPATIBLEAPIVERSION;
    *caps = LineDevCaps{};
    caps->lineName = d->Name().toStdString();
    caps->providerInfo = d->ProviderInfo().toStdString();
    caps->permanentLineId = deviceId;
    caps->mediaModes = d->MediaModes();
    return 0;
}

int32_t lineOpen(HLINEAPP hLineApp, uint32_t deviceId, HLINE *hLine, uint32_t apiVersion, uint32_t,
                 uintptr_t callbackInstance, uint32_t privileges, uint32_t mediaModes,
                 const LineCallParams *) {
    Service *s = S();
    if (!IsLineApp(hLineApp)) return LINEERR_INVALAPPHANDLE;
    if (!hLine) return LINEERR_INVALPOINTER;
    LineDevice *d = s->Device(deviceId);
    if (!d) return LINEERR_BADDEVICEID;
    if (apiVersion != TAPI_VERSION_1_4) return LINEERR_INCOMPATIBLEAPIVERSION;
    const uint32_t known =
        LINECALLPRIVILEGE_NONE | LINECALLPRIVILEGE_MONITOR | LINECALLPRIVILEGE_OWNER;
    // A non-empty combination of known bits, with NONE only on its own; NONE with MONITOR is
    // rejected.
    if (privileges == 0 || (privileges & ~known) ||
        ((privileges & LINECALLPRIVILEGE_NONE) && privileges != LINECALLPRIVILEGE_NONE))
        return LINEERR_INVALPRIVSELECT;
    // An owner may ask only for media modes the device offers, plus UNKNOWN and INTERACTIVEVOICE.
    if ((privileges & LINECALLPRIVILEGE_OWNER) &&
        (mediaModes & ~d->MediaModes() & ~LINEMEDIAMODE_UNKNOWN & ~LINEMEDIAMODE_INTERACTIVEVOICE))
        return LINEERR_INVALMEDIAMODE;
    // One open line per device across all apps.
    if (s->InUse(d)) return LINEERR_ALLOCATED;
    const int32_t r = d->Open();
    // An Open failure comes back unchanged and no handle is allocated.
    if (r < 0) return r;
    const HLINE h = s->NewHandle();
    Line &l = s->lines[h];
    l.app = hLineApp;
    l.device = d;
    l.deviceId = deviceId;
    l.instance = callbackInstance;
    l.privileges = privileges;
    l.mediaModes = mediaModes;
    // Signals are connected only after Open succeeded, and the audio path, when present, is
    // registered under the wave id lineGetID reports.
    s->Attach(h, d);
    if (wave::LineAudio *audio = d->Audio())
        wave::RegisterLineAudio(wave::kLineWaveDeviceBase + int(deviceId), audio);
    *hLine = h;
    return 0;
}

int32_t lineClose(HLINE hLine) {
    if (!FindLine(hLine)) return LINEERR_INVALLINEHANDLE;
    S()->CloseLine(hLine, true);
    return 0;
}

int32_t lineSetStatusMessages(HLINE hLine, uint32_t lineStates, uint32_t addressStates) {
    Line *l = FindLine(hLine);
    if (!l) return LINEERR_INVALLINEHANDLE;
    // Unknown line state bits are rejected; address states are checked against the low nine bits
    // but not stored.
    if (lineStates & ~LINEDEVSTATE_ALL) return LINEERR_INVALLINESTATE;
    if (addressStates & ~0x1FFu) return LINEERR_INVALADDRESSSTATE;
    l->statusMask = lineStates;
    return 0;
}

int32_t lineAccept(HCALL hCall, const char *, uint32_t) {
    Service *s = S();
    Call *c = FindCall(hCall);
    if (!c) return LINEERR_INVALCALLHANDLE;
    if (c->privilege != LINECALLPRIVILEGE_OWNER) return LINEERR_NOTOWNER;
    if (c->state != LINECALLSTATE_OFFERING) return LINEERR_INVALCALLSTATE;
    // The device is not involved: the success reply and the ACCEPTED state are posted, both
    // delivered after the request id is returned.
    const int32_t req = s->NewRequest();
    const HLINE h = c->line;
    s->Reply(h, req, 0);
    s->SetState(hCall, LINECALLSTATE_ACCEPTED);
    return req;
}

int32_t lineAnswer(HCALL hCall, const char *, uint32_t) {
    Service *s = S();
    Call *c = FindCall(hCall);
    if (!c) return LINEERR_INVALCALLHANDLE;
    if (c->privilege != LINECALLPRIVILEGE_OWNER) return LINEERR_NOTOWNER;
    if (c->state != LINECALLSTATE_OFFERING && c->state != LINECALLSTATE_ACCEPTED)
        return LINEERR_INVALCALLSTATE;
    Line *l = FindLine(c->line);
    if (!l || !l->device) return LINEERR_INVALLINEHANDLE;
    const int32_t req = s->NewRequest();
    const HLINE h = c->line;
    // The completion may outlive the service or the call, so it holds a guarded pointer and finds
    // the call again by handle.
    QPointer<Service> sp(s);
    l->device->Answer([sp, h, hCall, req](bool ok) {
        if (!sp) return;
        Call *c = FindCall(hCall);
        // A call dropped or deallocated while answering gets an error reply instead of CONNECTED.
        if (!c || !c->active) {
            sp->Reply(h, req, LINEERR_INVALCALLHANDLE);
            return;
        }
        sp->Reply(h, req, ok ? 0 : LINEERR_OPERATIONFAILED);
        if (ok) {
            // An answered call is reported as automated voice.
            c->info.mediaMode = LINEMEDIAMODE_AUTOMATEDVOICE;
            sp->SetState(hCall, LINECALLSTATE_CONNECTED);
        }
    });
    return req;
}

int32_t lineDrop(HCALL hCall, const char *, uint32_t) {
    Service *s = S();
    Call *c = FindCall(hCall);
    if (!c) return LINEERR_INVALCALLHANDLE;
    if (c->privilege != LINECALLPRIVILEGE_OWNER) return LINEERR_NOTOWNER;
    if (!c->active) return LINEERR_INVALCALLSTATE;
    Line *l = FindLine(c->line);
    if (!l || !l->device) return LINEERR_INVALLINEHANDLE;
    const int32_t req = s->NewRequest();
    const HLINE h = c->line;
    c->active = false; // a new offer may come while the modem hangs up
    QPointer<Service> sp(s);
    l->device->Drop([sp, h, hCall, req] {
        if (!sp) return;
        sp->Reply(h, req, 0);
        // A call deallocated during the hang-up gets only the reply.
        if (Call *c = FindCall(hCall)) {
            c->active = true;
            sp->SetState(hCall, LINECALLSTATE_IDLE);
        }
    });
    return req;
}

int32_t lineMakeCall(HLINE hLine, HCALL *hCall, const char *destAddress, uint32_t countryCode,
                     const LineCallParams *params) {
    Service *s = S();
    Line *l = FindLine(hLine);
    if (!l || !l->device) return LINEERR_INVALLINEHANDLE;
    if (!hCall) return LINEERR_INVALPOINTER;
    if (countryCode != 0) return LINEERR_INVALCOUNTRYCODE;
    if (params && params->mediaMode &&
        (params->mediaMode & ~(LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_AUTOMATEDVOICE |
                               LINEMEDIAMODE_DATAMODEM)))
        return LINEERR_INVALMEDIAMODE;
    // Any active call on the line, incoming or outgoing, refuses a new one.
    if (s->ActiveCall(hLine)) return LINEERR_CALLUNAVAIL;
    QByteArray dial;
    if (destAddress) {
        dial = SanitizeDialString(QByteArray(destAddress));
        // An address that filters to nothing is invalid, e.g. "---"; a null or empty address dials
        // ";" instead.
        if (dial.isEmpty() && *destAddress) return LINEERR_INVALADDRESS;
    }
    const HCALL hc = s->NewHandle();
    Call c;
    c.line = hLine;
    c.privilege = LINECALLPRIVILEGE_OWNER;
    c.info.origin = LINECALLORIGIN_OUTBOUND;
    c.info.mediaMode =
        params && params->mediaMode ? params->mediaMode : LINEMEDIAMODE_INTERACTIVEVOICE;
    c.info.dialedNumber = dial.toStdString();
    s->calls[hc] = c;
    *hCall = hc;
    const int32_t req = s->NewRequest();
    // Success is posted before dialling starts, followed by DIALTONE and DIALING; the outcome
    // arrives later as call states.
    s->Reply(hLine, req, 0);
    s->SetState(hc, LINECALLSTATE_DIALTONE);
    s->SetState(hc, LINECALLSTATE_DIALING);
    QPointer<Service> sp(s);
    l->device->Dial(dial.isEmpty() ? QByteArray(";") : dial, [sp, hc](uint32_t mode) {
        if (!sp) return;
        Call *c = FindCall(hc);
        // Results for a call dropped or deallocated during dialling are ignored.
        if (!c || !c->active) return;
        if (mode == 0) {
            sp->SetState(hc, LINECALLSTATE_PROCEEDING);
            sp->SetState(hc, LINECALLSTATE_CONNECTED);
        } else if (mode == LINEDISCONNECTMODE_BUSY) {
            sp->SetState(hc, LINECALLSTATE_BUSY, 1);
            sp->SetState(hc, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_BUSY);
        } else {
            sp->SetState(hc, LINECALLSTATE_DISCONNECTED, mode);
        }
    });
    return req;
}

int32_t lineGenerateDigits(HCALL hCall, uint32_t digitMode, const char *digits, uint32_t) {
    Service *s = S();
    Call *c = FindCall(hCall);
    if (!c) return LINEERR_INVALCALLHANDLE;
    if (c->privilege != LINECALLPRIVILEGE_OWNER) return LINEERR_NOTOWNER;
    if (digitMode != LINEDIGITMODE_DTMF) return LINEERR_INVALDIGITMODE;
    if (!digits) return 0; // cancels nothing: we never have a generation to cancel
    for (const char *p = digits; *p; ++p) {
        // Lowercase a to d are uppercased only for the check; the device receives the string as
        // given.
        const char u = (*p >= 'a' && *p <= 'd') ? char(*p - 32) : *p;
        if (!((u >= '0' && u <= '9') || u == '*' || u == '#' || (u >= 'A' && u <= 'D') ||
              u == '!' || u == ','))
            return LINEERR_INVALDIGITS;
    }
    // Digits are checked before the state, so bad digits report INVALDIGITS even on a call that is
    // not connected.
    if (c->state != LINECALLSTATE_CONNECTED) return LINEERR_INVALCALLSTATE;
    Line *l = FindLine(c->line);
    if (!l || !l->device) return LINEERR_INVALLINEHANDLE;
    const HLINE h = c->line;
    QPointer<Service> sp(s);
    // The result is posted as LINE_GENERATE with DONE or CANCEL, while the function itself returns
    // 0, not a request id.
    l->device->GenerateDigits(QByteArray(digits), [sp, h, hCall](bool ok) {
        if (!sp || !FindCall(hCall)) return;
        sp->PostLine(h, hCall, LINE_GENERATE, ok ? LINEGENERATETERM_DONE : LINEGENERATETERM_CANCEL,
                     0, 0);
    });
    return 0;
}

int32_t lineMonitorDigits(HCALL hCall, uint32_t digitModes) {
    Call *c = FindCall(hCall);
    if (!c) return LINEERR_INVALCALLHANDLE;
    if (digitModes & ~(LINEDIGITMODE_PULSE | LINEDIGITMODE_DTMF | LINEDIGITMODE_DTMFEND))
        return LINEERR_INVALDIGITMODE;
    // Only DTMF switches reporting on; PULSE or DTMFEND alone are accepted but switch it off.
    c->monitorDigits = (digitModes & LINEDIGITMODE_DTMF) != 0;
    return 0;
}

int32_t lineGetCallInfo(HCALL hCall, LineCallInfo *info) {
    Call *c = FindCall(hCall);
    if (!c) return LINEERR_INVALCALLHANDLE;
    if (!info) return LINEERR_INVALPOINTER;
    *info = c->info;
    return 0;
}

int32_t lineGetCallStatus(HCALL hCall, LineCallStatus *status) {
    Call *c = FindCall(hCall);
    if (!c) return LINEERR_INVALCALLHANDLE;
    if (!status) return LINEERR_INVALPOINTER;
    *status = LineCallStatus{};
    status->callState = c->state;
    status->callStateMode = c->mode;
    status->callPrivilege = c->privilege;
    // Features go only to the owner of an active call; a monitor, or a call being dropped, gets
    // none.
    if (c->privilege == LINECALLPRIVILEGE_OWNER && c->active) {
        switch (c->state) {
        case LINECALLSTATE_OFFERING:
            status->callFeatures =
                LINECALLFEATURE_ACCEPT | LINECALLFEATURE_ANSWER | LINECALLFEATURE_DROP;
            break;
        case LINECALLSTATE_ACCEPTED:
            status->callFeatures = LINECALLFEATURE_ANSWER | LINECALLFEATURE_DROP;
            break;
        case LINECALLSTATE_CONNECTED:
            status->callFeatures = LINECALLFEATURE_DROP | LINECALLFEATURE_GENERATEDIGITS |
                                   LINECALLFEATURE_MONITORDIGITS | LINECALLFEATURE_GENERATETONE;
            break;
        case LINECALLSTATE_IDLE: break;
        default: status->callFeatures = LINECALLFEATURE_DROP; break;
        }
    }
    return 0;
}

int32_t lineGetID(HLINE hLine, uint32_t addressId, HCALL hCall, uint32_t callSelect,
                  VarString *deviceId, const char *deviceClass) {
    if (!deviceId || !deviceClass) return LINEERR_INVALPOINTER;
    Line *l = nullptr;
    if (callSelect == LINECALLSELECT_CALL) {
        Call *c = FindCall(hCall);
        if (!c) return LINEERR_INVALCALLHANDLE;
        l = FindLine(c->line);
    } else if (callSelect == LINECALLSELECT_LINE || callSelect == LINECALLSELECT_ADDRESS) {
        l = FindLine(hLine);
        if (!l) return LINEERR_INVALLINEHANDLE;
        if (callSelect == LINECALLSELECT_ADDRESS && addressId != 0) return LINEERR_INVALADDRESSID;
    } else {
        return LINEERR_INVALCALLSELECT;
    }
    if (!l || !l->device) return LINEERR_INVALLINEHANDLE;
    const QByteArray cls = QByteArray(deviceClass).toLower();
    // Four bytes, least significant first; e.g. 258 becomes 02 01 00 00.
    auto binary = [deviceId](uint32_t v) {
        deviceId->stringFormat = STRINGFORMAT_BINARY;
        deviceId->data = QByteArray(4, 0);
        for (int i = 0; i < 4; ++i)
            deviceId->data[i] = char((v >> (8 * i)) & 0xFF);
    };
    if (cls == "wave/out" || cls == "wave/in") {
        // Wave ids need the automated voice mode and an audio path on the device.
        if (!(l->device->MediaModes() & LINEMEDIAMODE_AUTOMATEDVOICE) || !l->device->Audio())
            return LINEERR_OPERATIONUNAVAIL;
        binary(uint32_t(wave::kLineWaveDeviceBase) + l->deviceId);
        return 0;
    }
    if (cls == "tapi/phone") {
        // Phones are opened by the same device index, so the line's device id doubles as the phone
        // id.
        binary(l->deviceId);
        return 0;
    }
    if (cls == "tapi/line") {
        binary(l->deviceId);
        return 0;
    }
    if (cls == "comm/datamodem/portname") {
        deviceId->stringFormat = STRINGFORMAT_ASCII;
        deviceId->data = l->device->PortName().toUtf8();
        return 0;
    }
    return LINEERR_INVALDEVICECLASS;
}

int32_t lineDeallocateCall(HCALL hCall) {
    Service *s = S();
    Call *c = FindCall(hCall);
    if (!c) return LINEERR_INVALCALLHANDLE;
    // A live owned call is hung up with an empty completion; the call record is erased at once
    // either way.
    if (c->active && c->state != LINECALLSTATE_IDLE && c->privilege == LINECALLPRIVILEGE_OWNER) {
        if (Line *l = FindLine(c->line); l && l->device) l->device->Drop([] {});
    }
    s->calls.erase(hCall);
    return 0;
}

// ---- Phone ------------------------------------------------------------------------------------

int32_t phoneInitialize(HPHONEAPP *hPhoneApp, PhoneCallback callback, const char *appName,
                        uint32_t *numDevs) {
    if (!hPhoneApp || !numDevs || !callback) return PHONEERR_INVALPOINTER;
    if (appName && !*appName) return PHONEERR_INVALAPPNAME;
    Service *s = S();
    s->Enumerate();
    const uint32_t h = s->NewHandle();
    s->apps[h] = App{callback, true};
    *hPhoneApp = h;
    *numDevs = uint32_t(s->devices.size());
    return 0;
}

int32_t phoneShutdown(HPHONEAPP hPhoneApp) {
    Service *s = S();
    if (!IsPhoneApp(hPhoneApp)) return PHONEERR_INVALAPPHANDLE;
    std::vector<HPHONE> mine;
    for (const auto &[h, p] : s->phones)
        if (p.app == hPhoneApp) mine.push_back(h);
    // phoneClose runs per handle, so a speakerphone left on is switched off.
    for (HPHONE h : mine)
        phoneClose(h);
    s->apps.erase(hPhoneApp);
    return 0;
}

int32_t phoneNegotiateAPIVersion(HPHONEAPP hPhoneApp, uint32_t deviceId, uint32_t lo, uint32_t hi,
                                 uint32_t *apiVersion, LineExtensionId *extensionId) {
    if (!IsPhoneApp(hPhoneApp)) return PHONEERR_INVALAPPHANDLE;
    if (!apiVersion) return PHONEERR_INVALPOINTER;
    if (!S()->Device(deviceId)) return PHONEERR_BADDEVICEID;
    if (lo > TAPI_VERSION_1_4 || hi < TAPI_VERSION_1_4) return PHONEERR_INCOMPATIBLEAPIVERSION;
    *apiVersion = TAPI_VERSION_1_4;
    if (extensionId) *extensionId = LineExtensionId{};
    return 0;
}

int32_t phoneGetDevCaps(HPHONEAPP hPhoneApp, uint32_t deviceId, uint32_t apiVersion, uint32_t,
                        PhoneCaps *caps) {
    if (!IsPhoneApp(hPhoneApp)) return PHONEERR_INVALAPPHANDLE;
    if (!caps) return PHONEERR_INVALPOINTER;
    LineDevice *d = S()->Device(deviceId);
    if (!d) return PHONEERR_BADDEVICEID;
    if (apiVersion != TAPI_VERSION_1_4) return PHONEERR_INCOMPATIBLEAPIVERSION;
    *caps = PhoneCaps{};
    caps->phoneName = d->Name().toStdString();
    if (d->HasSpeakerphone()) {
        caps->hookSwitchDevs = PHONEHOOKSWITCHDEV_SPEAKER;
        caps->speakerHookSwitchModes = PHONEHOOKSWITCHMODE_ONHOOK | PHONEHOOKSWITCHMODE_MICSPEAKER;
        caps->phoneStates = PHONESTATE_SPEAKERHOOKSWITCH;
    }
    return 0;
}

int32_t phoneOpen(HPHONEAPP hPhoneApp, uint32_t deviceId, HPHONE *hPhone, uint32_t apiVersion,
                  uint32_t, uintptr_t callbackInstance, uint32_t privilege) {
    Service *s = S();
    if (!IsPhoneApp(hPhoneApp)) return PHONEERR_INVALAPPHANDLE;
    if (!hPhone) return PHONEERR_INVALPOINTER;
    if (!s->Device(deviceId)) return PHONEERR_BADDEVICEID;
    if (apiVersion != TAPI_VERSION_1_4) return PHONEERR_INCOMPATIBLEAPIVERSION;
    if (privilege != PHONEPRIVILEGE_OWNER && privilege != PHONEPRIVILEGE_MONITOR)
        return PHONEERR_INVALPRIVILEGE;
    // Any phone already open on the device blocks a new owner, while monitors may join an owned
    // device.
    if (privilege == PHONEPRIVILEGE_OWNER)
        for (const auto &[h, p] : s->phones)
            if (p.deviceId == deviceId) return PHONEERR_INUSE;
    const HPHONE h = s->NewHandle();
    s->phones[h] = Phone{hPhoneApp, deviceId, callbackInstance};
    *hPhone = h;
    return 0;
}

int32_t phoneClose(HPHONE hPhone) {
    Service *s = S();
    auto it = s->phones.find(hPhone);
    if (it == s->phones.end()) return PHONEERR_INVALPHONEHANDLE;
    // Copied before the erase, to find the device afterwards.
    const uint32_t dev = it->second.deviceId;
    s->phones.erase(it);
    // Releasing the phone device releases its speakerphone.
    if (LineDevice *d = s->Device(dev); d && s->InUse(d) && d->SpeakerphoneOn())
        d->SetSpeakerphone(false, [](bool) {});
    return 0;
}

int32_t phoneSetHookSwitch(HPHONE hPhone, uint32_t devs, uint32_t mode) {
    Service *s = S();
    auto it = s->phones.find(hPhone);
    if (it == s->phones.end()) return PHONEERR_INVALPHONEHANDLE;
    const Phone p = it->second;
    LineDevice *d = s->Device(p.deviceId);
    if (!d) return PHONEERR_NODEVICE;
    if (devs != PHONEHOOKSWITCHDEV_SPEAKER) return PHONEERR_INVALHOOKSWITCHDEV;
    if (mode != PHONEHOOKSWITCHMODE_MICSPEAKER && mode != PHONEHOOKSWITCHMODE_ONHOOK)
        return PHONEERR_INVALHOOKSWITCHMODE;
    if (!d->HasSpeakerphone()) return PHONEERR_OPERATIONUNAVAIL;
    // The modem is driven through its open line.
    if (!s->InUse(d)) return PHONEERR_RESOURCEUNAVAIL;
    const int32_t req = s->NewRequest();
    QPointer<Service> sp(s);
    const uint32_t app = p.app;
    const uintptr_t inst = p.instance;
    // PHONE_REPLY carries the request id and zero or PHONEERR_OPERATIONFAILED; the new hookswitch
    // state arrives as PHONE_STATE through SpeakerphoneChanged.
    d->SetSpeakerphone(mode == PHONEHOOKSWITCHMODE_MICSPEAKER, [sp, app, inst, req](bool ok) {
        if (sp)
            sp->Post(app, 0, PHONE_REPLY, inst, uintptr_t(req),
                     ok ? 0 : uintptr_t(uint32_t(PHONEERR_OPERATIONFAILED)), 0);
    });
    return req;
}

int32_t phoneGetHookSwitch(HPHONE hPhone, uint32_t *hookSwitchDevs) {
    Service *s = S();
    auto it = s->phones.find(hPhone);
    if (it == s->phones.end()) return PHONEERR_INVALPHONEHANDLE;
    if (!hookSwitchDevs) return PHONEERR_INVALPOINTER;
    LineDevice *d = s->Device(it->second.deviceId);
    *hookSwitchDevs = d && d->SpeakerphoneOn() ? PHONEHOOKSWITCHDEV_SPEAKER : 0;
    return 0;
}

} // namespace veltrin::tapi
