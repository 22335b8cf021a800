#pragma once

// The modem's multi-step AT exchanges as tables: initialisation, answering, dialling, going on
// hook, the speakerphone. Each step is one command with the answer it expects, how long to wait
// and what to do with the answer (store a capability, choose a vendor variant, branch into
// another table). ModemLine runs them one step at a time; nothing here does I/O.
//
// Vendor variants: a step names the #CLS generation's spelling beside the V.253 one (chosen once
// the modem has refused +FCLASS=8), and the tokens below follow what the modem reported.

#include "platform/modem/AtParse.h"

#include <QByteArray>
#include <QList>

#include <optional>
#include <span>

namespace veltrin::modem {

struct ModemCaps {
    QByteArray ident;   // the +GMM / ATI answer
    bool voice = false; // class 8 listed
    bool speakerphone = false;
    Codec codec = Codec::None;
    int codecId = -1;
    int rate = 8000;
    int lineLabel = 1;
    int speakerLabel = -1;
    bool hashCommands = false; // #CLS / #VLS / #VTX generation
    bool hashCid = false;      // caller ID switched on with #CID
};

// What a step takes as a good answer.
enum class Expect {
    Ok,        // OK
    Connected, // OK, VCON or CONNECT: the line is off hook (answering, dialling, speakerphone)
};

// What happens when the modem does not answer a step in time. Outside initialisation a silent
// modem is always re-initialised by the line; this only decides what the sequence does first.
enum class Silence {
    GoOn,          // the step's handler sees Result::None, the sequence goes on
    Fail,          // the line fails: "The modem does not answer"
    RetryThenFail, // sent once more (a modem may swallow the first command after a stream)
};

// How long a step waits.
enum class Wait {
    Command, // the line's command timeout (plus extraMs)
    Dial,    // the line's dial timeout
};

struct StepAnswer {
    Result result = Result::None;
    bool expected = false; // result is what the step expects
    QList<QByteArray> lines;
};

struct Step;
using Sequence = std::span<const Step>;

// A handler's decision: go on with the next step, after running branch when it is not empty.
struct Outcome {
    Sequence branch{};
};

using Handler = Outcome (*)(ModemCaps &caps, const StepAnswer &answer);

struct Step {
    // The V.253 form. Tokens: {codec} the chosen codec id (the step is skipped without one),
    // {rate} the sample rate, {line} and {speaker} the +VLS labels (skipped without a
    // speakerphone), {cid} "+VCID" or "#CID" as the modem takes it, {arg} the run's argument
    // (the dial string).
    const char *command;
    const char *hashCommand = nullptr; // the #CLS generation's form; null: the same
    Expect expect = Expect::Ok;
    Handler then = nullptr; // null: any answer goes on
    Silence silence = Silence::GoOn;
    Wait wait = Wait::Command;
    int extraMs = 0;
};

// The command to send for a step, or nullopt when the step does not apply to this modem.
std::optional<QByteArray> StepCommand(const Step &step, const ModemCaps &caps,
                                      const QByteArray &arg = {});
bool IsExpected(Expect expect, Result r);

// The quick look at a port while listing devices: identification, voice class and speakerphone,
// leaving the modem in the idle class.
extern const Sequence kProbeSequence;
// Initialisation, from a modem in an unknown state to one waiting for rings with caller ID on.
extern const Sequence kInitSequence;
// Voice class and codec before going off hook (answering or dialling a voice call).
extern const Sequence kVoiceClassSequence;
// Class 8 alone (the speakerphone on an idle line).
extern const Sequence kVoiceClassOnlySequence;
// Off hook on an offered call; the last step's answer says whether it worked.
extern const Sequence kPickUpSequence;
// ATD{arg}, waiting the dial timeout.
extern const Sequence kDialSequence;
// Back on hook, in the idle class, with caller ID on.
extern const Sequence kHangUpSequence;
// The speakerphone's line released on an idle line: on hook, idle class, caller ID on.
extern const Sequence kSpeakerReleaseSequence;
// The speakerphone's microphone and speaker off.
extern const Sequence kSpeakerMuteSequence;
// The speakerphone: its line label, then on.
extern const Sequence kSpeakerLabelSequence;
extern const Sequence kSpeakerOnSequence;
// From the speakerphone back to the line during a call.
extern const Sequence kSpeakerToLineSequence;
// A bare AT: the end of a sequence whose completion must come after everything before it.
extern const Sequence kSettleSequence;
// The 933 Hz beep of 1.5 s.
extern const Sequence kBeepSequence;

} // namespace veltrin::modem
