/*
 * Turns exported subtitle text into entries and finds the entry for a given time. Both
 * ReadSubtitles overloads wrap their input in a source offering Peek and Skip, and one Reader
 * template parses either of them with a single character of lookahead and no way back. The
 * remaining functions are plain calculations on the finished list, without shared state.
 */
#include "fxsubtitler/Subtitles.h"

#include <algorithm>
#include <limits>

namespace subtitles {

namespace {

// Outside 0 to 255, the range Peek returns for real characters, so no byte can be mistaken for the
// end.
constexpr int kEnd = -1;

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Characters of a list held in memory.
class MemorySource {
 public:
  explicit MemorySource(std::string_view text) : text(text) {}
  // Without the unsigned cast a byte of 0xFF could come out as -1 and look like the end.
  int Peek() const { return at < text.size() ? static_cast<unsigned char>(text[at]) : kEnd; }
  // Has no bounds check of its own: Reader skips only after Peek has shown a character.
  void Skip() { ++at; }

 private:
  std::string_view text;
  std::size_t at = 0;
};

// Characters of an open file, one looked ahead.
class FileSource {
 public:
  explicit FileSource(std::FILE* file) : file(file) {}
  // Repeated calls return the same character; the file advances only after Skip has dropped it. A
  // null file reads as empty.
  int Peek() {
    if (!looked) {
      const int c = file ? std::fgetc(file) : EOF;
      ahead = c == EOF ? kEnd : c;
      looked = true;
    }
    return ahead;
  }
  void Skip() {
    // Fetches the character first if nobody has looked yet, so that Skip always consumes one.
    Peek();
    looked = false;
  }

 private:
  std::FILE* file;
  int ahead = kEnd;
  bool looked = false;
};

template <class Source>
class Reader {
 public:
  explicit Reader(Source& source) : in(source) {}

  std::vector<Subtitle> ReadAll() {
    std::vector<Subtitle> list;
    SkipSpace();
    while (list.size() < kMaxEntries && in.Peek() != kEnd) {
      Subtitle entry;
      // A failed entry is dropped whole, and reading stops there because the characters already
      // consumed cannot be put back.
      if (!ReadEntry(entry)) break;
      list.push_back(std::move(entry));
    }
    return list;
  }

 private:
  bool ReadEntry(Subtitle& entry) {
    std::string first, last;
    // The chain stops at the first part that fails. Words end only at white space, so "10 -> 20"
    // matches while "10->20" is taken as one word and the arrow is then missing. The closing
    // newline pattern also accepts no white space, so the last entry may end with the text.
    const bool read =
        Match("\n") && Number(entry.number) && Match("\n") &&
        Match("  time:") && Word(entry.startTime) && Match(" ->") && Word(entry.endTime) && Match("\n") &&
        Match("frames:") && Word(first) && Match(" ->") && Word(last) && Match("\n") &&
        Match("  text:") && RestOfLine(entry.text) && Match("\n");
    entry.firstFrame = LeadingNumber(first);
    entry.lastFrame = LeadingNumber(last);
    return read;
  }

  void SkipSpace() {
    while (IsSpace(in.Peek())) in.Skip();
  }

  // A pattern without conversions: a blank matches any run of white space.
  bool Match(const char* pattern) {
    // In "  time:" the first blank takes all the white space there is and the second matches none.
    for (const char* p = pattern; *p; ++p) {
      if (IsSpace(static_cast<unsigned char>(*p))) {
        SkipSpace();
      } else if (in.Peek() == static_cast<unsigned char>(*p)) {
        in.Skip();
      } else {
        return false;
      }
    }
    return true;
  }

  // An optionally signed decimal number after white space; at least one digit. Values past
  // the 32-bit range stop at its ends.
  bool Number(std::int32_t& value) {
    SkipSpace();
    bool negative = false;
    if (in.Peek() == '+' || in.Peek() == '-') {
      negative = in.Peek() == '-';
      in.Skip();
    }
    // 2147483648, the magnitude of the lowest 32-bit value; a positive number is cut to one less
    // further down.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    bool any = false;
    for (int c = in.Peek(); c >= '0' && c <= '9'; c = in.Peek()) {
      // Limiting after each digit keeps the product far inside 64 bits however many digits follow.
      magnitude = std::min<std::int64_t>(magnitude * 10 + (c - '0'), kLimit);
      in.Skip();
      any = true;
    }
    if (!any) return false;
    if (!negative) magnitude = std::min<std::int64_t>(magnitude, kLimit - 1);
    value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return true;
  }

  // A word after white space: read to its end, its first kFieldLength characters kept.
  bool Word(std::string& word) {
    SkipSpace();
    if (in.Peek() == kEnd) return false;
    word.clear();
    for (int c = in.Peek(); c != kEnd && !IsSpace(c); c = in.Peek()) {
      // Characters past the limit are still skipped below, so the next pattern starts behind the
      // whole word.
      if (word.size() < kFieldLength) word.push_back(static_cast<char>(c));
      in.Skip();
    }
    return true;
  }

  // The text: after white space, the rest of that line without its trailing white space.
  bool RestOfLine(std::string& text) {
    SkipSpace();
    if (in.Peek() == kEnd) return false;
    text.clear();
    for (int c = in.Peek(); c != kEnd && c != '\n'; c = in.Peek()) {
      if (text.size() < kFieldLength) text.push_back(static_cast<char>(c));
      in.Skip();
    }
    while (!text.empty() && IsSpace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return true;
  }

  Source& in;
};

template <class Source>
std::vector<Subtitle> Read(Source& source) {
  return Reader<Source>(source).ReadAll();
}

}  // namespace

std::vector<Subtitle> ReadSubtitles(std::string_view list) {
  MemorySource source(list);
  return Read(source);
}

// The file is left open; closing it is the caller's part.
std::vector<Subtitle> ReadSubtitles(std::FILE* file) {
  FileSource source(file);
  return Read(source);
}

// Unlike Reader::Number this skips no white space and cannot fail: "120," gives 120, "-7x" gives
// -7 and "x7" gives 0.
std::int32_t LeadingNumber(std::string_view word) {
  std::size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i)
    magnitude = std::min<std::int64_t>(magnitude * 10 + (word[i] - '0'), kLimit);
  if (!negative) magnitude = std::min<std::int64_t>(magnitude, kLimit - 1);
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

// At 25 frames a second a frame lasts 40 ms: time 39 is frame 0, time 40 is frame 1.
std::uint32_t SubtitleFrame(std::uint32_t time) {
  // t x 0.025 truncated is exactly t / 40 for every 32-bit t.
  return time / 40;
}

// Both ends of a range count, and the earlier entry wins where ranges overlap. The pointer leads
// into list and holds only while the list is unchanged.
const Subtitle* FindSubtitle(const std::vector<Subtitle>& list, std::uint32_t frame) {
  const std::size_t searched = list.size() < kSearchedEntries ? list.size() : kSearchedEntries;
  for (std::size_t i = 0; i < searched; ++i) {
    const Subtitle& s = list[i];
    if (static_cast<std::uint32_t>(s.firstFrame) <= frame && frame <= static_cast<std::uint32_t>(s.lastFrame))
      return &s;
  }
  return nullptr;
}

double TextLeft(std::size_t length) {
  // 20 characters start at 0.4 and 100 at 0; 120 would give -0.1 and are held at 0.
  const double left = 0.5 - static_cast<double>(length) * 0.005;
  return left < 0.0 ? 0.0 : left;
}

}  // namespace subtitles
