#pragma once

// The desktop's own message boxes and file dialogs as the prompt service.

#include "support/Prompt.h"

namespace veltrin {

// Makes the desktop's dialogs the prompt used when none is set (see SetPrompt).
void InstallDesktopPrompt();

} // namespace veltrin
