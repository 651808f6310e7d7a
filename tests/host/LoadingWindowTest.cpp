// A windowed run without a loading picture, on the real platform: the window is on screen and
// shows the progress panel while each effect loads, and the whole bar before the first frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <memory>
#include <vector>

#include "fx/FX.h"
#include "host/System.h"
#include "platform/Platform.h"
#include "timeline/Loading.h"
#include "timeline/Timeline.h"

namespace {

constexpr int kW = 400, kH = 300;

struct Rgb {
  int r, g, b;
};


// What the screen shows at a pixel of the window's client area (origin at the bottom left, as
// in GL), read from the X display: what a person would see, not what GL has in its buffers.
Rgb Shown(int x, int y) {
  POINT p{x, kH - 1 - y};
  Sys().ClientToScreen(System::Current()->GetWindow(), &p);
  const std::string command =
      "import -window root -crop 1x1+" + std::to_string(p.x) + "+" + std::to_string(p.y) + " +repage -depth 8 txt:- 2>/dev/null";
  Rgb c{-1, -1, -1};
  if (FILE* f = popen(command.c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "0,0: (%d,%d,%d", &c.r, &c.g, &c.b) == 3) break;
    pclose(f);
  }
  return c;
}

bool IsPanel(const Rgb& c) { return std::abs(c.r - 212) < 8 && std::abs(c.g - 209) < 8 && std::abs(c.b - 199) < 8; }
bool IsFill(const Rgb& c) { return c.r < 10 && std::abs(c.g - 84) < 8 && std::abs(c.b - 204) < 8; }

// The panel's geometry in a kW x kH viewport.
constexpr int kLeft = (kW - loadingpanel::kWidth) / 2;
constexpr int kBottom = (kH - loadingpanel::kHeight) / 2;
constexpr int kBarMidY = kBottom + loadingpanel::kBarBottom + loadingpanel::kBarHeight / 2;
constexpr int kBarLastX = kLeft + loadingpanel::kMargin + loadingpanel::kBarWidth - 2;

// An effect that looks at the window while it "loads".
class ProbeEffect : public FX {
 public:
  ProbeEffect() {
    SetName("Probe");
    SetParameter(" ");
    SetLength(1.0);
  }
  void Load(const char*) override {
    System* system = System::Current();
    ASSERT_NE(system, nullptr);
    // ShowWindow answers whether the window was already visible.
    visible = Sys().ShowWindow(system->GetWindow(), SW_SHOWNORMAL);
    panel = Shown(kLeft + 3, kBottom + 3);
  }
  void SetStates() override {}
  void SetProjection(std::uint32_t, std::uint32_t) override {}
  void Render(std::uint32_t) override {}
  bool visible = false;
  Rgb panel{0, 0, 0};
};

TEST(LoadingWindow, PanelIsOnScreenWhileEffectsLoadAndEndsFull) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "needs an X display";
  System::ResetLoadingFinished();
  Timeline timeline;
  std::vector<ProbeEffect*> probes;
  for (int i = 0; i < 2; ++i) {
    auto fx = std::make_unique<ProbeEffect>();
    probes.push_back(fx.get());
    timeline.AddEffect(std::move(fx));
  }
  System system("zephtest loading", kW, kH, 32, false, &timeline);
  system.CreateMainWindow();
  HWND window = system.GetWindow();
  ASSERT_NE(window, nullptr);

  for (ProbeEffect* probe : probes) {
    EXPECT_TRUE(probe->visible) << "the window was hidden while an effect loaded";
    EXPECT_TRUE(IsPanel(probe->panel)) << probe->panel.r << "," << probe->panel.g << "," << probe->panel.b;
  }
  // Before the first frame the panel showed the whole bar.
  const Rgb end = Shown(kBarLastX, kBarMidY);
  EXPECT_TRUE(IsFill(end)) << end.r << "," << end.g << "," << end.b;

  Sys().SendMessage(window, WM_CLOSE, 0, 0);
  MSG msg;
  while (Sys().PeekMessage(&msg))
    if (msg.message != WM_QUIT) Sys().DispatchMessage(&msg);
}

}  // namespace
