#pragma once

// The voice modems the simulator can play. What sets one vendor's modem apart from another is
// data here: its codec list and a handful of answers it gives differently. The command engine
// and the line read these instead of asking for a persona by name.

#include "platform/linesim/Audio.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace veltrin::linesim {

struct Codec {
    int id;
    const char *name; // as +VSM=? lists it
    int bits;
    SampleFormat format;
    bool offered = true; // ADPCM is listed, as real modems list it, but selecting it is ERROR
};

struct ModemPersona {
    const char *name;
    QList<Codec> codecs;
    bool voice = true;              // false: a data/fax modem; every voice command is ERROR
    bool speakerphone = false;      // +VLS=7 "MST" and +VSP
    bool hashCommands = false;      // #CID and #CLS accepted for +VCID and +FCLASS
    bool spacedCallerId = false;    // "NMBR = 555" rather than "NMBR=555"
    bool prefixedCodecList = false; // +VSM=? lines begin with "+VSM: "
    bool quietEvent = true;         // silence after voice is 'q'; false: it is always 's'
    bool shortTouchTones = false;   // a touch tone is "DLE d", not "DLE / DLE d DLE ~"

    const Codec *FindCodec(int id) const;
    // The first unsigned 8-bit codec, as a modem starts out after reset.
    int DefaultCodec() const;
};

// In the order Simulator::Personas() lists them; the first is the generic V.253 modem.
const QList<ModemPersona> &ModemPersonas();
const ModemPersona *FindPersona(const QString &name);

} // namespace veltrin::linesim
