// The ImGui session shared by the overlays: context, font and the fixed-pipeline renderer in
// the program window's own GL context. The input is fed by the overlays themselves (positions
// in the program's drawing coordinates), so ImGui's SDL back end is not used here.
#include "platform/Overlay.h"
#include "platform/HighDpi.h"

#include <SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl2.h>

#include <cstdio>

namespace {

constexpr float kFontSize = 15.0f;

bool Readable(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

void ApplyStyle() {
  ImGui::StyleColorsLight();
  ImGuiStyle& s = ImGui::GetStyle();
  s.WindowRounding = 0;
  s.WindowBorderSize = 1;
  s.FrameRounding = 2;
  s.FrameBorderSize = 1;
  s.ItemSpacing = ImVec2(8, 6);
  s.Colors[ImGuiCol_WindowBg] = ImVec4(0.95f, 0.95f, 0.96f, 1.0f);
  s.Colors[ImGuiCol_Border] = ImVec4(0.55f, 0.57f, 0.62f, 1.0f);
}

}  // namespace

std::uint32_t OverlayEventWindow(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT: return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    default: return 0;
  }
}

bool WaitForEvent(SDL_Event* e, int timeoutMs) {
  const Uint32 start = SDL_GetTicks();
  for (;;) {
    if (SDL_PollEvent(e)) return true;
    if (SDL_GetTicks() - start >= static_cast<Uint32>(timeoutMs)) return false;
    SDL_Delay(5);
  }
}

SavedContexts::SavedContexts()
    : window_(SDL_GL_GetCurrentWindow()), gl_(SDL_GL_GetCurrentContext()), imgui_(ImGui::GetCurrentContext()) {}

SavedContexts::~SavedContexts() {
  SDL_GL_MakeCurrent(gl_ ? window_ : nullptr, gl_);
  ImGui::SetCurrentContext(imgui_);
}

OverlaySession::OverlaySession(const OverlayTarget& target) : target_(target) {
  previous_ = ImGui::GetCurrentContext();
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  ApplyStyle();
  const char* dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  // The overlay is laid out in the drawable's pixels: on a high-resolution display its font
  // and spacing grow with the pixel scale, so it keeps its size on the screen.
  const float scale = PixelScale(target.window);
  ImGui::GetStyle().ScaleAllSizes(scale);
  if (!Readable(dejavu) || !io.Fonts->AddFontFromFileTTF(dejavu, kFontSize * scale)) io.Fonts->AddFontDefault();
  ImGui_ImplOpenGL2_Init();
  lastTick_ = SDL_GetTicks();
}

OverlaySession::~OverlaySession() {
  ImGui::SetCurrentContext(context_);
  ImGui_ImplOpenGL2_Shutdown();
  ImGui::DestroyContext(context_);
  ImGui::SetCurrentContext(previous_);
}

void OverlaySession::BeginFrame(float mouseX, float mouseY, bool leftDown) {
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(target_.width), static_cast<float>(target_.height));
  io.DisplayFramebufferScale = ImVec2(1, 1);
  const std::uint32_t now = SDL_GetTicks();
  io.DeltaTime = now > lastTick_ ? static_cast<float>(now - lastTick_) / 1000.0f : 1.0f / 60.0f;
  lastTick_ = now;
  io.MousePos = ImVec2(mouseX, mouseY);
  io.MouseDown[0] = leftDown;
  ImGui_ImplOpenGL2_NewFrame();
  ImGui::NewFrame();
}

void OverlaySession::EndFrame() {
  ImGui::Render();
  if (target_.redraw) target_.redraw();
  ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
  if (target_.present) target_.present();
}
