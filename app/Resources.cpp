#include <QtGlobal>

// The icons and help pages live in a static library; registering them here keeps the linker
// from dropping them.
void VeltrinInitResources() {
    static const bool done = [] {
        Q_INIT_RESOURCE(veltrin);
        return true;
    }();
    (void)done;
}
