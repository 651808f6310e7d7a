// zephkit glinfo: the OpenGL driver this machine offers, and what the engine's extension
// descriptors make of it.
//
// A hidden window with a rendering context is opened through the platform, as the player opens
// its own; each registered descriptor's Init runs with that context current.
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Commands.h"
#include "glext/GLExtension.h"
#include "glext/VertexProgram.h"
#include "platform/Platform.h"

namespace {

const char kUsage[] =
    "usage: zephkit glinfo [--help]\n"
    "\n"
    "Opens a hidden window with an OpenGL context and prints the driver's vendor, renderer\n"
    "and version, then every OpenGL extension descriptor the engine registers (in name\n"
    "order) with the result of its Init on this driver: \"ok\" or \"failed\" (for\n"
    "GL_ARB_vertex_program, the first entry point the driver lacks), and \"not listed\" when\n"
    "the driver's extension string does not name it. The window is made on the display\n"
    "(DISPLAY or WAYLAND_DISPLAY), or off-screen when neither is set. Exit status: 0 when the\n"
    "report was printed, 1 when no context could be made, 2 for a bad command line.\n";

const char kClassName[] = "zephkit glinfo";

// Every message goes to the default handling, because the window exists only to carry a context
// and has no behaviour of its own.
LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return Sys().DefWindowProc(hwnd, message, wParam, lParam);
}

// The hidden window and its current context, released in reverse order.
class HiddenContext {
 public:
  // Each step needs the handle the one before it gave: class, window, device context, pixel
  // format, rendering context, and last making that context current. A step that fails throws an
  // Error naming it, so code that holds a finished HiddenContext can call OpenGL at once.
  HiddenContext() {
    if (!Sys().RegisterClass(kClassName, PlainProc)) throw Error("glinfo: cannot register a window class");
    registered_ = true;
    window_ = Sys().CreateWindow(kClassName, kClassName, WS_OVERLAPPEDWINDOW, 0, 0, 64, 64);
    if (!window_) throw Error("glinfo: cannot open a window for an OpenGL context");
    dc_ = Sys().GetDC(window_);
    PIXELFORMATDESCRIPTOR pfd;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.cColorBits = 24;
    pfd.cDepthBits = 16;
    // A missing device context is turned into format 0, the same value as no match, so both end in
    // one error. The format has to be set before CreateContext, which builds the context for the
    // format the device context already has.
    const int format = dc_ ? Sys().ChoosePixelFormat(dc_, &pfd) : 0;
    if (format <= 0 || !Sys().SetPixelFormat(dc_, format, &pfd)) throw Error("glinfo: no OpenGL pixel format");
    rc_ = Sys().CreateContext(dc_);
    if (!rc_ || !Sys().MakeCurrent(dc_, rc_)) throw Error("glinfo: cannot create an OpenGL rendering context");
  }
  ~HiddenContext() {
    // The context is made not current before it is deleted. The device context goes back while its
    // window still exists, and the class is unregistered last, when no window uses it any more.
    if (rc_) {
      Sys().MakeCurrent(nullptr, nullptr);
      Sys().DeleteContext(rc_);
    }
    if (dc_) Sys().ReleaseDC(window_, dc_);
    if (window_) Sys().DestroyWindow(window_);
    if (registered_) Sys().UnregisterClass(kClassName);
  }
  HiddenContext(const HiddenContext&) = delete;
  HiddenContext& operator=(const HiddenContext&) = delete;

 private:
  bool registered_ = false;
  HWND window_ = nullptr;
  HDC dc_ = nullptr;
  HGLRC rc_ = nullptr;
};

std::string GlText(GLenum which) {
  const char* text = reinterpret_cast<const char*>(glGetString(which));
  // glGetString gives null when it fails, and a std::string must not be built from null.
  return text ? text : "(none)";
}

// The first vertex-program entry still holding its stub: the one the driver did not give.
const char* FirstMissingEntryPoint() {
  // Entries are tried in index order, so when several are missing only the lowest is named. Null
  // means that no entry holds its stub.
  for (int i = 0; i < VertexProgramEntryPoints::kCount; ++i)
    if (VertexProgram().Get(i) == VertexProgramEntryPoints::Stub(i)) return VertexProgramEntryPoints::Name(i);
  return nullptr;
}

}  // namespace

int GlInfoCommand(const Args& args) {
  CommandLine line("zephkit", "glinfo", kUsage);
  if (!line.Parse(args)) return 0;
  AllowOffscreenWindows();
  // This stays in scope until the command returns, since both the glGetString calls and each
  // descriptor's Init need its context current.
  HiddenContext context;
  std::printf("vendor: %s\n", GlText(GL_VENDOR).c_str());
  std::printf("renderer: %s\n", GlText(GL_RENDERER).c_str());
  std::printf("version: %s\n", GlText(GL_VERSION).c_str());
  const ExtensionRegistry* registry = RegisteredExtensions();
  const std::size_t count = registry ? registry->size() : 0;
  std::printf("extension descriptors: %zu\n", count);
  // A null registry is reported as 0 descriptors and still counts as a printed report.
  if (!registry) return 0;
  for (const auto& entry : *registry) {
    GLExtension* descriptor = entry.second;
    const bool ok = descriptor->Init();
    std::string result = ok ? "ok" : "failed";
    // Init runs first, so the entries are looked at as it left them. When it failed although no
    // stub remains, the line says plain "failed".
    if (!ok && entry.first == "GL_ARB_vertex_program") {
      const char* missing = FirstMissingEntryPoint();
      if (missing) result += std::string(" (no ") + missing + ")";
    }
    // This is tested apart from the result of Init, so it can follow either word, as in "Init
    // failed, not listed". Neither changes the exit status.
    if (descriptor->unavailable) result += ", not listed";
    std::printf("  %s: Init %s\n", entry.first.c_str(), result.c_str());
  }
  return 0;
}
