// The subtitle list without a window: how a list reads, hostile lists, and which subtitle a
// frame shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fxsubtitler/Subtitles.h"

using namespace subtitles;

namespace {

// One entry as the subtitle editor writes it.
std::string Entry(int number, const std::string& frames, const std::string& text) {
  // Frames and text go in verbatim, so callers can pass signs, huge values or stray blanks. The
  // newlines at both ends leave a blank line between joined entries.
  return "\n" + std::to_string(number) + "\n  time: 00:00:01,000 -> 00:00:02,000\nframes: " + frames +
         "\n  text: " + text + "\n";
}

TEST(SubtitleList, ReadsEveryFieldOfEachEntryInFileOrder) {
  // The two entries differ in number, frames and text, so a swapped order or a value carried over
  // from the first would show.
  const std::string list = Entry(1, "25 -> 50", "Hello") + Entry(2, "60 -> 75", "World");
  const std::vector<Subtitle> read = ReadSubtitles(list);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].number, 1);
  EXPECT_EQ(read[0].startTime, "00:00:01,000");
  EXPECT_EQ(read[0].endTime, "00:00:02,000");
  EXPECT_EQ(read[0].firstFrame, 25);
  EXPECT_EQ(read[0].lastFrame, 50);
  EXPECT_EQ(read[0].text, "Hello");
  EXPECT_EQ(read[1].number, 2);
  EXPECT_EQ(read[1].firstFrame, 60);
  EXPECT_EQ(read[1].lastFrame, 75);
  EXPECT_EQ(read[1].text, "World");
}

// Blanks match any run of white space, none included; words end at white space.
TEST(SubtitleList, LayoutVariantsReadAlike) {
  struct Case {
    const char* name;
    std::string list;
    int number, first, last;
    const char* text;
  };
  // A frame word counts by its leading digits: 12x gives 12, 0034,5 gives 34, and x or :9 gives 0.
  // Values outside int are clamped, not wrapped: 4294967296 becomes 2147483647, where keeping the
  // low 32 bits would give 0. The smallest int is written as a subtraction because 2147483648 does
  // not fit in an int.
  const Case cases[] = {
      {"tight", "7\ntime:a ->b\nframes:3 ->9\ntext:Hi", 7, 3, 9, "Hi"},
      {"crlf and tabs", "\r\n7\r\n\t time: a -> b\r\nframes: 3 -> 9\r\n  text: Hi\r\n\r\n", 7, 3, 9, "Hi"},
      {"text on the next line", "7\n time: a -> b\nframes: 3 -> 9\n text:\n   Hi  \n", 7, 3, 9, "Hi"},
      {"frames by leading digits", "7\n time: a -> b\nframes: 12x -> 0034,5\n text: Hi\n", 7, 12, 34, "Hi"},
      {"frames without digits", "7\n time: a -> b\nframes: x -> :9\n text: Hi\n", 7, 0, 0, "Hi"},
      {"signed values", "-7\n time: a -> b\nframes: +3 -> -1\n text: Hi\n", -7, 3, -1, "Hi"},
      {"out of range values", "99999999999\n time: a -> b\nframes: 4294967296 -> -99999999999\n text: Hi\n",
       2147483647, 2147483647, -2147483647 - 1, "Hi"},
      {"leading zeros", "000000000000000000042\n time: a -> b\nframes: 00000000000000000003 -> 9\n text: Hi\n", 42,
       3, 9, "Hi"},
  };
  for (const Case& c : cases) {
    const std::vector<Subtitle> read = ReadSubtitles(c.list);
    // Must be an ASSERT, since the lines below index the first entry.
    ASSERT_EQ(read.size(), 1u) << c.name;
    EXPECT_EQ(read[0].number, c.number) << c.name;
    EXPECT_EQ(read[0].firstFrame, c.first) << c.name;
    EXPECT_EQ(read[0].lastFrame, c.last) << c.name;
    EXPECT_EQ(read[0].text, c.text) << c.name;
  }
}

// A text of several words is the whole line; the entries after it still read.
TEST(SubtitleList, ATextOfSeveralWordsIsTheWholeLine) {
  // Blanks around the text are dropped while the three inside it stay. The second entry shows that
  // the text ended at its own line.
  const std::string list = Entry(1, "0 -> 10", "  Where   are you going?\t ") + Entry(2, "11 -> 20", "Home.");
  const std::vector<Subtitle> read = ReadSubtitles(list);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].text, "Where   are you going?");
  EXPECT_EQ(read[1].number, 2);
  EXPECT_EQ(read[1].text, "Home.");
}

// Reading stops cleanly: the entries before the first that does not match are kept.
TEST(SubtitleList, HostileListsKeepTheEntriesBeforeTheFault) {
  const std::string good = Entry(1, "0 -> 10", "One");
  const std::string longWord(100000, 'w');
  std::string many;
  // Entry i carries i as its number and both its frames, so the last entry kept tells exactly
  // where reading stopped. The first text is "One" to satisfy the check shared by all the cases.
  for (int i = 1; i <= 5000; ++i) many += Entry(i, std::to_string(i) + " -> " + std::to_string(i), i == 1 ? "One" : "x");
  struct Case {
    const char* name;
    std::string list;
    std::size_t entries;
  };
  // The reader does not look for a later entry to resume from: with the frames line missing from
  // entry 2, the well-formed entry 3 is lost too. In a->b the arrow is part of the first word,
  // because words end only at white space, so no separate arrow is found. A text of nothing but
  // blanks also drops its entry.
  const Case cases[] = {
      {"empty", "", 0},
      {"only white space", " \n\r\n\t", 0},
      {"no number", good + "\n  time: a -> b\nframes: 1 -> 2\n  text: Two\n", 1},
      {"letters for the number", good + "two\n  time: a -> b\nframes: 1 -> 2\n  text: Two\n", 1},
      {"missing frames line", good + "2\n  time: a -> b\n  text: Two\n" + Entry(3, "1 -> 2", "Three"), 1},
      {"missing arrow", good + "2\n  time: a b\nframes: 1 -> 2\n  text: Two\n", 1},
      {"arrow inside a word", good + "2\n  time: a->b\nframes: 1 -> 2\n  text: Two\n", 1},
      {"cut off after the times", good + "2\n  time: a -> b\n", 1},
      {"cut off before the text", good + "2\n  time: a -> b\nframes: 1 -> 2\n  text:   \n\n", 1},
      {"5000 entries", many, kMaxEntries},
  };
  for (const Case& c : cases) {
    const std::vector<Subtitle> read = ReadSubtitles(c.list);
    ASSERT_EQ(read.size(), c.entries) << c.name;
    // The cases that expect no entries have no first element to look at.
    if (c.entries > 0) {
      EXPECT_EQ(read[0].text, "One") << c.name;
    }
  }
  const std::vector<Subtitle> capped = ReadSubtitles(many);
  // Being numbered 1024 shows that the cap keeps the first entries of the 5000 and drops the rest.
  EXPECT_EQ(capped.back().number, 1024);
  EXPECT_EQ(capped.back().lastFrame, 1024);
}

// A word or a line of any length is read to its end; its first 255 characters are kept.
TEST(SubtitleList, LongFieldsAreBoundedAndTheReadGoesOn) {
  const std::string word(100000, 'w');
  const std::string digits(100000, '7');
  struct Case {
    const char* name;
    std::string list;
  };
  // Each case overfills a different field and then adds a normal entry 2. That entry reads
  // correctly only if the long field was consumed to its end; stopping at the kept length would
  // leave the remainder to be taken for the next field.
  const Case cases[] = {
      {"time word", "1\n  time: " + word + " -> " + word + "\nframes: 1 -> 2\n  text: T\n" + Entry(2, "3 -> 4", "U")},
      {"frame word", "1\n  time: a -> b\nframes: " + digits + " -> " + word + "\n  text: T\n" + Entry(2, "3 -> 4", "U")},
      {"text word", "1\n  time: a -> b\nframes: 1 -> 2\n  text: " + word + "\n" + Entry(2, "3 -> 4", "U")},
      {"text line", "1\n  time: a -> b\nframes: 1 -> 2\n  text: " + word + " " + word + "\n" + Entry(2, "3 -> 4", "U")},
  };
  for (const Case& c : cases) {
    const std::vector<Subtitle> read = ReadSubtitles(c.list);
    ASSERT_EQ(read.size(), 2u) << c.name;
    EXPECT_LE(read[0].startTime.size(), kFieldLength) << c.name;
    EXPECT_LE(read[0].endTime.size(), kFieldLength) << c.name;
    EXPECT_LE(read[0].text.size(), kFieldLength) << c.name;
    EXPECT_EQ(read[1].text, "U") << c.name;
  }
  EXPECT_EQ(ReadSubtitles(cases[0].list)[0].startTime, std::string(kFieldLength, 'w'));
  // The kept digits are still far beyond int, so the frame number is clamped to the largest value.
  EXPECT_EQ(ReadSubtitles(cases[1].list)[0].firstFrame, 2147483647);
  EXPECT_EQ(ReadSubtitles(cases[2].list)[0].text, std::string(kFieldLength, 'w'));
}

TEST(SubtitleList, AFileReadsLikeTheSameTextInMemory) {
  // The third entry breaks off within its times, so both readers must drop it and return 2.
  const std::string list = Entry(1, "25 -> 50", "Hello there") + Entry(2, "60 -> 75", "World") + "3\n time: x";
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fwrite(list.data(), 1, list.size(), file);
  // Besides returning to the start, this is the repositioning a C stream needs between writing and
  // reading.
  std::rewind(file);
  const std::vector<Subtitle> fromFile = ReadSubtitles(file);
  std::fclose(file);
  const std::vector<Subtitle> fromMemory = ReadSubtitles(list);
  ASSERT_EQ(fromFile.size(), 2u);
  ASSERT_EQ(fromMemory.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(fromFile[i].number, fromMemory[i].number);
    EXPECT_EQ(fromFile[i].firstFrame, fromMemory[i].firstFrame);
    EXPECT_EQ(fromFile[i].lastFrame, fromMemory[i].lastFrame);
    EXPECT_EQ(fromFile[i].text, fromMemory[i].text);
  }
}

TEST(SubtitleFrames, TwentyFiveFramesASecondTruncated) {
  struct Case {
    std::uint32_t time, frame;
  };
  // A frame lasts 40 ms: 2039 / 40 = 50.975 gives 50, and 2040 gives 51. The largest time gives
  // 107374182, which multiplying by 25 in 32 bits before dividing would get wrong because the
  // product overflows.
  const Case cases[] = {{0, 0},     {39, 0},       {40, 1},           {999, 24},
                        {1000, 25}, {2039, 50},    {2040, 51},        {4294967295u, 107374182}};
  for (const Case& c : cases) EXPECT_EQ(SubtitleFrame(c.time), c.frame) << c.time;
}

TEST(SubtitleFrames, AFrameShowsTheFirstEntryWhoseRangeHoldsIt) {
  std::string list = Entry(1, "25 -> 50", "A") + Entry(2, "40 -> 80", "B") + Entry(3, "100 -> -1", "C");
  // These 213 fillers push the next entry to place 217. They hold only frame 5000, which none of
  // the times or frames tested below reaches.
  for (int i = 4; i <= 216; ++i) list += Entry(i, "5000 -> 5000", "middle");
  list += Entry(217, "3 -> 3", "217th");
  list += Entry(218, "0 -> 4294967295", "late");  // the last frame reads as 2147483647
  const std::vector<Subtitle> read = ReadSubtitles(list);
  ASSERT_EQ(read.size(), 218u);
  struct Case {
    std::uint32_t time;
    const char* shown;  // null: nothing
  };
  // Time 3240 is frame 81, just past B's last frame of 80 and before C's 100. Time 120 is frame 3,
  // which only entry 217 and the later entry 218 cover.
  const Case cases[] = {
      {999, nullptr}, {1000, "A"}, {2039, "A"},        // 25 -> 50 holds frames 25 to 50
      {2040, "B"},    {3240, nullptr},                 // 40 -> 80 shows where A has ended
      {4000, "C"},    {4294967295u, "C"},              // a last frame of -1 reaches every later frame
      {120, "217th"},                                  // entry 217 still takes part
  };
  for (const Case& c : cases) {
    const Subtitle* s = FindSubtitle(read, SubtitleFrame(c.time));
    if (!c.shown) {
      // The message is evaluated only when the check fails, and then s is not null, so reading its
      // text is valid.
      EXPECT_EQ(s, nullptr) << c.time << " shows " << s->text;
    } else {
      ASSERT_NE(s, nullptr) << c.time;
      EXPECT_EQ(s->text, c.shown) << c.time;
    }
  }
  // Entry 218 covers every frame yet is never shown.
  for (std::uint32_t frame : {0u, 24u, 85u, 99u, 1000000u}) {
    const Subtitle* s = FindSubtitle(read, frame);
    EXPECT_TRUE(s == nullptr || s->text != "late") << frame;
  }
  EXPECT_EQ(FindSubtitle({}, 0), nullptr);
}

TEST(SubtitleFrames, TextIsCentredAsIfEveryCharacterWereAHundredthOfTheScope) {
  // Half of each character's hundredth lies left of the middle: 5 characters give 0.5 - 5 x 0.005
  // = 0.475. For 255 the same sum is -0.775, which is held at 0.
  EXPECT_DOUBLE_EQ(TextLeft(0), 0.5);
  EXPECT_DOUBLE_EQ(TextLeft(5), 0.475);
  EXPECT_DOUBLE_EQ(TextLeft(100), 0.0);
  EXPECT_DOUBLE_EQ(TextLeft(255), 0.0);  // a longer line starts at the scope's left edge
}

}  // namespace
