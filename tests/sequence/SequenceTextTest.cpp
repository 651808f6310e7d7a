// Edits of a sequence text that keep every other byte: finding a block's line and its values as
// the sequence script does, and rewriting only the values asked for.
#include <gtest/gtest.h>

#include <string>

#include "base/Error.h"
#include "sequence/SequenceText.h"

namespace {

const std::string kHeader = "\"Index\";\"Track\";\"Start\";\"Length\"\n";

TEST(SequenceText, BlocksAreTheLinesAfterTheFieldLineThatAreNotBlank) {
  const std::string text = kHeader + "1;1;0;10\n\n  \t\r\n2;1;10;20\r\n3;2;30;5";
  const std::vector<SequenceLine> lines = SequenceBlockLines(text);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].number, 2);
  EXPECT_EQ(lines[1].number, 5);
  EXPECT_EQ(lines[2].number, 6);
  EXPECT_EQ(text.substr(lines[2].begin, lines[2].end - lines[2].begin), "3;2;30;5");
  EXPECT_TRUE(SequenceBlockLines(kHeader).empty());
}

TEST(SequenceText, ValuesAreFoundAsTheScriptSplitsThem) {
  const struct {
    std::string line;
    int column;
    std::string value;  // "!" for none
  } cases[] = {
      {"1;1;1000;500", 2, "1000"},
      {"1; 1;\t 1000 ;500", 2, "1000 "},  // the whitespace after ";" is the separator's
      {"1;1;\"1000\";500", 2, "1000"},     // inside its quotes
      {"1;1;;500", 2, ""},
      {"1;1;1000;500\r", 3, "500\r"},
      {"1;1;1000", 3, "!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string text = kHeader + c.line + "\n";
    const SequenceLine line = SequenceBlockLines(text).at(0);
    std::size_t b = 0, e = 0;
    const bool found = FindSequenceValue(text, line, c.column, &b, &e);
    EXPECT_EQ(found ? text.substr(b, e - b) : "!", c.value);
  }
  std::int64_t v = 0;
  ASSERT_TRUE(ReadSequenceInteger(kHeader + "1;1;1000,75;5\n", 0, 2, &v));  // a decimal comma, the fraction dropped
  EXPECT_EQ(v, 1000);
  EXPECT_FALSE(ReadSequenceInteger(kHeader + "1;1;1000;5\n", 1, 2, &v));
}

TEST(SequenceText, WritingChangesOnlyTheValuesAskedFor) {
  const std::string text = kHeader + "1;1;0;10;x\r\n\n2; 1;  \"10\";20;y;z;w\r\n3;2;30;5\n";
  const std::string out = WriteSequenceIntegers(text, 1, {{2, 12345}, {3, 7}, {5, 0}});
  EXPECT_EQ(out, kHeader + "1;1;0;10;x\r\n\n2; 1;  \"12345\";7;y;0;w\r\n3;2;30;5\n");
  EXPECT_THROW(WriteSequenceIntegers(text, 3, {{2, 1}}), Error);
  try {
    WriteSequenceIntegers(text, 2, {{9, 1}});
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Sequence: Line 5 has no column 9.");
  }
}

}  // namespace
