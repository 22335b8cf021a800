// The voice stream: +VTX, +VRX and +VTR. Shielded bytes from the host are unshielded and
// played to the far end at the line rate (with XOFF/XON for a host that runs ahead); the far
// end's audio goes to the host shielded, in real time, with silence events as +VSD asks.

#include "platform/linesim/Simulator.h"

#include "platform/linesim/Audio.h"
#include "platform/linesim/Persona.h"

#include <QTimer>

#include <algorithm>

namespace veltrin::linesim {

namespace {
constexpr char DLE = 0x10, ETX = 0x03, CAN = 0x18, SUB = 0x1A, ESC = 0x1B, XON = 0x11, XOFF = 0x13;
constexpr qint64 kMaxTxBuffer = 30 * kLineRate; // samples buffered from a host that ignores XOFF
} // namespace

int Simulator::SampleBytes() const
{
    const Codec *c = traits_->FindCodec(codecId_);
    return (c && c->format == SampleFormat::Signed16) ? 2 : 1;
}

Simulator::Step Simulator::StartStream(bool tx, bool rx)
{
    txActive_ = tx;
    rxActive_ = rx;
    vtrActive_ = tx && rx;
    dle_ = false;
    xoff_ = false;
    txEnding_ = false;
    txPending_.clear();
    txPlayed_ = 0;
    rxSent_ = 0;
    silence_.Reset();
    txClock_.start();
    rxClock_.start();
    rxConnStart_ = ConnSamples();
    if (rx && speechStart_ < 0 && call_ == Call::Connected)
        speechStart_ = rxConnStart_;
    SendResult("CONNECT");
    paceTimer_->start();
    return Step::Done;
}

int Simulator::HandleStreamBytes(const QByteArray &data)
{
    int i = 0;
    for (; i < data.size(); ++i) {
        const char c = data[i];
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
                    txEnding_ = true;
                    pending_ = true;
                    OnPaceTick();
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
    const Codec *codec = traits_->FindCodec(codecId_);
    const SampleFormat format = codec ? codec->format : SampleFormat::Unsigned8;
    const int bytes = BytesPerSample(format);
    if (txActive_) {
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
        if (txEnding_ && txPending_.size() < bytes) {
            EndTx();
            return;
        }
    }
    if (rxActive_) {
        const qint64 due = rxClock_.elapsed() * kLineRate / 1000 - rxSent_;
        if (due > 0) {
            QVector<qint16> speech;
            const QVector<qint16> block = CallerSamples(rxConnStart_ + rxSent_, int(due), &speech);
            rxSent_ += due;
            Send(ShieldDle(Encode(format, block)));
            if (const char event = silence_.Feed(speech, sds_, sdi_, traits_->quietEvent))
                SendEvent(event);
        }
    }
}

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

void Simulator::EndRx()
{
    rxActive_ = false;
    paceTimer_->stop();
    Send(QByteArray() + DLE + ETX);
    SendResult("OK");
}

void Simulator::StopStreams()
{
    txActive_ = rxActive_ = vtrActive_ = txEnding_ = false;
    txPending_.clear();
    paceTimer_->stop();
}

} // namespace veltrin::linesim
