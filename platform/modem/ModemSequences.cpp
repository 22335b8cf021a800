/*
 * Turns the step tables into commands and learns the modem's capabilities from its answers.
 * StepCommand picks the V.253 or #CLS spelling and fills the tokens from ModemCaps. IsExpected
 * judges a result against a step's expectation. The handlers write into ModemCaps and may return a
 * branch table to run before the next step. kInit leads through +FCLASS=? into kVoiceSetup,
 * possibly #CLS=8, then kVoiceCaps, so codec, labels and the generation are set before sequences
 * such as kVoiceClass or kPickUp read them. Tables and handlers are file-local; only the Sequence
 * spans, StepCommand and IsExpected are visible outside.
 */
#include "platform/modem/ModemSequences.h"

namespace veltrin::modem {

std::optional<QByteArray> StepCommand(const Step &step, const ModemCaps &caps,
                                      const QByteArray &arg) {
    // The #CLS spelling is used only when the modem took #CLS=8 (hashCommands) and the step has
    // one. A null hashCommand means both generations share the V.253 text, e.g. ATH0 in kHangUp.
    QByteArray c(caps.hashCommands && step.hashCommand ? step.hashCommand : step.command);
    if (c.contains("{codec}")) {
        // codecId keeps its default of -1 until StoreCodec runs, so a {codec} step is skipped
        // rather than sent with the token left in.
        if (caps.codecId < 0) return std::nullopt;
        c.replace("{codec}", QByteArray::number(caps.codecId));
    }
    if (c.contains("{speaker}")) {
        // speakerLabel is negative when StoreLabels found no speakerphone label, e.g.
        // kSpeakerLabel then yields nullopt.
        if (caps.speakerLabel < 0) return std::nullopt;
        c.replace("{speaker}", QByteArray::number(caps.speakerLabel));
    }
    // These tokens always have a value, so they are replaced unconditionally; a command without
    // the token is left unchanged. Example: with hashCid true, "AT{cid}=1" becomes "AT#CID=1",
    // otherwise "AT+VCID=1".
    c.replace("{rate}", QByteArray::number(caps.rate));
    c.replace("{line}", QByteArray::number(caps.lineLabel));
    c.replace("{cid}", caps.hashCid ? "#CID" : "+VCID");
    // {arg} is replaced last, so brace text inside the argument is not expanded by the
    // replacements above.
    c.replace("{arg}", arg);
    return c;
}

bool IsExpected(Expect expect, Result r) {
    switch (expect) {
    case Expect::Ok: return r == Result::Ok;
    // OK, VCON and CONNECT all count as off hook; every other result, including Result::None after
    // silence, is unexpected.
    case Expect::Connected: return r == Result::Ok || r == Result::Vcon || r == Result::Connect;
    }
    // Reached only for an Expect value outside the enumerators, which is never treated as
    // expected.
    return false;
}

namespace {

// ---- What the answers teach -------------------------------------------------------------------

Outcome StoreModel(ModemCaps &caps, const StepAnswer &a) {
    // The first answer line from +GMM overwrites any earlier ident, trimmed of surrounding
    // whitespace.
    if (a.expected && !a.lines.isEmpty()) caps.ident = a.lines.first().trimmed();
    return {};
}

Outcome StoreIdentIfUnknown(ModemCaps &caps, const StepAnswer &a) {
    // ATI runs after +GMM in kInit and kProbe, so its answer is kept only when +GMM gave nothing
    // or was refused.
    if (caps.ident.isEmpty() && a.expected && !a.lines.isEmpty())
        caps.ident = a.lines.first().trimmed();
    return {};
}

// Declared ahead because the tables below name these handlers, and some handlers return those
// tables as branches.
Outcome SetUpVoiceIfListed(ModemCaps &caps, const StepAnswer &a);
Outcome ProbeVoiceIfListed(ModemCaps &caps, const StepAnswer &a);
Outcome TryHashClass(ModemCaps &caps, const StepAnswer &a);
Outcome TakeHashClass(ModemCaps &caps, const StepAnswer &a);
Outcome ReadVoiceCapsIfVoice(ModemCaps &caps, const StepAnswer &a);
Outcome StoreCodec(ModemCaps &caps, const StepAnswer &a);
Outcome StoreLabels(ModemCaps &caps, const StepAnswer &a);
Outcome NoteHashCid(ModemCaps &caps, const StepAnswer &a);
Outcome TryHashCid(ModemCaps &caps, const StepAnswer &a);
Outcome TakeHashCid(ModemCaps &caps, const StepAnswer &a);

// ---- Tables -----------------------------------------------------------------------------------
// A bare AT closes a group of steps: its answer shows the modem has settled before the next
// group, and whatever the group decided (class, generation) holds from there on.

constexpr Step kHashClass[] = {
    {.command = "AT#CLS=8", .then = TakeHashClass},
};

// Run only from TryHashCid, after the +VCID form of the idle-class caller ID step was refused.
constexpr Step kHashCid[] = {
    {.command = "AT#CID=1", .then = TakeHashCid},
};

// Codec, labels, then the voice settings. Settings must be answered: a modem that takes the
// capability questions but falls silent on a setting is not usable.
constexpr Step kVoiceCaps[] = {
    {.command = "AT+VSM=?", .hashCommand = "AT#VSM=?", .then = StoreCodec},
    {.command = "AT+VLS=?", .hashCommand = "AT#VLS=?", .then = StoreLabels},
    {.command = "AT"},
    {.command = "AT+VSM={codec},8000",
     .hashCommand = "AT#VSM={codec},8000",
     .silence = Silence::Fail},
    {.command = "AT+VSD=128,50", .hashCommand = "AT#VSD=128,50", .silence = Silence::Fail},
    {.command = "AT+VGT=128", .hashCommand = "AT#VGT=128", .silence = Silence::Fail},
    {.command = "AT+VGR=128", .hashCommand = "AT#VGR=128", .silence = Silence::Fail},
    {.command = "AT+VIT=0", .hashCommand = "AT#VIT=0", .silence = Silence::Fail},
    {.command = "AT+VNH=0", .hashCommand = "AT#VNH=0", .silence = Silence::Fail},
    {.command = "AT+VTD=10", .hashCommand = "AT#VTD=10", .silence = Silence::Fail},
    {.command = "AT+VRA=40", .hashCommand = "AT#VRA=40", .silence = Silence::Fail},
    {.command = "AT+VRN=10", .hashCommand = "AT#VRN=10", .silence = Silence::Fail},
    // Caller ID in the voice class; a modem that refuses +VCID takes #CID.
    {.command = "AT+VCID=1", .then = NoteHashCid},
    {.command = "AT+FCLASS=0", .hashCommand = "AT#CLS=0", .silence = Silence::Fail},
};

// Class 8 (or the older #CLS=8), then the voice capabilities when either was taken.
constexpr Step kVoiceSetup[] = {
    {.command = "AT+FCLASS=8", .then = TryHashClass},
    {.command = "AT", .then = ReadVoiceCapsIfVoice},
};

// The first AT is resent once on silence, and echo off and verbose results must be answered.
// Identification and the class query may be refused without failing. The bare ATs close the voice
// group and the caller ID step.
constexpr Step kInit[] = {
    {.command = "AT", .silence = Silence::RetryThenFail},
    {.command = "ATE0", .silence = Silence::Fail},
    {.command = "ATQ0V1", .silence = Silence::Fail},
    {.command = "AT+GMM", .then = StoreModel},
    {.command = "ATI", .then = StoreIdentIfUnknown},
    {.command = "AT+FCLASS=?", .then = SetUpVoiceIfListed},
    {.command = "AT"},
    // Caller ID on in the idle class too (some modems keep it per class).
    {.command = "AT{cid}=1", .then = TryHashCid},
    {.command = "AT"},
};

// Enters class 8 only to read the +VLS labels and returns to class 0; it has no #CLS spelling and
// sets no codec.
constexpr Step kProbeVoice[] = {
    {.command = "AT+FCLASS=8"},
    {.command = "AT+VLS=?", .then = StoreLabels},
    {.command = "AT+FCLASS=0"},
};

// Unlike kInit, no step fails on silence and no codec or caller ID is set; a voice modem branches
// into kProbeVoice.
constexpr Step kProbe[] = {
    {.command = "ATE0"},
    {.command = "AT+GMM", .then = StoreModel},
    {.command = "ATI", .then = StoreIdentIfUnknown},
    {.command = "AT+FCLASS=?", .then = ProbeVoiceIfListed},
};

// {rate} is caps.rate, which StoreCodec sets to 8000; the codec step is skipped when no codec id
// was learnt.
constexpr Step kVoiceClass[] = {
    {.command = "AT+FCLASS=8", .hashCommand = "AT#CLS=8"},
    {.command = "AT+VSM={codec},{rate}", .hashCommand = "AT#VSM={codec},{rate}"},
};

constexpr Step kVoiceClassOnly[] = {
    {.command = "AT+FCLASS=8", .hashCommand = "AT#CLS=8"},
};

// The #CLS generation answers in class 8 with ATA; V.253 modems go off hook with +VLS.
constexpr Step kPickUp[] = {
    {.command = "AT+VLS={line}", .hashCommand = "ATA", .expect = Expect::Connected},
};

// Wait::Dial uses the line's dial timeout in place of the command timeout.
constexpr Step kDial[] = {
    {.command = "ATD{arg}", .expect = Expect::Connected, .wait = Wait::Dial},
};

// Releases the voice line label, hangs up, returns to the idle class and switches caller ID on
// again there.
constexpr Step kHangUp[] = {
    {.command = "AT+VLS=0", .hashCommand = "AT#VLS=0"},
    {.command = "ATH0"},
    {.command = "AT+FCLASS=0", .hashCommand = "AT#CLS=0"},
    {.command = "AT{cid}=1"},
};

// kHangUp without ATH0, for a line taken only by the speakerphone.
constexpr Step kSpeakerRelease[] = {
    {.command = "AT+VLS=0", .hashCommand = "AT#VLS=0"},
    {.command = "AT+FCLASS=0", .hashCommand = "AT#CLS=0"},
    {.command = "AT{cid}=1"},
};

constexpr Step kSpeakerMute[] = {
    {.command = "AT+VSP=0", .hashCommand = "AT#VSP=0"},
};

// Expect::Connected, so OK, VCON or CONNECT all count as success; skipped when no speakerphone
// label is known.
constexpr Step kSpeakerLabel[] = {
    {.command = "AT+VLS={speaker}", .hashCommand = "AT#VLS={speaker}", .expect = Expect::Connected},
};

constexpr Step kSpeakerOn[] = {
    {.command = "AT+VSP=1", .hashCommand = "AT#VSP=1"},
};

constexpr Step kSpeakerToLine[] = {
    {.command = "AT+VLS={line}", .hashCommand = "AT#VLS={line}"},
};

constexpr Step kSettle[] = {
    {.command = "AT"},
};

// Rockwell-style modems count the beep in tenths of a second.
constexpr Step kBeep[] = {
    {.command = "AT+VTS=[933,,150]", .hashCommand = "AT#VTS=[933,0,15]", .extraMs = 2000},
};

// ---- Handlers that choose -------------------------------------------------------------------

Outcome SetUpVoiceIfListed(ModemCaps &caps, const StepAnswer &a) {
    // voice is reset before the scan, so a modem checked again does not keep an earlier true; any
    // answer line that ClassListHasVoice accepts sets it.
    caps.voice = false;
    if (a.expected)
        for (const QByteArray &x : a.lines)
            caps.voice = caps.voice || ClassListHasVoice(x);
    // A voice modem runs kVoiceSetup before the AT that follows +FCLASS=? in kInit.
    return caps.voice ? Outcome{kVoiceSetup} : Outcome{};
}

Outcome ProbeVoiceIfListed(ModemCaps &caps, const StepAnswer &a) {
    // Same detection as in initialisation, but the branch it returns is discarded in favour of the
    // lighter kProbeVoice.
    SetUpVoiceIfListed(caps, a);
    return caps.voice ? Outcome{kProbeVoice} : Outcome{};
}

// A modem that refuses +FCLASS=8 may be of the older generation.
Outcome TryHashClass(ModemCaps &, const StepAnswer &a) {
    // A refused +FCLASS=8 inserts #CLS=8 before the bare AT, so ReadVoiceCapsIfVoice sees the
    // final voice flag.
    return a.expected ? Outcome{} : Outcome{kHashClass};
}

Outcome TakeHashClass(ModemCaps &caps, const StepAnswer &a) {
    // An accepted #CLS=8 switches every later step to its hashCommand; refusal of both forms
    // clears voice, so kVoiceCaps is skipped.
    if (a.expected)
        caps.hashCommands = true;
    else
        caps.voice = false;
    return {};
}

Outcome ReadVoiceCapsIfVoice(ModemCaps &caps, const StepAnswer &) {
    // Runs on the bare AT after the class steps, so voice reflects both the +FCLASS=? listing and
    // TakeHashClass.
    return caps.voice ? Outcome{kVoiceCaps} : Outcome{};
}

Outcome StoreCodec(ModemCaps &caps, const StepAnswer &a) {
    // Collects every line ParseVsmLine accepts and lets ChooseCodec pick one for 8000 Hz; a
    // refused query leaves the list empty and reaches the fallback.
    QList<VsmEntry> codecs;
    if (a.expected)
        for (const QByteArray &x : a.lines)
            if (auto e = ParseVsmLine(x)) codecs.append(*e);
    if (auto c = ChooseCodec(codecs, 8000)) {
        caps.codec = c->codec;
        caps.codecId = c->id;
    } else {
        // Nothing listed that we know: the common default.
        caps.codec = Codec::U8;
        // After the fallback codecId is 1, so {codec} steps are no longer skipped for lack of an
        // id.
        caps.codecId = 1;
    }
    // Fixed at 8000 on both branches, matching the 8000 in the +VSM setting step of kVoiceCaps.
    caps.rate = 8000;
    return {};
}

Outcome StoreLabels(ModemCaps &caps, const StepAnswer &a) {
    QList<VlsEntry> labels;
    if (a.expected)
        for (const QByteArray &x : a.lines)
            if (auto e = ParseVlsLine(x)) labels.append(*e);
    // Both labels are reassigned even from an empty list after a refused query; speakerphone is
    // true only for a non-negative speaker label.
    caps.lineLabel = LineLabel(labels);
    caps.speakerLabel = SpeakerphoneLabel(labels);
    caps.speakerphone = caps.speakerLabel >= 0;
    return {};
}

Outcome NoteHashCid(ModemCaps &caps, const StepAnswer &a) {
    // A refused AT+VCID=1 in class 8 marks a #CID modem, so the later {cid} step in kInit sends
    // AT#CID=1 directly.
    if (!a.expected) caps.hashCid = true;
    return {};
}

Outcome TryHashCid(ModemCaps &caps, const StepAnswer &a) {
    // Branches only when the +VCID form was refused; with hashCid already set the refused command
    // was #CID itself and nothing else is tried.
    return !a.expected && !caps.hashCid ? Outcome{kHashCid} : Outcome{};
}

Outcome TakeHashCid(ModemCaps &caps, const StepAnswer &a) {
    // Only an accepted AT#CID=1 sets hashCid, so later {cid} steps in kHangUp and kSpeakerRelease
    // use the spelling that worked.
    if (a.expected) caps.hashCid = true;
    return {};
}

} // namespace

// Each Sequence spans its constexpr table, so its length is the table's element count.
const Sequence kProbeSequence{kProbe};
const Sequence kInitSequence{kInit};
const Sequence kVoiceClassSequence{kVoiceClass};
const Sequence kVoiceClassOnlySequence{kVoiceClassOnly};
const Sequence kPickUpSequence{kPickUp};
const Sequence kDialSequence{kDial};
const Sequence kHangUpSequence{kHangUp};
const Sequence kSpeakerReleaseSequence{kSpeakerRelease};
const Sequence kSpeakerMuteSequence{kSpeakerMute};
const Sequence kSpeakerLabelSequence{kSpeakerLabel};
const Sequence kSpeakerOnSequence{kSpeakerOn};
const Sequence kSpeakerToLineSequence{kSpeakerToLine};
const Sequence kSettleSequence{kSettle};
const Sequence kBeepSequence{kBeep};

} // namespace veltrin::modem
