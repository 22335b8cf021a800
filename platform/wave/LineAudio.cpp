/*
 * Keeps a table from wave device ids to line audio paths, which line providers fill and the wave
 * devices look up. Entries are QPointers, so a path that is destroyed without being unregistered
 * is found as null. Registering an id again replaces the earlier path.
 */
#include "platform/wave/LineAudio.h"

#include <QHash>
#include <QPointer>

namespace veltrin::wave {

namespace {
QHash<int, QPointer<LineAudio>> &Registry() {
    static QHash<int, QPointer<LineAudio>> registry;
    return registry;
}
} // namespace

void RegisterLineAudio(int deviceId, LineAudio *audio) { Registry().insert(deviceId, audio); }

void UnregisterLineAudio(int deviceId) { Registry().remove(deviceId); }

LineAudio *FindLineAudio(int deviceId) { return Registry().value(deviceId).data(); }

} // namespace veltrin::wave
