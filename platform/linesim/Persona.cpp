/*
 * Holds the fixed table of modem personas and the codec lists they draw on, built once on first
 * use, along with lookups by codec id and by persona name. A persona differs from the generic
 * entry only in the fields its initializer sets, and everything else keeps the defaults declared
 * in the struct. FindPersona and FindCodec return pointers into these static lists, which stay
 * valid for the rest of the program.
 */
#include "platform/linesim/Persona.h"

namespace veltrin::linesim {

namespace {

// Short aliases that keep the codec rows on one line each.
constexpr auto U8 = SampleFormat::Unsigned8, S8 = SampleFormat::Signed8, UL = SampleFormat::Ulaw,
               AL = SampleFormat::Alaw, S16 = SampleFormat::Signed16;

const QList<Codec> kV253Codecs = {{0, "SIGNED PCM", 8, S8},
                                  {1, "UNSIGNED PCM", 8, U8},
                                  {4, "ULAW", 8, UL},
                                  {5, "ALAW", 8, AL},
                                  {128, "16-BIT LINEAR", 16, S16}};

// Entries that end in false are listed in +VSM=? answers, but selecting them fails.
const QList<Codec> kConexantCodecs = {{1, "UNSIGNED PCM", 8, U8},
                                      {129, "IMA ADPCM", 4, U8, false},
                                      {130, "UNSIGNED PCM", 8, U8},
                                      {131, "ULAW", 8, UL},
                                      {132, "ALAW", 8, AL},
                                      {133, "16-BIT LINEAR", 16, S16},
                                      {140, "2-BIT ADPCM", 2, U8, false},
                                      {141, "4-BIT ADPCM", 4, U8, false}};

const QList<Codec> kUsrCodecs = {{1, "UNSIGNED PCM", 8, U8},     {128, "8-BIT LINEAR", 8, U8},
                                 {129, "ADPCM", 4, U8, false},   {130, "UNSIGNED PCM", 8, U8},
                                 {131, "ULAW", 8, UL},           {132, "ALAW", 8, AL},
                                 {133, "16-BIT LINEAR", 16, S16}};

const QList<Codec> kLucentCodecs = {{128, "8-BIT LINEAR", 8, U8},
                                    {129, "16-BIT LINEAR", 16, S16},
                                    {130, "ALAW", 8, AL},
                                    {131, "ULAW", 8, UL},
                                    {132, "IMA ADPCM", 4, U8, false}};

} // namespace

const Codec *ModemPersona::FindCodec(int id) const {
    for (const Codec &c : codecs)
        if (c.id == id) return &c;
    return nullptr;
}

// Returns the first offered unsigned 8-bit codec, for example 1 for conexant and 128 for lucent.
// Only if there is none does it fall back to the first entry. That fallback requires a non-empty
// codec list.
int ModemPersona::DefaultCodec() const {
    for (const Codec &c : codecs)
        if (c.offered && c.format == SampleFormat::Unsigned8) return c.id;
    return codecs.first().id;
}

const QList<ModemPersona> &ModemPersonas() {
    // Fields a designated initializer leaves out keep their defaults. Lucent therefore differs
    // from the generic modem only in quietEvent and its codecs, while keeping voice on and the
    // speakerphone off.
    static const QList<ModemPersona> personas = {
        {.name = "v253", .codecs = kV253Codecs, .speakerphone = true},
        {.name = "conexant",
         .codecs = kConexantCodecs,
         .speakerphone = true,
         .hashCommands = true,
         .spacedCallerId = true},
        {.name = "usr", .codecs = kUsrCodecs, .hashCommands = true, .prefixedCodecList = true},
        {.name = "lucent", .codecs = kLucentCodecs, .quietEvent = false},
        {.name = "legacy-dtmf",
         .codecs = kV253Codecs,
         .speakerphone = true,
         .shortTouchTones = true},
        {.name = "data-only", .codecs = kV253Codecs, .voice = false},
    };
    return personas;
}

const ModemPersona *FindPersona(const QString &name) {
    // The comparison is exact and case-sensitive: "V253" finds nothing.
    for (const ModemPersona &p : ModemPersonas())
        if (name == QLatin1String(p.name)) return &p;
    return nullptr;
}

} // namespace veltrin::linesim
