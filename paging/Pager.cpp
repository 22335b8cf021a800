#include "paging/Pager.h"

#include "settings/Settings.h"

#include <algorithm>

namespace veltrin {

bool TPager::PageAllowedNow() const { return false; }

void TPager::QueuePage(const QString &number, int delaySeconds) {
    if (!FieldHasText(settings_.PagerNumber)) return;
    Requested.append({number, std::max(delaySeconds, 0)});
}

} // namespace veltrin
