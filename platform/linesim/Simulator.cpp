/*
 * Emulates a voice modem on a pseudo-terminal together with the telephone line and the caller
 * behind it. Host bytes arrive in Feed, which routes them to the AT command parser
 * (HandleCommandBytes, ProcessLine, ContinueLine, then ExecuteBasic or ExecuteExtended) or, while
 * a +VTX/+VRX/+VTR stream is open, to HandleStreamBytes. In a stream, a 20 ms pace timer plays
 * host samples to the caller and encodes caller audio back in real time. A command that takes time
 * ends its step with Pending or Done and finishes later through CompleteAsync, while pending_
 * makes Feed queue further input. Calls are driven by the control socket and by single-shot
 * timers, which compare gen_ so the timers of an ended call do nothing.
 */
#include "platform/linesim/Simulator.h"

#include "platform/base/Clock.h"
#include "platform/linesim/Audio.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace veltrin::linesim {

namespace {

// Control characters of the voice data protocol and of software flow control.
constexpr char DLE = 0x10, ETX = 0x03, CAN = 0x18, SUB = 0x1A, ESC = 0x1B, XON = 0x11, XOFF = 0x13;
// Each tick moves the samples due since the stream started, computed from elapsed time, so a late
// tick catches up rather than drifting.
constexpr int kPaceMs = 20;
constexpr qint64 kMaxOutput = 1 << 20;         // unread modem output kept for a client
// Thirty seconds of samples. Host data beyond this is cut off in HandleStreamBytes.
constexpr qint64 kMaxTxBuffer = 30 * kLineRate; // samples buffered from a host that ignores XOFF

struct CodecEntry {
    int id;
    const char *name;
    int bits;
    int format; // SampleFormat, or -1 when listed but not offered
};

constexpr int U8 = int(SampleFormat::Unsigned8), S8 = int(SampleFormat::Signed8),
              UL = int(SampleFormat::Ulaw), AL = int(SampleFormat::Alaw),
              S16 = int(SampleFormat::Signed16);

// Every persona other than the three named here, including legacy-dtmf and data-only, gets the
// v253 list.
const QList<CodecEntry> &Codecs(const QString &persona)
{
    static const QList<CodecEntry> v253 = {{0, "SIGNED PCM", 8, S8},
                                           {1, "UNSIGNED PCM", 8, U8},
                                           {4, "ULAW", 8, UL},
                                           {5, "ALAW", 8, AL},
                                           {128, "16-BIT LINEAR", 16, S16}};
    static const QList<CodecEntry> conexant = {
        {1, "UNSIGNED PCM", 8, U8},   {129, "IMA ADPCM", 4, -1},  {130, "UNSIGNED PCM", 8, U8},
        {131, "ULAW", 8, UL},         {132, "ALAW", 8, AL},       {133, "16-BIT LINEAR", 16, S16},
        {140, "2-BIT ADPCM", 2, -1},  {141, "4-BIT ADPCM", 4, -1}};
    static const QList<CodecEntry> usr = {
        {1, "UNSIGNED PCM", 8, U8}, {128, "8-BIT LINEAR", 8, U8}, {129, "ADPCM", 4, -1},
        {130, "UNSIGNED PCM", 8, U8}, {131, "ULAW", 8, UL}, {132, "ALAW", 8, AL},
        {133, "16-BIT LINEAR", 16, S16}};
    static const QList<CodecEntry> lucent = {{128, "8-BIT LINEAR", 8, U8},
                                             {129, "16-BIT LINEAR", 16, S16},
                                             {130, "ALAW", 8, AL},
                                             {131, "ULAW", 8, UL},
                                             {132, "IMA ADPCM", 4, -1}};
    if (persona == "conexant")
        return conexant;
    if (persona == "usr")
        return usr;
    if (persona == "lucent")
        return lucent;
    return v253;
}

const CodecEntry *FindCodec(const QString &persona, int id)
{
    for (const CodecEntry &c : Codecs(persona))
        if (c.id == id)
            return &c;
    return nullptr;
}

// Entries that are only listed carry format -1, so they are never chosen. For usr this returns 1.
int DefaultCodec(const QString &persona)
{
    for (const CodecEntry &c : Codecs(persona))
        if (c.format == U8)
            return c.id;
    return Codecs(persona).first().id;
}

// Surrounding whitespace is ignored. On failure *value is left as it was, so callers can preset a
// default.
bool ParseInt(const QByteArray &text, int *value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok)
        *value = v;
    return ok;
}

// Splits at commas outside brackets and braces. "1,[440,480,50],{#,20}" gives "1", "[440,480,50]"
// and "{#,20}". Empty input gives one empty part, so first() is always valid.
QList<QByteArray> SplitTop(const QByteArray &value)
{
    QList<QByteArray> parts;
    QByteArray cur;
    int depth = 0;
    for (char c : value) {
        if (c == '[' || c == '{')
            ++depth;
        else if (c == ']' || c == '}')
            --depth;
        if (c == ',' && depth == 0) {
            parts.append(cur);
            cur.clear();
        } else {
            cur.append(c);
        }
    }
    parts.append(cur);
    return parts;
}

// Maps a verbose result to its numeric form for V0, for example "BUSY" to "7". A text not in the
// table is sent as it is.
const char *ResultNumber(const char *text)
{
    static const struct { const char *text, *code; } kCodes[] = {
        {"OK", "0"}, {"CONNECT", "1"}, {"RING", "2"}, {"NO CARRIER", "3"}, {"ERROR", "4"},
        {"NO DIALTONE", "6"}, {"BUSY", "7"}, {"NO ANSWER", "8"}, {"VCON", "9"}};
    for (const auto &c : kCodes)
        if (strcmp(c.text, text) == 0)
            return c.code;
    return text;
}

QJsonArray TonesJson(const QList<Tone> &tones)
{
    QJsonArray a;
    for (const Tone &t : tones) {
        QJsonObject o;
        if (!t.digit.isEmpty())
            o["digit"] = t.digit;
        if (t.digit.isEmpty() || t.digit == "!") {
            if (t.freq1)
                o["freq"] = t.freq1;
            if (t.freq2)
                o["freq2"] = t.freq2;
        }
        o["seconds"] = t.seconds;
        a.append(o);
    }
    return a;
}

} // namespace

// Both durations are rounded to two decimals. For example, 2.456 s is reported as 2.46.
QJsonObject ResultToJson(const CallResult &r)
{
    QJsonObject o;
    o["direction"] = r.direction;
    o["answered"] = r.answered;
    o["rings"] = r.rings;
    o["connected_seconds"] = std::round(r.connectedSeconds * 100) / 100;
    o["digits_sent"] = r.digitsSent;
    o["ended"] = r.ended;
    o["heard_seconds"] = std::round(r.heardSeconds * 100) / 100;
    o["tones_heard"] = TonesJson(r.tonesHeard);
    o["tones_generated"] = TonesJson(r.tonesGenerated);
    o["dialed"] = r.dialed;
    o["digits"] = r.digits;
    return o;
}

// ---------------------------------------------------------------------------------------------
// Set-up

Simulator::Simulator(const QString &persona, QObject *parent) : QObject(parent), persona_(persona)
{
    // A precise timer keeps tick jitter small. The amount of audio moved still comes from elapsed
    // time.
    paceTimer_ = new QTimer(this);
    paceTimer_->setInterval(kPaceMs);
    paceTimer_->setTimerType(Qt::PreciseTimer);
    connect(paceTimer_, &QTimer::timeout, this, &Simulator::OnPaceTick);
    lineTimer_ = new QTimer(this);
    // Every 50 ms the line timer delivers due key presses, fax calling events, scheduled hang-ups
    // and tones after the caller has gone.
    lineTimer_->setInterval(50);
    connect(lineTimer_, &QTimer::timeout, this, &Simulator::OnLineTick);
    // Settings must hold their reset values before the first command arrives.
    ResetSettings();
}

Simulator::~Simulator()
{
    // Client sockets are detached, so their disconnect lambdas cannot touch clients_ during
    // teardown.
    for (QLocalSocket *s : clients_)
        s->disconnect(this);
    delete readNotifier_;
    delete writeNotifier_;
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
}

QStringList Simulator::Personas()
{
    return {"v253", "conexant", "usr", "lucent", "legacy-dtmf", "data-only"};
}

bool Simulator::HasSpeakerphone(const QString &persona)
{
    return persona == "v253" || persona == "conexant" || persona == "legacy-dtmf";
}

bool Simulator::IsValidPersona() const { return Personas().contains(persona_); }

QString Simulator::DefaultControlSocket()
{
    // Precedence: the environment variable, then the user's runtime directory, then a per-user
    // file in /tmp named with the numeric uid.
    const QByteArray env = qgetenv("VELTRIN_LINESIM_SOCKET");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return QDir(QString::fromLocal8Bit(runtime)).filePath("veltrin-linesim.sock");
    return QString("/tmp/veltrin-linesim-%1.sock").arg(::getuid());
}

bool Simulator::Start(QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // The persona is checked before the pty is opened, so an unknown name opens nothing.
    if (!IsValidPersona())
        return fail(QString("unknown persona \"%1\" (known: %2)").arg(persona_, Personas().join(", ")));
    // A second Start keeps the existing pty.
    if (master_ >= 0)
        return true;
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
        return fail(QString("openpty: %1").arg(strerror(errno)));
    termios t{};
    if (::tcgetattr(slave_, &t) == 0) {
        ::cfmakeraw(&t);
        ::cfsetispeed(&t, B115200);
        ::cfsetospeed(&t, B115200);
        ::tcsetattr(slave_, TCSANOW, &t);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    devicePath_ = QString::fromLocal8Bit(name);
    readNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, &Simulator::OnReadable);
    writeNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Write, this);
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_, &QSocketNotifier::activated, this, &Simulator::TryWrite);
    return true;
}

// Used for ATZ and AT&F. It leaves the call state and line label alone. The code reads S7 as the
// cap in seconds on waiting for an answer, S8 as the seconds per comma in a dial string, and S29
// as the length of a flash in hundredths of a second.
void Simulator::ResetSettings()
{
    echo_ = true;
    quiet_ = false;
    verbose_ = true;
    fclass_ = 0;
    vcid_ = 0;
    codecId_ = DefaultCodec(persona_);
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

bool Simulator::HasVoice() const { return !IsPersona("data-only"); }

// Only a 16-bit codec has two bytes per sample. Everything else, including an unknown codec id,
// counts as one.
int Simulator::SampleBytes() const
{
    const CodecEntry *c = FindCodec(persona_, codecId_);
    return (c && c->format == S16) ? 2 : 1;
}

QString Simulator::State() const
{
    // Incoming and outgoing connections both report as "connected".
    switch (call_) {
    case Call::Idle: return "idle";
    case Call::Ringing: return "ringing";
    case Call::Connected:
    case Call::OutConnected: return "connected";
    case Call::CallerGone: return "caller-gone";
    case Call::Dialing: return "dialing";
    }
    return "idle";
}

void Simulator::ClearRecord()
{
    commands_.clear();
    dialStrings_.clear();
    tonesGenerated_.clear();
    digitsGenerated_.clear();
    heard_.clear();
    received_.clear();
    toneStart_ = 0;
}

// ---------------------------------------------------------------------------------------------
// The pty

void Simulator::OnReadable()
{
    char buf[4096];
    for (;;) {
        // The loop keeps reading until nothing is left, so one notifier activation drains
        // everything the host has written so far.
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            Feed(QByteArray(buf, int(n)));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break; // EAGAIN, or nothing more
    }
}

void Simulator::Send(const QByteArray &bytes)
{
    if (master_ < 0 || bytes.isEmpty())
        return;
    // Nobody has read for a long time: what is queued is stale, a new client wants it gone.
    if (outBuffer_.size() > kMaxOutput)
        outBuffer_.clear();
    outBuffer_.append(bytes);
    TryWrite();
}

void Simulator::TryWrite()
{
    while (!outBuffer_.isEmpty()) {
        // A partial write removes only the bytes actually written. The rest waits for the write
        // notifier.
        const ssize_t n = ::write(master_, outBuffer_.constData(), size_t(outBuffer_.size()));
        if (n > 0) {
            outBuffer_.remove(0, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    if (writeNotifier_)
        writeNotifier_->setEnabled(!outBuffer_.isEmpty());
}

// A result ends any open block of information lines. In verbose mode, OK is sent as "\r\nOK\r\n",
// and in numeric mode as "0\r". Quiet mode sends nothing.
void Simulator::SendResult(const char *text)
{
    infoOpen_ = false;
    if (quiet_)
        return;
    if (verbose_)
        Send(QByteArray("\r\n") + text + "\r\n");
    else
        Send(QByteArray(ResultNumber(text)) + "\r");
}

void Simulator::SendInfo(const QString &text)
{
    // Lines of one reply follow each other; the first is set apart like a result code.
    Send((infoOpen_ ? QByteArray() : QByteArray("\r\n")) + text.toLatin1() + "\r\n");
    // Stays set until a result code or event closes the block.
    infoOpen_ = true;
}

// An event is DLE followed by one code byte. It also ends an information block, so the next
// information line starts on a fresh line.
void Simulator::SendEvent(char code)
{
    infoOpen_ = false;
    Send(QByteArray() + DLE + code);
}

// ---------------------------------------------------------------------------------------------
// Command state

void Simulator::Feed(QByteArray data)
{
    // Each handler returns the bytes it consumed and returns early when the mode changes. For
    // example, the CR that ends "AT+VTX" starts a stream, and the bytes after it are then treated
    // as voice data. The max(used, 1) guarantees progress.
    while (!data.isEmpty()) {
        if (pending_) {
            queuedInput_.append(data);
            // While a command is pending, up to 1 MiB of input is held. Beyond that the whole
            // queue is dropped.
            if (queuedInput_.size() > kMaxOutput)
                queuedInput_.clear();
            return;
        }
        const bool stream = (txActive_ && !txEnding_) || rxActive_;
        const int used = stream ? HandleStreamBytes(data) : HandleCommandBytes(data);
        data.remove(0, std::max(used, 1));
    }
}

void Simulator::DrainQueued()
{
    if (queuedInput_.isEmpty())
        return;
    // The queue is moved out before Feed runs, because Feed may queue input again if a command
    // becomes pending.
    QByteArray q = std::move(queuedInput_);
    queuedInput_.clear();
    Feed(q);
}

// Echo is collected and sent in one write. The function returns right after a CR or "A/", so Feed
// routes the following bytes according to the state the command left behind.
int Simulator::HandleCommandBytes(const QByteArray &data)
{
    QByteArray echo;
    int i = 0;
    for (; i < data.size(); ++i) {
        const char c = data[i];
        if (echo_)
            echo.append(c);
        // LF is ignored, so CRLF from the host ends the line only once.
        if (c == '\n')
            continue;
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
        // An over-long buffer is dropped whole, and the characters that follow start a new line.
        if (lineBuffer_.size() > 1024) // garbage, not a command
            lineBuffer_.clear();
        // At length two only, "A/" is recognised just at the very start of a line and needs no CR.
        if (lineBuffer_.size() == 2 && lineBuffer_.toUpper() == "A/") {
            Send(echo);
            lineBuffer_.clear();
            // Before any AT line has been seen, lastLine_ is null, so "A/" is only echoed.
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

void Simulator::ProcessLine(const QByteArray &line)
{
    // Anything before the first "AT", in either case, is dropped: "xxate0" runs as "ate0".
    const int at = line.toUpper().indexOf("AT");
    if (at < 0)
        return; // modems ignore lines that are not commands
    const QByteArray command = line.mid(at);
    const QString text = QString::fromLatin1(command);
    commands_.append(text);
    // Only the last 10000 commands are kept.
    if (commands_.size() > 10000)
        commands_.removeFirst();
    Q_EMIT CommandReceived(text);
    // Only the body after "AT" is stored for "A/" to repeat.
    lastLine_ = command.mid(2);
    ExecuteLine(lastLine_);
}

void Simulator::ExecuteLine(const QByteArray &body)
{
    pendingRest_ = body;
    ContinueLine();
}

// With a final result, the rest of the pending line is discarded and queued input is processed.
// With nullptr, the rest of the line resumes, which is how +VTS continues after its tones.
void Simulator::CompleteAsync(const char *finalResult)
{
    pending_ = false;
    if (finalResult) {
        pendingRest_.clear();
        SendResult(finalResult);
        DrainQueued();
    } else {
        ContinueLine();
    }
}

void Simulator::ContinueLine()
{
    QByteArray rest = pendingRest_;
    pendingRest_.clear();
    pending_ = false;
    for (;;) {
        // Spaces and semicolons between commands are skipped.
        while (!rest.isEmpty() && (rest[0] == ' ' || rest[0] == ';'))
            rest.remove(0, 1);
        if (rest.isEmpty()) {
            // A line whose commands all succeeded ends with OK. So does a bare "AT".
            SendResult("OK");
            break;
        }
        Step step;
        const char first = rest[0];
        if (first == '+' || first == '#') {
            int i = 1;
            while (i < rest.size() && (std::isalnum(uchar(rest[i])) || rest[i] == '_'))
                ++i;
            const QByteArray name = rest.left(i).toUpper();
            QByteArray op, value;
            // "=?" is tested before "?" and "=" so that the test form is not mistaken for a set. A
            // name with no operator gets an empty op, which the stream commands require.
            if (rest.mid(i, 2) == "=?") {
                op = "=?";
                i += 2;
            } else if (rest.mid(i, 1) == "?") {
                op = "?";
                i += 1;
            } else if (rest.mid(i, 1) == "=") {
                op = "=";
                ++i;
                // A value ends at a ';' or at a new extended command, but only outside quotes and
                // brackets. For example, "+VTS=[440,480,50];+VRA=70" splits after the closing
                // bracket.
                int depth = 0;
                bool quote = false;
                const int start = i;
                for (; i < rest.size(); ++i) {
                    const char c = rest[i];
                    if (c == '"')
                        quote = !quote;
                    if (quote)
                        continue;
                    if (c == '[' || c == '{')
                        ++depth;
                    else if (c == ']' || c == '}')
                        --depth;
                    else if (depth <= 0 && c == ';')
                        break;
                    // "AT+VRA=70+VRN=10": a new extended command without the ';'
                    else if (depth <= 0 && (c == '+' || c == '#') && i + 1 < rest.size() &&
                             std::isalpha(uchar(rest[i + 1])))
                        break;
                }
                value = rest.mid(start, i - start);
            }
            rest.remove(0, i);
            // A bare "+" or "#" with no name is an error.
            step = name.size() > 1 ? ExecuteExtended(name, op, value) : Step::Error;
        } else {
            rest.remove(0, 1);
            const char cmd = char(std::toupper(uchar(first)));
            QByteArray arg;
            if (cmd == '&' || cmd == '\\') {
                if (!rest.isEmpty() && std::isalpha(uchar(rest[0]))) {
                    arg.append(char(std::toupper(uchar(rest[0]))));
                    rest.remove(0, 1);
                }
                while (!rest.isEmpty() && std::isdigit(uchar(rest[0]))) {
                    arg.append(rest[0]);
                    rest.remove(0, 1);
                }
            } else if (cmd == 'S') {
                while (!rest.isEmpty() && std::isdigit(uchar(rest[0]))) {
                    arg.append(rest[0]);
                    rest.remove(0, 1);
                }
                if (!rest.isEmpty() && rest[0] == '?') {
                    arg.append('?');
                    rest.remove(0, 1);
                } else if (!rest.isEmpty() && rest[0] == '=') {
                    arg.append('=');
                    rest.remove(0, 1);
                    while (!rest.isEmpty() && std::isdigit(uchar(rest[0]))) {
                        arg.append(rest[0]);
                        rest.remove(0, 1);
                    }
                }
            } else if (cmd != 'D') {
                while (!rest.isEmpty() && std::isdigit(uchar(rest[0]))) {
                    arg.append(rest[0]);
                    rest.remove(0, 1);
                }
            }
            step = ExecuteBasic(cmd, arg, rest);
        }
        // An error stops the line. Commands before it have already taken effect.
        if (step == Step::Error) {
            SendResult("ERROR");
            break;
        }
        // The unparsed rest is saved, and CompleteAsync resumes it when the command finishes.
        if (step == Step::Pending) {
            pendingRest_ = rest;
            pending_ = true;
            return;
        }
        // Done means the command sends its own final result, now or later. Any text after it on
        // the line is dropped, and queued input waits for that result.
        if (step == Step::Done)
            return;
    }
    // Input that arrived during a pending command is handled only after this line's final result.
    DrainQueued();
}

Simulator::Step Simulator::ExecuteBasic(char cmd, const QByteArray &arg, QByteArray &rest)
{
    int n = 0;
    if (cmd != 'S' && cmd != '&' && cmd != '\\' && !arg.isEmpty() && !ParseInt(arg, &n))
        return Step::Error;
    switch (cmd) {
    // E, Q and V accept only 0 or 1.
    case 'E': if (n > 1) return Step::Error; echo_ = n == 1; return Step::Next;
    case 'Q': if (n > 1) return Step::Error; quiet_ = n == 1; return Step::Next;
    case 'V': if (n > 1) return Step::Error; verbose_ = n == 1; return Step::Next;
    // These letters are accepted and have no effect.
    case 'L': case 'M': case 'X': case 'B': case 'N': case 'W': case 'Y': case 'P': case 'T':
        return Step::Next;
    case 'H':
        if (n == 0)
            HostHangsUp();
        else if (n == 1)
            SetOffHook(true);
        else
            return Step::Error;
        return Step::Next;
    // ATZ ends any stream without a result code, hangs up, and restores the default settings and
    // codec.
    case 'Z':
        StopStreams();
        HostHangsUp();
        ResetSettings();
        return Step::Next;
    case 'I':
        // ATI0 through ATI9 are accepted. Numbers other than 0 and 3 all answer with the same
        // pattern.
        if (n > 9)
            return Step::Error;
        if (n == 0)
            SendInfo(QString("VELTRIN LINE SIMULATOR %1").arg(persona_.toUpper()));
        else if (n == 3)
            SendInfo(QString("Veltrin linesim %1 voice modem").arg(persona_));
        else
            SendInfo(QString("VELTRIN-LINESIM-%1").arg(n));
        return Step::Next;
    case '&':
        if (arg.isEmpty())
            return Step::Error;
        // Only &F does anything. Other & letters are accepted and ignored.
        if (arg[0] == 'F')
            ResetSettings();
        return Step::Next;
    case '\\':
        return arg.isEmpty() ? Step::Error : Step::Next;
    case 'S': {
        // Only one of '=' and '?' is present, and the other index is -1, so max picks the split
        // point. For example, "7=60" gives register 7. Registers run 0 to 99 and values 0 to 255.
        // A bare "S7" is an error.
        const int eq = arg.indexOf('='), q = arg.indexOf('?');
        int reg = 0;
        if (!ParseInt(arg.left(std::max(eq, q)), &reg) || reg < 0 || reg >= 100 || (eq < 0 && q < 0))
            return Step::Error;
        if (q >= 0) {
            // Register values are shown as three zero-padded digits: 43 prints as "043".
            SendInfo(QString("%1").arg(sregs_[reg], 3, 10, QChar('0')));
            return Step::Next;
        }
        int v = 0;
        if (!ParseInt(arg.mid(eq + 1), &v) || v < 0 || v > 255)
            return Step::Error;
        sregs_[reg] = v;
        return Step::Next;
    }
    case 'A':
        // Any other commands after A on the same line are discarded.
        if (!rest.isEmpty() && rest.trimmed() != "")
            rest.clear();
        // Answering needs a ringing call, voice class 8 and a voice persona. Otherwise the answer
        // is NO CARRIER.
        if (call_ == Call::Ringing && fclass_ == 8 && HasVoice()) {
            Answer();
            SendResult("VCON");
        } else {
            SendResult("NO CARRIER");
        }
        return Step::Done;
    // Everything after D is the dial string, so D is always the last command on its line.
    case 'D': {
        const QByteArray dial = rest;
        rest.clear();
        return StartDial(dial);
    }
    case 'O':
        SendResult("NO CARRIER");
        return Step::Done;
    default:
        return Step::Error;
    }
}

// Lists every codec, including those that cannot be selected. For v253 the first line is
// `0,"SIGNED PCM",8,0,(8000),(0-255),(0)`, and the usr persona prefixes each line with "+VSM: ".
QStringList Simulator::VsmLines() const
{
    QStringList lines;
    for (const CodecEntry &c : Codecs(persona_)) {
        QString line = QString("%1,\"%2\",%3,0,(8000),(0-255),(0)").arg(c.id).arg(c.name).arg(c.bits);
        if (IsPersona("usr"))
            line.prepend("+VSM: ");
        lines.append(line);
    }
    return lines;
}

// Labels 0 to 6 are always listed. Label 7 appears only for speakerphone personas.
QStringList Simulator::VlsLines() const
{
    QStringList lines = {
        "0,\"\",00000000,00000000,00000000",     "1,\"T\",0B8433C1,0FE431C1,0B8431C1",
        "2,\"L\",00000000,00000000,00000000",    "3,\"LT\",0B8433C1,0FE431C1,0B8431C1",
        "4,\"S\",00000000,00000000,00000000",    "5,\"ST\",0B8433C1,0FE431C1,0B8431C1",
        "6,\"M\",00000000,00000000,00000000"};
    if (HasSpeakerphone(persona_))
        lines.append("7,\"MST\",0B8433C1,0FE431C1,0B8431C1");
    return lines;
}

Simulator::Step Simulator::ExecuteExtended(const QByteArray &name, const QByteArray &op,
                                           const QByteArray &value)
{
    // Query, range test and set share this helper. Only the first comma-separated field is parsed,
    // so "+VRA=70,5" sets 70.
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
    // #CLS and #CID serve as aliases only on these two personas. Elsewhere they fail at the
    // voice-command gate below.
    const bool rockwell = IsPersona("conexant") || IsPersona("usr");

    if (name == "+GMI") { SendInfo("VELTRIN"); return Step::Next; }
    if (name == "+GMM") { SendInfo(QString("LINESIM %1").arg(persona_.toUpper())); return Step::Next; }
    if (name == "+GMR") { SendInfo("1.0"); return Step::Next; }
    if (name == "+GCAP") { SendInfo(HasVoice() ? "+GCAP: +FCLASS,+V" : "+GCAP: +FCLASS"); return Step::Next; }
    // Classes 0 and 1 are always accepted. Class 8 needs a voice persona.
    if (name == "+FCLASS" || (name == "#CLS" && rockwell)) {
        if (op == "=?") {
            SendInfo(HasVoice() ? "0,1,8" : "0,1");
            return Step::Next;
        }
        if (op == "?") {
            SendInfo(QString::number(fclass_));
            return Step::Next;
        }
        const QByteArray v = value.trimmed();
        if (op != "=" || !(v == "0" || v == "1" || (v == "8" && HasVoice())))
            return Step::Error;
        fclass_ = v.toInt();
        return Step::Next;
    }
    // These are accepted without effect. Only the +V ones fail on a persona without voice.
    if (name == "+FAA" || name == "+IFC" || name == "+FLO" || name == "+VDR" || name == "+VIP" ||
        name == "+VDX") {
        if (!HasVoice() && name.startsWith("+V"))
            return Step::Error;
        if (op == "=?")
            SendInfo("(0-2)");
        return Step::Next;
    }
    // Caller ID settings are handled before the voice gate, so a data-only persona accepts them
    // too.
    if (name == "+VCID" || (name == "#CID" && rockwell))
        return number(&vcid_, 0, 2);
    // Everything below needs a voice persona and a +V name.
    if (!HasVoice() || !name.startsWith("+V"))
        return Step::Error;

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
        // "+VSM=128,8000" selects codec 128. The rate may be left out or empty, but if given it
        // must be 8000, and the codec must be one that can be selected.
        const QList<QByteArray> parts = SplitTop(value);
        int id = 0, rate = 8000;
        if (op != "=" || !ParseInt(parts[0], &id))
            return Step::Error;
        if (parts.size() > 1 && !parts[1].trimmed().isEmpty() && !ParseInt(parts[1], &rate))
            return Step::Error;
        const CodecEntry *c = FindCodec(persona_, id);
        if (!c || c->format < 0 || rate != 8000)
            return Step::Error;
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
        // Setting a label needs voice class 8. The highest label is 7 with a speakerphone and 6
        // without.
        if (op != "=" || fclass_ != 8 || !ParseInt(value, &label) || label < 0 ||
            label > (HasSpeakerphone(persona_) ? 7 : 6))
            return Step::Error;
        lineLabel_ = label;
        // Odd labels connect to the line: they answer a ringing call or just go off hook. Even
        // labels hang up through HostHangsUp, which resets lineLabel_ to 0, so the label is stored
        // again afterwards.
        const bool line = label == 1 || label == 3 || label == 5 || label == 7;
        if (line) {
            if (call_ == Call::Ringing)
                Answer();
            else
                SetOffHook(true);
        } else {
            HostHangsUp();
            lineLabel_ = label;
        }
        // The speakerphone is on only for label 7, and every other label turns it off.
        SetSpeakerphone(label == 7);
        return Step::Next;
    }
    if (name == "+VSP") {
        if (!HasSpeakerphone(persona_))
            return Step::Error;
        int on = speakerphone_ ? 1 : 0;
        // Setting needs class 8. The query form works in any class.
        if (op == "=" && fclass_ != 8)
            return Step::Error;
        const Step s = number(&on, 0, 1);
        if (s == Step::Next && op == "=")
            SetSpeakerphone(on == 1);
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
        if (op != "=" || !ParseInt(parts[0], &sds) || sds < 0 || sds > 255)
            return Step::Error;
        if (parts.size() > 1 && (!ParseInt(parts[1], &sdi) || sdi < 0 || sdi > 255))
            return Step::Error;
        sds_ = sds;
        sdi_ = sdi;
        return Step::Next;
    }
    // Gain and the related settings are range-checked but not stored, so queries always answer a
    // constant: 128 for +VGT and +VGR, 0 for +VIT and +VNH.
    int dummy = 128;
    if (name == "+VGT" || name == "+VGR") return number(&dummy, 0, 255);
    if (name == "+VIT") { int v = 0; return number(&v, 0, 255); }
    if (name == "+VNH") { int v = 0; return number(&v, 0, 2); }
    if (name == "+VRA") return number(&vra_, 0, 255);
    if (name == "+VRN") return number(&vrn_, 0, 255);
    // Tone duration is in hundredths of a second, from 1 to 1000.
    if (name == "+VTD") return number(&vtd_, 1, 1000);
    if (name == "+VTS") {
        if (op == "=?") {
            SendInfo("(200-3400),(200-3400),(0-1000)");
            return Step::Next;
        }
        if (op != "=" || fclass_ != 8)
            return Step::Error;
        return StartTones(value);
    }
    // The stream commands take no operator, so "+VTX=?" is an error. +VTX only sends, +VRX only
    // receives, and +VTR does both.
    if ((name == "+VTX" || name == "+VRX" || name == "+VTR") && op.isEmpty()) {
        if (fclass_ != 8)
            return Step::Error;
        return StartStream(name != "+VRX", name != "+VTX");
    }
    return Step::Error;
}

// ---------------------------------------------------------------------------------------------
// Voice stream

Simulator::Step Simulator::StartStream(bool tx, bool rx)
{
    // All per-stream state is reset, so nothing carries over from a previous stream.
    txActive_ = tx;
    rxActive_ = rx;
    vtrActive_ = tx && rx;
    dle_ = false;
    xoff_ = false;
    txEnding_ = false;
    txPending_.clear();
    txPlayed_ = 0;
    rxSent_ = 0;
    rxSilentSamples_ = 0;
    rxHeardVoice_ = false;
    rxSilenceReported_ = false;
    txClock_.start();
    rxClock_.start();
    // Receive positions count from the connection sample at which the stream started.
    rxConnStart_ = ConnSamples();
    // The first receive stream on an answered incoming call starts the caller's audio, unless
    // audio at answer already set speechStart_ to 0.
    if (rx && speechStart_ < 0 && call_ == Call::Connected)
        speechStart_ = rxConnStart_;
    // CONNECT is sent now. The stream's final OK comes only when it ends.
    SendResult("CONNECT");
    paceTimer_->start();
    return Step::Done;
}

int Simulator::HandleStreamBytes(const QByteArray &data)
{
    int i = 0;
    for (; i < data.size(); ++i) {
        const char c = data[i];
        // Escape rules: DLE DLE adds one DLE byte and DLE SUB adds two. DLE ETX ends sending
        // outside +VTR, and DLE CAN drops buffered samples. DLE ! or DLE ESC ends receiving
        // outside +VTR, and DLE ^ ends a +VTR stream. All other codes are ignored.
        if (dle_) {
            dle_ = false;
            switch (c) {
            case DLE:
                if (txActive_)
                    txPending_.append(DLE);
                break;
            case SUB:
                if (txActive_)
                    txPending_.append(QByteArray(2, DLE));
                break;
            case ETX:
                if (txActive_ && !vtrActive_) {
                    // pending_ makes Feed queue the bytes that follow until the buffered samples
                    // have played. OnPaceTick runs at once, so an empty buffer ends the stream
                    // now.
                    txEnding_ = true;
                    pending_ = true;
                    OnPaceTick();
                    // Returning here lets Feed route the rest of the chunk by the new state.
                    return i + 1;
                }
                break;
            case CAN:
                txPending_.clear();
                break;
            case '!':
            case ESC:
                if (rxActive_ && !vtrActive_) {
                    EndRx();
                    return i + 1;
                }
                break;
            case '^':
                if (vtrActive_) {
                    txPending_.clear();
                    EndTx();
                    return i + 1;
                }
                break;
            default: // pause, resume, volume, no-op and unknown codes
                break;
            }
            continue;
        }
        if (c == DLE) {
            dle_ = true;
            continue;
        }
        if (txActive_)
            txPending_.append(c);
        // While only receiving, the host sends nothing but DLE codes (and perhaps XON/XOFF).
    }
    // Samples beyond the 30 s cap are cut off.
    const int bytes = SampleBytes();
    if (txPending_.size() > kMaxTxBuffer * bytes)
        txPending_.truncate(int(kMaxTxBuffer * bytes));
    // Flow control by XOFF/XON only while playing: in a receive stream they would be data.
    if (txActive_ && !rxActive_ && !xoff_ && txPending_.size() >= kLineRate * bytes) {
        xoff_ = true;
        Send(QByteArray(1, XOFF));
    }
    return i;
}

// Sample index since the connection began, taken from the wall clock. It is 0 when no connection
// is up.
qint64 Simulator::ConnSamples() const
{
    if (call_ != Call::Connected && call_ != Call::CallerGone && call_ != Call::OutConnected)
        return 0;
    return connected_.elapsed() * kLineRate / 1000;
}

// received_ keeps only host stream audio. heard_ keeps everything that reached the caller while
// off hook and connected. Both keep only the most recent hour.
void Simulator::PlayToCaller(const QVector<qint16> &pcm, bool fromStream)
{
    if (fromStream)
        received_.append(pcm);
    if (offHook_ && (call_ == Call::Connected || call_ == Call::OutConnected))
        heard_.append(pcm);
    if (heard_.size() > 3600 * kLineRate)
        heard_.remove(0, heard_.size() - 3600 * kLineRate);
    if (received_.size() > 3600 * kLineRate)
        received_.remove(0, received_.size() - 3600 * kLineRate);
}

void Simulator::OnPaceTick()
{
    // An unknown codec id falls back to unsigned 8-bit.
    const CodecEntry *codec = FindCodec(persona_, codecId_);
    const auto format = SampleFormat(codec ? codec->format : U8);
    const int bytes = BytesPerSample(format);
    if (txActive_) {
        // due is the number of samples that elapsed time calls for minus those already accounted.
        // A tick 20 ms after the last one typically plays kLineRate / 50 samples.
        const qint64 due = txClock_.elapsed() * kLineRate / 1000 - txPlayed_;
        const qint64 avail = txPending_.size() / bytes;
        const qint64 n = std::min(due, avail);
        if (n > 0) {
            PlayToCaller(Decode(format, txPending_.left(int(n * bytes))), true);
            txPending_.remove(0, int(n * bytes));
        }
        txPlayed_ += std::max<qint64>(n, due); // a late host leaves a gap, it does not build up
        if (xoff_ && txPending_.size() < kLineRate * bytes / 4) {
            xoff_ = false;
            Send(QByteArray(1, XON));
        }
        // Sending ends once less than one whole sample remains buffered.
        if (txEnding_ && txPending_.size() < bytes) {
            EndTx();
            return;
        }
    }
    if (rxActive_) {
        // Exactly the due number of caller samples is sent, with DLE bytes escaped. Silence
        // detection sees the speech without key tones.
        const qint64 due = rxClock_.elapsed() * kLineRate / 1000 - rxSent_;
        if (due > 0) {
            QVector<qint16> speech;
            const QVector<qint16> block = CallerSamples(rxConnStart_ + rxSent_, int(due), &speech);
            rxSent_ += due;
            Send(ShieldDle(Encode(format, block)));
            CheckSilence(speech);
        }
    }
}

// Also ends receiving in +VTR, where DLE ETX is sent back to the host. A held XOFF is released,
// and ContinueLine then sends OK and processes the queued input.
void Simulator::EndTx()
{
    const bool wasRx = rxActive_;
    txActive_ = rxActive_ = vtrActive_ = false;
    txEnding_ = false;
    txPending_.clear();
    paceTimer_->stop();
    if (xoff_) {
        xoff_ = false;
        Send(QByteArray(1, XON));
    }
    if (wasRx)
        Send(QByteArray() + DLE + ETX);
    pending_ = false;
    ContinueLine(); // the OK, then whatever the host sent meanwhile
}

// Receiving ends with DLE ETX followed by OK. Feed passes the rest of the chunk to the command
// parser.
void Simulator::EndRx()
{
    rxActive_ = false;
    paceTimer_->stop();
    Send(QByteArray() + DLE + ETX);
    SendResult("OK");
}

// Streams are cut off without DLE ETX or a result code. Hang-up and reset use this.
void Simulator::StopStreams()
{
    txActive_ = rxActive_ = vtrActive_ = txEnding_ = false;
    txPending_.clear();
    paceTimer_->stop();
}

// Order of precedence: once the caller is gone, busy tone (0.5 s on, 0.5 s off), dial tone or
// silence for a loop break. Otherwise the fax calling tone, then the caller's recorded audio. Key
// tones are added on top of whichever applies.
QVector<qint16> Simulator::CallerSamples(qint64 connIndex, int count, QVector<qint16> *speech) const
{
    QVector<qint16> out(count, 0);
    // Starts as silence of the same length, so the early return still gives the caller matching
    // speech.
    if (speech)
        *speech = out;
    if (call_ != Call::Connected && call_ != Call::CallerGone && call_ != Call::OutConnected)
        return out;
    for (int i = 0; i < count; ++i) {
        const qint64 at = connIndex + i;
        int v = 0;
        if (goneAt_ >= 0 && at >= goneAt_) {
            const qint64 since = at - goneAt_;
            const double t = double(since) / kLineRate;
            if (in_.hangupWith == CallerHangup::Busy) {
                if (std::fmod(t, 1.0) < 0.5)
                    v = int(2000 * (std::sin(2 * M_PI * 480 * t) + std::sin(2 * M_PI * 620 * t)));
            } else if (in_.hangupWith == CallerHangup::DialTone) {
                v = int(2000 * (std::sin(2 * M_PI * 350 * t) + std::sin(2 * M_PI * 440 * t)));
            }
        } else if (in_.fax && call_ == Call::Connected) {
            // Calling tone: 1100 Hz, half a second every 3.5 s.
            const double t = double(at) / kLineRate;
            if (std::fmod(t, 3.5) < 0.5)
                v = int(6000 * std::sin(2 * M_PI * 1100 * t));
        } else if (speechStart_ >= 0 && at >= speechStart_ && at - speechStart_ < callerAudio_.size()) {
            v = callerAudio_[int(at - speechStart_)];
        }
        // Key tones are not voice: silence detection looks at the rest.
        if (speech)
            (*speech)[i] = qint16(std::clamp(v, -32768, 32767));
        // keyMix_ is indexed relative to keyMixStart_. A sample outside that window gets no key
        // tone.
        const qint64 k = at - keyMixStart_;
        if (k >= 0 && k < keyMix_.size())
            v += keyMix_[int(k)];
        out[i] = qint16(std::clamp(v, -32768, 32767));
    }
    return out;
}

// The threshold doubles for every 32 steps of sensitivity: 128 gives 230 RMS, 160 gives 460 and 96
// gives 115. The silence interval is in tenths of a second, so 50 means 5 s. Each silent run is
// reported once, as 'q' after voice (except for lucent) or as 's'.
void Simulator::CheckSilence(const QVector<qint16> &block)
{
    if (sds_ == 0 || sdi_ == 0 || block.isEmpty())
        return;
    double energy = 0;
    for (qint16 s : block)
        energy += double(s) * s;
    const double rms = std::sqrt(energy / block.size());
    // 128 is the nominal sensitivity (about -43 dBFS); lower values are more sensitive.
    const double threshold = 230.0 * std::pow(2.0, (sds_ - 128) / 32.0);
    if (rms > threshold) {
        rxHeardVoice_ = true;
        rxSilentSamples_ = 0;
        rxSilenceReported_ = false;
        return;
    }
    rxSilentSamples_ += block.size();
    if (!rxSilenceReported_ && rxSilentSamples_ >= qint64(sdi_) * kLineRate / 10) {
        rxSilenceReported_ = true;
        SendEvent(rxHeardVoice_ && !IsPersona("lucent") ? 'q' : 's');
    }
}

// ---------------------------------------------------------------------------------------------
// Tones and dialing

Simulator::Step Simulator::StartTones(const QByteArray &value)
{
    // Each item is a key or '!', "[f1,f2,duration]" or "{key,duration}", with durations in
    // hundredths of a second that default to +VTD. Every item is checked before anything plays, so
    // an error leaves no tones behind.
    QList<Tone> tones;
    double total = 0;
    for (QByteArray item : SplitTop(value)) {
        item = item.trimmed();
        Tone t;
        double dur = vtd_ / 100.0;
        if (item.size() == 1) {
            const QChar k = QChar(item[0]).toUpper();
            if (k == '!') {
                t.digit = "!";
                dur = sregs_[29] / 100.0;
            } else if (!DtmfFrequencies(k, &t.freq1, &t.freq2)) {
                return Step::Error;
            } else {
                t.digit = k;
            }
        } else if (item.startsWith('[') && item.endsWith(']')) {
            const QList<QByteArray> f = SplitTop(item.mid(1, item.size() - 2));
            if (f.size() > 3)
                return Step::Error;
            // Omitted fields keep their defaults: "[440]" plays 440 Hz alone for the +VTD
            // duration.
            int vals[3] = {0, 0, vtd_};
            for (int i = 0; i < f.size(); ++i)
                if (!f[i].trimmed().isEmpty() && !ParseInt(f[i], &vals[i]))
                    return Step::Error;
            if (vals[0] < 0 || vals[0] > 4000 || vals[1] < 0 || vals[1] > 4000 || vals[2] < 0)
                return Step::Error;
            t.freq1 = vals[0];
            // Two equal frequencies collapse into one, so "[440,440,50]" plays a single 440 Hz
            // tone for 0.5 s.
            t.freq2 = vals[1] == vals[0] ? 0 : vals[1];
            dur = vals[2] / 100.0;
        } else if (item.startsWith('{') && item.endsWith('}')) {
            const QList<QByteArray> f = SplitTop(item.mid(1, item.size() - 2));
            const QByteArray key = f[0].trimmed();
            int d = vtd_;
            if (key.size() != 1 || f.size() > 2 ||
                (f.size() == 2 && !f[1].trimmed().isEmpty() && !ParseInt(f[1], &d)) || d < 0)
                return Step::Error;
            const QChar k = QChar(key[0]).toUpper();
            if (k == '!')
                t.digit = "!";
            else if (!DtmfFrequencies(k, &t.freq1, &t.freq2))
                return Step::Error;
            else
                t.digit = k;
            dur = d / 100.0;
        } else {
            return Step::Error;
        }
        dur = std::min(dur, 10.0);
        // Tones beyond the two-minute total are dropped without an error.
        if (total + dur > 120) // one command line plays two minutes at most
            break;
        t.seconds = dur;
        tones.append(t);
        total += dur + 0.05;
    }
    for (const Tone &t : tones) {
        tonesGenerated_.append(t);
        digitsGenerated_ += t.digit;
        // A flash is recorded but adds no sound.
        if (t.digit != "!") {
            PlayToCaller(SynthTone(t.freq1, t.freq2, t.seconds), false);
            PlayToCaller(QVector<qint16>(kLineRate / 20, 0), false); // the gap between tones
        }
    }
    // The command stays pending for the whole playing time, including the 50 ms gaps. "1,2" with
    // +VTD 100 takes 1.05 + 1.05 = 2.1 s before the rest of the line runs.
    QTimer::singleShot(int(total * 1000), this, [this] { CompleteAsync(nullptr); });
    return Step::Pending;
}

Simulator::Step Simulator::StartDial(const QByteArray &dialText)
{
    // The dial string is logged even if it is rejected below.
    QByteArray dial = dialText.trimmed();
    const QString text = QString::fromLatin1(dial);
    dialStrings_.append(text);
    bool stay = false, quiet = false, wait = false;
    QString digits;
    double dialSeconds = 0;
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
            // Each comma pauses for S8 seconds.
            dialSeconds += sregs_[8];
        } else if (c == '!') {
            digits += '!';
            dialSeconds += sregs_[29] / 100.0;
        } else if (DtmfFrequencies(c, &lo, &hi)) {
            digits += c;
            // Each key takes 0.1 s, so "5551234" takes 0.7 s before the outcome begins.
            dialSeconds += 0.1;
        } else if (c == 'T' || c == 'P' || c == ' ' || c == '-' || c == '(' || c == ')' || c == '.') {
        } else {
            return Step::Error;
        }
    }
    Q_UNUSED(wait);
    // The total dialing time is capped at 30 s.
    dialSeconds = std::min(dialSeconds, 30.0);
    // Outside voice class, or on a persona without voice, nothing answers, and the result is NO
    // CARRIER at once.
    if (fclass_ != 8 || !HasVoice()) {
        SendResult("NO CARRIER"); // a data call: no modem answers on this line
        return Step::Done;
    }
    // Off-hook with a call up: the digits go down the line as touch tones (and '!' flashes).
    if (offHook_ && call_ != Call::Idle && call_ != Call::Ringing) {
        QByteArray vts;
        for (QChar c : digits)
            vts += (vts.isEmpty() ? "" : ",") + QByteArray(1, char(c.toLatin1()));
        if (vts.isEmpty())
            return Step::Next;
        const int savedVtd = vtd_;
        vtd_ = 10;
        const Step s = StartTones(vts);
        vtd_ = savedVtd;
        return s;
    }
    // A ringing line, or a call already being dialled, cannot dial.
    if (call_ != Call::Idle) {
        SendResult("NO CARRIER");
        return Step::Done;
    }
    // "ATD;", or a string holding only flashes and a ';', just takes the line and lets the command
    // line go on.
    if (digits.remove('!').isEmpty() && stay) {
        SetOffHook(true); // "ATD;" just takes the line
        return Step::Next;
    }
    BeginRecord("out");
    result_.dialed = text;
    call_ = Call::Dialing;
    // A new generation makes any timer left from an earlier call do nothing.
    const quint64 gen = ++gen_;
    SetOffHook(true);
    // Host input is queued until dialing finishes. The final result arrives later through
    // CompleteAsync.
    pending_ = true;
    if (outScripted_ && out_.mode == OutgoingScript::Mode::NoDialTone) {
        QTimer::singleShot(500, this, [this, gen] {
            if (gen != gen_)
                return;
            call_ = Call::Idle;
            SetOffHook(false);
            FinishCall("no-dialtone");
            CompleteAsync("NO DIALTONE");
        });
        return Step::Done;
    }
    QTimer::singleShot(int(dialSeconds * 1000), this, [this, gen, stay, quiet] {
        if (gen != gen_)
            return;
        // With ';', OK comes at the end of dialing and the host is back in command state. The far
        // end's outcome then follows as an unsolicited result.
        if (stay)
            CompleteAsync("OK"); // back to command state; the far end goes on by itself
        DialOutcome(gen, stay, quiet);
    });
    return Step::Done;
}

void Simulator::DialOutcome(quint64 gen, bool stayCommand, bool quietAnswer)
{
    // Without expect-call, a default script decides the outcome.
    const OutgoingScript script = outScripted_ ? out_ : OutgoingScript();
    const double ring = script.ringInterval > 0 ? script.ringInterval : ringInterval_;
    // The modem goes back on hook and the result is reported. The pending command completes with
    // the result, or, after a ';' has already given OK, the result is sent on its own.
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
        // A busy line answers after at most one second, or one ring period if that is shorter.
        QTimer::singleShot(int(std::min(1.0, ring) * 1000), this, [this, gen, finish] {
            if (gen == gen_)
                finish("BUSY", "busy");
        });
        return;
    }
    if (script.mode == Mode::NoAnswer) {
        // No answer comes after S7 seconds or four ring periods, whichever is shorter. With S7 at
        // 50 and 6 s rings, that is 24 s.
        const double wait = std::min<double>(sregs_[7], 4 * ring);
        QTimer::singleShot(int(wait * 1000), this, [this, gen, finish] {
            if (gen == gen_)
                finish("NO ANSWER", "no-answer");
        });
        return;
    }
    // The far end answers after its rings. The modem only knows when ringback stops: it
    // waits +VRA tenths (or the '@' quiet time), kept within one ring period here.
    const int rings = std::max(1, script.answerAfterRings);
    // With 2 rings of 6 s and +VRA 70, the line connects at 12 s and OK follows at 12 + 6 = 18 s,
    // because 7 s is capped to one ring. Every mode that reaches this point is answered.
    double detect = std::min(vra_ / 10.0, ring);
    if (quietAnswer)
        detect = std::min(5.0, ring);
    QTimer::singleShot(int((rings * ring) * 1000), this, [this, gen, rings] {
        if (gen != gen_)
            return;
        result_.rings = rings;
        result_.answered = true;
        call_ = Call::OutConnected;
        connected_.start();
        lineTimer_->start();
        Q_EMIT CallConnected();
    });
    QTimer::singleShot(int((rings * ring + detect) * 1000), this, [this, gen, stayCommand] {
        // After a ';', OK was already sent when dialing ended, so none is sent here.
        if (gen != gen_ || stayCommand)
            return;
        CompleteAsync("OK");
    });
}

// ---------------------------------------------------------------------------------------------
// The line

void Simulator::SetOffHook(bool on)
{
    // Signals fire only on a real change.
    if (offHook_ == on)
        return;
    offHook_ = on;
    Q_EMIT HookChanged(on);
}

void Simulator::SetSpeakerphone(bool on)
{
    if (speakerphone_ == on)
        return;
    speakerphone_ = on;
    Q_EMIT SpeakerphoneChanged(on);
}

// The script applies to the next dial only. FinishCall for an outgoing call clears it.
void Simulator::SetNextOutgoing(const OutgoingScript &script)
{
    out_ = script;
    outScripted_ = true;
}

// Starts a fresh result and fresh audio buffers. The tone log is kept, and toneStart_ marks where
// this call's tones begin.
void Simulator::BeginRecord(const QString &direction)
{
    result_ = CallResult();
    result_.direction = direction;
    heard_.clear();
    received_.clear();
    toneStart_ = int(tonesGenerated_.size());
    digitsGenerated_.clear();
    keyMix_.clear();
    keys_.clear();
    nextKey_ = 0;
    goneAt_ = -1;
    speechStart_ = -1;
}

bool Simulator::PlaceCall(const IncomingCall &call, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // The line is busy while any call is up or the host is off hook.
    if (call_ != Call::Idle || offHook_)
        return fail("the line is busy");
    // A file, when given, replaces any samples passed in the struct.
    QVector<qint16> audio = call.audio;
    if (!call.audioFile.isEmpty()) {
        QString why;
        if (!ReadWav(call.audioFile, &audio, &why))
            return fail(QString("%1: %2").arg(call.audioFile, why));
    }
    BeginRecord("in");
    in_ = call;
    // Every call rings at least once.
    in_.maxRings = std::max(1, call.maxRings);
    recordTo_ = call.recordTo;
    callerAudio_ = audio;
    // Each key in a group is scheduled 0.25 s after the one before, and characters that are not
    // keys are skipped without using up time. [1.0,"12"] gives '1' at 1.0 s and '2' at 1.25 s. The
    // stable sort keeps keys with equal times in order.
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
    const quint64 gen = ++gen_;
    const double ring = in_.ringInterval > 0 ? in_.ringInterval : ringInterval_;
    // With caller ID before the first ring, it is sent at once, and the first ring follows after a
    // third of a ring period, capped at one second.
    if (in_.cidBeforeFirstRing) {
        SendCallerId();
        QTimer::singleShot(int(std::min(1.0, ring / 3) * 1000), this, [this, gen] { RingStep(gen); });
    } else {
        RingStep(gen);
    }
    return true;
}

void Simulator::RingStep(quint64 gen)
{
    if (gen != gen_ || call_ != Call::Ringing)
        return;
    const double ring = in_.ringInterval > 0 ? in_.ringInterval : ringInterval_;
    // Once the ring limit is reached, the call ends unanswered and its timers are disarmed.
    if (result_.rings >= in_.maxRings) {
        call_ = Call::Idle;
        ++gen_;
        FinishCall("no-answer");
        return;
    }
    ++result_.rings;
    // During a voice stream, the ring is sent as a DLE event instead of text.
    if (InVoiceStream())
        SendEvent('R'); // text would corrupt the voice stream
    else
        SendResult("RING");
    Q_EMIT Ringing(result_.rings);
    // After the first ring, caller ID follows after a quarter ring period, capped at half a
    // second: 0.5 s for 6 s rings, 0.25 s for 1 s rings.
    if (result_.rings == 1 && !in_.cidBeforeFirstRing)
        QTimer::singleShot(int(std::min(0.5, ring / 4) * 1000), this, [this, gen] {
            if (gen == gen_ && call_ == Call::Ringing)
                SendCallerId();
        });
    QTimer::singleShot(int(ring * 1000), this, [this, gen] { RingStep(gen); });
}

void Simulator::SendCallerId()
{
    // Nothing is sent when caller ID is off, when the call carries none, or during a voice stream.
    if (vcid_ == 0 || in_.cid == CallerId::None || InVoiceStream())
        return;
    const QString sep = IsPersona("conexant") ? " = " : "=";
    infoOpen_ = false;
    const QDateTime now = QDateTime::fromSecsSinceEpoch(veltrin::Now());
    // The date and time come from the program clock, formatted as MMdd and HHmm.
    QStringList lines = {"DATE" + sep + now.toString("MMdd"), "TIME" + sep + now.toString("HHmm")};
    switch (in_.cid) {
    case CallerId::Full:
        lines << "NMBR" + sep + in_.number << "NAME" + sep + in_.name;
        break;
    case CallerId::NumberOnly:
        lines << "NMBR" + sep + in_.number;
        break;
    case CallerId::Private:
        // Private and out-of-area calls send "P" or "O" in place of the number and the name.
        lines << "NMBR" + sep + "P" << "NAME" + sep + "P";
        break;
    case CallerId::OutOfArea:
        lines << "NMBR" + sep + "O" << "NAME" + sep + "O";
        break;
    case CallerId::None:
        break;
    }
    for (const QString &l : lines)
        SendInfo(l);
}

// With audio at answer, the caller's audio starts at the first connected sample. Fax calling
// events begin 4 s into the call.
void Simulator::Answer()
{
    call_ = Call::Connected;
    result_.answered = true;
    SetOffHook(true);
    connected_.start();
    if (in_.audioAtAnswer)
        speechStart_ = 0;
    nextFaxEvent_ = 4;
    lineTimer_->start();
    Q_EMIT CallConnected();
}

// A ringing call just ends. An outgoing call leaves busy tone behind. A connected incoming call
// plays the chosen hang-up tone. In the last two cases the line stays in caller-gone until the
// host hangs up, but the result is reported now.
void Simulator::CallerHangsUp()
{
    if (call_ == Call::Ringing) {
        call_ = Call::Idle;
        ++gen_;
        FinishCall("caller-hangup");
        return;
    }
    if (call_ == Call::OutConnected) {
        in_.hangupWith = CallerHangup::Busy;
        call_ = Call::CallerGone;
        // Hang-up tones start at this connection sample.
        goneAt_ = ConnSamples();
        nextGoneEvent_ = 0;
        FinishCall("far-hangup");
        return;
    }
    if (call_ != Call::Connected)
        return;
    goneAt_ = ConnSamples();
    call_ = Call::CallerGone;
    nextGoneEvent_ = 0;
    FinishCall("caller-hangup");
    // Ticking at once sends the first hang-up event without waiting up to 50 ms.
    OnLineTick();
}

// Keys pressed now are inserted at the next undelivered position, 0.25 s apart, and re-sorted with
// the scripted keys still to come. The immediate tick delivers the first key right away.
void Simulator::CallerPresses(const QString &digits)
{
    if (call_ != Call::Connected && call_ != Call::OutConnected)
        return;
    const double now = connected_.elapsed() / 1000.0;
    double t = now;
    for (QChar d : digits) {
        int lo, hi;
        if (DtmfFrequencies(d, &lo, &hi)) {
            keys_.insert(nextKey_, {t, d.toUpper()});
            t += 0.25;
        }
    }
    std::stable_sort(keys_.begin() + nextKey_, keys_.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    OnLineTick();
}

// The key is logged, 0.1 s of its tone is mixed into the caller's audio at the current sample, and
// the host is told. legacy-dtmf sends a single DLE and the key, and the other personas wrap the
// key in DLE / and DLE ~.
void Simulator::DeliverDigit(QChar digit)
{
    result_.digitsSent += digit;
    int lo = 0, hi = 0;
    DtmfFrequencies(digit, &lo, &hi);
    const qint64 now = ConnSamples();
    // The key's sound goes into the caller's audio; older key sounds are no longer needed.
    if (now >= keyMixStart_ + keyMix_.size()) {
        keyMix_.clear();
        keyMixStart_ = now;
    }
    MixInto(keyMix_, now - keyMixStart_, SynthTone(lo, hi, 0.1, 5000));
    if (IsPersona("legacy-dtmf"))
        Send(QByteArray() + DLE + char(digit.toLatin1()));
    else
        Send(QByteArray() + DLE + '/' + DLE + char(digit.toLatin1()) + DLE + '~');
}

void Simulator::OnLineTick()
{
    // The timer stops itself once no call is up. Answer and dialing start it again.
    if (call_ != Call::Connected && call_ != Call::CallerGone && call_ != Call::OutConnected) {
        lineTimer_->stop();
        return;
    }
    const double t = connected_.elapsed() / 1000.0;
    if (call_ == Call::Connected || call_ == Call::OutConnected) {
        while (nextKey_ < keys_.size() && keys_[nextKey_].first <= t)
            DeliverDigit(keys_[nextKey_++].second);
    }
    // Fax calling events are sent every 3.5 s, matching the calling tone.
    if (call_ == Call::Connected && in_.fax && t >= nextFaxEvent_) {
        SendEvent('c');
        nextFaxEvent_ += 3.5;
    }
    // The scheduled hang-up counts seconds from the answer, and only for an incoming call.
    if (call_ == Call::Connected && in_.hangupAfter >= 0 && t >= in_.hangupAfter) {
        CallerHangsUp();
        return;
    }
    // After the caller has gone, busy repeats 'b' every 4 s and dial tone repeats 'd' every 3 s. A
    // loop break sends 'l' once and pushes the next event out of reach.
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
                nextGoneEvent_ = 1e12;
                break;
            }
        }
    }
}

void Simulator::HostHangsUp()
{
    // Streams and the line label are cleared whatever the state of the call.
    StopStreams();
    SetOffHook(false);
    SetSpeakerphone(false);
    lineLabel_ = 0;
    switch (call_) {
    case Call::Connected:
        call_ = Call::Idle;
        // Raising the generation disarms every timer the call still has pending.
        ++gen_;
        FinishCall("host-hangup");
        break;
    case Call::Dialing:
    case Call::OutConnected:
        call_ = Call::Idle;
        ++gen_;
        FinishCall("host-hangup");
        break;
    // The caller's hang-up was already reported, so the line only goes idle.
    case Call::CallerGone:
        call_ = Call::Idle;
        ++gen_;
        break;
    case Call::Idle:
    // A ringing call is left ringing. Hanging up does not reject it.
    case Call::Ringing:
        break;
    }
    if (call_ == Call::Idle)
        lineTimer_->stop();
}

void Simulator::FinishCall(const QString &how)
{
    // A call's result is built once. BeginRecord clears ended, which makes the next call
    // reportable.
    if (!result_.ended.isEmpty())
        return; // already reported (the caller hung up first)
    CallResult &r = result_;
    r.ended = how;
    if (r.answered)
        r.connectedSeconds = connected_.elapsed() / 1000.0;
    r.heardSeconds = double(heard_.size()) / kLineRate;
    // Detection costs real time on this thread; the beeps and keys of interest come early.
    r.tonesHeard = DetectTones(heard_.mid(0, 300 * kLineRate));
    r.tonesGenerated = tonesGenerated_.mid(toneStart_);
    r.digits = digitsGenerated_;
    // Outgoing calls record to the expect-call path, and incoming ones to the call's own path.
    const QString recordTo = r.direction == "out" ? out_.recordTo : recordTo_;
    if (!recordTo.isEmpty())
        WriteWav(recordTo, heard_);
    lastResult_ = r;
    if (r.direction == "out") {
        // An expect-call script is used by one outgoing call only.
        outScripted_ = false;
        Broadcast(QJsonDocument([&] {
                      QJsonObject o = ResultToJson(r);
                      o["event"] = "outgoing-ended";
                      return o;
                  }()).toJson(QJsonDocument::Compact));
        Q_EMIT OutgoingCallEnded(r);
    } else {
        Broadcast(QJsonDocument([&] {
                      QJsonObject o = ResultToJson(r);
                      o["event"] = "call-ended";
                      return o;
                  }()).toJson(QJsonDocument::Compact));
        Q_EMIT CallEnded(r);
    }
}

// ---------------------------------------------------------------------------------------------
// Control socket

QString Simulator::ControlSocket() const { return control_ ? control_->fullServerName() : QString(); }

bool Simulator::ListenControl(const QString &socketPath, QString *error)
{
    if (!control_) {
        control_ = new QLocalServer(this);
        control_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(control_, &QLocalServer::newConnection, this, &Simulator::OnControlConnection);
    }
    // Closing first allows ListenControl to be called again to move to a new path.
    control_->close();
    // A socket file left by a simulator that is gone: take its place, but never a live one.
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    // If something accepts within 200 ms, the path belongs to a running simulator and is left
    // alone.
    if (probe.waitForConnected(200)) {
        if (error)
            *error = QString("%1: another simulator is listening there").arg(socketPath);
        return false;
    }
    // The stale socket file is removed, so listen does not fail because the address is in use.
    QLocalServer::removeServer(socketPath);
    if (!control_->listen(socketPath)) {
        if (error)
            *error = QString("%1: %2").arg(socketPath, control_->errorString());
        return false;
    }
    return true;
}

void Simulator::OnControlConnection()
{
    // One newConnection signal can stand for several queued connections, so the loop drains them
    // all.
    while (QLocalSocket *s = control_->nextPendingConnection()) {
        clients_.append(s);
        connect(s, &QLocalSocket::readyRead, this, [this, s] { OnControlReadable(s); });
        connect(s, &QLocalSocket::disconnected, this, [this, s] {
            clients_.removeAll(s);
            // deleteLater is used because the signal may come from inside the socket's own call.
            s->deleteLater();
        });
    }
}

void Simulator::OnControlReadable(QLocalSocket *socket)
{
    // Only complete lines are handled, and blank lines get no reply.
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(1 << 20).trimmed();
        if (!line.isEmpty())
            socket->write(HandleControl(line) + "\n");
    }
    if (socket->bytesAvailable() > (1 << 20)) // no newline in a megabyte: not our protocol
        socket->disconnectFromServer();
}

// Each event goes to every connected client as one line.
void Simulator::Broadcast(const QByteArray &line)
{
    for (QLocalSocket *s : clients_)
        s->write(line + "\n");
}

// Every reply carries "ok". Call results go out only as broadcast events.
QByteArray Simulator::HandleControl(const QByteArray &line)
{
    QJsonParseError perr{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &perr);
    auto reply = [](QJsonObject o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); };
    auto error = [&](const QString &why) { return reply({{"ok", false}, {"error", why}}); };
    if (!doc.isObject())
        return error("not a JSON object");
    const QJsonObject req = doc.object();
    const QString cmd = req.value("cmd").toString();
    if (cmd == "call") {
        IncomingCall c;
        c.number = req.value("number").toString(c.number);
        c.name = req.value("name").toString(c.name);
        const QString cid = req.value("cid").toString("full");
        static const QStringList kCid = {"full", "number-only", "private", "out-of-area", "none"};
        if (!kCid.contains(cid))
            return error("unknown cid " + cid);
        c.cid = CallerId(kCid.indexOf(cid));
        c.cidBeforeFirstRing = req.value("cid_before_ring").toBool(false);
        c.audioFile = req.value("audio").toString();
        c.audioAtAnswer = req.value("audio_at").toString("record") == "answer";
        for (const QJsonValue &v : req.value("dtmf").toArray()) {
            const QJsonArray pair = v.toArray();
            if (pair.size() != 2 || !pair[0].isDouble() || !pair[1].isString())
                return error("dtmf wants [[seconds,\"digits\"],...]");
            c.dtmf.append({pair[0].toDouble(), pair[1].toString()});
        }
        // -1 means the caller never hangs up on a timer.
        c.hangupAfter = req.value("hangup_after").toDouble(-1);
        const QString with = req.value("hangup_with").toString("busy");
        if (with == "busy")
            c.hangupWith = CallerHangup::Busy;
        else if (with == "loop")
            c.hangupWith = CallerHangup::LoopBreak;
        else if (with == "dialtone")
            c.hangupWith = CallerHangup::DialTone;
        else
            return error("unknown hangup_with " + with);
        // The default is 10 rings. PlaceCall raises smaller values to 1.
        c.maxRings = req.value("max_rings").toInt(10);
        c.fax = req.value("fax").toBool(false);
        c.ringInterval = req.value("ring_interval").toDouble(-1);
        c.recordTo = req.value("record_to").toString();
        QString why;
        if (!PlaceCall(c, &why))
            return error(why);
        return reply({{"ok", true}});
    }
    if (cmd == "expect-call") {
        OutgoingScript s;
        static const QStringList kModes = {"answer", "busy", "no-answer", "no-dialtone", "pager"};
        const QString mode = req.value("mode").toString("answer");
        if (!kModes.contains(mode))
            return error("unknown mode " + mode);
        // The index is cast to OutgoingScript::Mode, so the list has to follow that enum's order.
        s.mode = OutgoingScript::Mode(kModes.indexOf(mode));
        s.answerAfterRings = req.value("answer_after_rings").toInt(1);
        s.ringInterval = req.value("ring_interval").toDouble(-1);
        s.recordTo = req.value("record_to").toString();
        SetNextOutgoing(s);
        return reply({{"ok", true}});
    }
    if (cmd == "hangup") {
        // "hangup" and "dtmf" always report ok, even when there is no call for them to act on.
        CallerHangsUp();
        return reply({{"ok", true}});
    }
    if (cmd == "dtmf") {
        CallerPresses(req.value("digits").toString());
        return reply({{"ok", true}});
    }
    // voice_class reports the current +FCLASS value.
    if (cmd == "status") {
        return reply({{"ok", true},
                      {"persona", persona_},
                      {"device", devicePath_},
                      {"state", State()},
                      {"off_hook", offHook_},
                      {"speakerphone", speakerphone_},
                      {"voice_class", fclass_}});
    }
    if (cmd == "commands")
        return reply({{"ok", true}, {"commands", QJsonArray::fromStringList(commands_)}});
    return error("unknown command " + cmd);
}

} // namespace veltrin::linesim
