// The music stream of the timeline: opened from a copy of the pack entry, started when loading
// ends and after every pause, closed with the timeline. Its position drives the clock.
#include <cstring>

#include "host/Error.h"
#include "platform/Platform.h"
#include "resources/Slacker.h"
#include "timeline/Timeline.h"

void Timeline::OpenStream(const char* name, Slacker* p) {
  if (stream) return;
  if (p) {
    Packfile* entry = p->Find(name);
    if (!entry) throw Error("Timeline: Music file does not exist in memory.");
    // The stream reads from this copy; it lives as long as the stream (the pack is released
    // when loading ends).
    streamData.assign(entry->GetData(), entry->GetData() + entry->GetSize());
  }
  // The sound device arrives with music support; until then the production runs on the tick clock.
}

void Timeline::AttachStream(std::unique_ptr<MusicStream> s) {
  stream = std::move(s);
  if (stream) {
    const std::uint32_t musicLength = stream->GetLengthMs();
    if (musicLength > 0 && musicLength > length) length = musicLength;
  }
}

void Timeline::CloseStream() {
  stream.reset();
  streamData.clear();
  streamData.shrink_to_fit();
}

void Timeline::StartStream(std::uint32_t startOffset) {
  if (!stream) return;
  std::uint32_t blockStart = 0;
  if (audioBlock >= 0 && static_cast<std::uint32_t>(audioBlock) < blocks.size())
    blockStart = blocks[static_cast<std::uint32_t>(audioBlock)]->streamStart;
  stream->SetTime(blockStart + startOffset);
  if (!stream->Play()) {
    Sys().MessageBox(stream->LastErrorText(), "Error!", MB_OK);
    CloseStream();
  }
}
