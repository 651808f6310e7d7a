// Loading the effects' data once the window and its rendering context exist: one effect per
// frame behind the revealed loading picture, or all at once behind a progress panel. When the
// last effect has loaded the pack is released, the music starts and the start tick is taken.
#include <GL/gl.h>

#include "fx/FX.h"
#include "host/Error.h"
#include "platform/Platform.h"
#include "resources/Map.h"
#include "resources/Slacker.h"
#include "timeline/Timeline.h"

int Timeline::LoadLoadingScreen() {
  if (loadingScreenName.empty()) return 0;
  loadingScreen = std::make_unique<Map>();
  if (!loadingScreen) throw Error("Timeline: Error loading intro screen.");
  return 0;
}

void Timeline::FinishLoading() {
  if (pack) pack->Close();
  StartStream(0);
  startTick = stream ? 0 : Sys().TimeGetTime();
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

    glColor4f(0.9f, 0.7f, 0.0f, 1.0f);
    glBegin(GL_QUADS);
    glTexCoord2d(0, 0); glVertex2d(0, 0);
    glTexCoord2d(1, 0); glVertex2d(1, 0);
    glTexCoord2d(1, 1); glVertex2d(1, 1);
    glTexCoord2d(0, 1); glVertex2d(0, 1);
    glEnd();

    // The black cover over the part of the picture not revealed yet.
    glTranslated(f, 0, 0);
    glColor4d(0, 0, 0, f);
    glBegin(GL_QUADS);
    glVertex2d(0, 0);
    glVertex2d(1, 0);
    glVertex2d(1, 1);
    glVertex2d(0, 1);
    glEnd();

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    return false;
  }
  FinishLoading();
  return true;
}

void Timeline::LoadAllWithDialog() {
  for (std::uint32_t i = 0; i < effectCount; ++i) {
    GetEffect(i)->Load(nullptr);
    MSG msg;
    Sys().PeekMessage(&msg);  // keep the window responsive: one waiting message is taken per step
  }
  FinishLoading();
}
