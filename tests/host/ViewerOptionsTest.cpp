// The developer viewer's command line: the pack as a positional argument, any window size,
// the start time in its three forms, the frames to draw, and what each refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Entry.h"

namespace {

// Checks the developer command line at two levels: ParseTimeText alone on a table of start times,
// then whole argument lists through the Parse helper, which gathers success, options and error
// text in one Parsed value. Accepted lines are compared option by option, refused ones by their
// exact error text.
TEST(ViewerOptions, StartTimesInSecondsMinutesAndMilliseconds) {
  struct Case {
    const char* text;
    bool ok;
    // Expected result in milliseconds, compared only when ok is true: 1:30.250 is 90 s plus 250
    // ms, so 90250. The 3000000 s row would be 3000000000 ms, which still fits an unsigned 32-bit
    // value, so the refused range starts below the type's own limit.
    std::uint32_t ms;
  } cases[] = {
      {"90", true, 90000},       {"12.5", true, 12500},    {"0.007", true, 7},        {"1:30", true, 90000},
      {"1:30.250", true, 90250}, {"0:05.5", true, 5500},   {"10:00", true, 600000},   {"1500ms", true, 1500},
      {"0", true, 0},            {"1:75", false, 0},       {"1:5", false, 0},         {"1.2345", false, 0},
      {"-3", false, 0},          {"", false, 0},           {"ms", false, 0},          {"1:", false, 0},
      {":30", false, 0},         {"1.5ms", false, 0},      {"90s", false, 0},         {"99999999999ms", false, 0},
      {"3000000", false, 0},  // past the clock's range
  };
  for (const Case& c : cases) {
    // The preset matches no expected value in the table, so a parse that reports success without
    // storing a time fails the check below.
    std::uint32_t ms = 12345;
    EXPECT_EQ(ParseTimeText(c.text, &ms), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(ms, c.ms) << c.text;
    }
  }
}

struct Parsed {
  bool ok = false;
  PlayerOptions options;
  std::string error;
};

Parsed Parse(std::vector<const char*> argv) {
  // The parser takes a main-style argv, so the program name goes first; Parse({}) therefore passes
  // a count of 1, not 0.
  argv.insert(argv.begin(), "zephview-dev");
  Parsed p;
  bool help = false;
  p.ok = ParseDevArguments(static_cast<int>(argv.size()), argv.data(), p.options, help, p.error);
  return p;
}

TEST(ViewerOptions, PackSizeStartAndFrames) {
  const Parsed a = Parse({"demo.zul", "--size=1920x1080", "--start", "1:30", "--frames", "3"});
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.options.packFile, "demo.zul");
  EXPECT_EQ(a.options.width, 1920);
  EXPECT_EQ(a.options.height, 1080);
  EXPECT_EQ(a.options.mode, -1);
  EXPECT_FALSE(a.options.fullscreen);  // --size alone: a window
  EXPECT_EQ(a.options.startMs, 90000u);
  EXPECT_EQ(a.options.frames, 3u);

  const Parsed b = Parse({"--pack", "other.zul", "--size", "640x360", "--fullscreen"});
  ASSERT_TRUE(b.ok) << b.error;
  EXPECT_EQ(b.options.packFile, "other.zul");
  EXPECT_TRUE(b.options.fullscreen);

  // With no arguments the defaults show: width 0 and frames 0 stand for options not given, and an
  // explicit --frames 0 is refused.
  const Parsed plain = Parse({});
  ASSERT_TRUE(plain.ok);
  EXPECT_EQ(plain.options.packFile, "ZUL-Silo.zul");
  EXPECT_EQ(plain.options.width, 0);
  EXPECT_EQ(plain.options.startMs, 0u);
  EXPECT_EQ(plain.options.frames, 0u);
}

TEST(ViewerOptions, RefusedLines) {
  struct Case {
    std::vector<const char*> argv;
    std::string error;
  } cases[] = {
      {{"a.zul", "b.zul"}, "one pack to play: FILE.zul or --pack FILE"},
      {{"a.zul", "--pack", "b.zul"}, "one pack to play: FILE.zul or --pack FILE"},
      {{"--size", "10x10"}, "--size takes WxH, each side 64 to 16384, not '10x10'"},
      {{"--size", "1920"}, "--size takes WxH, each side 64 to 16384, not '1920'"},
      {{"--size", "640x480", "--mode", "1", "--window"}, "--mode and --size exclude each other"},
      {{"--start", "1:75"}, "--start takes seconds (90, 12.5), m:ss (1:30.250) or milliseconds (1500ms), not '1:75'"},
      {{"--frames", "0"}, "--frames takes a number of frames from 1, not '0'"},
      {{"--window"}, "--window and --fullscreen go with --mode N or --size WxH"},
      {{"--start"}, "--start needs a value"},
      {{"--bogus"}, "unknown option \"--bogus\""},
  };
  for (const Case& c : cases) {
    const Parsed p = Parse(c.argv);
    EXPECT_FALSE(p.ok) << c.error;
    // The whole text must match, including the refused value quoted back.
    EXPECT_EQ(p.error, c.error);
  }
}

}  // namespace
