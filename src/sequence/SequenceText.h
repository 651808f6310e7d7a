// Edits of a sequence's text that keep every other byte as it was: the timeline panel moves a
// block or one of its edges by rewriting the values of its own line only.
//
// Lines and values are found as the sequence script finds them: lines end at LF, the first is
// the field line, lines of whitespace alone are no blocks, and a line's values are separated by
// ";" and the whitespace after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Where block i's line is in the text: [begin, end) without the LF, and its line number
// (1 for the field line).
struct SequenceLine {
  std::size_t begin = 0, end = 0;
  int number = 0;
};

// Every block's line, in block order.
std::vector<SequenceLine> SequenceBlockLines(const std::string& text);

// Where value `column` of a line is: [begin, end) within the text, inside its double quotes
// when it has them. False when the line has fewer values.
bool FindSequenceValue(const std::string& text, const SequenceLine& line, int column, std::size_t* begin,
                       std::size_t* end);

// The integer value of a column of block i's line (a fraction dropped, as the loader reads it);
// false when there is no such block or value.
bool ReadSequenceInteger(const std::string& text, std::size_t block, int column, std::int64_t* value);

// The text with these columns of block i's line set to these integers and every other byte
// kept. Raises "Sequence: ..." when there is no block i or the line lacks a column.
std::string WriteSequenceIntegers(const std::string& text, std::size_t block,
                                  const std::vector<std::pair<int, std::int64_t>>& values);
