// The status message and the console: two small text displays drawn over the frame, in the
// scope's viewport. Layout is in pixels of the scope; drawing uses unit coordinates over the
// scope with the origin at the bottom left.
#include <GL/gl.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/Platform.h"
#include "text/Text.h"
#include "timeline/Overlay.h"
#include "timeline/Timeline.h"

namespace {

constexpr std::uint32_t kMessageLifetime = 1000;  // ms
// The backing of the message and the console: in the viewer dark enough for green text over
// any picture; the presentation player keeps its light one.
constexpr float kBackingOpacity = 0.7f;
constexpr float kPresentationBackingOpacity = 0.35f;

// Saves the state, switches off what would change the colour of flat text and panels and
// replaces the projection by the unit square over the scope.
void BeginFlatDrawing() {
  glPushAttrib(kSavedStateMask);
  glDisable(GL_TEXTURE_2D);
  glDisable(kTextureRectangle);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, 1, 0, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
}

void EndFlatDrawing() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}

const char* OnOff(bool on) { return on ? "on" : "off"; }

}  // namespace

std::array<std::string, 7> ConsoleLines(const ConsoleState& s) {
  // An empty production (length 0) shows 0 % rather than a division by zero.
  const double progress = s.length ? static_cast<double>(s.now) / static_cast<double>(s.length) * 100.0 : 0.0;
  return {
      FormatText("%02d:%02d,%02d (%1.0f%%)", static_cast<int>(s.now / 60000), static_cast<int>((s.now / 1000) % 60),
                 static_cast<int>((s.now % 1000) / 10), progress),
      FormatText("FPS: %2.1f", s.framesPerSecond),
      "-------------",
      FormatText("Textures %s", OnOff(s.textures)),
      FormatText("Lights %s", OnOff(s.lights)),
      FormatText("Fog %s", OnOff(s.fog)),
      FormatText("Blend %s", OnOff(s.blend)),
  };
}

void Timeline::ShowMessage(const char* text) { ShowMessageFor(text, kMessageLifetime); }

void Timeline::ShowMessageFor(const char* text, std::uint32_t lifetime) {
  message.clear();
  hasMessage = false;
  messageLifetime = lifetime;
  if (text) {
    message = text;
    hasMessage = true;
    messageTick = Sys().TimeGetTime();
  }
}

void Timeline::ShowLastingMessage(const char* text) { lastingMessage = text ? text : ""; }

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
  messageLifetime = kMessageLifetime;
  messageTick = Sys().TimeGetTime();
}

namespace {

// One status line in a dark box whose bottom edge is `bottom` pixels above the scope's bottom
// and whose right edge is 10 pixels from the scope's right edge: 9 pixels a character and 25
// more wide, or wider when the characters need it, never wider than the scope.
void DrawStatusLine(const std::string& text, double W, double H, double bottom, float r, float g, float b,
                    bool presentation) {
  SelectFont(0);
  const double n = static_cast<double>(text.size());
  double boxWidth = 9.0 * n + 25.0;
  if (!presentation) {
    boxWidth = std::max(boxWidth, static_cast<double>(TextWidth(text.c_str())) + 12.0);
    boxWidth = std::min(boxWidth, W - 10.0);
  }
  const double boxLeft = presentation ? W - 10.0 - boxWidth : std::max(0.0, W - 10.0 - boxWidth);
  Timeline::DrawQuad(boxLeft / W, bottom / H, boxWidth / W, 24.0 / H,
                     presentation ? kPresentationBackingOpacity : kBackingOpacity);

  BeginFlatDrawing();
  glColor4f(r, g, b, 1.0f);
  SelectFont(0);
  glRasterPos2d((boxLeft + 5.0) / W, (bottom + 8.0) / H);
  // The stored text as it is: a percent sign is a character here, not a format.
  PrintSpan(text.c_str(), static_cast<std::uint32_t>(text.size()));
  EndFlatDrawing();
}

}  // namespace

void Timeline::DrawMessage() {
  const double W = scopeWidth, H = scopeHeight;
  // A lasting line sits above the place of the status message.
  if (!lastingMessage.empty() && W > 0 && H > 0)
    DrawStatusLine(lastingMessage, W, H, 38.0, 1.0f, 0.75f, 0.2f, releaseMode);

  if (Sys().TimeGetTime() - messageTick > messageLifetime) {
    message.clear();
    hasMessage = false;
    return;
  }
  if (!hasMessage || W <= 0 || H <= 0) return;
  DrawStatusLine(message, W, H, 10.0, 0.0f, 1.0f, 0.0f, releaseMode);
}

void Timeline::DrawOverlay() {
  // What the last effect left switched on, read before anything is changed.
  ConsoleState state;
  state.now = now;
  state.length = length;
  state.framesPerSecond = framesPerSecond;
  state.textures = glIsEnabled(GL_TEXTURE_2D) || glIsEnabled(kTextureRectangle);
  state.lights = glIsEnabled(GL_LIGHTING);
  state.fog = glIsEnabled(GL_FOG);
  state.blend = glIsEnabled(GL_BLEND);

  BeginFlatDrawing();
  const double W = scopeWidth, H = scopeHeight;
  // 115 pixels wide, or as wide as its longest line needs; 96 pixels (8 lines of 12) high.
  SelectFont(0);
  const std::array<std::string, 7> lines = ConsoleLines(state);
  double widest = 0.0;
  for (const std::string& line : lines) widest = std::max(widest, static_cast<double>(TextWidth(line.c_str())));
  const double panelWidth = std::max(115.0, widest + 16.0), panelHeight = 96.0;
  const double panelLeft = W - 15.0 - panelWidth;
  DrawQuad(panelLeft / W, (H - 15.0 - panelHeight) / H, panelWidth / W, panelHeight / H, kBackingOpacity);

  SelectFont(0);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The first line in full green, the others a little darker.
    glColor4f(0.0f, i == 0 ? 1.0f : 0.8f, 0.0f, 1.0f);
    glRasterPos2d((panelLeft + 8.0) / W, (H - 31.0 - 12.0 * static_cast<double>(i)) / H);
    PrintSpan(lines[i].c_str(), static_cast<std::uint32_t>(lines[i].size()));
  }
  EndFlatDrawing();
}
