// libFuzzer target for the simulator's control requests (one JSON object a line), handled as
// the control socket would hand them over; each input is one or more request lines.
//   scripts/fuzz linesim_control_fuzz SECONDS

#include "platform/linesim/ControlServer.h"
#include "platform/linesim/Simulator.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static int argc = 1;
    static char name[] = "linesim-control-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // A fresh line for every input, so that one input's call does not make the next one busy.
    veltrin::linesim::Simulator simulator;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QByteArray &line : bytes.split('\n')) {
        const QByteArray reply = veltrin::linesim::ControlServer::Handle(simulator, line);
        if (reply.isEmpty() || reply.contains('\n')) __builtin_trap(); // one reply line each
    }
    return 0;
}
