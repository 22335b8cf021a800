// The AT command engine: command lines from the host, their results, and the modem's
// settings. Commands that take time (dialing, tones, voice streams) leave the line pending;
// they finish it through CompleteAsync or ContinueLine.

#include "platform/linesim/Simulator.h"

#include "platform/linesim/AtSyntax.h"
#include "platform/linesim/Persona.h"
#include "platform/linesim/Pty.h"
#include "platform/linesim/VoiceStream.h"

#include <algorithm>

namespace veltrin::linesim {

namespace {
// Sent ahead of every event code by SendEvent, so the host can tell a two-byte event apart from
// ordinary reply text.
constexpr char DLE = 0x10;
// The limit is counted in bytes. When the queue passes it, the whole queue is dropped, not only
// the oldest part.
constexpr qint64 kMaxQueuedInput = 1 << 20; // kept from a host that sends while a command runs
} // namespace

void Simulator::Send(const QByteArray &bytes) { pty_->Send(bytes); }

// Any result closes the current information reply, so the next SendInfo starts with a blank line
// again. When quiet, nothing is sent. In verbose form the text is framed by CRLF on both sides;
// otherwise only its number from ResultNumber goes out, followed by a bare CR.
void Simulator::SendResult(const char *text) {
    infoOpen_ = false;
    if (quiet_) return;
    if (verbose_)
        Send(QByteArray("\r\n") + text + "\r\n");
    else
        Send(QByteArray(ResultNumber(text)) + "\r");
}

void Simulator::SendInfo(const QString &text) {
    // Lines of one reply follow each other; the first is set apart like a result code.
    Send((infoOpen_ ? QByteArray() : QByteArray("\r\n")) + text.toLatin1() + "\r\n");
    // The flag stays set until SendResult or SendEvent clears it. For example, ATI sends
    // "\r\nVELTRIN...\r\n" and then "\r\nOK\r\n".
    infoOpen_ = true;
}

// Events are always two bytes, DLE and then the code. They also close any open information reply.
void Simulator::SendEvent(char code) {
    infoOpen_ = false;
    Send(QByteArray() + DLE + code);
}

// Each handler consumes only a prefix of the data, and the loop goes on with what is left. A
// command line ends its handler call right after its CR. If that command left the line pending,
// the remaining bytes are queued, for example "ATH\r" after a pending "ATD...\r". Using max(used,
// 1) guarantees progress even if a handler returns 0.
void Simulator::Feed(QByteArray data) {
    while (!data.isEmpty()) {
        if (pending_) {
            queuedInput_.append(data);
            if (queuedInput_.size() > kMaxQueuedInput) queuedInput_.clear();
            return;
        }
        const int used = stream_->TakesInput() ? stream_->Feed(data) : HandleCommandBytes(data);
        data.remove(0, std::max(used, 1));
    }
}

void Simulator::DrainQueued() {
    if (queuedInput_.isEmpty()) return;
    // The queue is taken out before Feed runs. A queued command may go pending again, and Feed
    // then re-queues whatever is left into the now-empty member.
    QByteArray q = std::move(queuedInput_);
    queuedInput_.clear();
    Feed(q);
}

// Echo collects every byte, including CR, LF and backspace, and is sent before the line is
// processed, so the echo reaches the host ahead of the result. The return value is the number of
// bytes consumed. It stops right after a CR or "A/" so that later bytes are handled under whatever
// state that command leaves: pending, or a running voice stream.
int Simulator::HandleCommandBytes(const QByteArray &data) {
    QByteArray echo;
    int i = 0;
    for (; i < data.size(); ++i) {
        const char c = data[i];
        if (echo_) echo.append(c);
        if (c == '\n') continue;
        if (c == '\b' || c == 0x7F) {
            lineBuffer_.chop(1);
            continue;
        }
        if (c == '\r') {
            Send(echo);
            const QByteArray line = lineBuffer_;
            lineBuffer_.clear();
            ProcessLine(line);
            return i + 1;
        }
        lineBuffer_.append(c);
        // The buffer is emptied once it reaches 1025 bytes, and collection starts over from the
        // next byte.
        if (lineBuffer_.size() > 1024) // garbage, not a command
            lineBuffer_.clear();
        // "A/" needs no CR and is recognised only as the first two characters of a line, in either
        // case. It reruns the body of the last AT line. With no earlier line it does nothing and
        // sends no result.
        if (lineBuffer_.size() == 2 && lineBuffer_.toUpper() == "A/") {
            Send(echo);
            lineBuffer_.clear();
            if (!lastLine_.isNull()) {
                commands_.append("A/");
                ExecuteLine(lastLine_);
            }
            return i + 1;
        }
    }
    Send(echo);
    return i;
}

void Simulator::ProcessLine(const QByteArray &line) {
    // The command may start anywhere in the line; text before the first "AT" (in either case) is
    // dropped. For example, "xxATE0" runs "ATE0" with the body "E0".
    const int at = line.toUpper().indexOf("AT");
    if (at < 0) return; // modems ignore lines that are not commands
    const QByteArray command = line.mid(at);
    const QString text = QString::fromLatin1(command);
    commands_.append(text);
    // The command log keeps the newest 10000 entries, dropping the oldest.
    if (commands_.size() > 10000) commands_.removeFirst();
    Q_EMIT CommandReceived(text);
    lastLine_ = command.mid(2);
    ExecuteLine(lastLine_);
}

void Simulator::ExecuteLine(const QByteArray &body) {
    // The body goes through pendingRest_ because ContinueLine reads from there. This is the same
    // path that asynchronous completions use to resume a line.
    pendingRest_ = body;
    ContinueLine();
}

// A non-null result ends the pending line: the rest of its commands are discarded, the result is
// sent, and queued input is processed. A null result resumes the line after the command that went
// pending.
void Simulator::CompleteAsync(const char *finalResult) {
    pending_ = false;
    if (finalResult) {
        pendingRest_.clear();
        SendResult(finalResult);
        DrainQueued();
    } else {
        ContinueLine();
    }
}

void Simulator::ContinueLine() {
    QByteArray rest = pendingRest_;
    pendingRest_.clear();
    pending_ = false;
    for (;;) {
        // Spaces and semicolons between commands are skipped. A line that is empty after skipping,
        // such as plain "AT", gets OK.
        while (!rest.isEmpty() && (rest[0] == ' ' || rest[0] == ';'))
            rest.remove(0, 1);
        if (rest.isEmpty()) {
            SendResult("OK");
            break;
        }
        const AtCommand command = TakeCommand(&rest);
        Step step;
        // An extended name of a single character, such as a bare "+", is an error.
        if (command.extended)
            step = command.name.size() > 1
                       ? ExecuteExtended(command.name, command.op, command.value)
                       : Step::Error;
        else
            step = ExecuteBasic(command.basic, command.arg, rest);
        // The first failing command ends the line with ERROR, and the commands after it are not
        // run.
        if (step == Step::Error) {
            SendResult("ERROR");
            break;
        }
        // The rest of the line waits in pendingRest_. Queued input is not drained here, so host
        // bytes keep queueing until CompleteAsync.
        if (step == Step::Pending) {
            pendingRest_ = rest;
            pending_ = true;
            return;
        }
        // Done means the command has sent its own final result or arranged for one, so no OK
        // follows and the rest of the line is not run.
        if (step == Step::Done) return;
    }
    DrainQueued();
}

Simulator::Step Simulator::ExecuteBasic(char cmd, const QByteArray &arg, QByteArray &rest) {
    int n = 0;
    if (cmd != 'S' && cmd != '&' && cmd != '\\' && !arg.isEmpty() && !ParseInt(arg, &n))
        return Step::Error;
    switch (cmd) {
    case 'E':
        if (n > 1) return Step::Error;
        echo_ = n == 1;
        return Step::Next;
    case 'Q':
        if (n > 1) return Step::Error;
        quiet_ = n == 1;
        return Step::Next;
    case 'V':
        if (n > 1) return Step::Error;
        verbose_ = n == 1;
        return Step::Next;
    case 'L':
    case 'M':
    case 'X':
    case 'B':
    case 'N':
    case 'W':
    case 'Y':
    case 'P':
    // These commands are accepted and have no effect.
    case 'T': return Step::Next;
    case 'H':
        if (n == 0)
            HostHangsUp();
        else if (n == 1)
            SetOffHook(true);
        else
            return Step::Error;
        return Step::Next;
    // Z sends no text of its own. When it ends the line, ContinueLine sends OK using the settings
    // just reset, which are verbose and not quiet.
    case 'Z':
        stream_->Stop();
        HostHangsUp();
        ResetSettings();
        return Step::Next;
    case 'I':
        if (n > 9) return Step::Error;
        // I0 and I3 report the persona. The other numbers up to 9 give a generic line ending in
        // that number.
        if (n == 0)
            SendInfo(QString("VELTRIN LINE SIMULATOR %1").arg(persona_.toUpper()));
        else if (n == 3)
            SendInfo(QString("Veltrin linesim %1 voice modem").arg(persona_));
        else
            SendInfo(QString("VELTRIN-LINESIM-%1").arg(n));
        return Step::Next;
    case '&':
        if (arg.isEmpty()) return Step::Error;
        // Only &F acts, by restoring defaults. Any other non-empty & argument is accepted and
        // ignored.
        if (arg[0] == 'F') ResetSettings();
        return Step::Next;
    case '\\': return arg.isEmpty() ? Step::Error : Step::Next;
    case 'S': {
        // The register number is the text before whichever of '=' or '?' is present, and it must
        // be 0 to 99. A query pads the value to three digits; for example, S7 holding 50 reports
        // "050".
        const int eq = arg.indexOf('='), q = arg.indexOf('?');
        int reg = 0;
        if (!ParseInt(arg.left(std::max(eq, q)), &reg) || reg < 0 || reg >= 100 ||
            (eq < 0 && q < 0))
            return Step::Error;
        if (q >= 0) {
            SendInfo(QString("%1").arg(sregs_[reg], 3, 10, QChar('0')));
            return Step::Next;
        }
        int v = 0;
        if (!ParseInt(arg.mid(eq + 1), &v) || v < 0 || v > 255) return Step::Error;
        sregs_[reg] = v;
        return Step::Next;
    }
    case 'A':
        // A non-blank rest of line is dropped, so nothing after ATA runs.
        if (!rest.isEmpty() && rest.trimmed() != "") rest.clear();
        // Answering needs a ringing call, +FCLASS=8 and a voice persona. Every other case gets NO
        // CARRIER.
        if (call_ == Call::Ringing && fclass_ == 8 && traits_->voice) {
            Answer();
            SendResult("VCON");
        } else {
            SendResult("NO CARRIER");
        }
        return Step::Done;
    case 'D': {
        // The whole rest of the line is the dial string, so text after D is never run as commands.
        const QByteArray dial = rest;
        rest.clear();
        return StartDial(dial);
    }
    case 'O': SendResult("NO CARRIER"); return Step::Done;
    default: return Step::Error;
    }
}

QStringList Simulator::VsmLines() const {
    QStringList lines;
    for (const Codec &c : traits_->codecs) {
        // One line per codec. A codec with id 4, name "X" and 8 bits gives
        // `4,"X",8,0,(8000),(0-255),(0)`.
        QString line =
            QString("%1,\"%2\",%3,0,(8000),(0-255),(0)").arg(c.id).arg(c.name).arg(c.bits);
        if (traits_->prefixedCodecList) line.prepend("+VSM: ");
        lines.append(line);
    }
    return lines;
}

QStringList Simulator::VlsLines() const {
    QStringList lines = {
        "0,\"\",00000000,00000000,00000000",  "1,\"T\",0B8433C1,0FE431C1,0B8431C1",
        "2,\"L\",00000000,00000000,00000000", "3,\"LT\",0B8433C1,0FE431C1,0B8431C1",
        "4,\"S\",00000000,00000000,00000000", "5,\"ST\",0B8433C1,0FE431C1,0B8431C1",
        "6,\"M\",00000000,00000000,00000000"};
    // Label 7 is listed only for personas with a speakerphone, matching the range that +VLS=
    // accepts.
    if (traits_->speakerphone) lines.append("7,\"MST\",0B8433C1,0FE431C1,0B8431C1");
    return lines;
}

Simulator::Step Simulator::ExecuteExtended(const QByteArray &name, const QByteArray &op,
                                           const QByteArray &value) {
    // This handles the plain numeric settings. "?" reports the current value, "=?" reports the
    // range, and "=" takes the first top-level field, range-checks it and stores it. Any other
    // operator, including none, is an error.
    auto number = [&](int *target, int lo, int hi) {
        if (op == "?") {
            SendInfo(QString::number(*target));
            return Step::Next;
        }
        if (op == "=?") {
            SendInfo(QString("(%1-%2)").arg(lo).arg(hi));
            return Step::Next;
        }
        int v = 0;
        if (op != "=" || !ParseInt(SplitTop(value).first(), &v) || v < lo || v > hi)
            return Step::Error;
        *target = v;
        return Step::Next;
    };

    if (name == "+GMI") {
        SendInfo("VELTRIN");
        return Step::Next;
    }
    if (name == "+GMM") {
        SendInfo(QString("LINESIM %1").arg(persona_.toUpper()));
        return Step::Next;
    }
    if (name == "+GMR") {
        SendInfo("1.0");
        return Step::Next;
    }
    if (name == "+GCAP") {
        SendInfo(traits_->voice ? "+GCAP: +FCLASS,+V" : "+GCAP: +FCLASS");
        return Step::Next;
    }
    // #CLS is an alias for +FCLASS only on personas with hash commands. Class 8 is accepted only
    // on voice personas.
    if (name == "+FCLASS" || (name == "#CLS" && traits_->hashCommands)) {
        if (op == "=?") {
            SendInfo(traits_->voice ? "0,1,8" : "0,1");
            return Step::Next;
        }
        if (op == "?") {
            SendInfo(QString::number(fclass_));
            return Step::Next;
        }
        const QByteArray v = value.trimmed();
        if (op != "=" || !(v == "0" || v == "1" || (v == "8" && traits_->voice)))
            return Step::Error;
        fclass_ = v.toInt();
        return Step::Next;
    }
    // These commands are accepted and ignored; the +V ones still require a voice persona.
    if (name == "+FAA" || name == "+IFC" || name == "+FLO" || name == "+VDR" || name == "+VIP" ||
        name == "+VDX") {
        if (!traits_->voice && name.startsWith("+V")) return Step::Error;
        if (op == "=?") SendInfo("(0-2)");
        return Step::Next;
    }
    if (name == "+VCID" || (name == "#CID" && traits_->hashCommands)) return number(&vcid_, 0, 2);
    // Everything below this point needs a voice persona and a +V name. #CID is handled above so
    // that it escapes this gate.
    if (!traits_->voice || !name.startsWith("+V")) return Step::Error;

    if (name == "+VSM") {
        if (op == "=?") {
            for (const QString &l : VsmLines())
                SendInfo(l);
            return Step::Next;
        }
        if (op == "?") {
            SendInfo(QString("%1,8000,0,0").arg(codecId_));
            return Step::Next;
        }
        // The rate field is optional, and an empty rate keeps the default of 8000. For example,
        // "=4,,0,0" selects codec 4. The codec must exist and be offered, and any rate other than
        // 8000 is refused.
        const QList<QByteArray> parts = SplitTop(value);
        int id = 0, rate = 8000;
        if (op != "=" || !ParseInt(parts[0], &id)) return Step::Error;
        if (parts.size() > 1 && !parts[1].trimmed().isEmpty() && !ParseInt(parts[1], &rate))
            return Step::Error;
        const Codec *c = traits_->FindCodec(id);
        if (!c || !c->offered || rate != 8000) return Step::Error;
        codecId_ = id;
        return Step::Next;
    }
    if (name == "+VLS") {
        if (op == "=?") {
            for (const QString &l : VlsLines())
                SendInfo(l);
            return Step::Next;
        }
        if (op == "?") {
            SendInfo(QString::number(lineLabel_));
            return Step::Next;
        }
        int label = 0;
        // Setting a label needs +FCLASS=8. The highest label is 7 with a speakerphone, or 6
        // without one.
        if (op != "=" || fclass_ != 8 || !ParseInt(value, &label) || label < 0 ||
            label > (traits_->speakerphone ? 7 : 6))
            return Step::Error;
        lineLabel_ = label;
        // Odd labels connect the line: they answer a ringing call or take the line off-hook. Even
        // labels hang up.
        const bool line = label == 1 || label == 3 || label == 5 || label == 7;
        if (line) {
            if (call_ == Call::Ringing)
                Answer();
            else
                SetOffHook(true);
        } else {
            HostHangsUp();
            // HostHangsUp resets lineLabel_ to 0, so the chosen label is stored again after it.
            lineLabel_ = label;
        }
        SetSpeakerphone(label == 7);
        return Step::Next;
    }
    if (name == "+VSP") {
        if (!traits_->speakerphone) return Step::Error;
        int on = speakerphone_ ? 1 : 0;
        if (op == "=" && fclass_ != 8) return Step::Error;
        // The value is worked on in a local copy and then applied through SetSpeakerphone, so a
        // change also emits its signal.
        const Step s = number(&on, 0, 1);
        if (s == Step::Next && op == "=") SetSpeakerphone(on == 1);
        return s;
    }
    if (name == "+VSD") {
        if (op == "?") {
            SendInfo(QString("%1,%2").arg(sds_).arg(sdi_));
            return Step::Next;
        }
        if (op == "=?") {
            SendInfo("(0-255),(0-255)");
            return Step::Next;
        }
        const QList<QByteArray> parts = SplitTop(value);
        int sds = sds_, sdi = sdi_;
        // Both values are checked before either is stored, so a bad second value leaves both
        // unchanged. When the second value is missing, sdi_ keeps its current value.
        if (op != "=" || !ParseInt(parts[0], &sds) || sds < 0 || sds > 255) return Step::Error;
        if (parts.size() > 1 && (!ParseInt(parts[1], &sdi) || sdi < 0 || sdi > 255))
            return Step::Error;
        sds_ = sds;
        sdi_ = sdi;
        return Step::Next;
    }
    // These gains and settings are validated but never stored. Queries always report 128, or 0 for
    // +VIT and +VNH.
    int dummy = 128;
    if (name == "+VGT" || name == "+VGR") return number(&dummy, 0, 255);
    if (name == "+VIT") {
        int v = 0;
        return number(&v, 0, 255);
    }
    if (name == "+VNH") {
        int v = 0;
        return number(&v, 0, 2);
    }
    if (name == "+VRA") return number(&vra_, 0, 255);
    if (name == "+VRN") return number(&vrn_, 0, 255);
    if (name == "+VTD") return number(&vtd_, 1, 1000);
    if (name == "+VTS") {
        if (op == "=?") {
            SendInfo("(200-3400),(200-3400),(0-1000)");
            return Step::Next;
        }
        if (op != "=" || fclass_ != 8) return Step::Error;
        // Tone generation takes time, so this returns Pending and the line resumes once the tones
        // have played.
        return StartTones(value);
    }
    // These work only with no operator. +VTX transmits, +VRX receives, and +VTR does both.
    if ((name == "+VTX" || name == "+VRX" || name == "+VTR") && op.isEmpty()) {
        if (fclass_ != 8) return Step::Error;
        return StartStream(name != "+VRX", name != "+VTX");
    }
    return Step::Error;
}

void Simulator::ResetSettings() {
    echo_ = true;
    quiet_ = false;
    verbose_ = true;
    fclass_ = 0;
    vcid_ = 0;
    // The codec falls back to the persona's default. S-registers not set below start at 0.
    codecId_ = traits_->DefaultCodec();
    sds_ = 128;
    sdi_ = 50;
    vtd_ = 100;
    vra_ = 70;
    vrn_ = 10;
    std::fill(std::begin(sregs_), std::end(sregs_), 0);
    sregs_[2] = 43;
    sregs_[3] = 13;
    sregs_[4] = 10;
    sregs_[5] = 8;
    sregs_[6] = 2;
    sregs_[7] = 50;
    sregs_[8] = 2;
    sregs_[29] = 50;
}

Simulator::Step Simulator::StartStream(bool tx, bool rx) {
    const Codec *codec = traits_->FindCodec(codecId_);
    // If the selected codec is not found, the stream falls back to unsigned 8-bit samples.
    const SampleFormat format = codec ? codec->format : SampleFormat::Unsigned8;
    // The stream starts at the current connection sample, which is 0 when no call is up.
    const qint64 from = ConnSamples();
    stream_->Start(tx, rx, format, from, {sds_, sdi_, traits_->quietEvent});
    // A caller waits for the beep: the speech starts with the host's first +VRX of the call.
    if (rx && speechStart_ < 0 && call_ == Call::Connected) speechStart_ = from;
    // CONNECT leaves the line done. From then on, Feed hands host bytes to the stream while it
    // takes input.
    SendResult("CONNECT");
    return Step::Done;
}

} // namespace veltrin::linesim
