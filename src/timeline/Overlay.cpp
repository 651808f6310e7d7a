// The status message: a short text left by a command, shown for one second.
// (Its box and the console panel are drawn once text output is available.)
#include <cstdarg>
#include <cstdio>

#include "platform/Platform.h"
#include "timeline/Timeline.h"

void Timeline::ShowMessage(const char* text) {
  message.clear();
  hasMessage = false;
  if (text) {
    message = text;
    hasMessage = true;
    messageTick = Sys().TimeGetTime();
  }
}

void Timeline::ShowMessageFormatted(const char* format, ...) {
  message.clear();
  hasMessage = false;
  if (!format) return;
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);  // at most 255 characters
  va_end(args);
  message = buffer;
  hasMessage = true;
  messageTick = Sys().TimeGetTime();
}

void Timeline::DrawMessage() {
  if (Sys().TimeGetTime() - messageTick > 1000) {
    message.clear();
    hasMessage = false;
    return;
  }
  if (!hasMessage) return;
}

void Timeline::DrawOverlay() {}
