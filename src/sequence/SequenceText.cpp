/*
 * Finds the block lines of a sequence text and the values in them as byte ranges, then reads or
 * replaces integers there. Reader and writer alike split the whole text into lines first, then
 * look up a column in the chosen one. Nothing is kept between calls, so a range holds only for the
 * text it was found in.
 */
#include "sequence/SequenceText.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "base/Error.h"

namespace {

bool Blank(const std::string& text, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i)
    if (!std::isspace(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

}  // namespace

std::vector<SequenceLine> SequenceBlockLines(const std::string& text) {
  std::vector<SequenceLine> lines;
  std::size_t start = 0;
  // Blank lines are skipped but still counted: with a field line, a block, an empty line and a
  // block, the blocks get numbers 2 and 4.
  for (int number = 1; start < text.size(); ++number) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (number > 1 && !Blank(text, start, end)) lines.push_back(SequenceLine{start, end, number});
    start = end + 1;
  }
  return lines;
}

bool FindSequenceValue(const std::string& text, const SequenceLine& line, int column, std::size_t* begin,
                       std::size_t* end) {
  std::size_t at = line.begin;
  for (int c = 0; c < column; ++c) {
    const std::size_t semi = text.find(';', at);
    // A semicolon at or past line.end belongs to a later line.
    if (semi == std::string::npos || semi >= line.end) return false;
    at = semi + 1;
    while (at < line.end && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  }
  std::size_t stop = text.find(';', at);
  if (stop == std::string::npos || stop > line.end) stop = line.end;
  // The length test keeps a lone quote from counting as both the opening and the closing one.
  if (stop - at >= 2 && text[at] == '"' && text[stop - 1] == '"') {
    ++at;
    --stop;
  }
  *begin = at;
  *end = stop;
  return true;
}

bool ReadSequenceInteger(const std::string& text, std::size_t block, int column, std::int64_t* value) {
  const std::vector<SequenceLine> lines = SequenceBlockLines(text);
  std::size_t begin = 0, end = 0;
  if (block >= lines.size() || !FindSequenceValue(text, lines[block], column, &begin, &end)) return false;
  std::string v = text.substr(begin, end - begin);
  // strtod gets a point for a decimal comma: "12,7" is read as 12.7 and cast to 12. Text without a
  // number gives 0 and still returns true.
  const std::size_t comma = v.find(',');
  if (comma != std::string::npos) v[comma] = '.';
  *value = static_cast<std::int64_t>(std::strtod(v.c_str(), nullptr));
  return true;
}

std::string WriteSequenceIntegers(const std::string& text, std::size_t block,
                                  const std::vector<std::pair<int, std::int64_t>>& values) {
  const std::vector<SequenceLine> lines = SequenceBlockLines(text);
  if (block >= lines.size()) throw Error("Sequence: There is no block " + std::to_string(block + 1) + " in the text.");
  // Replaced from the last column back, so the earlier ones stay where they were found.
  std::vector<std::pair<int, std::int64_t>> ordered = values;
  std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::string out = text;
  for (const auto& [column, number] : ordered) {
    std::size_t begin = 0, end = 0;
    // line.end is not updated after a replacement, but an earlier column ends at a semicolon
    // before the replaced value, where nothing has moved.
    if (!FindSequenceValue(out, lines[block], column, &begin, &end))
      throw Error("Sequence: Line " + std::to_string(lines[block].number) + " has no column " +
                  std::to_string(column) + ".");
    out.replace(begin, end - begin, std::to_string(number));
  }
  return out;
}
