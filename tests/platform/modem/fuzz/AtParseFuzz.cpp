// libFuzzer target for what a modem says: result codes, unsolicited and capability lines, and
// the byte stream with DLE-shielded voice data and events, in both states.
//   scripts/fuzz at_parse_fuzz SECONDS
// The first byte picks the starting state and where the stream is cut between two Feed calls.

#include "platform/modem/AtParse.h"

#include <cstddef>
#include <cstdint>

using namespace veltrin::modem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));

    QList<VsmEntry> vsm;
    QList<VlsEntry> vls;
    for (const QByteArray &line : bytes.split('\n')) {
        const Result r = ParseResult(line);
        (void)IsFinal(r);
        if (auto e = ParseVsmLine(line)) vsm << *e;
        if (auto e = ParseVlsLine(line)) vls << *e;
        (void)ClassListHasVoice(line);
        (void)VtsDigits(line);
    }
    (void)ChooseCodec(vsm);
    (void)ChooseCodec(vsm, int(data[0]) * 100);
    (void)SpeakerphoneLabel(vls);
    (void)LineLabel(vls);

    StreamDecoder decoder;
    decoder.SetDataState(data[0] & 1);
    const qsizetype cut = bytes.isEmpty() ? 0 : qsizetype(data[0]) % (bytes.size() + 1);
    const Codec codecs[] = {Codec::U8, Codec::S8, Codec::S16LE, Codec::ULaw, Codec::ALaw};
    const auto sink = [&](const StreamItem &item) {
        if (item.kind == StreamItem::Line && item.bytes.size() > StreamDecoder::kMaxLine)
            __builtin_trap();
        if (item.kind == StreamItem::Line && ParseResult(item.bytes) == Result::Connect)
            decoder.SetDataState(true);
        if (item.kind == StreamItem::EndOfData) decoder.SetDataState(false);
        if (item.kind == StreamItem::Data) {
            QByteArray pcm;
            const Codec c = codecs[std::size_t(data[0] >> 1) % 5];
            DecodeToPcm16(c, reinterpret_cast<const uint8_t *>(item.bytes.constData()),
                          item.bytes.size(), pcm);
            QByteArray back;
            EncodeFromPcm16(c, reinterpret_cast<const int16_t *>(pcm.constData()), pcm.size() / 2,
                            back);
            QByteArray shielded;
            DleShieldAppend(shielded, back.constData(), back.size());
        }
    };
    decoder.Feed(bytes.constData(), cut, sink);
    decoder.Feed(bytes.constData() + cut, bytes.size() - cut, sink);
    return 0;
}
