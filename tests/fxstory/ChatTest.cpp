// The intro's chat scripts and what a chat shows when: the speaker order and message lengths
// of each script, the current line and the characters typed at a time, the scrolling of the
// earlier lines, and the title layers' breathing.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fxstory/Chat.h"
#include "fxstory/FXStory.h"

namespace {

using story::ChatRow;
using story::ChatScript;

TEST(ChatScripts, SpeakersMessageLengthsAndPeriods) {
  const struct {
    std::uint32_t mode, period;
    std::string speakers;
    std::vector<std::size_t> lengths;
  } cases[] = {
      {2, 3000, "BBABABABA", {18, 18, 7, 28, 17, 25, 33, 36, 17}},
      {3, 2000, "ABBA", {43, 22, 8, 48}},
      {4, 500, "ABBAA", {10, 5, 7, 3, 12}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    const ChatScript* script = story::ScriptForMode(c.mode);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->period, c.period);
    ASSERT_EQ(script->lines.size(), c.lengths.size());
    for (std::size_t i = 0; i < c.lengths.size(); ++i) {
      const char* line = script->lines[i];
      SCOPED_TRACE(line);
      // "<handle> message"
      ASSERT_EQ(line[0], '<');
      const std::size_t handle = story::HandleLength(line);
      EXPECT_EQ(line[handle - 1], '>');
      EXPECT_EQ(std::strchr(line + 1, '<'), nullptr);
      EXPECT_EQ(line[handle], ' ');
      EXPECT_EQ(std::strlen(story::Message(line)), c.lengths[i]);
      EXPECT_EQ(story::IsSpeakerA(line), c.speakers[i] == 'A');
      // Every message is typed out before its period ends.
      EXPECT_LE(c.lengths[i], story::kCharactersPerPeriod);
    }
  }
  for (std::uint32_t mode : {0u, 1u, 5u}) EXPECT_EQ(story::ScriptForMode(mode), nullptr) << mode;
}

TEST(ChatScripts, HandlesOfOddLines) {
  EXPECT_EQ(story::HandleLength("<zeph> hi"), 6u);
  EXPECT_EQ(story::HandleLength("no handle"), 9u);
  EXPECT_STREQ(story::Message("no handle"), "");
  EXPECT_STREQ(story::Message("<a>"), "");
  EXPECT_TRUE(story::IsSpeakerA("<zeph> hi"));
  EXPECT_TRUE(story::IsSpeakerA("<zeph>"));
  EXPECT_FALSE(story::IsSpeakerA("<zep")) << "no '>': the line's end is compared too";
  EXPECT_FALSE(story::IsSpeakerA("<ze> hi"));
  EXPECT_FALSE(story::IsSpeakerA("<zephyr> hi"));
  EXPECT_FALSE(story::IsSpeakerA("<zeph hi"));
  EXPECT_FALSE(story::IsSpeakerA("<kite> hi"));
}

TEST(ChatTiming, CurrentLineAndTypedCharacters) {
  const struct {
    std::uint32_t t, period, line;
    std::size_t length;
    std::uint32_t typed;
  } cases[] = {
      {0, 3000, 0, 18, 0},        // the handle alone
      {42, 3000, 0, 18, 0},       // 0.98 of a character
      {43, 3000, 0, 18, 1},
      {1500, 3000, 0, 18, 18},    // half of 70 is 35: all 18
      {600, 3000, 0, 18, 14},
      {2999, 3000, 0, 36, 36},
      {3000, 3000, 1, 18, 0},     // the next line begins
      {1000, 2000, 0, 43, 35},    // a long message half typed
      {1999, 2000, 0, 48, 48},
      {2013, 2000, 1, 22, 0},     // 13 x 70 / 2000 = 0.455
      {2029, 2000, 1, 22, 1},
      {2499, 500, 4, 12, 12},
      {2500, 500, 5, 12, 0},
      {4294967295u, 500, 8589934, 12, 12},  // the end of the clock: no overflow
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.t) + " ms, period " + std::to_string(c.period));
    EXPECT_EQ(story::CurrentLine(c.t, c.period), c.line);
    EXPECT_EQ(story::TypedCharacters(c.t, c.period, c.length), c.typed);
  }
}

// What is drawn: the current line at the bottom with its typed characters, the earlier lines
// complete above it, one step of 3/109 each, the first one highest.
TEST(ChatTiming, LayoutScrollsEarlierLinesUp) {
  const ChatScript& two = *story::ScriptForMode(2);
  std::vector<ChatRow> rows = story::LayoutChat(two, 0);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].line, two.lines[0]);
  EXPECT_EQ(rows[0].handle, 6u);
  EXPECT_EQ(rows[0].typed, 0u);
  EXPECT_EQ(rows[0].y, 0.1);
  EXPECT_FALSE(rows[0].speakerA);

  rows = story::LayoutChat(two, 1500);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].typed, 18u);

  rows = story::LayoutChat(two, 3000);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].line, two.lines[1]);
  EXPECT_EQ(rows[0].typed, 0u);
  EXPECT_EQ(rows[1].line, two.lines[0]);
  EXPECT_EQ(rows[1].typed, 18u);
  EXPECT_DOUBLE_EQ(rows[1].y, 0.1 + 3.0 / 109.0);

  rows = story::LayoutChat(two, 26999);  // the last line, nearly typed
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[0].line, two.lines[8]);
  EXPECT_EQ(rows[0].typed, 17u);
  EXPECT_TRUE(rows[0].speakerA);
  EXPECT_EQ(rows[8].line, two.lines[0]);
  EXPECT_DOUBLE_EQ(rows[8].y, 0.1 + 8 * 3.0 / 109.0);
  for (std::size_t m = 1; m < rows.size(); ++m) {
    EXPECT_EQ(rows[m].line, two.lines[8 - m]);
    EXPECT_GT(rows[m].y, rows[m - 1].y);
    EXPECT_EQ(rows[m].typed, std::strlen(story::Message(rows[m].line)));
  }
  EXPECT_TRUE(story::LayoutChat(two, 27000).empty());
  EXPECT_EQ(story::LayoutChat(*story::ScriptForMode(4), 2499).size(), 5u);
  EXPECT_TRUE(story::LayoutChat(*story::ScriptForMode(4), 2500).empty());
  EXPECT_TRUE(story::LayoutChat(*story::ScriptForMode(4), 100000).empty());
}

// The step is 3/109 of the plane unless that is less than a line of text on the scope: then it
// is one line height in pixels (the plane is 2 tan 22.5 = 0.8284 units high at depth 1).
TEST(ChatTiming, LineStepIsAtLeastALineOfText) {
  const double plane = 2.0 * std::tan(22.5 * 0.017453292519943295);
  const struct {
    std::uint32_t scopeHeight;
    int lineHeight;
    double step;
  } cases[] = {
      {272, 17, plane * 17 / 272},  // 640 x 480 at 2.35:1: 3/109 would be 9 pixels
      {340, 17, plane * 17 / 340},  // 800 x 600 at 2.35:1: 11.3 pixels
      {768, 17, story::kLineStep},  // 1024 x 768 at 4:3: 3/109 is 25.5 pixels, room enough
      {0, 17, story::kLineStep},    // no scope, no fonts: as drawn everywhere before
      {340, 0, story::kLineStep},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(story::LineStep(c.scopeHeight, c.lineHeight), c.step) << c.scopeHeight << " " << c.lineHeight;
  }
  const std::vector<story::ChatRow> rows = story::LayoutChat(*story::ScriptForMode(2), 8999, 0.05);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_DOUBLE_EQ(rows[2].y - rows[0].y, 0.1);
}

TEST(TitleLayers, BreatheAlongTheViewAxis) {
  for (std::uint32_t t : {0u, 785u, 1571u, 20000u}) {
    const double T = t;
    const double base = (std::sin(0.001 * T + 2000) - 1) / 6 - 1;
    const double d1 = base + (std::sin(0.002 * T + 1) - 1) / 24;
    const double d2 = d1 + (std::sin(0.002 * T + 2) - 1) / 24;
    const double d3 = d2 + (std::sin(0.002 * T) - 1) / 12;
    const std::array<double, 3> depths = story::TitleLayerDepths(t);
    EXPECT_DOUBLE_EQ(depths[0], d1) << t;
    EXPECT_DOUBLE_EQ(depths[1], d2) << t;
    EXPECT_DOUBLE_EQ(depths[2], d3) << t;
    // Always in front of the viewer, beyond the near plane, and each layer no nearer than the last.
    EXPECT_LE(depths[0], -1.0);
    EXPECT_LE(depths[1], depths[0]);
    EXPECT_LE(depths[2], depths[1]);
    EXPECT_GE(depths[2], -1.0 - 2.0 / 6 - 2.0 / 24 * 2 - 2.0 / 12);
  }
}

}  // namespace
