#pragma once

// Pure parsing of what a voice modem says: result codes, caller-ID blocks, capability lists and
// the byte stream with its DLE-shielded voice data and DLE events. No I/O here.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace veltrin::modem {

enum class Result {
    None, // not a result code (information or unsolicited line)
    Ok,
    Connect, // CONNECT [speed]
    Vcon,    // VCON / +VCON
    Ring,    // RING, RING 1..5, RING A..E, RING;<number>
    NoCarrier,
    Error,
    NoDialtone, // NO DIALTONE / NO DIAL TONE
    Busy,
    NoAnswer,
};

Result ParseResult(const QByteArray &line);
// Results that end a command (everything except None and Ring).
bool IsFinal(Result r);

// One line of a formatted caller-ID block.
struct CallerIdField {
    QByteArray tag; // DATE, TIME, NMBR, NAME, MESG, ERRM, NDID
    QByteArray value;
};
// Accepts "TAG=value", "TAG = value" and the variants DDN_NMBR=, NBR=, CALLER NUMBER:,
// CALLER NAME:. Values are cut to their field size and stripped of control characters.
std::optional<CallerIdField> ParseCallerIdLine(const QByteArray &line);

constexpr int kMaxCallerName = 64;
constexpr int kMaxCallerNumber = 32;

// What a caller-ID block said, as the line service reports it.
struct CallerId {
    uint32_t flags = 0; // LINECALLPARTYID_* bits
    QString name;
    QString number;
    QString date; // MMDD
    QString time; // HHMM
    bool any = false;
};
void ApplyCallerIdField(CallerId &cid, const CallerIdField &field);
// Completes the flags once the block has ended (a block without number or name: unavailable).
void FinishCallerId(CallerId &cid);

// Voice sample formats the driver handles.
enum class Codec { None, U8, S8, S16LE, ULaw, ALaw };
const char *CodecName(Codec c);
int CodecBytesPerSample(Codec c);

struct VsmEntry {
    int id = -1;
    QByteArray name;
    int bits = 0;
    QList<int> rates;
    Codec codec = Codec::None;
};
// One line of AT+VSM=? (with or without a "+VSM:" prefix).
std::optional<VsmEntry> ParseVsmLine(const QByteArray &line);
// The codec to use from a +VSM=? list at the given rate: the best quality the driver can
// convert; nullopt when none fits.
std::optional<VsmEntry> ChooseCodec(const QList<VsmEntry> &entries, int rate = 8000);

// AT+FCLASS=? answer: "0,1,8", "(0,1,2,8)", "0,1,1.0,2,2.0,8", "+FCLASS: (0-2,8)".
bool ClassListHasVoice(const QByteArray &line);

struct VlsEntry {
    int label = -1;
    QByteArray primitives;
};
std::optional<VlsEntry> ParseVlsLine(const QByteArray &line);
// The label with primitives "MST" (microphone, speaker, telephone line), or -1.
int SpeakerphoneLabel(const QList<VlsEntry> &entries);
// The label for plain off-hook line audio ("T"), or 1 when the list gives none.
int LineLabel(const QList<VlsEntry> &entries);

// Byte stream from the modem. Command state: text lines and DLE events; data state (after
// CONNECT to +VRX): DLE-shielded samples and events, until DLE ETX. Stray XON/XOFF outside the
// data state are flow control, reported separately and never taken as text.
struct StreamItem {
    enum Kind { Line, Event, Data, EndOfData, FlowOff, FlowOn } kind;
    QByteArray bytes; // Line: the text without CR/LF; Data: the samples
    char event = 0;   // Event: the character after DLE
};

class StreamDecoder {
public:
    // Lines longer than this are cut (garbage protection).
    static constexpr int kMaxLine = 512;

    void SetDataState(bool data) { data_ = data; }
    bool DataState() const { return data_; }
    // Feeds bytes; calls sink for each completed item, in order. The sink may switch the data
    // state (after CONNECT) and the following bytes are read in the new state. A DLE at the end
    // waits for the next call.
    using Sink = std::function<void(const StreamItem &)>;
    void Feed(const char *bytes, qsizetype n, const Sink &sink);
    // Convenience for tests: collect the items.
    void Feed(const char *bytes, qsizetype n, std::vector<StreamItem> &out) {
        Feed(bytes, n, [&out](const StreamItem &i) { out.push_back(i); });
    }
    void Reset();

private:
    void FlushData(const Sink &sink);
    bool data_ = false;
    bool pendingDle_ = false;
    bool skipLf_ = false;
    QByteArray line_;
    QByteArray dataBuf_;
};

// Host-to-modem shielding: every 0x10 doubled.
void DleShieldAppend(QByteArray &out, const char *data, qsizetype n);

// Sample conversion between 16-bit signed little-endian PCM and the line codec.
void EncodeFromPcm16(Codec c, const int16_t *pcm, qsizetype samples, QByteArray &out);
void DecodeToPcm16(Codec c, const uint8_t *data, qsizetype bytes, QByteArray &out);

// A DTMF string for +VTS: "1,2,3" from "123" (only 0-9 * # A-D; '!' kept for a flash).
QByteArray VtsDigits(const QByteArray &digits);

} // namespace veltrin::modem
