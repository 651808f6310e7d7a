// The intro's three chat scripts and what a chat shows at a given time.
//
// A script is a list of lines "<handle> message" between two speakers, with one line period:
// line i is current from i periods on, its handle shows at once and its message is typed at
// 70 characters a period; the earlier lines stand above it, one step each, the first at the
// top. Once the last line's period is over the chat shows nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace story {

struct ChatScript {
  std::uint32_t period;  // milliseconds a line
  std::vector<const char*> lines;
};

// Speaker A's handle, angle brackets included; the other speaker is B.
extern const char kSpeakerA[];
// The script of a chat mode (2, 3 or 4); null for any other mode.
const ChatScript* ScriptForMode(std::uint32_t mode);

constexpr std::uint32_t kCharactersPerPeriod = 70;
constexpr double kLineY = 0.1;                           // raster y of the current line
constexpr double kLineStep = 0.027522935779816515;       // 3 / 109: one line up

// The step from one line up to the next, in the chat's plane (one unit before the eye, seen
// through a 45-degree field of view): 3/109, or more where a scope `scopeHeight` pixels high
// would print lines `lineHeight` pixels high over each other (small windows, wide aspects).
// Without either size the step is 3/109.
double LineStep(std::uint32_t scopeHeight, int lineHeight);

// The line current at time t: t div period (the chat is over when it is not below the count).
std::uint32_t CurrentLine(std::uint32_t t, std::uint32_t period);
// Characters of the handle part of a line: up to and including the first '>' (the whole
// line when it has none).
std::size_t HandleLength(const char* line);
// The message: what follows the handle part ("" when the line has no '>').
const char* Message(const char* line);
// Whether the line is speaker A's: its handle part is the start of A's handle (a line
// without '>' is compared with its terminator, so it never is).
bool IsSpeakerA(const char* line);
// Characters of the current line's message typed at time t: 70 a period into the line,
// at most the message's length.
std::uint32_t TypedCharacters(std::uint32_t t, std::uint32_t period, std::size_t messageLength);

// One line as drawn: the handle part, then `typed` characters of the message, at raster
// (0, y) in the speaker's colour.
struct ChatRow {
  const char* line;
  std::size_t handle;
  std::uint32_t typed;
  double y;
  bool speakerA;
};
// The rows shown at time t, the current line first, then the earlier ones from the nearest
// up, `step` apart; none once the chat is over.
std::vector<ChatRow> LayoutChat(const ChatScript& script, std::uint32_t t, double step = kLineStep);

}  // namespace story
