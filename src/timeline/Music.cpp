// The music stream of the timeline: opened from a copy of the pack entry, started when loading
// ends and after every pause, closed with the timeline. Its position drives the clock.
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "base/Error.h"
#include "platform/Platform.h"
#include "platform/Sound.h"
#include "resources/Slacker.h"
#include "timeline/Timeline.h"

namespace {

// Oldest mixer that reports a music's length and moves it to a position (2.6.0).
constexpr int kOldestMixerVersion = 20600;
// Full volume on the classic 0-255 scale.
constexpr int kFullVolume = 255;

// The sound system's music stream as the timeline sees it. It owns the bytes the decoder
// reads and one reference to the sound system: destroying it closes the stream, then the
// sound system.
class MixerMusic : public MusicStream {
 public:
  explicit MixerMusic(std::vector<std::uint8_t> bytes) : data(std::move(bytes)) {}
  ~MixerMusic() override {
    stream.reset();
    sound::Close();
  }
  MixerMusic(const MixerMusic&) = delete;
  MixerMusic& operator=(const MixerMusic&) = delete;

  bool Open() {
    stream = sound::Stream::Open(data.data(), data.size());
    return stream != nullptr;
  }

  std::uint32_t GetLengthMs() override { return stream->LengthMs(); }
  std::uint32_t GetTime() override { return stream->PositionMs(); }
  void SetTime(std::uint32_t ms) override { stream->SetPositionMs(ms); }
  bool Play() override { return stream->Play(); }
  void Stop() override { stream->Stop(); }
  const char* LastErrorText() override { return MusicErrorText(sound::LastError()); }

 private:
  std::vector<std::uint8_t> data;  // declared first: it outlives the stream that reads it
  std::unique_ptr<sound::Stream> stream;
};

}  // namespace

const char* MusicErrorText(int code) {
  static const char* const kTexts[] = {
      "No errors",
      "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first.",
      "This command failed because FSOUND_Init was not called",
      "Error initializing output device.",
      "The output device is already in use and cannot be reused.",
      "Playing the sound failed.",
      "Soundcard does not support the features needed for this soundsystem (16bit stereo output)",
      "Error setting cooperative level for hardware.",
      "Error creating hardware sound buffer.",
      "File not found",
      "Unknown file format",
      "Error loading file",
      "Not enough memory ",
      "The version number of this file format is not supported",
      "An invalid parameter was passed to this function",
      "Tried to use an EAX command on a non EAX enabled channel or output.",
      "Tried to use an advanced EAX2 command on a non EAX2 enabled channel or output.",
      "Failed to allocate a new channel",
      "Recording not supported on this device",
      "Required Mediaplayer codec is not installed",
  };
  if (code < 0 || code >= static_cast<int>(sizeof kTexts / sizeof kTexts[0])) return "Unknown error";
  return kTexts[code];
}

void Timeline::OpenStream(const char* name, Slacker* p) {
  if (sound::LinkedVersion() < kOldestMixerVersion) throw Error("FMOD: Wrong DLL version.");
  if (stream) return;
  try {
    AttachStream(musicOpener ? musicOpener(name, p) : OpenMusic(name, p));
  } catch (const Error& e) {
    // No device: the clock is the millisecond tick, as for a sequence without music.
    if (!withoutSoundDevice || std::string(e.what()) != MusicErrorText(sound::kErrInit)) throw;
    lacksSoundDevice = true;
    return;
  }
  musicName = name ? name : "";
}

std::unique_ptr<MusicStream> OpenMusic(const char* name, Slacker* p) {
  if (sound::LinkedVersion() < kOldestMixerVersion) throw Error("FMOD: Wrong DLL version.");
  if (!sound::Open()) throw Error(MusicErrorText(sound::LastError()));
  // Until the stream holds it, this function holds the sound system's reference.
  struct SystemReference {
    bool held = true;
    ~SystemReference() {
      if (held) sound::Close();
    }
  } system;
  sound::SetMusicVolume(kFullVolume);

  // The stream reads from its own copy of the music: the pack is released when loading ends.
  std::vector<std::uint8_t> bytes;
  if (p) {
    Packfile* entry = p->Find(name);
    if (!entry) throw Error("Timeline: Music file does not exist in memory.");
    bytes.assign(entry->GetData(), entry->GetData() + entry->GetSize());
  } else {
    std::ifstream file(name ? name : "", std::ios::binary);
    if (!file) throw Error(MusicErrorText(sound::kErrFileNotFound));
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  auto music = std::make_unique<MixerMusic>(std::move(bytes));
  system.held = false;  // the stream's own reference from here on
  if (!music->Open()) throw Error(MusicErrorText(sound::LastError()));
  return music;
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
  streamStarted = false;
  musicName.clear();
}

void Timeline::StartStream(std::uint32_t startOffset) {
  if (!stream) return;
  std::uint32_t blockStart = 0;
  if (audioBlock >= 0 && static_cast<std::uint32_t>(audioBlock) < blocks.size())
    blockStart = blocks[static_cast<std::uint32_t>(audioBlock)]->streamStart;
  stream->SetTime(blockStart + startOffset);
  if (!stream->Play()) {
    // No owner window: the box stands alone. The production goes on without music.
    Sys().MessageBox(stream->LastErrorText(), "Error!", MB_OK);
    CloseStream();
    return;
  }
  streamStarted = true;
}
