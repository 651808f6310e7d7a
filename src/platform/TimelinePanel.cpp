/*
 * Paints the timeline panel as one ImGui frame per Draw, using only the background draw list: no
 * ImGui windows, no input. Positions come ready in pixels from the TimelinePanelDesc; the code
 * here adds just margins, clamps and colours. The renderer owns a separate ImGui context, and each
 * of its methods makes that context current, works, then puts the caller's back, so other ImGui
 * users in the process are undisturbed. The same GL context has to be current for construction,
 * drawing and destruction, as the OpenGL2 backend keeps its font texture there.
 */
#include "platform/TimelinePanel.h"

#include <SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl2.h>

#include <algorithm>
#include <cstdio>

namespace {

// Also used to centre the row labels and to place the block labels, so it has to match the height
// of the loaded font.
constexpr float kFontSize = 13.0f;

// Needs a current ImGui context: GetColorU32 multiplies in the alpha of that context's style.
ImU32 Colour(float r, float g, float b, float a = 1.0f) { return ImGui::GetColorU32(ImVec4(r, g, b, a)); }

// One hue per row, so blocks of different tracks tell apart.
ImVec4 RowHue(int row) {
  static const ImVec4 kHues[] = {
      {0.30f, 0.55f, 0.85f, 1}, {0.85f, 0.55f, 0.25f, 1}, {0.40f, 0.75f, 0.40f, 1},
      {0.75f, 0.40f, 0.70f, 1}, {0.80f, 0.75f, 0.30f, 1}, {0.35f, 0.75f, 0.75f, 1},
  };
  // Hues repeat after six rows (row 7 takes hue 1); the unsigned cast keeps the index in range
  // even for a negative row.
  return kHues[static_cast<unsigned>(row) % (sizeof kHues / sizeof kHues[0])];
}

}  // namespace

TimelinePanelRenderer::TimelinePanelRenderer() {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  context = ImGui::CreateContext();
  ImGui::SetCurrentContext(context);
  ImGuiIO& io = ImGui::GetIO();
  // Keeps ImGui from writing its settings and log files into the working directory.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  const char* dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::FILE* f = std::fopen(dejavu, "rb");
  if (f) std::fclose(f);
  // The file is probed first because ImGui asserts on a font file it cannot open; the built-in
  // font is the fallback.
  if (!f || !io.Fonts->AddFontFromFileTTF(dejavu, kFontSize)) io.Fonts->AddFontDefault();
  ImGui_ImplOpenGL2_Init();
  lastTick = SDL_GetTicks();
  ImGui::SetCurrentContext(previous);
}

TimelinePanelRenderer::~TimelinePanelRenderer() {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context);
  // The backend stores its data in the current ImGui context, so it is shut down before that
  // context is destroyed.
  ImGui_ImplOpenGL2_Shutdown();
  ImGui::DestroyContext(context);
  // If this context was itself the current one, restoring it would leave ImGui with a dangling
  // pointer.
  ImGui::SetCurrentContext(previous == context ? nullptr : previous);
}

void TimelinePanelRenderer::Draw(int width, int height, const TimelinePanelDesc& p) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
  io.DisplayFramebufferScale = ImVec2(1, 1);
  const unsigned now = SDL_GetTicks();
  // ImGui wants a positive time step, so two frames in the same millisecond, or a wrapped tick
  // counter, count as 1/60 s.
  io.DeltaTime = now > lastTick ? static_cast<float>(now - lastTick) / 1000.0f : 1.0f / 60.0f;
  lastTick = now;
  io.MousePos = ImVec2(-1, -1);  // the host reads the mouse; ImGui takes none
  ImGui_ImplOpenGL2_NewFrame();
  ImGui::NewFrame();

  // Shapes appear in the order they are added, so the code below runs from back to front.
  ImDrawList* d = ImGui::GetBackgroundDrawList();
  const float left = static_cast<float>(p.left), top = static_cast<float>(p.top);
  const float right = left + static_cast<float>(p.width), bottom = top + static_cast<float>(p.height);
  d->AddRectFilled(ImVec2(left, top), ImVec2(right, bottom), Colour(0.07f, 0.08f, 0.09f, 0.93f));
  d->AddLine(ImVec2(left, top), ImVec2(right, top), Colour(0.45f, 0.47f, 0.52f));
  d->AddText(ImVec2(left + 6, top + 2), p.titleWarns ? Colour(1.0f, 0.7f, 0.3f) : Colour(0.85f, 0.87f, 0.9f),
             p.title.c_str());

  // The frame time of the last seconds, at the top right.
  if (!p.frameTimes.empty()) {
    const float gw = 140, gh = static_cast<float>(p.rulerTop - p.top) - 4;
    const float gx = right - gw - 70, gy = top + 2;
    // The scale covers at least 33.4 ms, which puts the 16.7 ms line at half height; a 66.8 ms
    // spike lowers it to a quarter.
    float most = 33.4f;
    for (float t : p.frameTimes) most = std::max(most, t);
    d->AddRectFilled(ImVec2(gx, gy), ImVec2(gx + gw, gy + gh), Colour(0, 0, 0, 0.6f));
    const float at16 = gy + gh - gh * 16.7f / most;
    d->AddLine(ImVec2(gx, at16), ImVec2(gx + gw, at16), Colour(0.3f, 0.3f, 0.3f));
    const std::size_t n = p.frameTimes.size();
    for (std::size_t i = 1; i < n; ++i) {
      const float x0 = gx + gw * static_cast<float>(i - 1) / static_cast<float>(std::max<std::size_t>(n - 1, 1));
      const float x1 = gx + gw * static_cast<float>(i) / static_cast<float>(std::max<std::size_t>(n - 1, 1));
      d->AddLine(ImVec2(x0, gy + gh - gh * p.frameTimes[i - 1] / most),
                 ImVec2(x1, gy + gh - gh * p.frameTimes[i] / most), Colour(0.4f, 0.9f, 0.4f));
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(p.frameTimes.back()));
    d->AddText(ImVec2(gx + gw + 6, top + 2), Colour(0.4f, 0.9f, 0.4f), text);
  }

  // The ruler in seconds.
  const float rt = static_cast<float>(p.rulerTop), rb = rt + static_cast<float>(p.rulerHeight);
  d->AddRectFilled(ImVec2(p.timeLeft, rt), ImVec2(p.timeRight, rb), Colour(0.16f, 0.17f, 0.19f));
  d->PushClipRect(ImVec2(p.timeLeft, rt), ImVec2(p.timeRight, bottom), true);
  for (const TimelinePanelTick& t : p.ticks) {
    // A tick without a label is a minor one and gets only a 5-pixel mark at the ruler's foot.
    const bool major = !t.label.empty();
    d->AddLine(ImVec2(t.x, major ? rt : rb - 5), ImVec2(t.x, rb), Colour(0.6f, 0.62f, 0.66f));
    if (major) d->AddText(ImVec2(t.x + 3, rt + 1), Colour(0.8f, 0.82f, 0.85f), t.label.c_str());
  }

  // The music's waveform under it.
  const float wt = static_cast<float>(p.waveTop), wh = static_cast<float>(p.waveHeight), wm = wt + wh / 2;
  d->AddRectFilled(ImVec2(p.timeLeft, wt), ImVec2(p.timeRight, wt + wh), Colour(0.1f, 0.11f, 0.12f));
  for (std::size_t i = 0; i < p.waveform.size(); ++i) {
    const float x = p.timeLeft + static_cast<float>(i) + 0.5f, h = std::max(0.5f, p.waveform[i] * wh / 2);
    d->AddLine(ImVec2(x, wm - h), ImVec2(x, wm + h), Colour(0.45f, 0.6f, 0.75f));
  }
  d->PopClipRect();

  // One row per track.
  const float rowsTop = static_cast<float>(p.rowsTop), rowH = static_cast<float>(p.rowHeight);
  for (std::size_t r = 0; r < p.rowLabels.size(); ++r) {
    const float y = rowsTop + rowH * static_cast<float>(r);
    if (r % 2) d->AddRectFilled(ImVec2(p.timeLeft, y), ImVec2(p.timeRight, y + rowH), Colour(1, 1, 1, 0.03f));
    d->AddText(ImVec2(left + 6, y + (rowH - kFontSize) / 2), Colour(0.7f, 0.72f, 0.75f), p.rowLabels[r].c_str());
  }
  // Pushed after the row labels, which start at the panel's left edge and would otherwise be cut
  // off with the blocks.
  d->PushClipRect(ImVec2(p.timeLeft, rowsTop), ImVec2(p.timeRight, bottom), true);
  for (const TimelinePanelBlock& b : p.blocks) {
    const float yb = rowsTop + rowH * static_cast<float>(b.row + 1) - 2;
    // The level sets the block's height, clamped to 0..1: in a 24-pixel row, level 0.5 gives 10 of
    // the 20 usable pixels. Level 0 still shows 4.
    const float yt = yb - std::max(4.0f, (rowH - 4) * std::min(1.0f, std::max(0.0f, b.level)));
    const float x0 = b.left, x1 = std::max(b.right, b.left + 1);
    // The fade-in is served first and the fade-out gets what is left: 20 and 20 in a 30-pixel
    // block become 20 and 10. Without this the edges would cross, and AddConvexPolyFilled needs a
    // convex shape.
    const float in = std::min(b.fadeIn, x1 - x0), out = std::min(b.fadeOut, x1 - x0 - in);
    ImVec4 hue = RowHue(b.row);
    const float shade = b.current ? 1.0f : 0.55f;
    const ImU32 fill = Colour(hue.x * shade, hue.y * shade, hue.z * shade, b.dragged ? 0.7f : 0.95f);
    // The box, its top rising over the fade-in and falling over the fade-out.
    const ImVec2 shape[4] = {ImVec2(x0, yb), ImVec2(x0 + in, yt), ImVec2(x1 - out, yt), ImVec2(x1, yb)};
    d->AddConvexPolyFilled(shape, 4, fill);
    d->AddPolyline(shape, 4, b.current ? Colour(1, 1, 1) : Colour(0.05f, 0.05f, 0.05f), ImDrawFlags_Closed,
                   b.current ? 2.0f : 1.0f);
    if (x1 - x0 > 12) {
      // A low block is shorter than its text, so the label is clipped to the box rather than
      // spilling into the row above.
      d->PushClipRect(ImVec2(x0 + 2, yt), ImVec2(x1 - 2, yb), true);
      d->AddText(ImVec2(x0 + std::max(in, 2.0f) + 1, yb - kFontSize - 2), Colour(1, 1, 1), b.label.c_str());
      d->PopClipRect();
    }
  }
  d->PopClipRect();

  // The playhead.
  if (p.playhead >= p.timeLeft && p.playhead <= p.timeRight)
    d->AddLine(ImVec2(p.playhead, rt), ImVec2(p.playhead, bottom), Colour(1.0f, 0.25f, 0.2f), 2.0f);

  // A block's line of the sequence under the pointer.
  if (!p.tooltip.empty()) {
    const ImVec2 size = ImGui::CalcTextSize(p.tooltip.c_str());
    float x = static_cast<float>(p.tooltipX) + 12, y = static_cast<float>(p.tooltipY) - size.y - 14;
    // The 10 is the box's 8 pixels of padding plus a 2-pixel margin: at width 800, a 200-pixel
    // text stops at x = 590 and its box ends at 798. The outer max comes last, so a text too wide
    // for the drawing keeps its beginning visible.
    x = std::max(2.0f, std::min(x, static_cast<float>(width) - size.x - 10));
    y = std::max(2.0f, y);
    d->AddRectFilled(ImVec2(x, y), ImVec2(x + size.x + 8, y + size.y + 6), Colour(1.0f, 1.0f, 0.88f, 0.97f));
    d->AddRect(ImVec2(x, y), ImVec2(x + size.x + 8, y + size.y + 6), Colour(0.3f, 0.3f, 0.3f));
    d->AddText(ImVec2(x + 4, y + 3), Colour(0, 0, 0), p.tooltip.c_str());
  }

  // Closes the frame and builds the draw data, which belongs to this context; it has to be drawn
  // before the caller's context returns.
  ImGui::Render();
  ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
  ImGui::SetCurrentContext(previous);
}
