// The modal dialog drawn with Dear ImGui in an SDL window of its own. Internal to the
// platform layer (SdlPlatform::ShowDialog).
#pragma once

#include <functional>

#include "platform/Platform.h"

union SDL_Event;

// Shows `dialog` modally and returns the id of the button that closed it (IDCANCEL for Escape
// or the close box), or -1 when the window or its GL context cannot be made. SDL video must be
// initialised. Events meant for other windows are handed to `forward` so none is lost.
int RunSdlDialog(DialogDesc& dialog, const std::function<void(const SDL_Event&)>& forward);
