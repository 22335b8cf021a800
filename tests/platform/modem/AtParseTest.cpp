/*
 * Tests the modem parsing helpers one at a time. It covers result codes, caller-ID lines and
 * blocks, +VSM codec lists and the codec choice, class lists and +VLS labels, the byte-stream
 * decoder, DLE shielding, the sample codecs and tone-digit strings. Most tests are tables of input
 * and expected output, and each failure prints the input that broke. Caller ID is built in three
 * steps: ParseCallerIdLine for each line, ApplyCallerIdField into one CallerId, then
 * FinishCallerId once to set the flags. StreamDecoder keeps its state across Feed calls, so the
 * stream tests split the same bytes at several sizes and expect the same items each time.
 */
#include "platform/modem/AtParse.h"
#include "platform/tapi/Tapi.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace veltrin::modem;
using namespace veltrin::tapi;

// Matching ignores case and surrounding spaces (" ok "). A result word may carry a suffix after a
// space or semicolon ("RING 2", "RING;5551234"). A longer word ("RINGING", "OKAY") or leading
// control bytes give None.
TEST(AtParse, ResultCodes) {
    struct Case {
        const char *line;
        Result want;
    } cases[] = {
        {"OK", Result::Ok},
        {" ok ", Result::Ok},
        {"CONNECT", Result::Connect},
        {"CONNECT 9600", Result::Connect},
        {"VCON", Result::Vcon},
        {"+VCON", Result::Vcon},
        {"RING", Result::Ring},
        {"RING 2", Result::Ring},
        {"RING A", Result::Ring},
        {"RING;5551234", Result::Ring},
        {"NO CARRIER", Result::NoCarrier},
        {"ERROR", Result::Error},
        {"NO DIALTONE", Result::NoDialtone},
        {"NO DIAL TONE", Result::NoDialtone},
        {"BUSY", Result::Busy},
        {"NO ANSWER", Result::NoAnswer},
        // Not results: information lines, the bare +FCLASS? value, garbage.
        {"0", Result::None},
        {"RINGING", Result::None},
        {"OKAY", Result::None},
        {"56000", Result::None},
        {"\x01\x02OK", Result::None},
        {"", Result::None},
    };
    // Streaming c.line into the failure message names the row that failed.
    for (const Case &c : cases)
        EXPECT_EQ(ParseResult(c.line), c.want) << c.line;
    // RING is not a final result, and neither is None; BUSY is final.
    EXPECT_FALSE(IsFinal(Result::Ring));
    EXPECT_FALSE(IsFinal(Result::None));
    EXPECT_TRUE(IsFinal(Result::Busy));
}

// Spaces around '=' are allowed and the value loses trailing spaces. DDN_NMBR and "CALLER NUMBER:"
// both map to the NMBR tag. The control bytes 0x01 and 0x7f are removed from the value
// ("A\x01B\x7f" gives "AB"). An empty value is accepted, while a missing or unknown tag is
// rejected.
TEST(AtParse, CallerIdLines) {
    struct Case {
        const char *line;
        bool ok;
        const char *tag;
        const char *value;
    } cases[] = {
        {"NMBR=5551234", true, "NMBR", "5551234"},
        {"NMBR = 5551234", true, "NMBR", "5551234"},
        {"NAME = JOHN DOE ", true, "NAME", "JOHN DOE"},
        {"DATE=1225", true, "DATE", "1225"},
        {"TIME = 0930", true, "TIME", "0930"},
        {"DDN_NMBR=5550000", true, "NMBR", "5550000"},
        {"CALLER NUMBER: 5551212", true, "NMBR", "5551212"},
        {"NMBR=P", true, "NMBR", "P"},
        {"NAME=O", true, "NAME", "O"},
        {"NMBR=", true, "NMBR", ""},
        {"NAME=A\x01"
         "B\x7f",
         true, "NAME", "AB"},
        // Malformed: no tag, unknown tag, not a caller-ID line at all.
        {"=5551234", false, "", ""},
        {"FOO=1", false, "", ""},
        {"+FCLASS=8", false, "", ""},
        {"RING", false, "", ""},
    };
    for (const Case &c : cases) {
        auto f = ParseCallerIdLine(c.line);
        // ASSERT stops the test here, so f is never dereferenced when the parse result is not what
        // the row expects.
        ASSERT_EQ(f.has_value(), c.ok) << c.line;
        // Rejected rows stop here; their tag and value columns are only placeholders.
        if (!f) continue;
        EXPECT_EQ(f->tag, QByteArray(c.tag)) << c.line;
        EXPECT_EQ(f->value, QByteArray(c.value)) << c.line;
    }
    // Over-long fields are cut to their size.
    auto name = ParseCallerIdLine("NAME=" + QByteArray(300, 'X'));
    ASSERT_TRUE(name);
    // 300 'X' characters go in and the value comes back exactly kMaxCallerName long.
    EXPECT_EQ(name->value.size(), kMaxCallerName);
    auto number = ParseCallerIdLine("NMBR=" + QByteArray(100, '5'));
    ASSERT_TRUE(number);
    // The same cut applies to the number: 100 digits become kMaxCallerNumber.
    EXPECT_EQ(number->value.size(), kMaxCallerNumber);
}

// The flags depend on the whole block. A number gives ADDRESS and a name gives NAME. "P" in both
// fields gives BLOCKED and "O" gives OUTOFAREA, with empty strings either way. A block with only
// DATE gives UNAVAILABLE. Junk in a number is removed but dashes stay: "55a5;1\"2" keeps 5, 5, 5,
// 1, 2 and becomes "55512", while "555-1111" is kept whole.
TEST(AtParse, CallerIdBlocks) {
    struct Case {
        std::vector<const char *> lines;
        uint32_t flags;
        const char *name;
        const char *number;
    } cases[] = {
        {{"DATE=1225", "TIME=0930", "NMBR=5551234", "NAME=JOHN DOE"},
         LINECALLPARTYID_ADDRESS | LINECALLPARTYID_NAME,
         "JOHN DOE",
         "5551234"},
        // Order varies; spaced form.
        {{"NAME = JANE", "NMBR = 555-1111"},
         LINECALLPARTYID_ADDRESS | LINECALLPARTYID_NAME,
         "JANE",
         "555-1111"},
        {{"DATE=1225", "TIME=0930", "NMBR=5551234"}, LINECALLPARTYID_ADDRESS, "", "5551234"},
        {{"DATE=1225", "TIME=0930", "NMBR=P", "NAME=P"}, LINECALLPARTYID_BLOCKED, "", ""},
        {{"NMBR=O", "NAME=O"}, LINECALLPARTYID_OUTOFAREA, "", ""},
        // Truncated: only the date arrived.
        {{"DATE=1225"}, LINECALLPARTYID_UNAVAILABLE, "", ""},
        // A number with junk in it keeps the dialable part.
        {{"NMBR=55a5;1\"2"}, LINECALLPARTYID_ADDRESS, "", "55512"},
    };
    for (const Case &c : cases) {
        CallerId cid;
        for (const char *l : c.lines) {
            auto f = ParseCallerIdLine(l);
            // Every line in these blocks must parse, or the block result would test the wrong
            // thing.
            ASSERT_TRUE(f) << l;
            ApplyCallerIdField(cid, *f);
        }
        // FinishCallerId runs only after all fields are applied, because the flags are worked out
        // from the complete set.
        FinishCallerId(cid);
        EXPECT_EQ(cid.flags, c.flags) << c.lines.front();
        EXPECT_EQ(cid.name, QString(c.name));
        EXPECT_EQ(cid.number, QString(c.number));
    }
}

// ChooseCodec picks by codec name, not by id, among entries whose rates include 8000. The rows
// show the ranking: 16-bit linear beats G.711U and unsigned PCM, ULAW beats 8-bit linear, unsigned
// PCM beats ADPCM, and ADPCM alone gives nothing. ALAW id 5 lists only 7200, so id 130 wins. A
// rate may be a single value, a list in parentheses or a range such as 7200-11025. A line may
// start with "+VSM: ".
TEST(AtParse, CodecListsByName) {
    struct Case {
        QList<QByteArray> lines;
        Codec want;
        int id;
    } cases[] = {
        // Generic V.253: 16-bit linear is the best on offer.
        {{"0,\"SIGNED PCM\",8,0,8000,0,0", "1,\"UNSIGNED PCM\",8,0,8000,0,0",
          "4,\"G.711U\",8,0,8000,0,0", "128,\"16-BIT LINEAR\",16,0,(8000),0,0"},
         Codec::S16LE,
         128},
        // USR-like: prefixed lines.
        {{"+VSM: 128,\"8-BIT LINEAR\",8,0,(7200,8000),(0),(0)",
          "+VSM: 129,\"ADPCM\",4,0,(7200,8000),(0),(0)",
          "+VSM: 131,\"ULAW\",8,0,(7200,8000),(0),(0)"},
         Codec::ULaw,
         131},
        // Conexant-like: ADPCM only plus unsigned PCM.
        {{"1,\"UNSIGNED PCM\",8,0,(7200,8000,11025),(0),(0)",
          "129,\"IMA ADPCM\",4,0,(7200,8000,11025),(0),(0)"},
         Codec::U8,
         1},
        // Same name, other rate only: not usable at 8000.
        {{"5,\"ALAW\",8,0,7200,0,0", "130,\"ALAW\",8,0,8000,0,0"}, Codec::ALaw, 130},
        // Ranges of rates.
        {{"7,\"SIGNED PCM\",16,0,7200-11025,0,0"}, Codec::S16LE, 7},
        // Nothing usable.
        {{"129,\"IMA ADPCM\",4,0,8000,0,0"}, Codec::None, -1},
    };
    for (const Case &c : cases) {
        QList<VsmEntry> entries;
        for (const QByteArray &l : c.lines)
            if (auto e = ParseVsmLine(l)) entries << *e;
        auto chosen = ChooseCodec(entries, 8000);
        if (c.want == Codec::None) {
            EXPECT_FALSE(chosen) << c.lines.front().constData();
            continue;
        }
        ASSERT_TRUE(chosen) << c.lines.front().constData();
        EXPECT_EQ(chosen->codec, c.want) << c.lines.front().constData();
        EXPECT_EQ(chosen->id, c.id);
    }
    // Malformed lines.
    for (const char *bad :
         {"", "OK", "x,\"ULAW\",8", "1,ULAW,8", "300,\"ULAW\",8", "1,\"ULAW\"", "1,\"ULAW\",abc"})
        EXPECT_FALSE(ParseVsmLine(bad)) << bad;
}

// Class 8 must appear as a whole item. It counts when bare, inside parentheses, after a "+FCLASS:
// " prefix or inside a range such as 0-10. "80" and "2.0" do not count.
TEST(AtParse, ClassesAndLabels) {
    EXPECT_TRUE(ClassListHasVoice("0,1,8"));
    EXPECT_TRUE(ClassListHasVoice("(0,1,2,8)"));
    EXPECT_TRUE(ClassListHasVoice("0,1,1.0,2,2.0,8"));
    EXPECT_TRUE(ClassListHasVoice("+FCLASS: (0-2,8)"));
    EXPECT_TRUE(ClassListHasVoice("0-10"));
    EXPECT_FALSE(ClassListHasVoice("0,1,2"));
    EXPECT_FALSE(ClassListHasVoice("0,1,2.0,80"));
    EXPECT_FALSE(ClassListHasVoice("garbage"));

    QList<VlsEntry> labels;
    for (const char *l : {"0,\"\",00000000,00000000,00000000", "1,\"T\",0B8433C1,0FE431C1,0B8431C1",
                          "5,\"ST\",0,0,0", "7,\"MST\",0,0,0", "9,\"S1T\",0,0,0"})
        if (auto e = ParseVlsLine(l)) labels << *e;
    ASSERT_EQ(labels.size(), 5);
    // Only the "MST" label (id 7) counts as the speakerphone, and only "T" (id 1) counts as the
    // line. "ST" and "S1T" are accepted as neither.
    EXPECT_EQ(SpeakerphoneLabel(labels), 7);
    EXPECT_EQ(LineLabel(labels), 1);
    // Index 3 is the "MST" entry. Once it is removed, no speakerphone label is left and the result
    // is -1.
    labels.removeAt(3);
    EXPECT_EQ(SpeakerphoneLabel(labels), -1);
    // Labels without a quoted name are rejected.
    EXPECT_FALSE(ParseVlsLine("x,\"T\""));
    EXPECT_FALSE(ParseVlsLine("1,T"));
}

namespace {
// Feeds the stream in pieces of the given size and collects the items, merging data.
std::vector<StreamItem> FeedSplit(StreamDecoder &d, const QByteArray &bytes, int piece) {
    // Items are collected in the order the callback reports them.
    std::vector<StreamItem> out;
    // Each step feeds at most piece bytes; std::min shortens the last piece.
    for (int i = 0; i < bytes.size(); i += piece) {
        d.Feed(bytes.constData() + i, std::min<qsizetype>(piece, bytes.size() - i),
               [&](const StreamItem &item) {
                   // Neighbouring Data items are joined, so the result does not depend on where
                   // the decoder breaks data at piece edges.
                   if (item.kind == StreamItem::Data && !out.empty() &&
                       out.back().kind == StreamItem::Data)
                       out.back().bytes += item.bytes;
                   else
                       out.push_back(item);
                   // CONNECT switches to data at once, as the driver does after +VRX.
                   if (item.kind == StreamItem::Line && item.bytes == "CONNECT")
                       d.SetDataState(true);
               });
    }
    return out;
}

// Builds one string per item list, with data in hex and events as their character, so a whole case
// is compared in one check.
QString Describe(const std::vector<StreamItem> &items) {
    QString s;
    for (const StreamItem &i : items) {
        switch (i.kind) {
        case StreamItem::Line: s += "L(" + QString::fromLatin1(i.bytes) + ")"; break;
        case StreamItem::Event: s += "E(" + QString(QChar(i.event)) + ")"; break;
        case StreamItem::Data: s += "D(" + QString::fromLatin1(i.bytes.toHex()) + ")"; break;
        case StreamItem::EndOfData: s += "END"; break;
        case StreamItem::FlowOff: s += "XOFF"; break;
        case StreamItem::FlowOn: s += "XON"; break;
        }
    }
    return s;
}
} // namespace

// Each case is fed in pieces of 1, 2, 3, 7 and 1000 bytes; 1000 is longer than any case, so that
// run delivers it whole. In data state, DLE DLE gives one DLE byte and DLE SUB gives two. For
// example, 01 10 10 02 10 1a 03 decodes to data 01 10 02 10 10 03. Other DLE codes become events,
// and DLE ETX ends the data. The last case passes its length 9 because it begins with a NUL byte.
TEST(AtParse, StreamFromModem) {
    struct Case {
        QByteArray bytes;
        const char *want;
    } cases[] = {
        // Lines, blank lines and a ring in command state.
        {"\r\nOK\r\n\r\nRING\r\n", "L(OK)L(RING)"},
        // Voice data with an escaped DLE, DLE SUB, an event inside the data, and the end.
        {QByteArray("\r\nCONNECT\r\n") + "\x01\x10\x10\x02\x10\x1a\x03\x10"
                                         "5\x04\x10\x03\r\nOK\r\n",
         "L(CONNECT)D(011002101003)E(5)D(04)ENDL(OK)"},
        // XON/XOFF in command state are flow control; inside data they are samples.
        {QByteArray("\x13\x11OK\r\nCONNECT\r\n\x11\x13\x10\x03"),
         "XOFFXONL(OK)L(CONNECT)D(1113)END"},
        // Wrapped touch tone and busy in command state.
        {QByteArray("\x10/\x10"
                    "1\x10~\x10"
                    "b"),
         "E(/)E(1)E(~)E(b)"},
        // Garbage: NULs dropped, high bytes kept in the line, unknown DLE codes passed on.
        {QByteArray("\x00\xff\xfeOK\r\n\x10\x7f", 9), "L(\xff\xfeOK)E(\x7f)"},
    };
    for (const Case &c : cases) {
        for (int piece : {1, 2, 3, 7, 1000}) {
            // Each piece size gets a new decoder, because state left over from the previous run
            // would change the result.
            StreamDecoder d;
            const auto items = FeedSplit(d, c.bytes, piece);
            EXPECT_EQ(Describe(items), QString::fromLatin1(c.want))
                << "piece " << piece << " case " << c.want;
        }
    }
    // Over-long lines are cut, not grown for ever.
    StreamDecoder d;
    // This Feed overload appends the items to a vector instead of calling back.
    std::vector<StreamItem> out;
    const QByteArray junk(100000, 'A');
    d.Feed(junk.constData(), junk.size(), out);
    // The CR ends the line, which yields exactly one item with 100000 'A's cut to kMaxLine.
    d.Feed("\r", 1, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].bytes.size(), StreamDecoder::kMaxLine);
}

// Since 37 is odd, (i * 37) & 0xFF takes every byte value once in each 256 steps, so the 4096
// bytes hold each value 16 times. The three DLEs appended at the end test a run of DLEs.
TEST(AtParse, ShieldingRoundTrip) {
    QByteArray raw;
    for (int i = 0; i < 4096; ++i)
        raw.append(char((i * 37) & 0xFF));
    raw.append("\x10\x10\x10", 3);
    QByteArray wire;
    DleShieldAppend(wire, raw.constData(), raw.size());
    // Each DLE is doubled on the wire, so the length grows by the number of 0x10 bytes.
    EXPECT_EQ(wire.size(), raw.size() + raw.count('\x10'));
    StreamDecoder d;
    // Data state must be set before feeding; in command state the bytes would be read as lines.
    d.SetDataState(true);
    QByteArray back;
    // Pieces of 5 bytes let a doubled DLE be split between two Feed calls.
    for (int i = 0; i < wire.size(); i += 5)
        d.Feed(wire.constData() + i, std::min<qsizetype>(5, wire.size() - i),
               [&](const StreamItem &item) {
                   ASSERT_EQ(item.kind, StreamItem::Data);
                   back += item.bytes;
               });
    EXPECT_EQ(back, raw);
}

// 8000 samples make one second at 8000 Hz, and a 1 kHz tone takes 8 samples per cycle. The
// amplitude is 20000. Each codec must keep a signal-to-noise ratio at or above its floor.
TEST(AtParse, CodecRoundTrip) {
    // A 1 kHz tone at 8000 Hz through each codec; error within the codec's resolution.
    std::vector<int16_t> tone(8000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(std::lround(20000 * std::sin(2 * M_PI * 1000 * double(i) / 8000)));
    struct Case {
        Codec codec;
        double minSnrDb;
    } cases[] = {{Codec::S16LE, 200},
                 {Codec::ULaw, 30},
                 {Codec::ALaw, 30},
                 {Codec::U8, 40},
                 {Codec::S8, 40}};
    for (const Case &c : cases) {
        QByteArray coded, pcm;
        EncodeFromPcm16(c.codec, tone.data(), qsizetype(tone.size()), coded);
        // The encoded size is the number of samples times the codec's bytes per sample.
        EXPECT_EQ(coded.size(), qsizetype(tone.size()) * CodecBytesPerSample(c.codec));
        DecodeToPcm16(c.codec, reinterpret_cast<const uint8_t *>(coded.constData()), coded.size(),
                      pcm);
        // The decoded form is 16-bit, so it takes two bytes per sample.
        ASSERT_EQ(pcm.size(), qsizetype(tone.size() * 2));
        const auto *back = reinterpret_cast<const int16_t *>(pcm.constData());
        double sig = 0, noise = 0;
        for (size_t i = 0; i < tone.size(); ++i) {
            sig += double(tone[i]) * tone[i];
            noise += double(tone[i] - back[i]) * (tone[i] - back[i]);
        }
        // SNR in dB is 10·log10(signal power / noise power); noise at 1/1000 of the signal gives
        // 30 dB. Zero noise would divide by zero, so it counts as 1000 dB, which lets lossless
        // S16LE pass its 200 dB floor.
        const double snr = noise == 0 ? 1000 : 10 * std::log10(sig / noise);
        EXPECT_GE(snr, c.minSnrDb) << CodecName(c.codec);
    }
    // Extremes survive the companders without wrapping.
    const int16_t edges[] = {-32768, -32767, -1, 0, 1, 32767};
    for (Codec c : {Codec::ULaw, Codec::ALaw}) {
        QByteArray coded, pcm;
        EncodeFromPcm16(c, edges, 6, coded);
        DecodeToPcm16(c, reinterpret_cast<const uint8_t *>(coded.constData()), coded.size(), pcm);
        const auto *b = reinterpret_cast<const int16_t *>(pcm.constData());
        // -32768 must come back below -30000, and 32767 (index 5) above 30000.
        EXPECT_LT(b[0], -30000) << CodecName(c);
        EXPECT_GT(b[5], 30000) << CodecName(c);
        // Index 3 is the zero sample; it must decode within 16 of zero.
        EXPECT_LE(std::abs(b[3]), 16) << CodecName(c);
    }
}

// VtsDigits keeps the digits and '#', drops other characters, and joins what is left with commas:
// "1-2 x;3" becomes "1,2,3". An empty input gives an empty result.
TEST(AtParse, DigitStrings) {
    EXPECT_EQ(VtsDigits("12#"), QByteArray("1,2,#"));
    EXPECT_EQ(VtsDigits("1-2 x;3"), QByteArray("1,2,3"));
    EXPECT_EQ(VtsDigits(""), QByteArray());
}
