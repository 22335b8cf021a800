/*
 * Carries out VoiceStream. Start resets all state and starts a 20 ms precise timer. Feed takes
 * host bytes, unshields audio into txPending_ and acts on DLE codes. On each pace tick, the host
 * samples that are due play out and the far-end samples that are due go to the host. EndTx, EndRx
 * and Stop halt the timer. Everything that leaves the stream goes through the hooks, so the owner
 * writes the modem's replies.
 */
#include "platform/linesim/VoiceStream.h"

#include <QTimer>

#include <algorithm>

namespace veltrin::linesim {

namespace {
constexpr char DLE = 0x10, ETX = 0x03, CAN = 0x18, SUB = 0x1A, ESC = 0x1B, XON = 0x11, XOFF = 0x13;
constexpr int kPaceMs = 20;
constexpr qint64 kMaxTxBuffer = 30 * kLineRate; // samples buffered from a host that ignores XOFF
} // namespace

VoiceStream::VoiceStream(Hooks hooks, QObject *parent) : QObject(parent), hooks_(std::move(hooks)) {
    paceTimer_ = new QTimer(this);
    paceTimer_->setInterval(kPaceMs);
    // Sample counts come from the elapsed clocks, not from counting ticks. A late tick therefore
    // yields a larger block, and no drift builds up.
    paceTimer_->setTimerType(Qt::PreciseTimer);
    connect(paceTimer_, &QTimer::timeout, this, &VoiceStream::OnPaceTick);
}

void VoiceStream::Start(bool tx, bool rx, SampleFormat format, qint64 farEndFrom, Silence silence) {
    tx_ = tx;
    rx_ = rx;
    vtr_ = tx && rx;
    format_ = format;
    silenceSettings_ = silence;
    dle_ = false;
    xoff_ = false;
    txEnding_ = false;
    txPending_.clear();
    txPlayed_ = 0;
    rxSent_ = 0;
    silence_.Reset();
    txClock_.start();
    rxClock_.start();
    // The far end's audio is read from the connection sample rxFrom_ + rxSent_, so it continues
    // from where the call already is.
    rxFrom_ = farEndFrom;
    paceTimer_->start();
}

int VoiceStream::Feed(const QByteArray &data) {
    int i = 0;
    for (; i < data.size(); ++i) {
        const char c = data[i];
        // dle_ persists between Feed calls, so a DLE at the end of one chunk pairs with the first
        // byte of the next.
        if (dle_) {
            dle_ = false;
            switch (c) {
            case DLE:
                if (tx_) txPending_.append(DLE);
                break;
            case SUB:
                if (tx_) txPending_.append(QByteArray(2, DLE));
                break;
            case ETX:
                if (tx_ && !vtr_) {
                    txEnding_ = true;
                    // The draining hook runs before the immediate tick. If the buffer is already
                    // empty, that tick calls EndTx at once. Returning i + 1 leaves the remaining
                    // bytes for the command engine.
                    hooks_.draining();
                    OnPaceTick();
                    return i + 1;
                }
                break;
            // CAN empties the unplayed buffer whether or not a transmit is active.
            case CAN: txPending_.clear(); break;
            case '!':
            case ESC:
                if (rx_ && !vtr_) {
                    EndRx();
                    return i + 1;
                }
                break;
            case '^':
                if (vtr_) {
                    txPending_.clear();
                    // In a +VTR, DLE ^ ends both directions at once. Unplayed audio is discarded,
                    // not drained.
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
        if (tx_) txPending_.append(c);
        // While only receiving, the host sends nothing but DLE codes (and perhaps XON/XOFF).
    }
    const int bytes = BytesPerSample(format_);
    // Truncating keeps the oldest bytes and discards the overflow at the tail.
    if (txPending_.size() > kMaxTxBuffer * bytes) txPending_.truncate(int(kMaxTxBuffer * bytes));
    // Flow control by XOFF/XON only while playing: in a receive stream they would be data.
    if (tx_ && !rx_ && !xoff_ && txPending_.size() >= kLineRate * bytes) {
        xoff_ = true;
        hooks_.send(QByteArray(1, XOFF));
    }
    return i;
}

void VoiceStream::OnPaceTick() {
    const int bytes = BytesPerSample(format_);
    if (tx_) {
        const qint64 due = txClock_.elapsed() * kLineRate / 1000 - txPlayed_;
        const qint64 avail = txPending_.size() / bytes;
        // If 50 samples are buffered and 160 are due, 50 play. txPlayed_ still advances by 160, so
        // the 110 missing samples are never owed.
        const qint64 n = std::min(due, avail);
        if (n > 0) {
            hooks_.play(Decode(format_, txPending_.left(int(n * bytes))));
            txPending_.remove(0, int(n * bytes));
        }
        txPlayed_ += std::max<qint64>(n, due); // a late host leaves a gap, it does not build up
        if (xoff_ && txPending_.size() < kLineRate * bytes / 4) {
            xoff_ = false;
            hooks_.send(QByteArray(1, XON));
        }
        // Once fewer bytes than one sample remain, any partial sample is dropped and the transmit
        // ends.
        if (txEnding_ && txPending_.size() < bytes) {
            EndTx();
            return;
        }
    }
    if (rx_) {
        const qint64 due = rxClock_.elapsed() * kLineRate / 1000 - rxSent_;
        if (due > 0) {
            QVector<qint16> speech;
            const QVector<qint16> block = hooks_.farEnd(rxFrom_ + rxSent_, int(due), &speech);
            rxSent_ += due;
            hooks_.send(ShieldDle(Encode(format_, block)));
            // Silence is judged on the speech-only copy, so key tones from the far end never count
            // as voice.
            if (const char event =
                    silence_.Feed(speech, silenceSettings_.sensitivity, silenceSettings_.interval,
                                  silenceSettings_.quietEvent))
                hooks_.event(event);
        }
    }
}

void VoiceStream::EndTx() {
    const bool wasRx = rx_;
    tx_ = rx_ = vtr_ = false;
    txEnding_ = false;
    txPending_.clear();
    // The timer stops before any hook runs, so no further tick can play or send after the end.
    paceTimer_->stop();
    if (xoff_) {
        xoff_ = false;
        // If XOFF was in force, XON is sent so the host is not left paused for its next commands.
        hooks_.send(QByteArray(1, XON));
    }
    // Only a +VTR sends DLE ETX here. It closes the receive half the host was reading.
    if (wasRx) hooks_.send(QByteArray() + DLE + ETX);
    hooks_.txEnded();
}

void VoiceStream::EndRx() {
    rx_ = false;
    paceTimer_->stop();
    hooks_.send(QByteArray() + DLE + ETX);
    hooks_.rxEnded();
}

void VoiceStream::Stop() {
    // Stop only clears state and the timer. It sends no bytes and calls no hook.
    tx_ = rx_ = vtr_ = txEnding_ = false;
    txPending_.clear();
    paceTimer_->stop();
}

} // namespace veltrin::linesim
