/*
 * Interprets what a voice modem sends back: result codes, caller-ID lines, +VSM codec lists,
 * +FCLASS class lists and +VLS device lists. It also picks a codec and labels from those lists.
 * StreamDecoder splits the modem's raw bytes into text lines, DLE events, flow-control marks and
 * unshielded sample runs, and it keeps its escape and line state across reads. The codec helpers
 * convert between 16-bit PCM and the modem's sample formats, with lookup tables for mu-law and
 * A-law. Other helpers double DLE bytes for sending and format digits for AT+VTS.
 */
#include "platform/modem/AtParse.h"

#include "platform/tapi/Tapi.h"

#include <array>
#include <cstring>

namespace veltrin::modem {

namespace {
constexpr char DLE = 0x10, ETX = 0x03, SUB = 0x1A, XON = 0x11, XOFF = 0x13;

// Trimming and uppercasing here make every comparison ignore case and surrounding whitespace.
QByteArray Upper(const QByteArray &s) { return s.trimmed().toUpper(); }
} // namespace

Result ParseResult(const QByteArray &raw) {
    const QByteArray l = Upper(raw);
    if (l == "OK") return Result::Ok;
    // "CONNECT 9600" counts as Connect, but "CONNECTED" matches neither test.
    if (l == "CONNECT" || l.startsWith("CONNECT ")) return Result::Connect;
    if (l == "VCON" || l == "+VCON" || l == "#VCON") return Result::Vcon;
    // Besides plain RING, a suffix after a space or ';' is accepted, such as "RING 1" or "RING;A".
    // "RINGBACK" fails because its fifth character is 'B'.
    if (l == "RING" || (l.startsWith("RING") && l.size() <= 6 && (l[4] == ' ' || l[4] == ';')) ||
        l.startsWith("RING;") || l.startsWith("RING "))
        return Result::Ring;
    if (l == "NO CARRIER") return Result::NoCarrier;
    if (l == "ERROR" || l == "+CME ERROR" || l.startsWith("+CME ERROR:")) return Result::Error;
    if (l == "NO DIALTONE" || l == "NO DIAL TONE") return Result::NoDialtone;
    if (l == "BUSY") return Result::Busy;
    if (l == "NO ANSWER") return Result::NoAnswer;
    // Any other text, such as an information line, is None and so is never taken as a final
    // result.
    return Result::None;
}

bool IsFinal(Result r) { return r != Result::None && r != Result::Ring; }

std::optional<CallerIdField> ParseCallerIdLine(const QByteArray &raw) {
    QByteArray line = raw.trimmed();
    // A line longer than the decoder's limit is rejected before it is parsed.
    if (line.size() > StreamDecoder::kMaxLine) return std::nullopt;
    QByteArray tag, value;
    const QByteArray up = line.toUpper();
    if (up.startsWith("CALLER NUMBER:")) {
        tag = "NMBR";
        value = line.mid(14);
    } else if (up.startsWith("CALLER NAME:")) {
        tag = "NAME";
        value = line.mid(12);
    } else {
        const int eq = line.indexOf('=');
        // eq <= 0 rejects a line with no '=' as well as one that starts with '='.
        if (eq <= 0) return std::nullopt;
        tag = line.left(eq).trimmed().toUpper();
        value = line.mid(eq + 1);
        // DDN_NMBR and NBR are folded into NMBR, so later code checks a single tag.
        if (tag == "DDN_NMBR" || tag == "NBR") tag = "NMBR";
        static const char *known[] = {"DATE", "TIME", "NMBR", "NAME", "MESG", "ERRM", "NDID"};
        bool ok = false;
        for (const char *k : known)
            ok = ok || tag == k;
        if (!ok) return std::nullopt;
    }
    // Printable characters only; then cut to the field's size.
    QByteArray clean;
    clean.reserve(value.size());
    for (char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F) clean.append(c);
    }
    clean = clean.trimmed();
    const int limit = tag == "NAME"                    ? kMaxCallerName
                      : tag == "NMBR" || tag == "NDID" ? kMaxCallerNumber
                                                       : 64;
    if (clean.size() > limit) clean.truncate(limit);
    return CallerIdField{tag, clean};
}

void ApplyCallerIdField(CallerId &cid, const CallerIdField &f) {
    using namespace veltrin::tapi;
    // The uppercased copy makes "p" and "o" match the blocked and out-of-area markers just as "P"
    // and "O" do.
    const QByteArray v = f.value.toUpper();
    if (f.tag == "NMBR") {
        cid.any = true;
        if (v == "P")
            cid.flags |= LINECALLPARTYID_BLOCKED;
        else if (v == "O")
            cid.flags |= LINECALLPARTYID_OUTOFAREA;
        else if (!f.value.isEmpty()) {
            QString number;
            // Only digits, '+', '*', '#', '-' and spaces are kept, so "(555) 123-4567" becomes
            // "555 123-4567". ADDRESS is flagged only when something survives.
            for (char c : f.value)
                if ((c >= '0' && c <= '9') || c == '+' || c == '*' || c == '#' || c == '-' ||
                    c == ' ')
                    number.append(QLatin1Char(c));
            cid.number = number.trimmed();
            if (!cid.number.isEmpty()) cid.flags |= LINECALLPARTYID_ADDRESS;
        }
    } else if (f.tag == "NAME") {
        cid.any = true;
        if (v == "P")
            cid.flags |= LINECALLPARTYID_BLOCKED;
        else if (v == "O")
            cid.flags |= LINECALLPARTYID_OUTOFAREA;
        else if (!f.value.isEmpty()) {
            cid.name = QString::fromLatin1(f.value);
            cid.flags |= LINECALLPARTYID_NAME;
        }
    } else if (f.tag == "DATE") {
        cid.any = true;
        // Only the first four characters of DATE and TIME are stored.
        cid.date = QString::fromLatin1(f.value.left(4));
    } else if (f.tag == "TIME") {
        cid.any = true;
        cid.time = QString::fromLatin1(f.value.left(4));
    } else if (f.tag == "MESG" || f.tag == "ERRM") {
        // MESG and ERRM only mark that caller-ID data arrived. Tags not handled here leave cid
        // untouched.
        cid.any = true;
    }
}

void FinishCallerId(CallerId &cid) {
    using namespace veltrin::tapi;
    // UNAVAILABLE is set only when none of the four identity flags is present. This happens, for
    // example, when only DATE and TIME arrived.
    if (!(cid.flags & (LINECALLPARTYID_BLOCKED | LINECALLPARTYID_OUTOFAREA | LINECALLPARTYID_NAME |
                       LINECALLPARTYID_ADDRESS)))
        cid.flags |= LINECALLPARTYID_UNAVAILABLE;
}

const char *CodecName(Codec c) {
    switch (c) {
    case Codec::U8: return "8-bit unsigned linear";
    case Codec::S8: return "8-bit signed linear";
    case Codec::S16LE: return "16-bit signed linear";
    case Codec::ULaw: return "mu-law";
    case Codec::ALaw: return "A-law";
    case Codec::None: break;
    }
    return "none";
}

// None counts as zero bytes, so encoding with it appends nothing.
int CodecBytesPerSample(Codec c) { return c == Codec::S16LE ? 2 : c == Codec::None ? 0 : 1; }

namespace {
// Splits a list on commas outside quotes and parentheses.
QList<QByteArray> SplitFields(const QByteArray &s) {
    QList<QByteArray> out;
    QByteArray cur;
    bool quote = false;
    int depth = 0;
    for (char c : s) {
        if (c == '"')
            quote = !quote;
        else if (!quote && c == '(')
            ++depth;
        else if (!quote && c == ')')
            depth = depth > 0 ? depth - 1 : 0;
        // Quote marks and parentheses stay in the field text. An unmatched ')' keeps the depth at
        // zero. An empty input still returns one empty field.
        if (c == ',' && !quote && depth == 0) {
            out.append(cur.trimmed());
            cur.clear();
        } else {
            cur.append(c);
        }
    }
    out.append(cur.trimmed());
    return out;
}

bool ToInt(const QByteArray &s, int &v) {
    bool ok = false;
    // QByteArray::toInt yields 0 and false for empty or non-numeric text, so a failed parse leaves
    // v at 0.
    v = s.trimmed().toInt(&ok);
    return ok;
}

Codec CodecFromName(const QByteArray &rawName, int bits) {
    const QByteArray n = rawName.toUpper();
    // Compressed formats are rejected before the linear checks run, so an ADPCM entry is never
    // taken for PCM.
    if (n.contains("ADPCM") || n.contains("CELP") || n.contains("GSM") || n.contains("G.72"))
        return Codec::None;
    if (n.contains("ULAW") || n.contains("U-LAW") || n.contains("MU-LAW") || n.contains("G.711U") ||
        n.contains("G711U"))
        return Codec::ULaw;
    if (n.contains("ALAW") || n.contains("A-LAW") || n.contains("G.711A") || n.contains("G711A"))
        return Codec::ALaw;
    // "SIGNED PCM" is also a substring of "UNSIGNED PCM", which is why that case is excluded.
    // "Linear" with 16 bits gives S16LE. With a bit count other than 8 or 16 it falls through to
    // None.
    if (n.contains("16-BIT LINEAR") || n.contains("LINEAR/16") ||
        (n.contains("LINEAR") && bits == 16) ||
        (n.contains("SIGNED PCM") && !n.contains("UNSIGNED") && bits == 16))
        return Codec::S16LE;
    if (n.contains("UNSIGNED PCM") && bits == 8) return Codec::U8;
    if (n.contains("8-BIT LINEAR") || (n.contains("LINEAR") && bits == 8)) return Codec::U8;
    if (n.contains("SIGNED PCM") && !n.contains("UNSIGNED") && bits == 8) return Codec::S8;
    return Codec::None;
}
} // namespace

std::optional<VsmEntry> ParseVsmLine(const QByteArray &raw) {
    QByteArray line = raw.trimmed();
    // The line is accepted with or without its "+VSM:" prefix.
    if (line.toUpper().startsWith("+VSM:")) line = line.mid(5).trimmed();
    const QList<QByteArray> f = SplitFields(line);
    if (f.size() < 3) return std::nullopt;
    VsmEntry e;
    if (!ToInt(f[0], e.id) || e.id < 0 || e.id > 255) return std::nullopt;
    QByteArray name = f[1];
    if (name.size() < 2 || !name.startsWith('"') || !name.endsWith('"')) return std::nullopt;
    e.name = name.mid(1, name.size() - 2);
    if (e.name.size() > 64) return std::nullopt;
    if (!ToInt(f[2], e.bits) || e.bits <= 0 || e.bits > 32) return std::nullopt;
    // The fourth field is not read. Rates come only from the fifth, and an entry with no rates
    // stays acceptable at any rate when a codec is chosen.
    if (f.size() >= 5) {
        QByteArray rates = f[4];
        // Parentheses are removed before splitting, so "(8000,11025)" yields 8000 and 11025.
        // "7200-9600" yields 7200, 9600 and 8000. Pieces that do not parse are skipped.
        rates.replace('(', "").replace(')', "");
        for (const QByteArray &r : rates.split(',')) {
            const int dash = r.indexOf('-');
            int a = 0, b = 0;
            if (dash > 0 && ToInt(r.left(dash), a) && ToInt(r.mid(dash + 1), b)) {
                // A range: record its ends and 8000 when inside.
                e.rates << a << b;
                if (a <= 8000 && b >= 8000) e.rates << 8000;
            } else if (ToInt(r, a)) {
                e.rates << a;
            }
        }
    }
    e.codec = CodecFromName(e.name, e.bits);
    return e;
}

std::optional<VsmEntry> ChooseCodec(const QList<VsmEntry> &entries, int rate) {
    // Within each preferred codec, the first matching entry in list order wins. An entry whose
    // codec is None can never be chosen.
    static const Codec order[] = {Codec::S16LE, Codec::ULaw, Codec::ALaw, Codec::U8, Codec::S8};
    for (Codec want : order)
        for (const VsmEntry &e : entries)
            if (e.codec == want && (e.rates.isEmpty() || e.rates.contains(rate))) return e;
    return std::nullopt;
}

bool ClassListHasVoice(const QByteArray &raw) {
    QByteArray l = raw.trimmed();
    if (l.toUpper().startsWith("+FCLASS:")) l = l.mid(8);
    l.replace('(', "").replace(')', "");
    for (const QByteArray &part : l.split(',')) {
        const QByteArray p = part.trimmed();
        const int dash = p.indexOf('-');
        int a = 0, b = 0;
        // Class 8 counts either as its own token or inside a range, so both "0,1,8" and "0-8"
        // return true.
        if (dash > 0 && ToInt(p.left(dash), a) && ToInt(p.mid(dash + 1), b)) {
            if (a <= 8 && b >= 8) return true;
        } else if (p == "8") {
            return true;
        }
    }
    return false;
}

std::optional<VlsEntry> ParseVlsLine(const QByteArray &raw) {
    QByteArray line = raw.trimmed();
    if (line.toUpper().startsWith("+VLS:")) line = line.mid(5).trimmed();
    const QList<QByteArray> f = SplitFields(line);
    if (f.size() < 2) return std::nullopt;
    VlsEntry e;
    // The label must be 0 to 255 and the primitives must be quoted. Fields after the second are
    // ignored.
    if (!ToInt(f[0], e.label) || e.label < 0 || e.label > 255) return std::nullopt;
    QByteArray p = f[1];
    if (p.size() < 2 || !p.startsWith('"') || !p.endsWith('"')) return std::nullopt;
    e.primitives = p.mid(1, p.size() - 2).toUpper();
    return e;
}

int SpeakerphoneLabel(const QList<VlsEntry> &entries) {
    // The first entry that has M, S and T, and contains neither "S1" nor "M1", is chosen. The
    // result is -1 when no entry qualifies.
    for (const VlsEntry &e : entries)
        if (e.primitives.contains('M') && e.primitives.contains('S') &&
            e.primitives.contains('T') && !e.primitives.contains("S1") &&
            !e.primitives.contains("M1"))
            return e.label;
    return -1;
}

int LineLabel(const QList<VlsEntry> &entries) {
    for (const VlsEntry &e : entries)
        if (e.primitives == "T") return e.label;
    return 1;
}

// Clears the escape, line-ending and buffer state. A pending line or data fragment is dropped.
void StreamDecoder::Reset() {
    pendingDle_ = false;
    skipLf_ = false;
    line_.clear();
    dataBuf_.clear();
}

void StreamDecoder::FlushData(const Sink &sink) {
    if (dataBuf_.isEmpty()) return;
    const StreamItem item{StreamItem::Data, dataBuf_, 0};
    // The buffer is cleared before the sink runs, so the item holds the whole run and the next
    // Feed starts empty.
    dataBuf_.clear();
    sink(item);
}

void StreamDecoder::Feed(const char *p, qsizetype n, const Sink &sink) {
    for (qsizetype i = 0; i < n; ++i) {
        const char c = p[i];
        // pendingDle_ carries over between calls, so a DLE pair split across two reads is still
        // decoded as one.
        if (pendingDle_) {
            pendingDle_ = false;
            if (data_) {
                if (c == DLE) {
                    dataBuf_.append(DLE);
                    continue;
                }
                if (c == SUB) {
                    dataBuf_.append(DLE);
                    dataBuf_.append(DLE);
                    continue;
                }
                if (c == ETX) {
                    FlushData(sink);
                    data_ = false;
                    sink(StreamItem{StreamItem::EndOfData, {}, 0});
                    continue;
                }
                // Any other code flushes the buffered samples first, so an event is delivered
                // after the audio that came before it.
                FlushData(sink);
            }
            // Outside data mode, every DLE pair becomes an Event carrying its second byte.
            sink(StreamItem{StreamItem::Event, {}, c});
            continue;
        }
        if (c == DLE) {
            skipLf_ = false;
            pendingDle_ = true;
            continue;
        }
        if (skipLf_) {
            // The LF of the CR LF that ended "CONNECT" is not a sample.
            skipLf_ = false;
            if (c == '\n') continue;
        }
        if (data_) {
            // Fast path: copy the run up to the next DLE.
            const char *start = p + i;
            // The run always holds at least one byte because c is not DLE. i advances by run - 1
            // because the loop adds the last 1.
            const void *dle = std::memchr(start, DLE, static_cast<size_t>(n - i));
            const qsizetype run = dle ? static_cast<const char *>(dle) - start : n - i;
            dataBuf_.append(start, run);
            i += run - 1;
            continue;
        }
        // In data mode, XON and XOFF bytes never reach this point and are kept as samples.
        if (c == XON || c == XOFF) {
            sink(StreamItem{c == XOFF ? StreamItem::FlowOff : StreamItem::FlowOn, {}, 0});
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (!line_.isEmpty()) {
                const StreamItem item{StreamItem::Line, line_, 0};
                line_.clear();
                // Only a CR arms skipLf_. A lone LF ends a line by itself, and empty lines are
                // dropped, so CR LF yields a single line.
                skipLf_ = c == '\r';
                sink(item);
            }
            continue;
        }
        if (c == 0) continue;
        // NUL bytes are dropped. Characters beyond kMaxLine are lost, but the shortened line is
        // still delivered at its line end.
        if (line_.size() < kMaxLine) line_.append(c);
    }
    // Samples are delivered at the end of every read and are not held back for the next one.
    if (data_) FlushData(sink);
}

void DleShieldAppend(QByteArray &out, const char *data, qsizetype n) {
    const qsizetype old = out.size();
    // The buffer grows by the worst case of 2n bytes and then shrinks to the bytes written. "A DLE
    // B" becomes A DLE DLE B, which is 4 bytes.
    out.resize(old + 2 * n);
    char *w = out.data() + old;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = data[i];
        *w++ = c;
        if (c == DLE) *w++ = DLE;
    }
    out.resize(w - out.data());
}

namespace {
// G.711 mu-law encoding: the magnitude is clipped and biased, the exponent is taken from its
// highest set bit, four mantissa bits are kept, and the byte is inverted.
uint8_t LinearToULaw(int16_t pcm) {
    constexpr int BIAS = 0x84, CLIP = 32635;
    int sample = pcm;
    const int sign = (sample >> 8) & 0x80;
    if (sign) sample = -sample;
    if (sample > CLIP) sample = CLIP;
    sample += BIAS;
    int exponent = 7;
    for (int mask = 0x4000; (sample & mask) == 0 && exponent > 0; mask >>= 1)
        --exponent;
    const int mantissa = (sample >> (exponent + 3)) & 0x0F;
    return static_cast<uint8_t>(~(sign | (exponent << 4) | mantissa));
}

// Reverses the mu-law mapping, returning the value at the centre of the code's step.
int16_t ULawToLinear(uint8_t u) {
    u = ~u;
    const int sign = u & 0x80, exponent = (u >> 4) & 0x07, mantissa = u & 0x0F;
    int sample = ((mantissa << 3) + 0x84) << exponent;
    sample -= 0x84;
    return static_cast<int16_t>(sign ? -sample : sample);
}

// G.711 A-law encoding. Negative samples map to -x - 1, so -32768 fits. A magnitude beyond the
// last segment saturates to the largest code.
uint8_t LinearToALaw(int16_t pcm) {
    int sample = pcm;
    int mask;
    if (sample >= 0) {
        mask = 0xD5;
    } else {
        mask = 0x55;
        sample = -sample - 1;
    }
    static const int seg_end[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    sample >>= 3;
    int seg = 0;
    while (seg < 8 && sample > seg_end[seg])
        ++seg;
    if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
    int aval = seg << 4;
    aval |= seg < 2 ? (sample >> 1) & 0x0F : (sample >> seg) & 0x0F;
    return static_cast<uint8_t>(aval ^ mask);
}

// Reverses the A-law mapping. The sign bit set means positive.
int16_t ALawToLinear(uint8_t a) {
    a ^= 0x55;
    int t = (a & 0x0F) << 4;
    const int seg = (a & 0x70) >> 4;
    if (seg == 0)
        t += 8;
    else if (seg == 1)
        t += 0x108;
    else
        t = (t + 0x108) << (seg - 1);
    return static_cast<int16_t>((a & 0x80) ? t : -t);
}

struct Tables {
    // The encode tables are indexed by the sample's 16-bit pattern, and the decode tables by the
    // code byte, so each conversion is a single lookup.
    std::array<uint8_t, 65536> toU{}, toA{};
    std::array<int16_t, 256> fromU{}, fromA{};
    Tables() {
        for (int i = 0; i < 65536; ++i) {
            const auto s = static_cast<int16_t>(i - 32768);
            toU[static_cast<uint16_t>(s)] = LinearToULaw(s);
            toA[static_cast<uint16_t>(s)] = LinearToALaw(s);
        }
        for (int i = 0; i < 256; ++i) {
            fromU[i] = ULawToLinear(static_cast<uint8_t>(i));
            fromA[i] = ALawToLinear(static_cast<uint8_t>(i));
        }
    }
};
const Tables &T() {
    // The function-local static is built once, on first use. C++ makes that first initialisation
    // thread-safe.
    static const Tables t;
    return t;
}
} // namespace

void EncodeFromPcm16(Codec c, const int16_t *pcm, qsizetype n, QByteArray &out) {
    const qsizetype old = out.size();
    // The output is appended to out, and any bytes already there are kept.
    out.resize(old + n * CodecBytesPerSample(c));
    auto *w = reinterpret_cast<uint8_t *>(out.data() + old);
    switch (c) {
    case Codec::S16LE: std::memcpy(w, pcm, static_cast<size_t>(n) * 2); break;
    case Codec::U8:
        for (qsizetype i = 0; i < n; ++i)
            w[i] = static_cast<uint8_t>((pcm[i] >> 8) + 128);
        break;
    case Codec::S8:
        for (qsizetype i = 0; i < n; ++i)
            w[i] = static_cast<uint8_t>(pcm[i] >> 8);
        break;
    case Codec::ULaw: {
        const auto &t = T().toU;
        for (qsizetype i = 0; i < n; ++i)
            w[i] = t[static_cast<uint16_t>(pcm[i])];
        break;
    }
    case Codec::ALaw: {
        const auto &t = T().toA;
        for (qsizetype i = 0; i < n; ++i)
            w[i] = t[static_cast<uint16_t>(pcm[i])];
        break;
    }
    case Codec::None: break;
    }
}

void DecodeToPcm16(Codec c, const uint8_t *d, qsizetype bytes, QByteArray &out) {
    // For S16LE an odd trailing byte is ignored. Every other codec uses one byte per sample.
    const qsizetype n = c == Codec::S16LE ? bytes / 2 : bytes;
    const qsizetype old = out.size();
    out.resize(old + n * 2);
    auto *w = reinterpret_cast<int16_t *>(out.data() + old);
    switch (c) {
    case Codec::S16LE: std::memcpy(w, d, static_cast<size_t>(n) * 2); break;
    case Codec::U8:
        for (qsizetype i = 0; i < n; ++i)
            w[i] = static_cast<int16_t>((d[i] - 128) * 256);
        break;
    case Codec::S8:
        for (qsizetype i = 0; i < n; ++i)
            w[i] = static_cast<int16_t>(static_cast<int8_t>(d[i]) * 256);
        break;
    case Codec::ULaw: {
        const auto &t = T().fromU;
        for (qsizetype i = 0; i < n; ++i)
            w[i] = t[d[i]];
        break;
    }
    case Codec::ALaw: {
        const auto &t = T().fromA;
        for (qsizetype i = 0; i < n; ++i)
            w[i] = t[d[i]];
        break;
    }
    // For None, out returns to its old size, so nothing is appended.
    case Codec::None: out.resize(old); break;
    }
}

QByteArray VtsDigits(const QByteArray &digits) {
    QByteArray out;
    for (char c : digits) {
        // Lowercase a to d become uppercase, other characters are dropped, and the rest are joined
        // by commas, so "12a#x" gives "1,2,A,#".
        const char u = (c >= 'a' && c <= 'd') ? char(c - 32) : c;
        if ((u >= '0' && u <= '9') || u == '*' || u == '#' || (u >= 'A' && u <= 'D') || u == '!') {
            if (!out.isEmpty()) out.append(',');
            out.append(u);
        }
    }
    return out;
}

} // namespace veltrin::modem
