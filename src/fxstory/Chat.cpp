#include "fxstory/Chat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace story {

const char kSpeakerA[] = "<zeph>";

namespace {

// Speaker B is "<kite>". Message lengths count the space after the handle.
const ChatScript kScripts[3] = {
    {3000,
     {
         "<kite> anybody still up?",                    // B 18
         "<kite> the render's done",                    // B 18
         "<zeph> go on.",                               // A 7
         "<kite> it opens on the title card.",          // B 28
         "<zeph> and then? music?",                     // A 17
         "<kite> then the chat, typed out",             // B 25
         "<zeph> typed out as if someone's there?",     // A 33
         "<kite> yes, seventy letters in each period",  // B 36
         "<zeph> ship it tonight.",                     // A 17
     }},
    {2000,
     {
         "<zeph> the pack holds each picture the intro uses",  // A 43
         "<kite> so the title breathes",                       // B 22
         "<kite> slowly.",                                     // B 8
         "<zeph> three layers, each one drifting on its own sine",  // A 48
     }},
    {500,
     {
         "<zeph> ready? go",    // A 10
         "<kite> now!",         // B 5
         "<kite> wait..",       // B 7
         "<zeph> ok",           // A 3
         "<zeph> lights off.",  // A 12
     }},
};

}  // namespace

const ChatScript* ScriptForMode(std::uint32_t mode) {
  // Also keeps mode - 2 within the three scripts.
  if (mode < 2 || mode > 4) return nullptr;
  return &kScripts[mode - 2];
}

std::uint32_t CurrentLine(std::uint32_t t, std::uint32_t period) { return period == 0 ? 0 : t / period; }

std::size_t HandleLength(const char* line) {
  const char* end = std::strchr(line, '>');
  return end ? static_cast<std::size_t>(end - line) + 1 : std::strlen(line);
}

const char* Message(const char* line) { return line + HandleLength(line); }

bool IsSpeakerA(const char* line) {
  // Without a '>' the handle part runs to the end of the line, its terminator included.
  const std::size_t handle = HandleLength(line) + (std::strchr(line, '>') ? 0 : 1);
  // The length test comes first because strncmp alone compares only as far as the shorter string.
  // A handle ending in '>' can match only the complete "<zeph>".
  return handle <= std::strlen(kSpeakerA) && std::strncmp(line, kSpeakerA, handle) == 0;
}

std::uint32_t TypedCharacters(std::uint32_t t, std::uint32_t period, std::size_t messageLength) {
  if (period == 0) return 0;
  const std::uint64_t into = t % period;  // t - line x period
  const std::uint64_t typed = into * kCharactersPerPeriod / period;
  return static_cast<std::uint32_t>(typed < messageLength ? typed : messageLength);
}

double LineStep(std::uint32_t scopeHeight, int lineHeight) {
  if (scopeHeight == 0 || lineHeight <= 0) return kLineStep;
  // The plane's height seen at one unit: 2 tan(22.5 degrees).
  const double planeHeight = 2.0 * std::tan(22.5 * 0.017453292519943295);
  // For 16-pixel lines a 600-pixel scope needs 0.0221, so kLineStep wins; a 300-pixel scope needs
  // 0.0442 and the rows move apart.
  return std::max(kLineStep, planeHeight * lineHeight / scopeHeight);
}

std::vector<ChatRow> LayoutChat(const ChatScript& script, std::uint32_t t, double step) {
  std::vector<ChatRow> rows;
  const std::uint32_t i = CurrentLine(t, script.period);
  // Past the last line there is nothing to index, so the result is empty.
  if (i >= script.lines.size()) return rows;
  const char* current = script.lines[i];
  rows.push_back({current, HandleLength(current),
                  TypedCharacters(t, script.period, std::strlen(Message(current))), kLineY, IsSpeakerA(current)});
  for (std::uint32_t m = 1; m <= i; ++m) {
    const char* line = script.lines[i - m];
    rows.push_back({line, HandleLength(line), static_cast<std::uint32_t>(std::strlen(Message(line))),
                    kLineY + m * step, IsSpeakerA(line)});
  }
  return rows;
}

}  // namespace story
