// The subtitle list reader, and the frame lookup over what it read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fxsubtitler/Subtitles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto list = subtitles::ReadSubtitles(text);
  // The reader must keep its own limits on every input: at most kMaxEntries entries, and no field
  // longer than kFieldLength.
  if (list.size() > subtitles::kMaxEntries) __builtin_trap();
  for (const auto& s : list) {
    if (s.startTime.size() > subtitles::kFieldLength || s.endTime.size() > subtitles::kFieldLength ||
        s.text.size() > subtitles::kFieldLength)
      __builtin_trap();
    // Storing into a volatile keeps the lookup from being dropped as unused. Each entry's own
    // first frame is the key, so the input chooses the frames searched for.
    volatile const subtitles::Subtitle* found = subtitles::FindSubtitle(list, static_cast<std::uint32_t>(s.firstFrame));
    (void)found;
    volatile double left = subtitles::TextLeft(s.text.size());
    (void)left;
  }
  return 0;
}
