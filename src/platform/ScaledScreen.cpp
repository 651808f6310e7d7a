// The off-screen picture of a full-screen run at a mode the display does not offer.
#include "platform/ScaledScreen.h"

#include <SDL.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdlib>

namespace {

// GL entry points looked up at run time. A pointer stays null until Load finds its function, so
// Complete must hold before one is called.
struct FramebufferCalls {
  PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
  PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
  PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
  PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;

  bool Complete() const {
    return genFramebuffers && deleteFramebuffers && bindFramebuffer && genRenderbuffers && deleteRenderbuffers &&
           bindRenderbuffer && renderbufferStorage && framebufferRenderbuffer && checkFramebufferStatus &&
           blitFramebuffer;
  }
};

template <typename T>
void Load(T& fn, const char* name) {
  // Some platforms return a non-null pointer even for a function the context lacks, so Create asks
  // ContextHasFramebuffers first and does not rely on Complete alone.
  fn = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
}

// The entry points of the current context (GL 3.0 names; ARB_framebuffer_object uses the same).
const FramebufferCalls& Calls() {
  static FramebufferCalls calls;
  // A table with a gap is looked up again on the next call; a full one is kept.
  if (!calls.Complete()) {
    Load(calls.genFramebuffers, "glGenFramebuffers");
    Load(calls.deleteFramebuffers, "glDeleteFramebuffers");
    Load(calls.bindFramebuffer, "glBindFramebuffer");
    Load(calls.genRenderbuffers, "glGenRenderbuffers");
    Load(calls.deleteRenderbuffers, "glDeleteRenderbuffers");
    Load(calls.bindRenderbuffer, "glBindRenderbuffer");
    Load(calls.renderbufferStorage, "glRenderbufferStorage");
    Load(calls.framebufferRenderbuffer, "glFramebufferRenderbuffer");
    Load(calls.checkFramebufferStatus, "glCheckFramebufferStatus");
    Load(calls.blitFramebuffer, "glBlitFramebuffer");
  }
  return calls;
}

bool ContextHasFramebuffers() {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  // glGetString gives null when no context is current.
  if (!version) return false;
  // atoi stops at the first dot, so "4.6.0" gives 4. A string that does not begin with a number
  // gives 0 and falls through to the extension check.
  if (std::atoi(version) >= 3) return true;
  return SDL_GL_ExtensionSupported("GL_ARB_framebuffer_object") == SDL_TRUE;
}

}  // namespace

// Centres the largest rectangle of src's proportions inside dst. 640x480 into 1920x1080: 640*1080
// is less than 480*1920, so the height limits; h = 1080, w = 640*1080/480 = 1440, x = 240, y = 0.
FitRect FitInto(int srcW, int srcH, int dstW, int dstH) {
  FitRect r;
  if (srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0) return r;
  // Width-limited when src is relatively wider than dst (compared without rounding).
  if (static_cast<long long>(srcW) * dstH >= static_cast<long long>(srcH) * dstW) {
    r.w = dstW;
    r.h = static_cast<int>(static_cast<long long>(srcH) * dstW / srcW);
  } else {
    r.h = dstH;
    r.w = static_cast<int>(static_cast<long long>(srcW) * dstH / srcH);
  }
  // The division can truncate to 0: 5000x1 into 1000x1000 gives h = 1000/5000 = 0, raised to 1
  // here.
  r.w = std::max(r.w, 1);
  r.h = std::max(r.h, 1);
  r.x = (dstW - r.w) / 2;
  r.y = (dstH - r.h) / 2;
  return r;
}

// Undoes the placement Present uses, so both must go through FitInto. With 640x480 on 1920x1080, x
// = 960 becomes (960-240)*640/1440 = 320; x = 100, in the left bar, gives -62 and is clamped to 0.
void ScreenToPicture(int srcW, int srcH, int dstW, int dstH, int* x, int* y) {
  const FitRect r = FitInto(srcW, srcH, dstW, dstH);
  if (r.w <= 0 || r.h <= 0) return;
  const long long px = static_cast<long long>(*x - r.x) * srcW / r.w;
  const long long py = static_cast<long long>(*y - r.y) * srcH / r.h;
  *x = static_cast<int>(std::clamp<long long>(px, 0, srcW - 1));
  *y = static_cast<int>(std::clamp<long long>(py, 0, srcH - 1));
}

// Needs a current GL context. On success the new framebuffer stays bound, so later drawing lands
// in it; on failure no objects are left and the sizes are 0.
bool ScaledScreen::Create(int w, int h) {
  Release();
  if (w <= 0 || h <= 0 || !ContextHasFramebuffers()) return false;
  const FramebufferCalls& gl = Calls();
  if (!gl.Complete()) return false;

  gl.genFramebuffers(1, &fbo);
  gl.genRenderbuffers(1, &colour);
  gl.genRenderbuffers(1, &depth);
  gl.bindRenderbuffer(GL_RENDERBUFFER, colour);
  gl.renderbufferStorage(GL_RENDERBUFFER, GL_RGB8, w, h);
  gl.bindRenderbuffer(GL_RENDERBUFFER, depth);
  gl.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
  gl.bindRenderbuffer(GL_RENDERBUFFER, 0);
  gl.bindFramebuffer(GL_FRAMEBUFFER, fbo);
  gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  // A driver may refuse this combination of formats; Release then deletes the three objects and
  // binds the window's framebuffer again.
  if (gl.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    Release();
    return false;
  }
  width = w;
  height = h;
  // Start black, as a freshly switched screen would be.
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  return true;
}

// Copies the picture to the window's framebuffer without swapping buffers, then binds the picture
// again for the next frame.
void ScaledScreen::Present(int dstW, int dstH) {
  if (!fbo) return;
  const FramebufferCalls& gl = Calls();
  // The program's clear colour, write mask and scissor stay as it left them.
  GLfloat clear[4];
  GLboolean mask[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  // The scissor would clip both the clear and the blit; the colour mask would limit the clear.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);

  gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
  // Blackens the whole window, which leaves the bars around the picture black.
  glClear(GL_COLOR_BUFFER_BIT);
  const FitRect r = FitInto(width, height, dstW, dstH);
  // With an odd remainder the two margins differ: dstH 1025, r.h 720 and r.y 152 give bottom =
  // 153.
  const int bottom = dstH - (r.y + r.h);  // GL rows count from the bottom
  // Changes the read binding only; drawing still goes to framebuffer 0, bound above.
  gl.bindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  gl.blitFramebuffer(0, 0, width, height, r.x, bottom, r.x + r.w, bottom + r.h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  gl.bindFramebuffer(GL_FRAMEBUFFER, fbo);

  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  glColorMask(mask[0], mask[1], mask[2], mask[3]);
  if (scissor) glEnable(GL_SCISSOR_TEST);
}

// Also handles a half-built set, as Create needs when the status check fails. The context must be
// current if objects exist.
void ScaledScreen::Release() {
  if (fbo || colour || depth) {
    const FramebufferCalls& gl = Calls();
    gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
    if (fbo) gl.deleteFramebuffers(1, &fbo);
    if (colour) gl.deleteRenderbuffers(1, &colour);
    if (depth) gl.deleteRenderbuffers(1, &depth);
  }
  // Zeroed names make a second Release do nothing and Present return at once.
  fbo = colour = depth = 0;
  width = height = 0;
}
