// Construction of the SDL-based platform, for code that needs an instance of its own.
//
// Sys() normally hands out one process-wide instance. A separate instance has its own
// windows, classes, message queue and display state; it starts SDL's video lazily like the
// shared one, so an instance made while no display is reachable behaves as a headless one
// (no window, no dialog, message boxes on standard error only).
#pragma once

#include <memory>

#include "platform/Platform.h"

std::unique_ptr<Platform> CreateSdlPlatform();
