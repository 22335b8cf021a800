// libFuzzer target for caller-ID blocks: each line is parsed as a field ("TAG=value",
// "TAG = value", the P and O markers, the other spellings) and the block is completed.
//   scripts/fuzz caller_id_fuzz SECONDS

#include "platform/modem/AtParse.h"

#include <cstddef>
#include <cstdint>

using namespace veltrin::modem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    CallerId cid;
    for (const QByteArray &line : bytes.split('\n')) {
        const auto field = ParseCallerIdLine(line.endsWith('\r') ? line.chopped(1) : line);
        if (!field) continue;
        for (char ch : field->value)
            if (static_cast<unsigned char>(ch) < 0x20) __builtin_trap(); // control characters
        ApplyCallerIdField(cid, *field);
    }
    FinishCallerId(cid);
    if (cid.name.size() > kMaxCallerName || cid.number.size() > kMaxCallerNumber) __builtin_trap();
    return 0;
}
