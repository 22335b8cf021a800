#pragma once

// The line and phone service: a small telephony API in the style of TAPI 1.4, over the line
// providers registered with it at program start (LineDevice.h): today the V.253 voice modems
// and the built-in simulated modem.
//
// Conventions:
// - Results are int32_t. Negative values are LINEERR_* / PHONEERR_* codes. Asynchronous
//   operations return a positive request id and complete later with LINE_REPLY (p1 = request
//   id, p2 = 0 or a negative error) or PHONE_REPLY.
// - Every message reaches the callback through the Qt event loop of the thread that called
//   lineInitialize / phoneInitialize (the user-interface thread), never from inside the call
//   that caused it. Handles are small non-zero numbers.
// - Records are plain structs; callers fill nothing but what they pass in.

#include <QByteArray>

#include <cstdint>
#include <string>

namespace veltrin::tapi {

using HLINEAPP = uint32_t;
using HLINE = uint32_t;
using HCALL = uint32_t;
using HPHONEAPP = uint32_t;
using HPHONE = uint32_t;

// hDevice is the line handle, call handle or phone handle the message is about; instance is the
// callback instance given to lineOpen / phoneOpen (0 for messages without an open device).
using LineCallback = void (*)(uint32_t hDevice, uint32_t msg, uintptr_t instance, uintptr_t p1,
                              uintptr_t p2, uintptr_t p3);
using PhoneCallback = LineCallback;

constexpr uint32_t TAPI_VERSION_1_4 = 0x00010004;

constexpr int32_t Err(uint32_t v) { return static_cast<int32_t>(v); }

// Line errors.
constexpr int32_t LINEERR_ALLOCATED = Err(0x80000001);
constexpr int32_t LINEERR_BADDEVICEID = Err(0x80000002);
constexpr int32_t LINEERR_BEARERMODEUNAVAIL = Err(0x80000003);
constexpr int32_t LINEERR_CALLUNAVAIL = Err(0x80000005);
constexpr int32_t LINEERR_COMPLETIONOVERRUN = Err(0x80000006);
constexpr int32_t LINEERR_CONFERENCEFULL = Err(0x80000007);
constexpr int32_t LINEERR_DIALBILLING = Err(0x80000008);
constexpr int32_t LINEERR_DIALDIALTONE = Err(0x80000009);
constexpr int32_t LINEERR_DIALPROMPT = Err(0x8000000A);
constexpr int32_t LINEERR_DIALQUIET = Err(0x8000000B);
constexpr int32_t LINEERR_INCOMPATIBLEAPIVERSION = Err(0x8000000C);
constexpr int32_t LINEERR_INCOMPATIBLEEXTVERSION = Err(0x8000000D);
constexpr int32_t LINEERR_INIFILECORRUPT = Err(0x8000000E);
constexpr int32_t LINEERR_INUSE = Err(0x8000000F);
constexpr int32_t LINEERR_INVALADDRESS = Err(0x80000010);
constexpr int32_t LINEERR_INVALADDRESSID = Err(0x80000011);
constexpr int32_t LINEERR_INVALADDRESSMODE = Err(0x80000012);
constexpr int32_t LINEERR_INVALADDRESSSTATE = Err(0x80000013);
constexpr int32_t LINEERR_INVALAPPHANDLE = Err(0x80000014);
constexpr int32_t LINEERR_INVALAPPNAME = Err(0x80000015);
constexpr int32_t LINEERR_INVALBEARERMODE = Err(0x80000016);
constexpr int32_t LINEERR_INVALCALLCOMPLMODE = Err(0x80000017);
constexpr int32_t LINEERR_INVALCALLHANDLE = Err(0x80000018);
constexpr int32_t LINEERR_INVALCALLPARAMS = Err(0x80000019);
constexpr int32_t LINEERR_INVALCALLPRIVILEGE = Err(0x8000001A);
constexpr int32_t LINEERR_INVALCALLSELECT = Err(0x8000001B);
constexpr int32_t LINEERR_INVALCALLSTATE = Err(0x8000001C);
constexpr int32_t LINEERR_INVALCALLSTATELIST = Err(0x8000001D);
constexpr int32_t LINEERR_INVALCARD = Err(0x8000001E);
constexpr int32_t LINEERR_INVALCOMPLETIONID = Err(0x8000001F);
constexpr int32_t LINEERR_INVALCONFCALLHANDLE = Err(0x80000020);
constexpr int32_t LINEERR_INVALCONSULTCALLHANDLE = Err(0x80000021);
constexpr int32_t LINEERR_INVALCOUNTRYCODE = Err(0x80000022);
constexpr int32_t LINEERR_INVALDEVICECLASS = Err(0x80000023);
constexpr int32_t LINEERR_INVALDEVICEHANDLE = Err(0x80000024);
constexpr int32_t LINEERR_INVALDIALPARAMS = Err(0x80000025);
constexpr int32_t LINEERR_INVALDIGITLIST = Err(0x80000026);
constexpr int32_t LINEERR_INVALDIGITMODE = Err(0x80000027);
constexpr int32_t LINEERR_INVALDIGITS = Err(0x80000028);
constexpr int32_t LINEERR_INVALEXTVERSION = Err(0x80000029);
constexpr int32_t LINEERR_INVALGROUPID = Err(0x8000002A);
constexpr int32_t LINEERR_INVALLINEHANDLE = Err(0x8000002B);
constexpr int32_t LINEERR_INVALLINESTATE = Err(0x8000002C);
constexpr int32_t LINEERR_INVALLOCATION = Err(0x8000002D);
constexpr int32_t LINEERR_INVALMEDIALIST = Err(0x8000002E);
constexpr int32_t LINEERR_INVALMEDIAMODE = Err(0x8000002F);
constexpr int32_t LINEERR_INVALMESSAGEID = Err(0x80000030);
constexpr int32_t LINEERR_INVALPARAM = Err(0x80000032);
constexpr int32_t LINEERR_INVALPARKID = Err(0x80000033);
constexpr int32_t LINEERR_INVALPARKMODE = Err(0x80000034);
constexpr int32_t LINEERR_INVALPOINTER = Err(0x80000035);
constexpr int32_t LINEERR_INVALPRIVSELECT = Err(0x80000036);
constexpr int32_t LINEERR_INVALRATE = Err(0x80000037);
constexpr int32_t LINEERR_INVALREQUESTMODE = Err(0x80000038);
constexpr int32_t LINEERR_INVALTERMINALID = Err(0x80000039);
constexpr int32_t LINEERR_INVALTERMINALMODE = Err(0x8000003A);
constexpr int32_t LINEERR_INVALTIMEOUT = Err(0x8000003B);
constexpr int32_t LINEERR_INVALTONE = Err(0x8000003C);
constexpr int32_t LINEERR_INVALTONELIST = Err(0x8000003D);
constexpr int32_t LINEERR_INVALTONEMODE = Err(0x8000003E);
constexpr int32_t LINEERR_INVALTRANSFERMODE = Err(0x8000003F);
constexpr int32_t LINEERR_LINEMAPPERFAILED = Err(0x80000040);
constexpr int32_t LINEERR_NOCONFERENCE = Err(0x80000041);
constexpr int32_t LINEERR_NODEVICE = Err(0x80000042);
constexpr int32_t LINEERR_NODRIVER = Err(0x80000043);
constexpr int32_t LINEERR_NOMEM = Err(0x80000044);
constexpr int32_t LINEERR_NOREQUEST = Err(0x80000045);
constexpr int32_t LINEERR_NOTOWNER = Err(0x80000046);
constexpr int32_t LINEERR_NOTREGISTERED = Err(0x80000047);
constexpr int32_t LINEERR_OPERATIONFAILED = Err(0x80000048);
constexpr int32_t LINEERR_OPERATIONUNAVAIL = Err(0x80000049);
constexpr int32_t LINEERR_RATEUNAVAIL = Err(0x8000004A);
constexpr int32_t LINEERR_RESOURCEUNAVAIL = Err(0x8000004B);
constexpr int32_t LINEERR_REQUESTOVERRUN = Err(0x8000004C);
constexpr int32_t LINEERR_STRUCTURETOOSMALL = Err(0x8000004D);
constexpr int32_t LINEERR_TARGETNOTFOUND = Err(0x8000004E);
constexpr int32_t LINEERR_TARGETSELF = Err(0x8000004F);
constexpr int32_t LINEERR_UNINITIALIZED = Err(0x80000050);
constexpr int32_t LINEERR_USERUSERINFOTOOBIG = Err(0x80000051);
constexpr int32_t LINEERR_REINIT = Err(0x80000052);
constexpr int32_t LINEERR_ADDRESSBLOCKED = Err(0x80000053);
constexpr int32_t LINEERR_BILLINGREJECTED = Err(0x80000054);
constexpr int32_t LINEERR_INVALFEATURE = Err(0x80000055);
constexpr int32_t LINEERR_NOMULTIPLEINSTANCE = Err(0x80000056);

// Phone errors.
constexpr int32_t PHONEERR_ALLOCATED = Err(0x90000001);
constexpr int32_t PHONEERR_BADDEVICEID = Err(0x90000002);
constexpr int32_t PHONEERR_INCOMPATIBLEAPIVERSION = Err(0x90000003);
constexpr int32_t PHONEERR_INCOMPATIBLEEXTVERSION = Err(0x90000004);
constexpr int32_t PHONEERR_INIFILECORRUPT = Err(0x90000005);
constexpr int32_t PHONEERR_INUSE = Err(0x90000006);
constexpr int32_t PHONEERR_INVALAPPHANDLE = Err(0x90000007);
constexpr int32_t PHONEERR_INVALAPPNAME = Err(0x90000008);
constexpr int32_t PHONEERR_INVALBUTTONLAMPID = Err(0x90000009);
constexpr int32_t PHONEERR_INVALBUTTONMODE = Err(0x9000000A);
constexpr int32_t PHONEERR_INVALBUTTONSTATE = Err(0x9000000B);
constexpr int32_t PHONEERR_INVALDATAID = Err(0x9000000C);
constexpr int32_t PHONEERR_INVALDEVICECLASS = Err(0x9000000D);
constexpr int32_t PHONEERR_INVALEXTVERSION = Err(0x9000000E);
constexpr int32_t PHONEERR_INVALHOOKSWITCHDEV = Err(0x9000000F);
constexpr int32_t PHONEERR_INVALHOOKSWITCHMODE = Err(0x90000010);
constexpr int32_t PHONEERR_INVALLAMPMODE = Err(0x90000011);
constexpr int32_t PHONEERR_INVALPARAM = Err(0x90000012);
constexpr int32_t PHONEERR_INVALPHONEHANDLE = Err(0x90000013);
constexpr int32_t PHONEERR_INVALPHONESTATE = Err(0x90000014);
constexpr int32_t PHONEERR_INVALPOINTER = Err(0x90000015);
constexpr int32_t PHONEERR_INVALPRIVILEGE = Err(0x90000016);
constexpr int32_t PHONEERR_INVALRINGMODE = Err(0x90000017);
constexpr int32_t PHONEERR_NODEVICE = Err(0x90000018);
constexpr int32_t PHONEERR_NODRIVER = Err(0x90000019);
constexpr int32_t PHONEERR_NOMEM = Err(0x9000001A);
constexpr int32_t PHONEERR_NOTOWNER = Err(0x9000001B);
constexpr int32_t PHONEERR_OPERATIONFAILED = Err(0x9000001C);
constexpr int32_t PHONEERR_OPERATIONUNAVAIL = Err(0x9000001D);
constexpr int32_t PHONEERR_RESOURCEUNAVAIL = Err(0x9000001F);
constexpr int32_t PHONEERR_REQUESTOVERRUN = Err(0x90000020);
constexpr int32_t PHONEERR_STRUCTURETOOSMALL = Err(0x90000021);
constexpr int32_t PHONEERR_UNINITIALIZED = Err(0x90000022);
constexpr int32_t PHONEERR_REINIT = Err(0x90000023);

// Messages.
constexpr uint32_t LINE_ADDRESSSTATE = 0;
constexpr uint32_t LINE_CALLINFO = 1;    // hDevice = call; p1 = LINECALLINFOSTATE_* changed
constexpr uint32_t LINE_CALLSTATE = 2;   // hDevice = call; p1 = state, p2 = mode, p3 = privilege
constexpr uint32_t LINE_CLOSE = 3;       // hDevice = line
constexpr uint32_t LINE_DEVSPECIFIC = 4; // hDevice = line or call; p1 = LINEDEVSPECIFIC_*
constexpr uint32_t LINE_DEVSPECIFICFEATURE = 5;
constexpr uint32_t LINE_GATHERDIGITS = 6;
constexpr uint32_t LINE_GENERATE = 7; // hDevice = call; p1 = LINEGENERATETERM_*
constexpr uint32_t LINE_LINEDEVSTATE =
    8; // hDevice = line; p1 = state, p2 = ring mode, p3 = ring count
constexpr uint32_t LINE_MONITORDIGITS = 9; // hDevice = call; p1 = digit, p2 = LINEDIGITMODE_*
constexpr uint32_t LINE_MONITORMEDIA = 10;
constexpr uint32_t LINE_MONITORTONE = 11;
constexpr uint32_t LINE_REPLY = 12; // hDevice = 0; p1 = request id, p2 = result
constexpr uint32_t LINE_REQUEST = 13;
constexpr uint32_t PHONE_BUTTON = 14;
constexpr uint32_t PHONE_CLOSE = 15; // hDevice = phone
constexpr uint32_t PHONE_DEVSPECIFIC = 16;
constexpr uint32_t PHONE_REPLY = 17; // hDevice = 0; p1 = request id, p2 = result
constexpr uint32_t PHONE_STATE = 18; // hDevice = phone; p1 = PHONESTATE_*, p2 = detail
constexpr uint32_t LINE_CREATE = 19;
constexpr uint32_t PHONE_CREATE = 20;
constexpr uint32_t LINE_REMOVE = 25;
constexpr uint32_t PHONE_REMOVE = 26;

// LINE_DEVSPECIFIC p1 values of the voice-modem provider (p2 = detail).
constexpr uintptr_t LINEDEVSPECIFIC_SILENCE = 1; // p2 = 's' no voice at all, 'q' quiet after voice

// Call states.
constexpr uint32_t LINECALLSTATE_IDLE = 0x00000001;
constexpr uint32_t LINECALLSTATE_OFFERING = 0x00000002;
constexpr uint32_t LINECALLSTATE_ACCEPTED = 0x00000004;
constexpr uint32_t LINECALLSTATE_DIALTONE = 0x00000008;
constexpr uint32_t LINECALLSTATE_DIALING = 0x00000010;
constexpr uint32_t LINECALLSTATE_RINGBACK = 0x00000020;
constexpr uint32_t LINECALLSTATE_BUSY = 0x00000040;
constexpr uint32_t LINECALLSTATE_SPECIALINFO = 0x00000080;
constexpr uint32_t LINECALLSTATE_CONNECTED = 0x00000100;
constexpr uint32_t LINECALLSTATE_PROCEEDING = 0x00000200;
constexpr uint32_t LINECALLSTATE_ONHOLD = 0x00000400;
constexpr uint32_t LINECALLSTATE_CONFERENCED = 0x00000800;
constexpr uint32_t LINECALLSTATE_ONHOLDPENDCONF = 0x00001000;
constexpr uint32_t LINECALLSTATE_ONHOLDPENDTRANSFER = 0x00002000;
constexpr uint32_t LINECALLSTATE_DISCONNECTED = 0x00004000;
constexpr uint32_t LINECALLSTATE_UNKNOWN = 0x00008000;

// Disconnect modes (p2 of LINE_CALLSTATE DISCONNECTED).
constexpr uint32_t LINEDISCONNECTMODE_NORMAL = 0x00000001;
constexpr uint32_t LINEDISCONNECTMODE_UNKNOWN = 0x00000002;
constexpr uint32_t LINEDISCONNECTMODE_REJECT = 0x00000004;
constexpr uint32_t LINEDISCONNECTMODE_BUSY = 0x00000020;
constexpr uint32_t LINEDISCONNECTMODE_NOANSWER = 0x00000040;
constexpr uint32_t LINEDISCONNECTMODE_UNAVAIL = 0x00000800;
constexpr uint32_t LINEDISCONNECTMODE_NODIALTONE = 0x00001000;

// Media modes.
constexpr uint32_t LINEMEDIAMODE_UNKNOWN = 0x00000002;
constexpr uint32_t LINEMEDIAMODE_INTERACTIVEVOICE = 0x00000004;
constexpr uint32_t LINEMEDIAMODE_AUTOMATEDVOICE = 0x00000008;
constexpr uint32_t LINEMEDIAMODE_DATAMODEM = 0x00000010;
constexpr uint32_t LINEMEDIAMODE_G3FAX = 0x00000020;

// Call privileges.
constexpr uint32_t LINECALLPRIVILEGE_NONE = 0x00000001;
constexpr uint32_t LINECALLPRIVILEGE_MONITOR = 0x00000002;
constexpr uint32_t LINECALLPRIVILEGE_OWNER = 0x00000004;

// Line device states (lineSetStatusMessages, LINE_LINEDEVSTATE p1).
constexpr uint32_t LINEDEVSTATE_OTHER = 0x00000001;
constexpr uint32_t LINEDEVSTATE_RINGING = 0x00000002;
constexpr uint32_t LINEDEVSTATE_CONNECTED = 0x00000004;
constexpr uint32_t LINEDEVSTATE_DISCONNECTED = 0x00000008;
constexpr uint32_t LINEDEVSTATE_INSERVICE = 0x00000040;
constexpr uint32_t LINEDEVSTATE_OUTOFSERVICE = 0x00000080;
constexpr uint32_t LINEDEVSTATE_OPEN = 0x00000200;
constexpr uint32_t LINEDEVSTATE_CLOSE = 0x00000400;
constexpr uint32_t LINEDEVSTATE_REINIT = 0x00040000;
constexpr uint32_t LINEDEVSTATE_REMOVED = 0x01000000;
constexpr uint32_t LINEDEVSTATE_ALL = 0x01FFFFFF;

// Call info fields (LINE_CALLINFO p1).
constexpr uint32_t LINECALLINFOSTATE_OTHER = 0x00000001;
constexpr uint32_t LINECALLINFOSTATE_MEDIAMODE = 0x00000010;
constexpr uint32_t LINECALLINFOSTATE_ORIGIN = 0x00000100;
constexpr uint32_t LINECALLINFOSTATE_CALLERID = 0x00008000;
constexpr uint32_t LINECALLINFOSTATE_CALLEDID = 0x00010000;

// Party id flags (LineCallInfo::callerIdFlags).
constexpr uint32_t LINECALLPARTYID_BLOCKED = 0x00000001;
constexpr uint32_t LINECALLPARTYID_OUTOFAREA = 0x00000002;
constexpr uint32_t LINECALLPARTYID_NAME = 0x00000004;
constexpr uint32_t LINECALLPARTYID_ADDRESS = 0x00000008;
constexpr uint32_t LINECALLPARTYID_PARTIAL = 0x00000010;
constexpr uint32_t LINECALLPARTYID_UNKNOWN = 0x00000020;
constexpr uint32_t LINECALLPARTYID_UNAVAILABLE = 0x00000040;

// Call origins.
constexpr uint32_t LINECALLORIGIN_OUTBOUND = 0x00000001;
constexpr uint32_t LINECALLORIGIN_INBOUND = 0x00000080;

// Call features (LineCallStatus::callFeatures).
constexpr uint32_t LINECALLFEATURE_ACCEPT = 0x00000001;
constexpr uint32_t LINECALLFEATURE_ANSWER = 0x00000004;
constexpr uint32_t LINECALLFEATURE_DIAL = 0x00000040;
constexpr uint32_t LINECALLFEATURE_DROP = 0x00000080;
constexpr uint32_t LINECALLFEATURE_GENERATEDIGITS = 0x00000200;
constexpr uint32_t LINECALLFEATURE_GENERATETONE = 0x00000400;
constexpr uint32_t LINECALLFEATURE_MONITORDIGITS = 0x00001000;

constexpr uint32_t LINEDIGITMODE_PULSE = 0x00000001;
constexpr uint32_t LINEDIGITMODE_DTMF = 0x00000002;
constexpr uint32_t LINEDIGITMODE_DTMFEND = 0x00000004;

constexpr uint32_t LINEGENERATETERM_DONE = 0x00000001;
constexpr uint32_t LINEGENERATETERM_CANCEL = 0x00000002;

constexpr uint32_t LINECALLSELECT_LINE = 0x00000001;
constexpr uint32_t LINECALLSELECT_ADDRESS = 0x00000002;
constexpr uint32_t LINECALLSELECT_CALL = 0x00000004;

constexpr uint32_t LINEBEARERMODE_VOICE = 0x00000001;

constexpr uint32_t STRINGFORMAT_ASCII = 0x00000001;
constexpr uint32_t STRINGFORMAT_DBCS = 0x00000002;
constexpr uint32_t STRINGFORMAT_UNICODE = 0x00000003;
constexpr uint32_t STRINGFORMAT_BINARY = 0x00000004;

// Phone constants.
constexpr uint32_t PHONEHOOKSWITCHDEV_HANDSET = 0x00000001;
constexpr uint32_t PHONEHOOKSWITCHDEV_SPEAKER = 0x00000002;
constexpr uint32_t PHONEHOOKSWITCHDEV_HEADSET = 0x00000004;

constexpr uint32_t PHONEHOOKSWITCHMODE_ONHOOK = 0x00000001;
constexpr uint32_t PHONEHOOKSWITCHMODE_MIC = 0x00000002;
constexpr uint32_t PHONEHOOKSWITCHMODE_SPEAKER = 0x00000004;
constexpr uint32_t PHONEHOOKSWITCHMODE_MICSPEAKER = 0x00000008;
constexpr uint32_t PHONEHOOKSWITCHMODE_UNKNOWN = 0x00000010;

constexpr uint32_t PHONEPRIVILEGE_MONITOR = 0x00000001;
constexpr uint32_t PHONEPRIVILEGE_OWNER = 0x00000002;

constexpr uint32_t PHONESTATE_OTHER = 0x00000001;
constexpr uint32_t PHONESTATE_CONNECTED = 0x00000002;
constexpr uint32_t PHONESTATE_DISCONNECTED = 0x00000004;
constexpr uint32_t PHONESTATE_OWNER = 0x00000008;
constexpr uint32_t PHONESTATE_MONITORS = 0x00000010;
constexpr uint32_t PHONESTATE_DISPLAY = 0x00000020;
constexpr uint32_t PHONESTATE_LAMP = 0x00000040;
constexpr uint32_t PHONESTATE_RINGMODE = 0x00000080;
constexpr uint32_t PHONESTATE_RINGVOLUME = 0x00000100;
constexpr uint32_t PHONESTATE_HANDSETHOOKSWITCH = 0x00000200;
constexpr uint32_t PHONESTATE_HANDSETVOLUME = 0x00000400;
constexpr uint32_t PHONESTATE_HANDSETGAIN = 0x00000800;
constexpr uint32_t PHONESTATE_SPEAKERHOOKSWITCH = 0x00001000;
constexpr uint32_t PHONESTATE_SPEAKERVOLUME = 0x00002000;
constexpr uint32_t PHONESTATE_SPEAKERGAIN = 0x00004000;
constexpr uint32_t PHONESTATE_HEADSETHOOKSWITCH = 0x00008000;
constexpr uint32_t PHONESTATE_HEADSETVOLUME = 0x00010000;
constexpr uint32_t PHONESTATE_HEADSETGAIN = 0x00020000;
constexpr uint32_t PHONESTATE_SUSPEND = 0x00040000;
constexpr uint32_t PHONESTATE_RESUME = 0x00080000;
constexpr uint32_t PHONESTATE_DEVSPECIFIC = 0x00100000;
constexpr uint32_t PHONESTATE_REINIT = 0x00200000;
constexpr uint32_t PHONESTATE_CAPSCHANGE = 0x00400000;
constexpr uint32_t PHONESTATE_REMOVED = 0x00800000;

// Records.
struct LineExtensionId {
    uint32_t id0 = 0, id1 = 0, id2 = 0, id3 = 0;
};

struct LineDevCaps {
    std::string lineName;     // the device name; stable from run to run
    std::string providerInfo; // "Voice modem" and the modem's identification
    uint32_t permanentLineId = 0;
    uint32_t numAddresses = 1;
    uint32_t mediaModes = 0; // LINEMEDIAMODE_*: AUTOMATEDVOICE when the modem has voice class 8
    uint32_t bearerModes = LINEBEARERMODE_VOICE;
    uint32_t maxRate = 0;
};

struct LineCallParams {
    uint32_t bearerMode = 0;
    uint32_t minRate = 0;
    uint32_t maxRate = 0;
    uint32_t mediaMode = 0;
};

struct LineCallInfo {
    uint32_t callerIdFlags = 0; // LINECALLPARTYID_*
    std::string callerIdName;
    std::string callerIdNumber;
    uint32_t origin = 0; // LINECALLORIGIN_*
    uint32_t mediaMode = 0;
    uint32_t callStates = 0;  // states the call can have
    std::string dialedNumber; // outgoing calls: the dial string as sent
    std::string callerIdDate; // "MMDD" from the caller-ID block, when given
    std::string callerIdTime; // "HHMM"
};

struct LineCallStatus {
    uint32_t callState = 0;
    uint32_t callStateMode = 0;
    uint32_t callPrivilege = 0;
    uint32_t callFeatures = 0; // LINECALLFEATURE_*
};

// lineGetID's answer. "wave/out" and "wave/in": STRINGFORMAT_BINARY, 4 bytes little-endian =
// the line's wave device id (kLineWaveDeviceBase + line device id, see platform/wave/LineAudio.h).
// "tapi/phone": STRINGFORMAT_BINARY, the phone device id. "comm/datamodem/portname": ASCII path.
struct VarString {
    uint32_t stringFormat = 0;
    QByteArray data;
};

struct PhoneCaps {
    std::string phoneName;
    uint32_t hookSwitchDevs = 0;         // PHONEHOOKSWITCHDEV_*
    uint32_t speakerHookSwitchModes = 0; // PHONEHOOKSWITCHMODE_*: MICSPEAKER when speakerphone
    uint32_t handsetHookSwitchModes = 0;
    uint32_t phoneStates = 0;
};

// Line side. Device ids are 0 .. numDevs-1 as lineInitialize reported them.
int32_t lineInitialize(HLINEAPP *hLineApp, LineCallback callback, const char *appName,
                       uint32_t *numDevs);
int32_t lineShutdown(HLINEAPP hLineApp);
// Only 1.4 is accepted: a range without 0x00010004 gives LINEERR_INCOMPATIBLEAPIVERSION.
int32_t lineNegotiateAPIVersion(HLINEAPP hLineApp, uint32_t deviceId, uint32_t apiLowVersion,
                                uint32_t apiHighVersion, uint32_t *apiVersion,
                                LineExtensionId *extensionId);
int32_t lineGetDevCaps(HLINEAPP hLineApp, uint32_t deviceId, uint32_t apiVersion,
                       uint32_t extVersion, LineDevCaps *caps);
// Opens the device (initialises the modem). Privileges: MONITOR and/or OWNER (NONE alone for
// outgoing only). A media mode set with AUTOMATEDVOICE on a modem without voice gives
// LINEERR_INVALMEDIAMODE.
int32_t lineOpen(HLINEAPP hLineApp, uint32_t deviceId, HLINE *hLine, uint32_t apiVersion,
                 uint32_t extVersion, uintptr_t callbackInstance, uint32_t privileges,
                 uint32_t mediaModes, const LineCallParams *params);
int32_t lineClose(HLINE hLine);
int32_t lineSetStatusMessages(HLINE hLine, uint32_t lineStates, uint32_t addressStates);

// Asynchronous (request id, then LINE_REPLY).
int32_t lineAccept(HCALL hCall, const char *userUserInfo, uint32_t size);
int32_t lineAnswer(HCALL hCall, const char *userUserInfo, uint32_t size);
int32_t lineDrop(HCALL hCall, const char *userUserInfo, uint32_t size);
// destAddress: digits and the modem's modifiers (W wait for dial tone, ',' pause, '@' quiet
// answer, '!' flash, ';' stay in command state). Null: go off hook without dialling.
int32_t lineMakeCall(HLINE hLine, HCALL *hCall, const char *destAddress, uint32_t countryCode,
                     const LineCallParams *params);

// Synchronous start, LINE_GENERATE (p1 = LINEGENERATETERM_DONE / _CANCEL) when the tones have
// been sent. "!" in digits is a hook flash. duration 0 = the line's default.
int32_t lineGenerateDigits(HCALL hCall, uint32_t digitMode, const char *digits, uint32_t duration);
// Touch tones heard on the call then arrive as LINE_MONITORDIGITS; 0 stops it.
int32_t lineMonitorDigits(HCALL hCall, uint32_t digitModes);
int32_t lineGetCallInfo(HCALL hCall, LineCallInfo *info);
int32_t lineGetCallStatus(HCALL hCall, LineCallStatus *status);
// callSelect LINECALLSELECT_LINE (hCall ignored) or LINECALLSELECT_CALL (hLine ignored).
int32_t lineGetID(HLINE hLine, uint32_t addressId, HCALL hCall, uint32_t callSelect,
                  VarString *deviceId, const char *deviceClass);
// Releases the handle of an idle call (calls still active are dropped first).
int32_t lineDeallocateCall(HCALL hCall);

// Phone side: one phone device per line device, same ids.
int32_t phoneInitialize(HPHONEAPP *hPhoneApp, PhoneCallback callback, const char *appName,
                        uint32_t *numDevs);
int32_t phoneShutdown(HPHONEAPP hPhoneApp);
int32_t phoneNegotiateAPIVersion(HPHONEAPP hPhoneApp, uint32_t deviceId, uint32_t apiLowVersion,
                                 uint32_t apiHighVersion, uint32_t *apiVersion,
                                 LineExtensionId *extensionId);
int32_t phoneGetDevCaps(HPHONEAPP hPhoneApp, uint32_t deviceId, uint32_t apiVersion,
                        uint32_t extVersion, PhoneCaps *caps);
int32_t phoneOpen(HPHONEAPP hPhoneApp, uint32_t deviceId, HPHONE *hPhone, uint32_t apiVersion,
                  uint32_t extVersion, uintptr_t callbackInstance, uint32_t privilege);
int32_t phoneClose(HPHONE hPhone);
// Asynchronous: PHONE_REPLY, then PHONE_STATE SPEAKERHOOKSWITCH. Speaker device only; modes
// MICSPEAKER (speakerphone on) and ONHOOK (off).
int32_t phoneSetHookSwitch(HPHONE hPhone, uint32_t hookSwitchDevs, uint32_t hookSwitchMode);
int32_t phoneGetHookSwitch(HPHONE hPhone, uint32_t *hookSwitchDevs);

// Device list. The line devices are found once per process, at the first lineInitialize or
// phoneInitialize; RefreshDevices finds them again (open lines keep working). Bounded in time.
void RefreshDevices();

} // namespace veltrin::tapi
