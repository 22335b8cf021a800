// The telephony session without a modem: failure texts, dial letters, the request table, the
// line and phone callbacks fed with synthetic messages, and the session over hand-driven line
// devices (device discovery, opening, caller identification).

#include "telephony/Ttapi.h"
#include "telephony/TelephonyTrace.h"

#include "tests/telephony/TelephonyTestUtil.h"
#include "tests/testlib/TestEnv.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace veltrin;
using namespace veltrin::tapi;
using veltrin::test::Events;

namespace {

// Both SetUp and TearDown install an empty device source, so a session in these tests only ever
// sees the fakes a test installs, and no reports are left over from a previous test.
class TtapiTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ClearReports();
        test::InstallNoDevices();
    }
    void TearDown() override {
        test::InstallNoDevices();
        test::ClearReports();
    }
};

// ---- failure texts ----------------------------------------------------------------------------

struct ErrorRow {
    // Shown kinds are 1, 2, 3, 4, 6 and 7, each with its own function label and table of reasons;
    // any other kind gives the label "Unknown" with "Unprocessed error".
    int kind;
    int32_t code;
    const char *label;
    const char *reason;
};

TEST_F(TtapiTest, LineErrorTextGivesEachKindsLabelAndReason) {
    // Codes outside a kind's table fall back to that kind's default: "unknown lineinit error" for
    // kind 1, and "Unknown" for kinds 2, 3, 6 and 7.
    const ErrorRow rows[] = {
        {1, LINEERR_NOMEM, "lineInit", "lineinit error"},
        {1, LINEERR_NOMULTIPLEINSTANCE, "lineInit", "lineinit error"},
        {1, LINEERR_BADDEVICEID, "lineInit", "unknown lineinit error"},
        {2, LINEERR_ALLOCATED, "lineOpen", "Line already allocated"},
        {2, LINEERR_INVALMEDIAMODE, "lineOpen",
         "Invalid media mode - Modem probably not a voice modem"},
        {2, LINEERR_INVALPRIVSELECT, "lineOpen", "Invalid privledge's"},
        {2, LINEERR_RESOURCEUNAVAIL, "lineOpen", "Resource (modem) unavailable"},
        {2, LINEERR_REINIT, "lineOpen", "Reinitalize"},
        {2, LINEERR_INUSE, "lineOpen", "Unknown"},
        {3, LINEERR_INVALCALLSELECT, "lineGetID", "Invalid call select"},
        {3, LINEERR_UNINITIALIZED, "lineGetID", "Uninitialized"},
        {3, LINEERR_INVALDEVICECLASS, "lineGetID", "Unknown"},
        {4, LINEERR_INVALCALLSTATE, "MakeCall", "inval. callstate"},
        {4, LINEERR_DIALQUIET, "MakeCall", "dial quiet"},
        {4, LINEERR_ADDRESSBLOCKED, "MakeCall", "Address blocked"},
        {6, LINEERR_INVALCALLHANDLE, "Get call status failed reason:", "Invalid call handle"},
        {6, LINEERR_INUSE, "Get call status failed reason:", "Unknown"},
        {7, LINEERR_CALLUNAVAIL, "MakeCall", "Call unavailble"},
        {7, LINEERR_DIALQUIET, "MakeCall", "Dial quite"},
        {7, LINEERR_INVALADDRESS, "MakeCall", "Lineinit error"},
        {7, LINEERR_INVALPARAM, "MakeCall", "Lineinit error"},
        {7, LINEERR_OPERATIONUNAVAIL, "MakeCall", "Operation is unavailable"},
        {7, LINEERR_NOTOWNER, "MakeCall", "Unknown"},
        {0, LINEERR_NOMEM, "Unknown", "Unprocessed error"},
        {5, LINEERR_NOMEM, "Unknown", "Unprocessed error"},
        {8, LINEERR_NOMEM, "Unknown", "Unprocessed error"},
    };
    for (const ErrorRow &row : rows) {
        SCOPED_TRACE(testing::Message() << row.kind << " " << row.reason);
        TTapi t;
        std::string out;
        EXPECT_NE(t.LineErrorText(row.kind, row.code, &out), 0);
        EXPECT_EQ(t.LastError, row.reason);
        // For example, kind 2 with LINEERR_ALLOCATED gives "Error calling TAPI function
        // lineOpen\rReason: Line already allocated\rCode: " followed by the code as a signed long.
        EXPECT_EQ(out, std::string("Error calling TAPI function ") + row.label +
                           "\rReason: " + row.reason + "\rCode: " + std::to_string(long(row.code)));
        // Without a buffer only the reason is kept.
        TTapi u;
        EXPECT_NE(u.LineErrorText(row.kind, row.code, nullptr), 0);
        EXPECT_EQ(u.LastError, row.reason);
    }
}

TEST_F(TtapiTest, DigitFailureOutsideItsTableMakesNoText) {
    TTapi t;
    std::string out = "untouched";
    // Kind 4 alone has no default: a code outside its table returns 0 and writes neither the
    // buffer nor LastError.
    EXPECT_EQ(t.LineErrorText(4, LINEERR_BADDEVICEID, &out), 0);
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(t.LastError, "Unknown"); // as constructed
}

TEST_F(TtapiTest, PhoneErrorTextNamesTheSpeakerphone) {
    const std::pair<int32_t, const char *> rows[] = {
        {PHONEERR_BADDEVICEID, "bad device id"},
        {PHONEERR_INVALAPPHANDLE, "invalid handle"},
        {PHONEERR_NODEVICE, "no device"},
        {PHONEERR_UNINITIALIZED, "uninitialized"},
        {PHONEERR_INUSE, "unknown"},
    };
    for (const auto &[code, reason] : rows) {
        TTapi t;
        std::string out;
        // Unlike the line texts, the buffer gets the bare reason, and LastError gets it behind the
        // speakerphone prefix; an unlisted code reads "unknown".
        EXPECT_EQ(t.PhoneErrorText(0, code, &out), 1);
        EXPECT_EQ(out, reason);
        EXPECT_EQ(t.LastError,
                  std::string("Phone failed. Function: Speaker phone Reason: ") + reason);
    }
}

// ---- dial letters -------------------------------------------------------------------------------

TEST(DialLetters, FollowTheTelephoneKeypad) {
    // Letters of either case follow the keypad, '~' becomes 'w', and every other character, an
    // empty string included, passes through unchanged.
    const std::pair<const char *, const char *> rows[] = {
        {"555-CALL", "555-2255"},
        {"abcdefghijklmnopqrstuvwxyz", "22233344455566677778889999"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "22233344455566677778889999"},
        {"9~555 1234", "9w555 1234"},
        {"w", "9"}, // a lower-case w is a letter: a wait must be written '~'
        {"*70,#1!@;", "*70,#1!@;"},
        {"", ""},
    };
    for (const auto &[in, out] : rows)
        EXPECT_EQ(ConvertDialLetters(in), out) << in;
}

// ---- request table ------------------------------------------------------------------------------

TEST_F(TtapiTest, RequestTableHoldsTenAndReportsTheEleventhAsUnknown) {
    TTapi t;
    test::Record(t);
    // Ten slots: the eleventh request is neither stored nor traced.
    for (int i = 1; i <= 11; ++i)
        t.PutRequest(100 + i, REQ_ACCEPT, ("Request " + std::to_string(i)).c_str());
    EXPECT_EQ(test::CountEvents(EV_TRACE), 10); // the eleventh is not recorded
    EXPECT_TRUE(test::HasEvent(EV_TRACE, "PutRequest 110 Request 10"));

    int kind = 0;
    // An id missing from the table reads "Unknown", with kind -1.
    EXPECT_EQ(t.FindRequest(111, &kind), "Unknown");
    EXPECT_EQ(kind, -1);
    EXPECT_EQ(t.FindRequest(103, &kind), "Request 3");
    EXPECT_EQ(kind, REQ_ACCEPT);

    test::ClearReports();
    // A reply is reported with code 12 whether or not its id is known; a nonzero second parameter
    // turns "Success for" into "Failed to".
    t.LineMessage(0, LINE_REPLY, 111, 0, 0);
    t.LineMessage(0, LINE_REPLY, 104, 0, 0);
    // The negative error code goes through uint32_t so the parameter carries it as an unsigned bit
    // pattern.
    t.LineMessage(0, LINE_REPLY, 105, uintptr_t(uint32_t(LINEERR_OPERATIONFAILED)), 0);
    ASSERT_EQ(Events().size(), 3u);
    EXPECT_TRUE(test::HasEvent(12, "\tSuccess for Unknown:111"));
    EXPECT_TRUE(test::HasEvent(12, "\tSuccess for Request 4:104"));
    EXPECT_TRUE(test::HasEvent(12, "\tFailed to Request 5:105"));

    // A completed request frees its slot for the next one.
    EXPECT_EQ(t.FindRequest(104, &kind), "Unknown");
    t.PutRequest(200, REQ_MAKE_CALL, "Line Make Call");
    EXPECT_EQ(t.FindRequest(200, &kind), "Line Make Call");
    EXPECT_EQ(kind, REQ_MAKE_CALL);
}

TEST_F(TtapiTest, AnswerCompletionRaisesAnsweredOnlyOnSuccess) {
    TTapi t;
    test::Record(t);
    t.PutRequest(7, REQ_ANSWER, "Answer Line");
    t.PutRequest(8, REQ_ANSWER, "Answer Line");
    test::ClearReports();
    // A successful answer reply is reported as EV_ANSWERED rather than code 12, with the same
    // text; a failed one stays under code 12.
    t.LineMessage(0, LINE_REPLY, 7, 0, 0);
    t.LineMessage(0, LINE_REPLY, 8, uintptr_t(uint32_t(LINEERR_OPERATIONFAILED)), 0);
    ASSERT_EQ(Events().size(), 2u);
    EXPECT_EQ(Events()[0].code, EV_ANSWERED);
    EXPECT_EQ(Events()[0].text, "\tSuccess for Answer Line:7");
    EXPECT_EQ(Events()[1].code, 12);
    EXPECT_EQ(Events()[1].text, "\tFailed to Answer Line:8");
}

TEST_F(TtapiTest, LongRequestLabelsAreCut) {
    TTapi t;
    const std::string label(100, 'x');
    t.PutRequest(9, REQ_ACCEPT, label.c_str());
    int kind;
    // Labels are cut to 63 characters, so 100 x's come back as 63.
    EXPECT_EQ(t.FindRequest(9, &kind), std::string(63, 'x'));
}

// ---- the line callback ------------------------------------------------------------------------

struct MessageRow {
    uint32_t msg;
    uintptr_t p1, p3;
    // When code is -1, no event at all is expected for the message.
    int code; // -1: nothing reported
    const char *text;
};

TEST_F(TtapiTest, LineMessagesBecomeEvents) {
    // LINE_MONITORDIGITS reports only the low byte, so 0x100|'#' gives "#". CONNECTED and
    // PROCEEDING are reported with p3 4 but not with 2, while DISCONNECTED is reported even with
    // 2. Message 99 and LINEDEVSTATE_CONNECTED report nothing.
    const MessageRow rows[] = {
        {LINE_ADDRESSSTATE, 0, 0, 0, "Address State"},
        {LINE_CLOSE, 0, 0, EV_LINE_CLOSED, "Line Close"},
        {LINE_DEVSPECIFIC, 1, 0, 4, "Device Specific"},
        {LINE_DEVSPECIFICFEATURE, 0, 0, 5, "Specific Feature"},
        {LINE_GATHERDIGITS, 0, 0, 6, "Gathering Digits"},
        {LINE_GENERATE, 1, 0, 7, "Line Generate"},
        {LINE_LINEDEVSTATE, LINEDEVSTATE_RINGING, 3, EV_RINGING, "Ringing"},
        {LINE_LINEDEVSTATE, LINEDEVSTATE_REINIT, 0, EV_REINIT, "Reinit"},
        {LINE_LINEDEVSTATE, LINEDEVSTATE_CONNECTED, 0, -1, ""},
        {LINE_MONITORDIGITS, '7', 0, EV_DIGIT, "7"},
        {LINE_MONITORDIGITS, 0x100 | '#', 0, EV_DIGIT, "#"},
        {LINE_MONITORMEDIA, 0, 0, 10, "Line Monitor Media"},
        {LINE_MONITORTONE, 0, 0, 11, "Line Monitor Tone"},
        {LINE_REQUEST, 0, 0, 13, "Line Request"},
        {99, 0, 0, -1, ""},
        {LINE_CALLSTATE, LINECALLSTATE_ACCEPTED, 4, 4, "Call State Accepted"},
        {LINE_CALLSTATE, LINECALLSTATE_DIALTONE, 4, 8, "Dial tone"},
        {LINE_CALLSTATE, LINECALLSTATE_DIALING, 4, EV_DIALING, "Call State Dialing"},
        {LINE_CALLSTATE, LINECALLSTATE_BUSY, 4, EV_BUSY, "Call State Busy"},
        {LINE_CALLSTATE, LINECALLSTATE_CONNECTED, 4, EV_CONNECTED, "Connected"},
        {LINE_CALLSTATE, LINECALLSTATE_CONNECTED, 2, -1, ""}, // watched only, no call owned
        {LINE_CALLSTATE, LINECALLSTATE_PROCEEDING, 4, EV_PROCEEDING, "Call State Proceeding"},
        {LINE_CALLSTATE, LINECALLSTATE_PROCEEDING, 2, -1, ""},
        {LINE_CALLSTATE, LINECALLSTATE_DISCONNECTED, 2, EV_DISCONNECTED, "Call State Disconnected"},
        {LINE_CALLSTATE, LINECALLSTATE_ONHOLD, 4, 0, "Unknown Call State"},
        {LINE_CALLSTATE, LINECALLSTATE_OFFERING, 2, 2,
         "Call State Offering - we don't own this call"},
    };
    for (const MessageRow &row : rows) {
        SCOPED_TRACE(testing::Message() << "msg " << row.msg << " p1 " << row.p1);
        TTapi t;
        test::Record(t);
        test::ClearReports();
        // Every row uses a fresh session with 42 as the handle, and none of them may set hCall.
        t.LineMessage(42, row.msg, row.p1, 0, row.p3);
        if (row.code < 0) {
            EXPECT_TRUE(Events().empty());
            continue;
        }
        ASSERT_EQ(Events().size(), 1u);
        EXPECT_EQ(Events()[0].code, row.code);
        EXPECT_EQ(Events()[0].text, row.text);
        EXPECT_EQ(t.hCall, 0u); // nothing here takes a call
    }
}

TEST_F(TtapiTest, OwnedOfferIsTakenOnceAndAccepted) {
    TTapi t;
    test::Record(t);
    // An offer with the owner privilege and no call yet is stored as hCall, marked offered, traced
    // with its handle, and then accepted.
    t.LineMessage(42, LINE_CALLSTATE, LINECALLSTATE_OFFERING, 0, LINECALLPRIVILEGE_OWNER);
    EXPECT_EQ(t.CallOffered, 1);
    EXPECT_EQ(t.hCall, 42u);
    EXPECT_TRUE(test::HasEvent(2, "Call State Offering - we own this call"));
    EXPECT_TRUE(test::HasEvent(0, "hCall is 42"));
    // No such call in the service: the accept fails and nothing is entered in the table.
    EXPECT_TRUE(test::HasEvent(2, "lineAccept failed"));

    // A second offer while a call is owned is traced but neither stored nor accepted.
    test::ClearReports();
    t.LineMessage(43, LINE_CALLSTATE, LINECALLSTATE_OFFERING, 0, LINECALLPRIVILEGE_OWNER);
    EXPECT_EQ(t.hCall, 42u);
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0].text, "Call State Offering - we own this call");

    // Connected while a call is owned is reported even without the owner bit.
    test::ClearReports();
    // CONNECTED with p3 0 is still reported, because hCall is already set.
    t.LineMessage(42, LINE_CALLSTATE, LINECALLSTATE_CONNECTED, 0, 0);
    EXPECT_TRUE(test::HasEvent(EV_CONNECTED, "Connected"));
}

TEST_F(TtapiTest, CallInfoOfACallNotOwnedIsOnlyTraced) {
    TTapi t;
    test::Record(t);
    // The session holds no call here, so no caller identification is reported and only these two
    // info lines are traced.
    t.LineMessage(42, LINE_CALLINFO, LINECALLINFOSTATE_CALLERID, 0, 0);
    std::vector<std::string> infos;
    for (const auto &e : Events())
        if (e.code == 1) infos.push_back(e.text);
    // The state of an unknown call reads as 0 (its failed query is traced with code 0).
    EXPECT_EQ(infos, (std::vector<std::string>{"Call Info Current State is 0 param1=32768",
                                               "Call info for a call we don't own"}));
    EXPECT_TRUE(test::CallerIds().empty());
}

TEST_F(TtapiTest, CallOperationsWithoutACallFailAtOnce) {
    TTapi t;
    test::Record(t);
    // With no call, each operation returns at once; Hangup returns 0 every time, never raises
    // EV_HUNG_UP, and traces its failure each time.
    EXPECT_EQ(t.Answer(), -1);
    EXPECT_EQ(t.Hangup(), 0);
    EXPECT_EQ(t.Hangup(), 0);
    EXPECT_EQ(t.DialDigits("123"), 0);
    EXPECT_EQ(t.Flash(), 0);
    EXPECT_EQ(t.IsConnected(), 0);
    EXPECT_EQ(t.IsCallOwner(), 0);
    EXPECT_EQ(t.CanAnswer(), 0);
    EXPECT_EQ(t.GetCallState(0), 0u);
    EXPECT_EQ(test::CountEvents(EV_HUNG_UP), 0);
    EXPECT_TRUE(test::HasEvent(0, "Hangup failed"));
    EXPECT_TRUE(test::HasEvent(0, "Answer async failed"));
    EXPECT_TRUE(test::HasEvent(0, "Dial failed"));
    EXPECT_TRUE(test::HasEvent(0, "Flash failed"));
    EXPECT_EQ(t.LastError, "bad handle");
}

// ---- the phone callback -------------------------------------------------------------------------

TEST_F(TtapiTest, PhoneMessagesGoToTheTraceOnly) {
    // code is the trace code that is expected, and -1 means nothing is traced at all.
    struct Row {
        uint32_t msg;
        uintptr_t p1, p2;
        int code;
        const char *text;
    };
    // PHONE_STATE is matched as a single value, so two bits set at once trace nothing, and the
    // trace code of a state is the state value itself. PHONE_REPLY with a nonzero p2 traces "Phone
    // Reply Failed".
    const Row rows[] = {
        {PHONE_BUTTON, 2, 0, 2, "Ringing"},
        {PHONE_BUTTON, 0x40000, 0, EV_REINIT, "Reinit"},
        {PHONE_BUTTON, 1, 0, -1, ""},
        {PHONE_CLOSE, 0, 0, 15, "Line Close"},
        {PHONE_DEVSPECIFIC, 0, 0, 16, "Phone Device specific"},
        {PHONE_REPLY, 5, 0, 17, "Phone Reply Success"},
        {PHONE_REPLY, 5, uintptr_t(uint32_t(PHONEERR_OPERATIONFAILED)), 17, "Phone Reply Failed"},
        {PHONE_STATE, PHONESTATE_SPEAKERHOOKSWITCH, 8, int(PHONESTATE_SPEAKERHOOKSWITCH),
         "State Speaker Hook Switch"},
        {PHONE_STATE, PHONESTATE_RINGVOLUME, 0, int(PHONESTATE_RINGVOLUME), "State Ringvolumn"},
        {PHONE_STATE, PHONESTATE_REINIT, 0, int(PHONESTATE_REINIT), "State ReInit"},
        {PHONE_STATE, PHONESTATE_REMOVED, 0, int(PHONESTATE_REMOVED), "State Removed"},
        {PHONE_STATE, PHONESTATE_LAMP | PHONESTATE_DISPLAY, 0, -1, ""}, // two bits at once
        {PHONE_CREATE, 0, 0, -1, ""},
        {PHONE_REMOVE, 0, 0, 20, "Line Close"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << "msg " << row.msg << " p1 " << row.p1);
        TTapi t;
        test::Record(t);
        test::ClearReports();
        t.PhoneMessage(7, row.msg, row.p1, row.p2, 0);
        // Phone messages never reach the event callback; they reach only the trace callback.
        EXPECT_TRUE(Events().empty());
        if (row.code < 0) {
            EXPECT_TRUE(test::Traces().empty());
            continue;
        }
        ASSERT_EQ(test::Traces().size(), 1u);
        EXPECT_EQ(test::Traces()[0].code, row.code);
        EXPECT_EQ(test::Traces()[0].text, row.text);
    }
}

TEST_F(TtapiTest, DefaultCallbacksKeepPhoneTracesOnly) {
    // The trace store is a process-wide singleton, so it is cleared first and this test counts
    // only its own lines.
    TTelephonyTrace::Instance().Clear();
    TTapi t;
    t.PhoneMessage(7, PHONE_REPLY, 1, 0, 0);
    t.LineMessage(7, LINE_ADDRESSSTATE, 0, 0, 0); // default event handler: nowhere
    // With the default callbacks, the phone reply lands in the trace store, while the line event
    // goes nowhere.
    EXPECT_EQ(TTelephonyTrace::Instance().Lines(),
              QStringList{QStringLiteral("Phone Reply Success")});
}

TEST(TelephonyTraceStore, KeepsTheLatestLines) {
    TTelephonyTrace &trace = TTelephonyTrace::Instance();
    trace.Clear();
    // Writing MaxLines + 10 lines, "0" onward, drops the oldest ten, so "10" is kept first and the
    // last line is MaxLines + 9.
    for (int i = 0; i < TTelephonyTrace::MaxLines + 10; ++i)
        TelephonyTrace(0, std::to_string(i).c_str());
    EXPECT_EQ(trace.Count(), TTelephonyTrace::MaxLines);
    EXPECT_EQ(trace.Lines().first(), QStringLiteral("10"));
    EXPECT_EQ(trace.Lines().last(), QString::number(TTelephonyTrace::MaxLines + 9));
    trace.Clear();
}

// ---- over hand-driven line devices --------------------------------------------------------------

TEST_F(TtapiTest, DevicesAreFoundByExactNameLowestIdFirst) {
    // "Twin" is given twice, at ids 1 and 2, to check which of the duplicates is found.
    test::InstallFakes({{"Modem A"}, {"Twin"}, {"Twin"}, {"0123456789"}});
    TTapi t;
    test::Record(t);
    EXPECT_EQ(t.Initialize(), 0);
    EXPECT_TRUE(test::HasEvent(0, "Init Line OK # Modems=4"));
    // A second Initialize returns 1 and reports nothing more, so there is still only one code 0
    // event.
    EXPECT_EQ(t.Initialize(), 1);
    EXPECT_EQ(test::CountEvents(0), 1);

    EXPECT_EQ(t.FindDevice("Twin"), 1);
    EXPECT_EQ(t.FindDevice("Modem A"), 0);
    // The match is on the exact full name: a different case or a prefix gives -1.
    EXPECT_EQ(t.FindDevice("modem a"), -1);
    EXPECT_EQ(t.FindDevice("Modem"), -1);
    EXPECT_EQ(t.LineApiVersion, TAPI_VERSION_1_4);

    char buffer[11];
    // The return value is the number of characters copied; the name is cut to size - 1 so the
    // terminator fits. "0123456789" is 10 characters, so a size of 11 gives 10, 10 gives 9 and 4
    // gives 3; an unknown id is negative.
    EXPECT_EQ(t.GetDeviceName(3, buffer, 11), 10);
    EXPECT_STREQ(buffer, "0123456789");
    EXPECT_EQ(t.GetDeviceName(3, buffer, 10), 9); // exactly the buffer size: cut to size - 1
    EXPECT_STREQ(buffer, "012345678");
    EXPECT_EQ(t.GetDeviceName(3, buffer, 4), 3);
    EXPECT_STREQ(buffer, "012");
    EXPECT_LT(t.GetDeviceName(9, buffer, 11), 0);
}

TEST_F(TtapiTest, GetDeviceNameInitialisesTheServiceItself) {
    test::InstallFakes({{"Only"}});
    TTapi t;
    test::Record(t);
    char buffer[64];
    // Initialises the service on its own and sets hLineApp, and does so without any report.
    EXPECT_EQ(t.GetDeviceName(0, buffer, sizeof buffer), 4);
    EXPECT_NE(t.hLineApp, 0u);
    EXPECT_TRUE(Events().empty()); // without reports
}

TEST_F(TtapiTest, OpenLineReportsAndChoosesMediaModes) {
    auto fakes = test::InstallFakes({{"Voice", true, true}, {"Data", false, false}});
    for (uint32_t id : {0u, 1u}) {
        SCOPED_TRACE(id);
        TTapi t;
        test::Record(t);
        ASSERT_EQ(t.Initialize(), 0);
        test::ClearReports();
        std::string error;
        ASSERT_EQ(t.OpenLine(id, &error), 0);
        EXPECT_TRUE(fakes[id]->open);
        // Follows the device's media modes: only the voice fake offers automated voice.
        EXPECT_EQ(t.SupportsAutomatedVoice(id), id == 0 ? 1 : 0);
        EXPECT_EQ(t.DeviceId, id);
        EXPECT_EQ(t.DeviceName, id == 0 ? "Voice" : "Data");
        ASSERT_GE(Events().size(), 3u);
        EXPECT_EQ(Events()[0].text, "Negotiated API to 1.4");
        EXPECT_EQ(Events()[1].code, EV_LINE_OPENED);
        EXPECT_EQ(Events()[1].text, id == 0 ? "Opened Voice" : "Opened Data");
        EXPECT_EQ(Events()[2].text, "lineSetStatusMessages OK");
        // While the line is open every request slot holds -1; after CloseLine each holds 0.
        for (const TTapiRequest &r : t.Requests)
            EXPECT_EQ(r.RequestId, -1);

        t.CloseLine();
        EXPECT_FALSE(fakes[id]->open);
        EXPECT_TRUE(test::HasEvent(0, "Closed line"));
        for (const TTapiRequest &r : t.Requests)
            EXPECT_EQ(r.RequestId, 0);
    }
}

TEST_F(TtapiTest, OpenFailuresAreTracedWithTheirText) {
    test::InstallFakes({{"Busy"}});
    TTapi first, second;
    test::Record(second);
    ASSERT_EQ(first.Initialize(), 0);
    ASSERT_EQ(first.OpenLine(0, nullptr), 0);
    ASSERT_EQ(second.Initialize(), 0);
    std::string error;
    // The device is already open in the first session, so the second session's open fails with the
    // full kind 2 text, traces that text under code 0, keeps the reason in LastError and leaves
    // hLine at 0.
    EXPECT_EQ(second.OpenLine(0, &error), LINEERR_ALLOCATED);
    EXPECT_EQ(error,
              "Error calling TAPI function lineOpen\rReason: Line already allocated\rCode: " +
                  std::to_string(long(LINEERR_ALLOCATED)));
    EXPECT_TRUE(test::HasEvent(0, error));
    EXPECT_EQ(second.LastError, "Line already allocated");
    EXPECT_EQ(second.hLine, 0u);

    error.clear();
    // Id 5 does not exist, so the open fails while negotiating the API, before the line is opened,
    // and gets a plain message instead.
    EXPECT_EQ(second.OpenLine(5, &error), LINEERR_BADDEVICEID);
    EXPECT_EQ(error, "Error negotiating API");
}

struct CallerIdRow {
    uint32_t flags;
    const char *name, *number;
    // When reported is false, no caller identification callback is expected for the row.
    bool reported;
    const char *reportedName, *reportedNumber;
};

TEST_F(TtapiTest, CallerIdentificationOfAnOwnedOffer) {
    // Blocked, out-of-area and unavailable callers are reported under their kind's name with ten
    // zeros, even when a number is given. A name without a number is reported with an empty
    // number; a number without a name is not reported.
    const CallerIdRow rows[] = {
        {LINECALLPARTYID_NAME | LINECALLPARTYID_ADDRESS, "JOHN DOE", "5551234", true, "JOHN DOE",
         "5551234"},
        {LINECALLPARTYID_NAME, "JANE", "", true, "JANE", ""},
        {LINECALLPARTYID_BLOCKED | LINECALLPARTYID_ADDRESS, "", "5551234", true, "Caller Blocked",
         "0000000000"},
        {LINECALLPARTYID_OUTOFAREA, "", "", true, "Out Of Area", "0000000000"},
        {LINECALLPARTYID_UNAVAILABLE, "", "", true, "Unavailable", "0000000000"},
        {LINECALLPARTYID_ADDRESS, "", "5551234", false, "", ""}, // a number without a name
    };
    auto fakes = test::InstallFakes({{"Voice"}});
    TTapi t;
    test::Record(t);
    ASSERT_EQ(t.Initialize(), 0);
    ASSERT_EQ(t.OpenLine(0, nullptr), 0);
    for (const CallerIdRow &row : rows) {
        SCOPED_TRACE(row.reportedName);
        test::ClearReports();
        // The ring makes the session take and accept the offered call; accepting completes on a
        // later turn of the loop, which is why the test waits for it.
        fakes[0]->Ring(1);
        ASSERT_TRUE(test::WaitFor(
            [] { return test::HasText("lineAccept OK") && test::CountEvents(EV_RINGING); }));
        EXPECT_NE(t.hCall, 0u);
        EXPECT_EQ(t.IsCallOwner(), 1);
        fakes[0]->GiveCallerId(row.flags, row.name, row.number);
        ASSERT_TRUE(test::WaitFor([] { return test::CountEvents(1) > 0; }));
        // The predicate never holds, so this serves only as a 50-unit pause that lets later
        // reports arrive before they are checked.
        test::WaitFor([] { return false; }, 50);
        if (row.reported) {
            ASSERT_EQ(test::CallerIds().size(), 1u);
            EXPECT_EQ(test::CallerIds()[0].flags, row.flags);
            EXPECT_EQ(test::CallerIds()[0].name, row.reportedName);
            EXPECT_EQ(test::CallerIds()[0].number, row.reportedNumber);
            EXPECT_TRUE(test::HasEvent(1, row.reportedName));
        } else {
            EXPECT_TRUE(test::CallerIds().empty());
        }
        // The machine hangs up; the line is closed and reopened for the next call.
        test::ClearReports();
        EXPECT_EQ(t.Hangup(), 1);
        ASSERT_TRUE(test::WaitFor([] { return test::CountEvents(EV_LINE_OPENED) == 1; }));
        EXPECT_TRUE(test::HasEvent(1, "Call State Idle"));
        EXPECT_EQ(t.CallOffered, 0);
        EXPECT_EQ(t.hCall, 0u);
    }
    // One open from OpenLine plus one reopen after each of the six rows gives 7.
    EXPECT_EQ(fakes[0]->opens, int(std::size(rows)) + 1);
}

TEST_F(TtapiTest, SpeakerphoneTestAndSwitching) {
    auto fakes = test::InstallFakes({{"Speaker", true, true}, {"Plain", true, false}});
    TTapi t;
    test::Record(t);
    ASSERT_EQ(t.Initialize(), 0);
    ASSERT_EQ(t.InitializePhone(), 0);
    ASSERT_EQ(t.OpenLine(0, nullptr), 0);
    test::ClearReports();
    // The test mode only checks the phone and sets the mode, reporting "this was a test", and
    // leaves no phone open.
    EXPECT_EQ(t.SetSpeakerphone(SPEAKER_TEST), 1);
    EXPECT_EQ(t.hPhone, 0u); // a test opens nothing
    EXPECT_TRUE(test::HasEvent(0, "Got ID for phone"));
    EXPECT_TRUE(test::HasEvent(0, "phone supports speaker phone"));
    EXPECT_TRUE(test::HasEvent(8, "set speaker phone success"));
    EXPECT_TRUE(test::HasEvent(0, "this was a test"));

    // On twice: the phone is closed and reopened each time, two requests are entered.
    test::ClearReports();
    EXPECT_EQ(t.SetSpeakerphone(SPEAKER_ON), 1);
    const uint32_t firstPhone = t.hPhone;
    // Each call closes the phone and opens it again, so hPhone changes every time, and each call
    // enters its own REQ_SET_HOOK request.
    EXPECT_EQ(t.SetSpeakerphone(SPEAKER_ON), 1);
    EXPECT_NE(t.hPhone, 0u);
    EXPECT_NE(t.hPhone, firstPhone);
    int requests = 0;
    for (const TTapiRequest &r : t.Requests)
        requests += r.RequestId > 0 && r.Kind == REQ_SET_HOOK;
    EXPECT_EQ(requests, 2);
    // The fake switches the speaker on the next turn of the loop, so the test waits until it has
    // switched.
    ASSERT_TRUE(test::WaitFor([&] { return fakes[0]->speakerOn; }));
    EXPECT_EQ(t.SetSpeakerphone(SPEAKER_OFF), 1);
    ASSERT_TRUE(test::WaitFor([&] { return !fakes[0]->speakerOn; }));
    // A mode other than the three named ones returns 0.
    EXPECT_EQ(t.SetSpeakerphone(7), 0);
    t.CloseLine();
    EXPECT_EQ(t.hPhone, 0u);

    // A modem without the speaker mode.
    TTapi u;
    test::Record(u);
    ASSERT_EQ(u.Initialize(), 0);
    ASSERT_EQ(u.InitializePhone(), 0);
    ASSERT_EQ(u.OpenLine(1, nullptr), 0);
    test::ClearReports();
    // Device 1 was created without a speakerphone, so the test mode fails and reports both why and
    // that it was only a test.
    EXPECT_EQ(u.SetSpeakerphone(SPEAKER_TEST), 0);
    EXPECT_TRUE(test::HasEvent(0, "phone does not support speaker phone"));
    EXPECT_TRUE(test::HasEvent(0, "set speaker phone failed"));
    EXPECT_TRUE(test::HasEvent(0, "this was a test"));

    // No line: no phone id.
    TTapi v;
    test::Record(v);
    test::ClearReports();
    // With no open line there is no phone id, so turning the speaker on fails at once.
    EXPECT_EQ(v.SetSpeakerphone(SPEAKER_ON), 0);
    EXPECT_TRUE(test::HasEvent(0, "Failed to get ID for phone"));
}

TEST_F(TtapiTest, ServiceClosingTheLineIsReported) {
    auto fakes = test::InstallFakes({{"Voice"}});
    TTapi t;
    test::Record(t);
    ASSERT_EQ(t.Initialize(), 0);
    ASSERT_EQ(t.OpenLine(0, nullptr), 0);
    test::ClearReports();
    // Unplugging closes the line from the device side, and the session reports the close and
    // clears hLine by itself.
    fakes[0]->Unplug();
    ASSERT_TRUE(test::WaitFor([] { return test::CountEvents(EV_LINE_CLOSED) == 1; }));
    EXPECT_TRUE(test::HasEvent(EV_LINE_CLOSED, "Line Close"));
    EXPECT_EQ(t.hLine, 0u);
    // Closing an already closed line still returns 1.
    EXPECT_EQ(t.CloseLine(), 1);
}

} // namespace
