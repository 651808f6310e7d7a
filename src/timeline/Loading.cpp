// Loading the effects' data once the window and its rendering context exist: one effect per
// frame behind the revealed loading picture, or all at once behind a progress panel. When the
// last effect has loaded the pack is released, the music starts and the start tick is taken.
#include "timeline/Loading.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Error.h"
#include "fx/FX.h"
#include "platform/Platform.h"
#include "resources/Map.h"
#include "resources/Slacker.h"
#include "text/Text.h"
#include "timeline/Timeline.h"

namespace {

void UnitQuad() {
  glBegin(GL_QUADS);
  glVertex2d(0, 0);
  glVertex2d(1, 0);
  glVertex2d(1, 1);
  glVertex2d(0, 1);
  glEnd();
}

void Rect(double x, double y, double w, double h) {
  glBegin(GL_QUADS);
  glVertex2d(x, y);
  glVertex2d(x + w, y);
  glVertex2d(x + w, y + h);
  glVertex2d(x, y + h);
  glEnd();
}

}  // namespace

std::string LoadingLine(const FX& effect) {
  const char* name = effect.GetName();
  const char* parameter = effect.GetParameter();
  return FormatText("FX %s %s mode %1d\n", name ? name : "", parameter ? parameter : "",
                    static_cast<int>(effect.GetMode()));
}

void DrawLoadingPanel(const std::string& line, int percent) {
  using namespace loadingpanel;
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const double vw = viewport[2], vh = viewport[3];

  glPushAttrib(kSavedStateMask);
  glDisable(GL_TEXTURE_2D);
  glDisable(kTextureRectangle);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_BLEND);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, vw, 0, vh, -1, 1);  // pixels of the viewport
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();

  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // As wide as the effect's line needs (at least kWidth), never wider than the viewport.
  SelectFont(0);
  const std::uint32_t count = static_cast<std::uint32_t>(std::strcspn(line.c_str(), "\n"));
  const double needed = count ? static_cast<double>(TextWidth(line.c_str(), count)) + 2 * kMargin : 0.0;
  const double width = std::max<double>(kWidth, std::min(std::ceil(needed), vw));
  const double barWidth = width - 2 * kMargin;
  const double left = static_cast<int>((vw - width) / 2);
  const double bottom = static_cast<int>((vh - kHeight) / 2);
  glColor3f(0.83f, 0.82f, 0.78f);
  Rect(left, bottom, width, kHeight);

  const double filled = percent < 0 ? 0 : percent > 100 ? barWidth : std::floor(barWidth * percent / 100);
  glColor3f(1.0f, 1.0f, 1.0f);
  Rect(left + kMargin, bottom + kBarBottom, barWidth, kBarHeight);
  glColor3f(0.0f, 0.33f, 0.80f);
  Rect(left + kMargin, bottom + kBarBottom, filled, kBarHeight);

  glColor3f(0.0f, 0.0f, 0.0f);
  glRasterPos2d(left + kMargin, bottom + kHeight - kTextBaseline);
  PrintSpan(line.c_str(), count);

  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}

int Timeline::LoadLoadingScreen() {
  if (loadingScreenName.empty()) return 0;
  loadingScreen = std::make_unique<Map>();
  if (!loadingScreen) throw Error("Timeline: Error loading intro screen.");
  loadingScreen->LoadImage(loadingScreenName.c_str(), pack);
  loadingScreen->Upload();
  return 0;
}

const char* const kNoSoundDeviceMessage = "No sound device: playing on the millisecond clock";

void Timeline::FinishLoading() {
  // The viewer refuses, before the first frame, a block its effect cannot draw (the effects
  // know their modes only once loaded); the presentation player leaves that to the frame.
  if (!releaseMode) CheckBlocks();
  if (pack && !keepPack) pack->Close();
  StartStream(0);
  startTick = stream ? 0 : Sys().TimeGetTime();
  if (startTime > 0) SeekTo(startTime);
  if (lacksSoundDevice) ShowMessage(kNoSoundDeviceMessage);
}

bool Timeline::LoadNextStep() {
  if (!loadingScreen) return true;
  if (loadedCount < effectCount) {
    GetEffect(loadedCount)->Load(nullptr);
    loadedCount += 1;
    const int percent = static_cast<int>(static_cast<double>(loadedCount) / effectCount * 100.0);
    const double f = percent * 0.01;

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // The picture fills the scope upright, tinted through GL_MODULATE. A rectangle texture
    // is addressed in pixels, so its far corner is (width, height) rather than (1, 1).
    const GLenum target = loadingScreen->Target();
    const double s = target == kTextureRectangle ? loadingScreen->GetWidth() : 1.0;
    const double t = target == kTextureRectangle ? loadingScreen->GetHeight() : 1.0;
    glBindTexture(target, loadingScreen->GetTexture());
    glEnable(target);
    glColor4f(0.9f, 0.7f, 0.0f, 1.0f);
    glBegin(GL_QUADS);
    glTexCoord2d(0, 0); glVertex2d(0, 0);
    glTexCoord2d(s, 0); glVertex2d(1, 0);
    glTexCoord2d(s, t); glVertex2d(1, 1);
    glTexCoord2d(0, t); glVertex2d(0, 1);
    glEnd();
    glDisable(target);

    // The black cover over the part of the picture not revealed yet.
    glTranslated(f, 0, 0);
    glColor4d(0, 0, 0, f);
    UnitQuad();

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    return false;
  }
  FinishLoading();
  return true;
}

void Timeline::LoadAllWithDialog(const std::function<void()>& showFrame) {
  int percent = 0;
  for (std::uint32_t i = 0; i < effectCount; ++i) {
    FX* effect = GetEffect(i);
    // The panel names the effect being loaded; its bar shows what has loaded before it.
    DrawLoadingPanel(LoadingLine(*effect), percent);
    if (showFrame) showFrame();
    effect->Load(nullptr);
    percent = static_cast<int>(static_cast<double>(i + 1) / effectCount * 100.0);
    MSG msg;
    Sys().PeekMessage(&msg);  // one waiting message is taken per step, not dispatched
  }
  // The full bar is seen before the panel goes.
  if (effectCount > 0) {
    DrawLoadingPanel(LoadingLine(*GetEffect(effectCount - 1)), percent);
    if (showFrame) showFrame();
  }
  FinishLoading();
}
