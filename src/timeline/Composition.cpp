// Frame composition: the letterboxed scope, and how one render frame draws the active blocks
// into it with their effect time, fades, the black veil of the first block and the blend
// function chosen by track.
#include <GL/gl.h>

#include "fx/FX.h"
#include "timeline/Timeline.h"

namespace {

struct AspectMode {
  double ratio;  // height / width
  const char* label;
};

// Entry 0 fills the place of mode 0, which SetScope refuses, so that a mode indexes the table
// directly.
constexpr AspectMode kAspectModes[4] = {
    {0.0, ""},
    {0.75, "4:3 (TV)"},
    {0.5625, "16:9 (Wide screen)"},
    {0.425531914893617, "2.35:1 (35mm)"},
};

}  // namespace

// The scope takes the full window width and a height from the ratio, cut to an integer, then both
// are raised to even numbers. Mode 3 at width 1024 gives 435.7, cut to 435 and raised to 436. An
// unknown mode changes nothing.
void Timeline::SetScope(std::uint32_t mode, std::uint32_t w, std::uint32_t h) {
  if (mode < 1 || mode > 3) return;
  aspectMode = mode;
  windowWidth = w;
  windowHeight = h;
  scopeWidth = w;
  scopeHeight = static_cast<std::uint32_t>(static_cast<double>(w) * kAspectModes[mode].ratio);
  if (scopeWidth & 1) scopeWidth += 1;
  if (scopeHeight & 1) scopeHeight += 1;
  // Height in the upper 16 bits, width in the lower 16, so the width must stay below 65536.
  Frame(kFrameScope, scopeHeight * 65536u + scopeWidth);
  // Comes after the scope size is set, since the letterbox viewport is worked out from
  // scopeHeight.
  ApplyViewport(w, h, true);
  if (!releaseMode) {
    ShowMessageFormatted("%s, Scope: (%dx%d), Window: (%dx%d)", kAspectModes[mode].label,
                         static_cast<int>(scopeWidth), static_cast<int>(scopeHeight), static_cast<int>(w),
                         static_cast<int>(h));
  }
}

void Timeline::ApplyViewport(std::uint32_t w, std::uint32_t h, bool lb) {
  letterbox = lb;
  glViewport(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
  if (letterbox) {
    // glClear is not limited by the viewport, so this also blackens the bars above and below the
    // scope.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    std::uint32_t y = 0;
    // Centres the scope: 436 in a window 768 high starts at 166. A scope taller than the window
    // keeps y at 0, as the unsigned subtraction would wrap.
    if (scopeHeight <= h) y = (h - scopeHeight) / 2;
    glViewport(0, static_cast<GLint>(y), static_cast<GLsizei>(w), static_cast<GLsizei>(scopeHeight));
  }
}

void Timeline::DrawQuad(double x, double y, double w, double h, float opacity) {
  glPushAttrib(kSavedStateMask);
  glPolygonMode(GL_FRONT, GL_FILL);
  glDisable(GL_TEXTURE_2D);
  glDisable(kTextureRectangle);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  // glPopAttrib does not restore matrix contents, so the projection is saved on its own stack.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, 1, 0, 1, 1, -1);
  glMatrixMode(GL_MODELVIEW);

  glColor4f(0.0f, 0.0f, 0.0f, opacity);
  glBegin(GL_QUADS);
  glVertex2d(x, y);
  glVertex2d(x + w, y);
  glVertex2d(x + w, y + h);
  glVertex2d(x, y + h);
  glEnd();

  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}

// The block must be active at now, or the unsigned differences wrap. With start 1000, fadeIn 500
// and level 0.8, time 1250 gives 0.8 * 250 / 500 = 0.4. Where the two fades overlap, the fade-in
// wins.
double Timeline::BlockOpacity(const TimelineBlock& b, bool& fading) const {
  fading = false;
  if (b.fadeIn != 0 && now <= b.start + b.fadeIn) {
    fading = true;
    return b.level * static_cast<double>(now - b.start) / static_cast<double>(b.fadeIn);
  }
  if (b.fadeOut != 0 && now >= b.end - b.fadeOut) {
    fading = true;
    return b.level * static_cast<double>(b.end - now) / static_cast<double>(b.fadeOut);
  }
  return b.level;
}

std::vector<std::uint32_t> Timeline::ActiveBlocks(std::uint32_t t) const {
  std::vector<std::uint32_t> active;
  for (std::uint32_t i = 0; i < blocks.size(); ++i) {
    const TimelineBlock& b = *blocks[i];
    if (soloBlock >= 0 && i != static_cast<std::uint32_t>(soloBlock)) continue;  // an effect shown alone
    // Both ends count, so of two blocks that meet at t both are active. The result is in block
    // order, which RenderBlocks uses as drawing order.
    if (b.effect && b.start <= t && t <= b.end) active.push_back(i);
  }
  return active;
}

// Gives each active effect the same mode, opacity and effect time as RenderBlocks would, but calls
// Replay instead of Render.
void Timeline::ReplayFrame(std::uint32_t t) {
  SeekTo(t);
  for (std::uint32_t index : ActiveBlocks(now)) {
    const TimelineBlock& b = *blocks[index];
    FX* fx = b.effect;
    if (b.mode != 0) fx->SetMode(b.mode);
    bool fading = false;
    fx->SetAlpha(static_cast<float>(BlockOpacity(b, fading)));
    fx->Replay(b.streamStart + (now - b.start));
  }
}

void Timeline::RenderBlocks(const std::vector<std::uint32_t>& active) {
  std::int32_t previousTrack = 1;
  for (std::size_t p = 0; p < active.size(); ++p) {
    const std::uint32_t index = active[p];
    currentBlock = index;
    const TimelineBlock& b = *blocks[index];
    FX* fx = b.effect;

    // States are set up only when the effect changes. The pushed attributes stay on the stack
    // after the loop, and currentEffect records that they are there, so the two must change
    // together.
    if (fx != currentEffect) {
      if (currentEffect) glPopAttrib();
      glPushAttrib(kSavedStateMask);
      fx->SetStates();
      fx->SetProjection(AnnouncedScopeWidth(), AnnouncedScopeHeight());
      currentEffect = fx;
    }

    // Each block starts with an empty depth buffer, so earlier blocks cannot hide it.
    glClear(GL_DEPTH_BUFFER_BIT);
    // With streamStart 200 and start 5000, time 5300 gives the effect 500.
    const std::uint32_t effectTime = b.streamStart + (now - b.start);
    if (b.mode != 0) fx->SetMode(b.mode);

    bool fading = false;
    const double opacity = BlockOpacity(b, fading);

    if (p == 0)
      glDisable(GL_BLEND);
    else
      glEnable(GL_BLEND);
    // A block on another track than the one drawn before it is added to the picture; one on the
    // same track is mixed by its alpha. Tracks 1, 2, 2 give mix, add, mix, though blending is off
    // for the first.
    if (b.track != previousTrack)
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    else
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    fx->SetAlpha(static_cast<float>(opacity));
    fx->Render(effectTime);

    // The first block is drawn with blending disabled, so its alpha alone would not darken it. A
    // black quad does the fade instead: opacity 0.4 gives a veil of 0.6.
    if (p == 0 && fading) DrawQuad(0, 0, 1, 1, static_cast<float>(1.0 - opacity));
    previousTrack = b.track;
  }
}
