/*
 * Draws one of two scenes, chosen by mode: a picture blended over itself three times, or lines of
 * chat text. Load has to succeed before the picture appears, while the chat uses no picture.
 * Render hands the time to the scene's own method, which works out the whole frame from it, and
 * Replay leaves the same chat timing behind without drawing.
 */
#include "fxstory/FXStory.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "base/Error.h"
#include "fxstory/Chat.h"
#include "text/Text.h"

namespace story {

// Load reads these in order into pictures, so a name's place is its index: kTitle is 5 and the
// title has to stay sixth.
const char* const kPictureNames[kPictureCount] = {
    "fxstory\\pow2_demotest.jpg",         "fxstory\\pow2_intro_lain_a50.jpg", "fxstory\\pow2_intro_layer2_a20.jpg",
    "fxstory\\pow2_intro_layer3_a16.jpg", "fxstory\\pow2_intro_layer4_a50.jpg", "fxstory\\pow2_title.jpg",
};

// Each depth builds on the one before. As sin - 1 lies between -2 and 0, the start lies between
// -4/3 and -1, the first two steps move at most 1/12 further away and the third at most 1/6. The
// layers therefore run from near to far within -5/3 and -1, never closer than the near plane at
// distance 1.
std::array<double, 3> TitleLayerDepths(std::uint32_t t) {
  const double time = t;
  double z = (std::sin(0.001 * time + 2000.0) - 1.0) / 6.0 - 1.0;
  std::array<double, 3> depths{};
  for (int a = 1; a <= 3; ++a) {
    z += a < 3 ? (std::sin(0.002 * time + a) - 1.0) / 24.0 : (std::sin(0.002 * time) - 1.0) / 12.0;
    depths[static_cast<std::size_t>(a - 1)] = z;
  }
  return depths;
}

}  // namespace story

FXStory::FXStory(EffectHost* window, Slacker* resources) {
  SetName("Story");
  SetModeCount(4);
  SetMode(1);
  SetLength(25.0);
  host = window;
  pack = resources;
}

FXStory::~FXStory() = default;

void FXStory::Reset() {
  host = nullptr;
  pack = nullptr;
  linePeriod = 1000;
}

void FXStory::Load(const char*) {
  // Cleared first, so that a Load that throws leaves DrawTitle with nothing to draw.
  loaded = false;
  for (std::size_t k = 0; k < story::kPictureCount; ++k) pictures[k].LoadImage(story::kPictureNames[k], pack);
  // All bitmaps are checked before the first upload, so this error is raised with no texture sent
  // yet.
  for (const Map& picture : pictures)
    if (!picture.GetBitmap()) throw Error("FXStory: Error loading some textures.");
  for (Map& picture : pictures) {
    picture.Upload();
    picture.ReleaseBitmap();  // only the textures are drawn from
  }
  loaded = true;
}

void FXStory::SetStates() {
  // The title draws its nearest layer first; with a depth test the farther ones could be rejected
  // behind it.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
}

void FXStory::SetProjection(std::uint32_t width, std::uint32_t height) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // A height of 0 gives aspect 1 instead of a division by zero; 800 x 600 gives 1.333.
  gluPerspective(45.0, height ? static_cast<double>(width) / height : 1.0, 1.0, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void FXStory::Render(std::uint32_t time) {
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  gluLookAt(0.0, 0.0, 0.0, 0.0, 0.0, -1.0, 0.0, 1.0, 0.0);
  if (mode == 1) {
    DrawTitle(time);
  } else if (mode >= 2 && mode <= 4) {
    glTranslated(-0.5, -0.5, -1.0);
    PlayChat(time);
  }
  glPopMatrix();
}

void FXStory::DrawTitle(std::uint32_t time) {
  if (!loaded) return;
  const Map& title = pictures[story::kTitle];
  const std::array<double, 3> depths = story::TitleLayerDepths(time);
  glTranslated(0.0, -0.08, 0.0);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  // A title whose sides are not powers of two is a rectangle texture, addressed in pixels.
  const TexCoordScale scale = title.CoordinateScale();
  double z = 0.0;
  for (double depth : depths) {
    // Translations accumulate, so only the difference is applied: depths of -1.2 and -1.25 give
    // moves of -1.2 and then -0.05.
    glTranslated(0.0, 0.0, depth - z);
    z = depth;
    title.EnableTarget();
    glBindTexture(title.Target(), title.GetTexture());
    glColor4f(1.0f, 1.0f, 1.0f, alpha * 0.5f);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-2.0f, -2.0f, 0.0f);
    glTexCoord2f(scale.s, 0.0f);
    glVertex3f(2.0f, -2.0f, 0.0f);
    glTexCoord2f(scale.s, scale.t);
    glVertex3f(2.0f, 2.0f, 0.0f);
    glTexCoord2f(0.0f, scale.t);
    glVertex3f(-2.0f, 2.0f, 0.0f);
    glEnd();
  }
}

void FXStory::PlayChat(std::uint32_t time) {
  const story::ChatScript* script = story::ScriptForMode(mode);
  if (!script) return;
  linePeriod = script->period;
  lineDeadline = time + linePeriod;
  SelectFont(0);
  // The text is drawn in its colour alone, whatever texturing the title left on.
  Map::DisableTargets();
  // Lines one step apart in the chat's plane, at least a line of text apart on the screen.
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // Element 3 is the viewport's height, held at 0 or more because a negative value would turn huge
  // as unsigned.
  const double step = story::LineStep(static_cast<std::uint32_t>(std::max(viewport[3], 0)), FontLineHeight(0));
  for (const story::ChatRow& row : story::LayoutChat(*script, time, step)) {
    // The colour has to be set before glRasterPos2d, which latches the current one for the bitmaps
    // that follow.
    if (row.speakerA)
      glColor4f(0.0f, 0.7f, 1.0f, alpha);
    else
      glColor4f(0.0f, 1.0f, 0.0f, alpha);
    glRasterPos2d(0.0, row.y);
    // The line's first handle characters, then typed characters from just behind them; no new
    // raster position is set between the two.
    PrintSpan(row.line, static_cast<std::uint32_t>(row.handle));
    PrintSpan(row.line + row.handle, row.typed);
  }
}

void FXStory::Restart() {}

// Sets what PlayChat would set for this time, without any drawing; in mode 1 both values stay as
// they are.
void FXStory::Replay(std::uint32_t time) {
  if (mode < 2 || mode > 4) return;
  const story::ChatScript* script = story::ScriptForMode(mode);
  if (!script) return;
  linePeriod = script->period;
  lineDeadline = time + linePeriod;
}

void FXStory::OnKey(std::uint8_t) {}

void FXStory::OnMouse(const MSG&) {}
