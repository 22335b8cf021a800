// The line and the far end: rings and caller ID, the caller's audio and keys, hang-ups on
// either side, dialing, and the far end of the calls the host places, each as its script
// says; and the record of every call, reported when it ends.

#include "platform/linesim/Simulator.h"

#include "platform/base/Clock.h"
#include "platform/linesim/Audio.h"
#include "platform/linesim/ControlServer.h"
#include "platform/linesim/Persona.h"
#include "platform/linesim/Tones.h"
#include "platform/linesim/VoiceStream.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>

namespace veltrin::linesim {

qint64 Simulator::ConnSamples() const {
    // The sample index counts from the moment of connection at kLineRate. For example, 250 ms
    // elapsed gives kLineRate / 4. With no connected or gone call it is 0.
    if (call_ != Call::Connected && call_ != Call::CallerGone && call_ != Call::OutConnected)
        return 0;
    return connected_.elapsed() * kLineRate / 1000;
}

QVector<qint16> Simulator::CallerSamples(qint64 connIndex, int count,
                                         QVector<qint16> *speech) const {
    QVector<qint16> out(count, 0);
    // The speech copy starts as silence, so it is still filled when the function returns early.
    if (speech) *speech = out;
    if (call_ != Call::Connected && call_ != Call::CallerGone && call_ != Call::OutConnected)
        return out;
    for (int i = 0; i < count; ++i) {
        const qint64 at = connIndex + i;
        int v = 0;
        // The sources are checked in order. After a hangup the caller side plays the hangup tone.
        // A fax call plays its calling tone only while Connected. Otherwise scripted audio plays
        // from speechStart_ until it runs out, and silence follows.
        if (goneAt_ >= 0 && at >= goneAt_) {
            v = HangupToneSample(in_.hangupWith, double(at - goneAt_) / kLineRate);
        } else if (in_.fax && call_ == Call::Connected) {
            v = CallingToneSample(double(at) / kLineRate);
        } else if (speechStart_ >= 0 && at >= speechStart_ &&
                   at - speechStart_ < callerAudio_.size()) {
            v = callerAudio_[int(at - speechStart_)];
        }
        // Key tones are not voice: silence detection looks at the rest.
        if (speech) (*speech)[i] = qint16(std::clamp(v, -32768, 32767));
        const qint64 k = at - keyMixStart_;
        // Key sounds are added on top of the other audio and clamped again, so overlapping sound
        // saturates instead of wrapping.
        if (k >= 0 && k < keyMix_.size()) v += keyMix_[int(k)];
        out[i] = qint16(std::clamp(v, -32768, 32767));
    }
    return out;
}

void Simulator::PlayToCaller(const QVector<qint16> &pcm, bool fromStream) {
    // received_ keeps all audio that came from the stream. heard_ keeps only audio sent while
    // off-hook on a live call. Each keeps only its newest hour of samples.
    if (fromStream) received_.append(pcm);
    if (offHook_ && (call_ == Call::Connected || call_ == Call::OutConnected)) heard_.append(pcm);
    if (heard_.size() > 3600 * kLineRate) heard_.remove(0, heard_.size() - 3600 * kLineRate);
    if (received_.size() > 3600 * kLineRate)
        received_.remove(0, received_.size() - 3600 * kLineRate);
}

void Simulator::SetOffHook(bool on) {
    // The signal fires only when the state actually changes.
    if (offHook_ == on) return;
    offHook_ = on;
    Q_EMIT HookChanged(on);
}

void Simulator::SetSpeakerphone(bool on) {
    if (speakerphone_ == on) return;
    speakerphone_ = on;
    Q_EMIT SpeakerphoneChanged(on);
}

void Simulator::SetNextOutgoing(const OutgoingScript &script) {
    out_ = script;
    // The script applies to the next outgoing call only, because FinishCall clears outScripted_
    // when an outgoing call ends.
    outScripted_ = true;
}

void Simulator::BeginRecord(const QString &direction) {
    result_ = CallResult();
    result_.direction = direction;
    heard_.clear();
    received_.clear();
    // tonesGenerated_ grows across calls. This index lets FinishCall report only the tones
    // generated during this call.
    toneStart_ = int(tonesGenerated_.size());
    digitsGenerated_.clear();
    keyMix_.clear();
    keys_.clear();
    nextKey_ = 0;
    goneAt_ = -1;
    speechStart_ = -1;
}

bool Simulator::PlaceCall(const IncomingCall &call, QString *error) {
    auto fail = [&](const QString &why) {
        if (error) *error = why;
        return false;
    };
    // The call is refused while any call is up or the host is off-hook.
    if (call_ != Call::Idle || offHook_) return fail("the line is busy");
    QVector<qint16> audio = call.audio;
    // A WAV file, when given, replaces the inline audio. An unreadable file fails the whole call
    // before anything changes.
    if (!call.audioFile.isEmpty()) {
        QString why;
        if (!ReadWav(call.audioFile, &audio, &why))
            return fail(QString("%1: %2").arg(call.audioFile, why));
    }
    BeginRecord("in");
    in_ = call;
    in_.maxRings = std::max(1, call.maxRings);
    recordTo_ = call.recordTo;
    callerAudio_ = audio;
    // Each scripted (time, digits) pair becomes one key per valid DTMF character, 0.25 s apart.
    // Invalid characters are skipped and take no time; for example, (2.0, "1x2") gives keys at 2.0
    // and 2.25. The stable sort keeps keys with equal times in script order.
    for (const auto &[at, digits] : call.dtmf) {
        double t = at;
        for (QChar d : digits) {
            int lo, hi;
            if (DtmfFrequencies(d, &lo, &hi)) {
                keys_.append({t, d.toUpper()});
                t += 0.25;
            }
        }
    }
    std::stable_sort(keys_.begin(), keys_.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    call_ = Call::Ringing;
    // Every timer captures this generation and does nothing if gen_ has moved on, which cancels
    // callbacks left over from an ended call.
    const quint64 gen = ++gen_;
    const double ring = in_.ringInterval > 0 ? in_.ringInterval : ringInterval_;
    if (in_.cidBeforeFirstRing) {
        SendCallerId();
        // The first ring follows caller ID after a third of the ring period, but at most 1 s. For
        // example, a 6 s period gives 1 s, and a 1.5 s period gives 0.5 s.
        QTimer::singleShot(int(std::min(1.0, ring / 3) * 1000), this,
                           [this, gen] { RingStep(gen); });
    } else {
        RingStep(gen);
    }
    return true;
}

void Simulator::RingStep(quint64 gen) {
    if (gen != gen_ || call_ != Call::Ringing) return;
    const double ring = in_.ringInterval > 0 ? in_.ringInterval : ringInterval_;
    // Rings are counted before each new one. With maxRings 3, rings sound at 0, T and 2T, and the
    // call ends as no-answer at 3T.
    if (result_.rings >= in_.maxRings) {
        call_ = Call::Idle;
        ++gen_;
        FinishCall("no-answer");
        return;
    }
    ++result_.rings;
    if (InVoiceStream())
        SendEvent('R'); // text would corrupt the voice stream
    else
        SendResult("RING");
    Q_EMIT Ringing(result_.rings);
    // Without early caller ID, the ID follows the first ring after a quarter of the ring period,
    // capped at 0.5 s. It is sent only if the call is still ringing.
    if (result_.rings == 1 && !in_.cidBeforeFirstRing)
        QTimer::singleShot(int(std::min(0.5, ring / 4) * 1000), this, [this, gen] {
            if (gen == gen_ && call_ == Call::Ringing) SendCallerId();
        });
    QTimer::singleShot(int(ring * 1000), this, [this, gen] { RingStep(gen); });
}

void Simulator::SendCallerId() {
    // Caller ID is sent only when +VCID is non-zero, the script provides an ID, and no voice
    // stream is running.
    if (vcid_ == 0 || in_.cid == CallerId::None || InVoiceStream()) return;
    const QString sep = traits_->spacedCallerId ? " = " : "=";
    // Clearing the flag makes the block start with a blank line, like a new reply.
    infoOpen_ = false;
    const QDateTime now = QDateTime::fromSecsSinceEpoch(veltrin::Now());
    QStringList lines = {"DATE" + sep + now.toString("MMdd"), "TIME" + sep + now.toString("HHmm")};
    switch (in_.cid) {
    case CallerId::Full: lines << "NMBR" + sep + in_.number << "NAME" + sep + in_.name; break;
    case CallerId::NumberOnly: lines << "NMBR" + sep + in_.number; break;
    case CallerId::Private:
        lines << "NMBR" + sep + "P"
              << "NAME" + sep + "P";
        break;
    case CallerId::OutOfArea:
        lines << "NMBR" + sep + "O"
              << "NAME" + sep + "O";
        break;
    case CallerId::None: break;
    }
    for (const QString &l : lines)
        SendInfo(l);
}

void Simulator::Answer() {
    call_ = Call::Connected;
    result_.answered = true;
    SetOffHook(true);
    connected_.start();
    // Without audioAtAnswer, the speech waits for the host's first +VRX (see StartStream).
    if (in_.audioAtAnswer) speechStart_ = 0;
    // The first fax calling event comes 4 s after answer, then one every 3.5 s.
    nextFaxEvent_ = 4;
    lineTimer_->start();
    Q_EMIT CallConnected();
}

void Simulator::CallerHangsUp() {
    if (call_ == Call::Ringing) {
        call_ = Call::Idle;
        ++gen_;
        FinishCall("caller-hangup");
        return;
    }
    // When the far end of a host-placed call hangs up, busy tone follows. The record closes now,
    // but the line stays in CallerGone until the host hangs up.
    if (call_ == Call::OutConnected) {
        in_.hangupWith = CallerHangup::Busy;
        call_ = Call::CallerGone;
        goneAt_ = ConnSamples();
        nextGoneEvent_ = 0;
        FinishCall("far-hangup");
        return;
    }
    if (call_ != Call::Connected) return;
    goneAt_ = ConnSamples();
    call_ = Call::CallerGone;
    nextGoneEvent_ = 0;
    // The result is reported at once. Ticking right away sends the first hangup event without
    // waiting for the timer.
    FinishCall("caller-hangup");
    OnLineTick();
}

void Simulator::CallerPresses(const QString &digits) {
    if (call_ != Call::Connected && call_ != Call::OutConnected) return;
    const double now = connected_.elapsed() / 1000.0;
    double t = now;
    for (QChar d : digits) {
        int lo, hi;
        if (DtmfFrequencies(d, &lo, &hi)) {
            // New keys go before the first undelivered key. Only the undelivered part is
            // re-sorted, so keys already delivered keep their place.
            keys_.insert(nextKey_, {t, d.toUpper()});
            t += 0.25;
        }
    }
    std::stable_sort(keys_.begin() + nextKey_, keys_.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    OnLineTick();
}

void Simulator::DeliverDigit(QChar digit) {
    result_.digitsSent += digit;
    int lo = 0, hi = 0;
    DtmfFrequencies(digit, &lo, &hi);
    const qint64 now = ConnSamples();
    // The key's sound goes into the caller's audio; older key sounds are no longer needed.
    if (now >= keyMixStart_ + keyMix_.size()) {
        keyMix_.clear();
        keyMixStart_ = now;
    }
    // Each key adds 0.1 s of its two-tone sound at the current sample, so CallerSamples mixes it
    // into the caller's audio.
    MixInto(keyMix_, now - keyMixStart_, SynthTone(lo, hi, 0.1, 5000));
    Send(TouchToneEvent(digit, traits_->shortTouchTones));
}

void Simulator::OnLineTick() {
    if (call_ != Call::Connected && call_ != Call::CallerGone && call_ != Call::OutConnected) {
        lineTimer_->stop();
        return;
    }
    const double t = connected_.elapsed() / 1000.0;
    if (call_ == Call::Connected || call_ == Call::OutConnected) {
        // Every key whose time has passed is delivered in this tick, so a late tick sends several
        // at once.
        while (nextKey_ < keys_.size() && keys_[nextKey_].first <= t)
            DeliverDigit(keys_[nextKey_++].second);
    }
    if (call_ == Call::Connected && in_.fax && t >= nextFaxEvent_) {
        SendEvent('c');
        nextFaxEvent_ += 3.5;
    }
    if (call_ == Call::Connected && in_.hangupAfter >= 0 && t >= in_.hangupAfter) {
        CallerHangsUp();
        return;
    }
    if (call_ == Call::CallerGone) {
        const double since = double(ConnSamples() - goneAt_) / kLineRate;
        if (since >= nextGoneEvent_) {
            switch (in_.hangupWith) {
            case CallerHangup::Busy:
                SendEvent('b');
                nextGoneEvent_ += 4;
                break;
            case CallerHangup::DialTone:
                SendEvent('d');
                nextGoneEvent_ += 3;
                break;
            case CallerHangup::LoopBreak:
                SendEvent('l');
                // A loop break is reported once. The distant next time stops any repeat.
                nextGoneEvent_ = 1e12;
                break;
            }
        }
    }
}

void Simulator::HostHangsUp() {
    stream_->Stop();
    SetOffHook(false);
    SetSpeakerphone(false);
    lineLabel_ = 0;
    // Dialing and live calls close their record as a host hangup. A CallerGone call was already
    // reported, so it just goes idle. A ringing call keeps ringing.
    switch (call_) {
    case Call::Connected:
        call_ = Call::Idle;
        ++gen_;
        FinishCall("host-hangup");
        break;
    case Call::Dialing:
    case Call::OutConnected:
        call_ = Call::Idle;
        ++gen_;
        FinishCall("host-hangup");
        break;
    case Call::CallerGone:
        call_ = Call::Idle;
        ++gen_;
        break;
    case Call::Idle:
    case Call::Ringing: break;
    }
    if (call_ == Call::Idle) lineTimer_->stop();
}

void Simulator::FinishCall(const QString &how) {
    // ended is cleared only by BeginRecord, so each call is reported exactly once.
    if (!result_.ended.isEmpty()) return; // already reported (the caller hung up first)
    CallResult &r = result_;
    r.ended = how;
    if (r.answered) r.connectedSeconds = connected_.elapsed() / 1000.0;
    r.heardSeconds = double(heard_.size()) / kLineRate;
    // Detection costs real time on this thread; the beeps and keys of interest come early.
    r.tonesHeard = DetectTones(heard_.mid(0, 300 * kLineRate));
    r.tonesGenerated = tonesGenerated_.mid(toneStart_);
    r.digits = digitsGenerated_;
    // Outgoing calls record to the path in their script, and incoming calls to the path given with
    // PlaceCall.
    const QString recordTo = r.direction == "out" ? out_.recordTo : recordTo_;
    if (!recordTo.isEmpty()) WriteWav(recordTo, heard_);
    lastResult_ = r;
    if (control_) control_->BroadcastResult(r);
    if (r.direction == "out") {
        // Ending an outgoing call uses up its script, so the next dial falls back to default
        // behaviour.
        outScripted_ = false;
        Q_EMIT OutgoingCallEnded(r);
    } else {
        Q_EMIT CallEnded(r);
    }
}

Simulator::Step Simulator::StartTones(const QByteArray &value) {
    QList<Tone> tones;
    double total = 0;
    // Tone durations default to +VTD, and '!' entries use S29 as their time.
    if (!ParseToneList(value, vtd_, sregs_[29], &tones, &total)) return Step::Error;
    for (const Tone &t : tones) {
        tonesGenerated_.append(t);
        digitsGenerated_ += t.digit;
        // '!' entries are recorded but produce no audio. Every other tone is followed by a gap of
        // 1/20 s of silence.
        if (t.digit != "!") {
            PlayToCaller(SynthTone(t.freq1, t.freq2, t.seconds), false);
            PlayToCaller(QVector<qint16>(kLineRate / 20, 0), false); // the gap between tones
        }
    }
    // The line resumes after the total time reported by the parser, through CompleteAsync with no
    // result.
    QTimer::singleShot(int(total * 1000), this, [this] { CompleteAsync(nullptr); });
    return Step::Pending;
}

Simulator::Step Simulator::StartDial(const QByteArray &dialText) {
    QByteArray dial = dialText.trimmed();
    const QString text = QString::fromLatin1(dial);
    dialStrings_.append(text);
    bool stay = false, quiet = false, wait = false;
    QString digits;
    double dialSeconds = 0;
    // Times add up per character: 'W' 0.5 s, ',' S8 seconds, '!' S29 hundredths, and each DTMF
    // digit 0.1 s. For example, "9,555" with S8 = 2 gives 2.4 s. Formatting characters are
    // ignored, and any other character is an error.
    for (char ch : dial) {
        const QChar c = QChar(ch).toUpper();
        int lo, hi;
        if (c == ';') {
            stay = true;
        } else if (c == '@') {
            quiet = true;
        } else if (c == 'W') {
            wait = true;
            dialSeconds += 0.5;
        } else if (c == ',') {
            dialSeconds += sregs_[8];
        } else if (c == '!') {
            digits += '!';
            dialSeconds += sregs_[29] / 100.0;
        } else if (DtmfFrequencies(c, &lo, &hi)) {
            digits += c;
            dialSeconds += 0.1;
        } else if (c == 'T' || c == 'P' || c == ' ' || c == '-' || c == '(' || c == ')' ||
                   c == '.') {
        } else {
            return Step::Error;
        }
    }
    Q_UNUSED(wait);
    dialSeconds = std::min(dialSeconds, 30.0);
    if (fclass_ != 8 || !traits_->voice) {
        SendResult("NO CARRIER"); // a data call: no modem answers on this line
        return Step::Done;
    }
    // Off-hook with a call up: the digits go down the line as touch tones (and '!' flashes).
    if (offHook_ && call_ != Call::Idle && call_ != Call::Ringing) {
        QByteArray vts;
        for (QChar c : digits)
            vts += (vts.isEmpty() ? "" : ",") + QByteArray(1, char(c.toLatin1()));
        if (vts.isEmpty()) return Step::Next;
        const int savedVtd = vtd_;
        vtd_ = 10;
        const Step s = StartTones(vts);
        vtd_ = savedVtd;
        return s;
    }
    if (call_ != Call::Idle) {
        SendResult("NO CARRIER");
        return Step::Done;
    }
    // This removes the '!' characters from digits. A string with no digits but a ';' only takes
    // the line off-hook.
    if (digits.remove('!').isEmpty() && stay) {
        SetOffHook(true); // "ATD;" just takes the line
        return Step::Next;
    }
    BeginRecord("out");
    result_.dialed = text;
    call_ = Call::Dialing;
    const quint64 gen = ++gen_;
    SetOffHook(true);
    // The line is marked pending while Done is returned. ContinueLine then sends no OK, and host
    // input queues until CompleteAsync ends the dial.
    pending_ = true;
    if (outScripted_ && out_.mode == OutgoingScript::Mode::NoDialTone) {
        QTimer::singleShot(500, this, [this, gen] {
            if (gen != gen_) return;
            call_ = Call::Idle;
            SetOffHook(false);
            FinishCall("no-dialtone");
            CompleteAsync("NO DIALTONE");
        });
        return Step::Done;
    }
    QTimer::singleShot(int(dialSeconds * 1000), this, [this, gen, stay, quiet] {
        if (gen != gen_) return;
        // With ';' the line gets OK once dialing is over. DialOutcome still plays the far end, and
        // its later result is sent on its own.
        if (stay) CompleteAsync("OK"); // back to command state; the far end goes on by itself
        DialOutcome(gen, stay, quiet);
    });
    return Step::Done;
}

void Simulator::DialOutcome(quint64 gen, bool stayCommand, bool quietAnswer) {
    const OutgoingScript script = outScripted_ ? out_ : OutgoingScript();
    const double ring = script.ringInterval > 0 ? script.ringInterval : ringInterval_;
    // Each failure puts the line back on hook. It then ends the pending dial with the result, or,
    // after ';' has already given OK, sends the result by itself.
    auto finish = [this, stayCommand](const char *result, const QString &how) {
        // The modem is back on hook in command state: the next ATD dials again.
        call_ = Call::Idle;
        SetOffHook(false);
        FinishCall(how);
        if (!stayCommand)
            CompleteAsync(result);
        else
            SendResult(result);
    };
    using Mode = OutgoingScript::Mode;
    if (script.mode == Mode::Busy) {
        QTimer::singleShot(int(std::min(1.0, ring) * 1000), this, [this, gen, finish] {
            if (gen == gen_) finish("BUSY", "busy");
        });
        return;
    }
    if (script.mode == Mode::NoAnswer) {
        // The wait is S7 seconds, capped at four ring periods. For example, S7 = 50 with a 6 s
        // ring gives 24 s.
        const double wait = std::min<double>(sregs_[7], 4 * ring);
        QTimer::singleShot(int(wait * 1000), this, [this, gen, finish] {
            if (gen == gen_) finish("NO ANSWER", "no-answer");
        });
        return;
    }
    // The far end answers after its rings. The modem only knows when ringback stops: it
    // waits +VRA tenths (or the '@' quiet time), kept within one ring period here.
    const int rings = std::max(1, script.answerAfterRings);
    // For example, +VRA 70 gives 7 s, but with a 6 s ring period the wait is 6 s. With '@' the
    // wait is 5 s within the same cap.
    double detect = std::min(vra_ / 10.0, ring);
    if (quietAnswer) detect = std::min(5.0, ring);
    QTimer::singleShot(int((rings * ring) * 1000), this, [this, gen, rings] {
        if (gen != gen_) return;
        result_.rings = rings;
        result_.answered = true;
        call_ = Call::OutConnected;
        connected_.start();
        lineTimer_->start();
        Q_EMIT CallConnected();
    });
    // OK comes after the answer plus the detection time. After ';' this timer does nothing,
    // because OK was already sent when dialing finished.
    QTimer::singleShot(int((rings * ring + detect) * 1000), this, [this, gen, stayCommand] {
        if (gen != gen_ || stayCommand) return;
        CompleteAsync("OK");
    });
}

} // namespace veltrin::linesim
