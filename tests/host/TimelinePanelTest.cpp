// The timeline panel's layout and mouse: one row per track, blocks where their times are, the
// ruler seeking, the wheel zooming about the pointer, the middle button panning, and blocks
// dragged in a sequence file (only their line's values change, Ctrl+Z puts the text back).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/TimelinePanel.h"
#include "sequence/Registry.h"
#include "support/FakePlatform.h"
#include "support/ScratchFiles.h"
#include "support/TestEffect.h"
#include "timeline/Timeline.h"

namespace {

using zephtest::ReadText;
using zephtest::WriteText;

const std::string kHeader =
    "\"Index\";\"Track\";\"Start\";\"Length\";\"Rate\";\"Locked\";\"Normalized\";\"Stretch\";\"Loop\";"
    "\"Ruler\";\"Kind\";\"FileName\";\"Stream\";\"StreamStart\";\"StreamLength\";\"FadeIn\";\"FadeOut\";\"Level\"\n";
// 0-40 s the grid on track 1 (fading in over 4 s), 40-100 s the film on track 3 at level 0.5.
const std::string kText = kHeader +
                          "1;1;0;40000;1;FALSE;FALSE;0;FALSE;FALSE;VIDEO;\"FX Grid  2\";0;0;40000;4000;0;1,0\r\n"
                          "\n"
                          "2;3;40000;60000;1;FALSE;FALSE;0;FALSE;FALSE;VIDEO;\"FX Film  1\";0;1000;60000;0;0;0,5\r\n";

std::unique_ptr<FX> MakeTest(const char* name, const char*, EffectHost*, Slacker*) {
  return std::make_unique<TestEffect>(name);
}

LPARAM At(int x, int y) { return MAKELPARAM(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)); }

class TimelinePanelTest : public ::testing::Test {
 protected:
  // An 800 x 600 window: the panel is 204 pixels high from y = 396, its axis from x = 62 to
  // 792 over the 100 s of the sequence; the rows start at y = 460, 40 pixels each.
  static constexpr int kW = 800, kH = 600;
  void SetUp() override {
    for (const char* name : {"Grid", "Film"}) RegisterEffectForTests(name, &MakeTest);
    WriteText(dir / "seq.txt", kText);
    tl.LoadSequenceText(kText, nullptr, false, nullptr, nullptr);
    tl.FinishLoading();
    panel.SetSequenceFile([this] { return path; });
    panel.Toggle();
  }
  void TearDown() override { ClearEffectsForTests(); }
  bool Mouse(UINT message, int x, int y, WPARAM w = 0) { return panel.OnMouse(message, w, At(x, y), kW, kH); }
  int X(double ms) { return static_cast<int>(std::lround(62 + ms * 730 / 100000)); }
  void Drag(int fromX, int toX, int y) {
    Mouse(WM_MOUSEMOVE, fromX, y);
    Mouse(WM_LBUTTONDOWN, fromX, y, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, (fromX + toX) / 2, y, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, toX, y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, toX, y);
  }
  std::string Line(int n) {
    const std::string text = ReadText(path);
    std::size_t at = 0;
    for (int i = 1; i < n; ++i) at = text.find('\n', at) + 1;
    return text.substr(at, text.find('\n', at) - at);
  }

  FakePlatform platform;
  zephtest::CapturedStdout quiet;
  zephtest::ScratchDir dir;
  std::string path = dir / "seq.txt";
  Timeline tl;
  TimelinePanel panel{tl};
};

TEST_F(TimelinePanelTest, LaysTracksOutAsRowsAndBlocksAtTheirTimes) {
  const TimelinePanel::Layout l = TimelinePanel::LayOut(kW, kH, 2);
  EXPECT_EQ(l.top, 396);
  EXPECT_EQ(l.height, 204);
  EXPECT_FLOAT_EQ(l.timeLeft, 62);
  EXPECT_FLOAT_EQ(l.timeRight, 792);
  EXPECT_EQ(l.rowsTop, 460);
  EXPECT_EQ(l.rowHeight, 40);
  EXPECT_EQ(TimelinePanel::LayOut(640, 480, 5).height, 163);  // never under 140 nor over 300 pixels
  EXPECT_EQ(TimelinePanel::LayOut(1600, 1200, 5).height, 300);

  platform.tick += 45000;
  tl.Frame(kFrameRender);
  const TimelinePanelDesc d = panel.Describe(kW, kH);
  EXPECT_EQ(d.rowLabels, (std::vector<std::string>{"Track 1", "Track 3"}));
  ASSERT_EQ(d.blocks.size(), 2u);
  EXPECT_EQ(d.blocks[0].label, "Grid 2");
  EXPECT_EQ(d.blocks[0].row, 0);
  EXPECT_NEAR(d.blocks[0].left, 62, 0.01);
  EXPECT_NEAR(d.blocks[0].right, 62 + 292, 0.01);
  EXPECT_NEAR(d.blocks[0].fadeIn, 29.2, 0.01);
  EXPECT_FALSE(d.blocks[0].current);
  EXPECT_EQ(d.blocks[1].label, "Film 1");
  EXPECT_EQ(d.blocks[1].row, 1);
  EXPECT_FLOAT_EQ(d.blocks[1].level, 0.5f);
  EXPECT_TRUE(d.blocks[1].current);
  EXPECT_NEAR(d.playhead, 62 + 45000 * 730.0 / 100000, 0.01);
  ASSERT_FALSE(d.ticks.empty());
  EXPECT_EQ(d.ticks[0].label, "0 s");

  // The pointer on the film shows its line of the sequence file.
  Mouse(WM_MOUSEMOVE, X(70000), 520);
  EXPECT_EQ(panel.Describe(kW, kH).tooltip,
            "Line 4: 2;3;40000;60000;1;FALSE;FALSE;0;FALSE;FALSE;VIDEO;\"FX Film  1\";0;1000;60000;0;0;0,5");
}

TEST_F(TimelinePanelTest, TheRulerSeeksTheWheelZoomsAndTheMiddleButtonPans) {
  tl.TogglePause();
  EXPECT_TRUE(Mouse(WM_LBUTTONDOWN, X(30000), 424, MK_LBUTTON));
  EXPECT_NEAR(tl.GetNow(), 30000, 140);
  Mouse(WM_MOUSEMOVE, X(60000), 424, MK_LBUTTON);  // dragged along the ruler
  EXPECT_NEAR(tl.GetNow(), 60000, 140);
  Mouse(WM_LBUTTONUP, X(60000), 424);
  Mouse(WM_MOUSEMOVE, X(75000), 500);
  EXPECT_NEAR(tl.GetNow(), 60000, 140);

  // Two notches towards the screen: the axis shows 0.64 of what it did, the time under the
  // pointer staying where it is.
  const TimelinePanel::Layout l = TimelinePanel::LayOut(kW, kH, 2);
  const double under = panel.TimeAt(static_cast<float>(X(75000)), l);
  EXPECT_TRUE(panel.OnMouse(WM_MOUSEWHEEL, MAKEWPARAM(0, 240), At(9999, 9999), kW, kH));
  EXPECT_NEAR(panel.ViewEnd() - panel.ViewStart(), 64000, 1);
  EXPECT_NEAR(panel.TimeAt(static_cast<float>(X(75000)), l), under, 1);
  // Panned left by 73 pixels: the view moves later by that much of the axis.
  const double start = panel.ViewStart();
  Mouse(WM_MBUTTONDOWN, 400, 500);
  Mouse(WM_MOUSEMOVE, 327, 500);
  Mouse(WM_MBUTTONUP, 327, 500);
  EXPECT_NEAR(panel.ViewStart() - start, 6400, 1);

  // Outside the panel the mouse is the effects'; hidden, the panel takes nothing.
  EXPECT_FALSE(Mouse(WM_LBUTTONDOWN, 400, 200));
  panel.Toggle();
  EXPECT_FALSE(Mouse(WM_LBUTTONDOWN, X(10000), 424));
}

TEST_F(TimelinePanelTest, DraggedBlocksAreWrittenToTheSequenceFileAndCtrlZUndoesThem) {
  const std::string before = ReadText(path);
  // The film 20 s later (146 pixels): its start alone changes, and nothing else in the file.
  Drag(X(70000), X(70000) + 146, 520);
  EXPECT_EQ(Line(4), "2;3;60000;60000;1;FALSE;FALSE;0;FALSE;FALSE;VIDEO;\"FX Film  1\";0;1000;60000;0;0;0,5\r");
  EXPECT_EQ(Line(2), "1;1;0;40000;1;FALSE;FALSE;0;FALSE;FALSE;VIDEO;\"FX Grid  2\";0;0;40000;4000;0;1,0\r");
  EXPECT_EQ(Line(3), "");

  // Once the reload has the new text: the grid's end 10 s (73 pixels) later, then its start
  // 10 s later (the picture where the block still is stays: the stream starts 10 s in).
  const std::string moved = ReadText(path);
  tl.ReloadSequence(moved, nullptr);
  Drag(X(40000), X(40000) + 73, 480);
  EXPECT_EQ(Line(2), "1;1;0;50000;1;FALSE;FALSE;0;FALSE;FALSE;VIDEO;\"FX Grid  2\";0;0;40000;4000;0;1,0\r");
  tl.ReloadSequence(ReadText(path), nullptr);
  Drag(X(0), X(0) + 73, 480);
  EXPECT_EQ(Line(2), "1;1;10000;40000;1;FALSE;FALSE;0;FALSE;FALSE;VIDEO;\"FX Grid  2\";0;10000;40000;4000;0;1,0\r");

  panel.Undo();
  panel.Undo();
  EXPECT_EQ(ReadText(path), moved);
  panel.Undo();
  EXPECT_EQ(ReadText(path), before);
  panel.Undo();
  EXPECT_EQ(std::string(tl.GetMessage()), "Nothing to undo");

  // A file changed by hand since the edit is not undone.
  tl.ReloadSequence(before, nullptr);
  Drag(X(70000), X(70000) + 146, 520);
  WriteText(path, before + "\n");
  panel.Undo();
  EXPECT_EQ(ReadText(path), before + "\n");
  EXPECT_EQ(std::string(tl.GetMessage()),
            "Timeline: The sequence file was changed since the edit; nothing was undone.");
}

TEST_F(TimelinePanelTest, WithoutASequenceFileBlocksStayPut) {
  path.clear();
  panel.SetSequenceText(kText);
  Drag(X(70000), X(90000), 520);
  EXPECT_EQ(ReadText(dir / "seq.txt"), kText);
  EXPECT_EQ(std::string(tl.GetMessage()),
            "Blocks are moved in a sequence file: play with --sequence-file or --content");
  Mouse(WM_MOUSEMOVE, X(10000), 480);
  EXPECT_EQ(panel.Describe(kW, kH).tooltip.substr(0, 12), "Line 2: 1;1;");
}

}  // namespace
