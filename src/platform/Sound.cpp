// The sound device and the music stream over SDL2_mixer.
//
// The position clock. SDL_mixer decodes the music in whole mixing buffers (1024 frames, about
// 23 ms) and its own position jumps by a buffer at a time, ahead of what is heard. Instead the
// mixer's post-mix callback, which runs on the audio thread once per buffer, publishes where
// the buffer it just mixed starts, how long it is and when it was mixed. The position read on
// the main thread is that start plus the time elapsed since, clamped to the end of that buffer:
// smooth between buffers, never ahead of the audio mixed, never backwards.
//
// The three values are published together through a sequence lock (atomics only, no waiting on
// the audio thread). The writers - the callback, and the main thread when it starts, stops or
// moves the music - exclude one another through the audio device's lock, which SDL holds
// during every callback and which the main thread takes around each change, so a buffer mixed
// from the old position is never counted after a move, nor one from the new position before.
#include "platform/Sound.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>

namespace sound {

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kBufferFrames = 1024;
constexpr int kMixerVolumeMax = MIX_MAX_VOLUME;
// SDL2 keeps at most 16 open audio devices, with ids 1 to 16 (1 is the legacy device).
constexpr SDL_AudioDeviceID kMaxDeviceId = 16;

int g_lastError = kErrNone;
int g_references = 0;
int g_rate = kRate;        // frames per second of the open device
int g_frameBytes = 4;      // bytes per frame of the open device
SDL_AudioDeviceID g_device = 0;  // the mixer's device (0: unknown, no locking possible)
Stream::Impl* g_owner = nullptr;  // the stream holding the music channel

// What the audio thread publishes: the position (in frames) at the start of the buffer mixed
// last, its length in frames (0: nothing mixed yet since the clock was set) and the
// performance counter when it was mixed.
struct Snapshot {
  std::int64_t start = 0;
  std::uint32_t frames = 0;
  std::uint64_t counter = 0;
};

class MixClock {
 public:
  // Writers are serialised by the audio device lock (see the top of the file).
  void Publish(const Snapshot& s) {
    const std::uint32_t seq = sequence.load(std::memory_order_relaxed);
    sequence.store(seq + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    start.store(s.start, std::memory_order_relaxed);
    frames.store(s.frames, std::memory_order_relaxed);
    counter.store(s.counter, std::memory_order_relaxed);
    sequence.store(seq + 2, std::memory_order_release);
  }
  // The writer's own view (called with the device lock held).
  Snapshot Current() const {
    return {start.load(std::memory_order_relaxed), frames.load(std::memory_order_relaxed),
            counter.load(std::memory_order_relaxed)};
  }
  // A consistent snapshot, from any thread.
  Snapshot Read() const {
    for (;;) {
      const std::uint32_t before = sequence.load(std::memory_order_acquire);
      Snapshot s{start.load(std::memory_order_relaxed), frames.load(std::memory_order_relaxed),
                 counter.load(std::memory_order_relaxed)};
      std::atomic_thread_fence(std::memory_order_acquire);
      const std::uint32_t after = sequence.load(std::memory_order_relaxed);
      if (before == after && (before & 1u) == 0) return s;
    }
  }

  std::atomic<bool> running{false};  // a stream plays: count the mixed buffers
  std::atomic<int> frameBytes{4};

 private:
  std::atomic<std::uint32_t> sequence{0};
  std::atomic<std::int64_t> start{0};
  std::atomic<std::uint32_t> frames{0};
  std::atomic<std::uint64_t> counter{0};
};

MixClock g_clock;

// Post-mix callback: SDL's audio thread, with the device lock held.
void SDLCALL OnMixed(void*, Uint8*, int len) {
  if (!g_clock.running.load(std::memory_order_acquire)) return;
  const int frameBytes = g_clock.frameBytes.load(std::memory_order_relaxed);
  if (len <= 0 || frameBytes <= 0) return;
  const Snapshot last = g_clock.Current();
  g_clock.Publish({last.start + last.frames, static_cast<std::uint32_t>(len / frameBytes),
                   SDL_GetPerformanceCounter()});
}

// Position in frames now, from a snapshot: the start of the last buffer plus the time since it
// was mixed, never past its end.
std::int64_t Estimate(const Snapshot& s, int rate) {
  if (s.frames == 0) return s.start;
  const std::uint64_t now = SDL_GetPerformanceCounter();  // read after the snapshot
  const std::uint64_t frequency = SDL_GetPerformanceFrequency();
  const std::uint64_t elapsed = now > s.counter ? now - s.counter : 0;
  const std::uint64_t bufferTicks = static_cast<std::uint64_t>(s.frames) * frequency / static_cast<std::uint64_t>(rate);
  if (elapsed >= bufferTicks) return s.start + s.frames;
  return s.start + static_cast<std::int64_t>(elapsed * static_cast<std::uint64_t>(rate) / frequency);
}

// Holds the audio device lock: no mixing callback runs meanwhile. The lock is recursive, so
// SDL_mixer calls made inside take it again safely.
class DeviceLock {
 public:
  DeviceLock() {
    if (g_device) SDL_LockAudioDevice(g_device);
  }
  ~DeviceLock() {
    if (g_device) SDL_UnlockAudioDevice(g_device);
  }
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
};

// The mixer does not say which device it opened: it is the one that started playing during
// Mix_OpenAudioDevice.
struct DeviceStates {
  SDL_AudioStatus status[kMaxDeviceId + 1] = {};
  void Take() {
    for (SDL_AudioDeviceID id = 1; id <= kMaxDeviceId; ++id) status[id] = SDL_GetAudioDeviceStatus(id);
  }
};

SDL_AudioDeviceID FindOpenedDevice(const DeviceStates& before) {
  for (SDL_AudioDeviceID id = 2; id <= kMaxDeviceId; ++id)
    if (before.status[id] == SDL_AUDIO_STOPPED && SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_STOPPED) return id;
  return 0;
}

bool At(const unsigned char* p, std::size_t size, std::size_t offset, const char* tag) {
  const std::size_t n = std::strlen(tag);
  return size >= offset + n && std::memcmp(p + offset, tag, n) == 0;
}

// Whether the data starts like a file of a format the mixer streams: a load failure is then a
// damaged file ("Error loading file") rather than an unknown format.
bool HasKnownSignature(const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  if (At(p, size, 0, "OggS") || At(p, size, 0, "fLaC") || At(p, size, 0, "ID3") || At(p, size, 0, "MThd") ||
      At(p, size, 0, "IMPM") || At(p, size, 0, "Extended Module:") || At(p, size, 44, "SCRM") ||
      At(p, size, 1080, "M.K."))
    return true;
  if (At(p, size, 0, "RIFF") && (At(p, size, 8, "WAVE") || At(p, size, 8, "RMID"))) return true;
  if (At(p, size, 0, "FORM") && (At(p, size, 8, "AIFF") || At(p, size, 8, "AIFC"))) return true;
  return size >= 2 && p[0] == 0xFF && (p[1] & 0xE0) == 0xE0;  // MPEG audio frame sync
}

// Rounded up, so that a position set in ms reads back as the same ms (frames to ms truncates).
std::int64_t MsToFrames(std::uint32_t ms) { return (static_cast<std::int64_t>(ms) * g_rate + 999) / 1000; }

}  // namespace

struct Stream::Impl {
  Mix_Music* music = nullptr;
  std::uint32_t lengthMs = 0;
  std::int64_t lengthFrames = 0;  // 0: unknown
  std::int64_t stoppedAt = 0;     // position in frames while not playing
  std::int64_t lastReported = 0;  // highest position reported since the clock was last set
  bool playing = false;

  bool PastEnd(std::int64_t frames) const { return lengthFrames > 0 && frames >= lengthFrames; }

  // Points the decoder at a position (device lock held); positions past the end give silence.
  bool StartDecoder(std::int64_t frames) {
    if (PastEnd(frames)) {
      if (Mix_PlayingMusic()) Mix_HaltMusic();
      return true;
    }
    const double seconds = static_cast<double>(frames) / g_rate;
    if (Mix_PlayingMusic() && Mix_SetMusicPosition(seconds) == 0) return true;
    return Mix_FadeInMusicPos(music, 0, 0, seconds) == 0;
  }

  void SetClock(std::int64_t frames) {
    g_clock.Publish({frames, 0, SDL_GetPerformanceCounter()});
    lastReported = frames;
  }

  std::int64_t Position() {
    if (!playing) return stoppedAt;
    const std::int64_t estimate = Estimate(g_clock.Read(), g_rate);
    lastReported = std::max(lastReported, estimate);
    return lastReported;
  }
};

int LastError() { return g_lastError; }

int LinkedVersion() {
  const SDL_version* v = Mix_Linked_Version();
  return v ? v->major * 10000 + v->minor * 100 + v->patch : 0;
}

bool Open() {
  if (g_references > 0) {
    ++g_references;
    g_lastError = kErrNone;
    return true;
  }
  // The music may start before any window exists, and SDL's first initialisation would take
  // over SIGINT and SIGTERM, turning them into quit events nobody asked for: the player
  // would then keep running when told to stop.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    g_lastError = kErrInit;
    return false;
  }
  DeviceStates before;
  before.Take();
  // No format changes allowed: SDL converts to the device, and the clock counts 44.1 kHz frames.
  if (Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, kChannels, kBufferFrames, nullptr, 0) != 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_lastError = kErrInit;
    return false;
  }
  int rate = kRate, channels = kChannels;
  Uint16 format = AUDIO_S16SYS;
  Mix_QuerySpec(&rate, &format, &channels);
  g_rate = rate > 0 ? rate : kRate;
  g_frameBytes = std::max(1, channels) * std::max(1, static_cast<int>(SDL_AUDIO_BITSIZE(format)) / 8);
  g_device = FindOpenedDevice(before);
  g_clock.running.store(false, std::memory_order_release);
  g_clock.frameBytes.store(g_frameBytes, std::memory_order_relaxed);
  Mix_SetPostMix(OnMixed, nullptr);
  Mix_VolumeMusic(kMixerVolumeMax);
  g_references = 1;
  g_lastError = kErrNone;
  return true;
}

void Close() {
  if (g_references == 0) return;
  if (--g_references > 0) return;
  g_clock.running.store(false, std::memory_order_release);
  Mix_SetPostMix(nullptr, nullptr);
  Mix_HaltMusic();
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  g_device = 0;
  g_owner = nullptr;
}

bool IsOpen() { return g_references > 0; }

void SetMusicVolume(int volume) {
  if (!IsOpen()) return;
  volume = std::clamp(volume, 0, 255);
  Mix_VolumeMusic((volume * kMixerVolumeMax + 127) / 255);
}

Stream::Stream(std::unique_ptr<Impl> i) : impl(std::move(i)) {}

Stream::~Stream() {
  Stop();
  if (impl->music) Mix_FreeMusic(impl->music);
}

std::unique_ptr<Stream> Stream::Open(const void* data, std::size_t size) {
  if (!IsOpen()) {
    g_lastError = kErrUninitialized;
    return nullptr;
  }
  if (size == 0) {  // nothing to recognise
    g_lastError = kErrFileFormat;
    return nullptr;
  }
  if (!data || size > static_cast<std::size_t>(INT_MAX)) {
    g_lastError = kErrInvalidParam;
    return nullptr;
  }
  SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
  if (!rw) {
    g_lastError = kErrMemory;
    return nullptr;
  }
  Mix_Music* music = Mix_LoadMUS_RW(rw, 1);  // the music closes the reader when freed
  if (!music) {
    g_lastError = HasKnownSignature(data, size) ? kErrFileBad : kErrFileFormat;
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->music = music;
  const double seconds = Mix_MusicDuration(music);
  if (seconds > 0.0 && seconds < 4.0e6) {
    impl->lengthMs = static_cast<std::uint32_t>(std::llround(seconds * 1000.0));
    impl->lengthFrames = static_cast<std::int64_t>(std::llround(seconds * g_rate));
  }
  g_lastError = kErrNone;
  return std::unique_ptr<Stream>(new Stream(std::move(impl)));
}

std::uint32_t Stream::LengthMs() const { return impl->lengthMs; }

std::uint32_t Stream::PositionMs() {
  const std::int64_t frames = impl->Position();
  return static_cast<std::uint32_t>(frames * 1000 / g_rate);
}

void Stream::SetPositionMs(std::uint32_t ms) {
  const std::int64_t frames = MsToFrames(ms);
  if (!impl->playing) {
    impl->stoppedAt = frames;
    return;
  }
  DeviceLock lock;
  if (!impl->StartDecoder(frames)) Mix_HaltMusic();  // cannot seek there: silence, the clock goes on
  impl->SetClock(frames);
}

bool Stream::Play() {
  if (impl->playing) return true;
  if (!IsOpen()) {
    g_lastError = kErrUninitialized;
    return false;
  }
  if (g_owner && g_owner != impl.get()) {
    g_lastError = kErrChannelAlloc;
    return false;
  }
  DeviceLock lock;
  if (!impl->StartDecoder(impl->stoppedAt)) {
    g_lastError = kErrPlay;
    return false;
  }
  g_owner = impl.get();
  impl->playing = true;
  impl->SetClock(impl->stoppedAt);
  g_clock.running.store(true, std::memory_order_release);
  g_lastError = kErrNone;
  return true;
}

void Stream::Stop() {
  if (!impl->playing) return;
  DeviceLock lock;
  impl->stoppedAt = impl->Position();
  g_clock.running.store(false, std::memory_order_release);
  if (g_owner == impl.get()) {
    Mix_HaltMusic();
    g_owner = nullptr;
  }
  impl->playing = false;
}

bool Stream::IsPlaying() const { return impl->playing; }

double Stream::DecoderPositionMs() const {
  if (!impl->playing || !Mix_PlayingMusic()) return -1.0;
  const double seconds = Mix_GetMusicPosition(impl->music);
  return seconds < 0.0 ? -1.0 : seconds * 1000.0;
}

}  // namespace sound
