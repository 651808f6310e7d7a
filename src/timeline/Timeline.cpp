// The sequencer model, the clock and the Frame dispatch.
//
// The clock follows the music position when a stream plays, and the platform's millisecond
// tick otherwise. All time arithmetic is unsigned 32-bit and wraps, so a time before 0 is a
// very large value; the end rule then starts the production over (outside presentation runs).
#include "timeline/Timeline.h"

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/Error.h"
#include "fx/FX.h"
#include "platform/Memory.h"
#include "platform/Platform.h"
#include "resources/Map.h"
#include "resources/Slacker.h"
#include "sequence/EDLLoader.h"

namespace {

// Scope size last announced with command 5: what SetProjection receives.
std::uint32_t g_announcedScopeWidth = 0;
std::uint32_t g_announcedScopeHeight = 0;

// Double-precision time truncated to an integer and wrapped to 32 bits, as the clock needs
// (a negative time becomes a large unsigned value rather than undefined behaviour).
std::uint32_t WrapToU32(double value) {
  if (!(value > -9.2e18 && value < 9.2e18)) return 0;
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(value));
}

}  // namespace

Timeline::Timeline() = default;

Timeline::~Timeline() {
  CloseStream();
  blocks.clear();
  loadingScreen.reset();
  // The effects go last: their GL objects died with the rendering context already.
  effects.fill(nullptr);
  ownedEffects.clear();
}

// ---------------------------------------------------------------------------------------------
// Model

void Timeline::LoadSequence(const char* sequenceName, const char* loadingImageName, bool release, Slacker* p,
                            EffectHost* host) {
  {
    EDLLoader loader;
    loader.LoadEDL(sequenceName, this, p, host);
  }
  pack = p;
  if (loadingImageName) SetLoadingScreenName(loadingImageName);
  releaseMode = release;
}

void Timeline::LoadSequenceText(const std::string& text, const char* loadingImageName, bool release, Slacker* p,
                                EffectHost* host) {
  {
    EDLLoader loader;
    loader.LoadEDLText(text, this, p, host);
  }
  pack = p;
  if (loadingImageName) SetLoadingScreenName(loadingImageName);
  releaseMode = release;
}

void Timeline::SetLoadingScreenName(const char* name) {
  // The name is a bounded field of the original layout (2047 characters); longer names are cut.
  loadingScreenName.assign(name ? name : "");
  if (loadingScreenName.size() > 2047) loadingScreenName.resize(2047);
}

void Timeline::AllocateBlocks(std::uint32_t n) {
  blocks.clear();
  blocks.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) blocks.push_back(std::make_unique<TimelineBlock>());
}

TimelineBlock* Timeline::GetBlock(std::uint32_t i) {
  if (i >= blocks.size()) throw Error("Timeline: Invalid block index.");
  return blocks[i].get();
}

FX* Timeline::GetEffect(std::uint32_t i) {
  if (i >= effectCount) throw Error("Timeline: Invalid effect index.");
  if (!effects[i]) throw Error("Timeline: Null effect pointer at index.");
  return effects[i];
}

FX* Timeline::FindEffect(const char* name, const char* parameter) {
  if (!name) return nullptr;
  const bool byNameOnly = !parameter || parameter[0] == '\0';
  for (std::uint32_t i = 0; i < effectCount; ++i) {
    FX* fx = effects[i];
    if (!fx || !fx->GetName()) continue;
    if (std::string(fx->GetName()) != name) continue;
    if (byNameOnly) return fx;
    if (fx->GetParameter() && std::string(fx->GetParameter()) == parameter) return fx;
  }
  return nullptr;
}

FX* Timeline::AddEffect(std::unique_ptr<FX> effect) {
  if (effectCount >= kMaxEffects) throw Error("Timeline: Too many effects (at most 256).");
  FX* fx = effect.get();
  effects[effectCount++] = fx;
  ownedEffects.push_back(std::move(effect));
  return fx;
}

void Timeline::SetAudioBlock(std::int32_t i) {
  if (audioBlock != -1) throw Error("Timeline: Only one audio track is allowed.");
  audioBlock = i;
}

void Timeline::PopCurrentStates() {
  if (currentEffect) glPopAttrib();
  currentEffect = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Clock

void Timeline::UpdateClock() {
  const std::uint32_t off = static_cast<std::uint32_t>(offset);
  if (paused) {
    now = pauseMark - startTick + off;
  } else if (stream) {
    now = stream->GetTime() + off;
  } else {
    const std::uint32_t elapsed = Sys().TimeGetTime() - startTick;
    now = WrapToU32(static_cast<double>(elapsed) * speed - static_cast<double>(pauseMark) +
                    static_cast<double>(offset));
  }

  // End rule: outside presentation runs the production starts over after its length.
  if (!releaseMode && now > length) {
    now = 0;
    offset = 0;
    pauseMark = 0;
    frameCount = 0;
    if (stream) {
      startTick = 0;
      stream->SetTime(0);
    } else {
      startTick = Sys().TimeGetTime();
    }
  }
}

void Timeline::TogglePause() {
  paused = !paused;
  if (paused && stream) {
    // Stopped first, then asked where it is: the music moves on until it stops, and the
    // picture and the resume must stand where the music stood.
    stream->Stop();
    pauseMark = stream->GetTime();
  }
  if (!stream) pauseMark = Sys().TimeGetTime() - pauseMark;
  if (!paused && stream && streamStarted) {
    // Whatever the time, 0 included: a pause at 0, or a seek to 0 while paused, must not leave
    // the music stopped. Only a stream that loading has not started yet stays silent.
    // StartStream adds the audio block's stream start; the pause mark is a stream position
    // already, so take it off again or every resume would jump ahead by it.
    std::uint32_t blockStart = 0;
    if (audioBlock >= 0 && static_cast<std::uint32_t>(audioBlock) < blocks.size())
      blockStart = blocks[static_cast<std::uint32_t>(audioBlock)]->streamStart;
    StartStream(pauseMark + static_cast<std::uint32_t>(offset) - blockStart);
    offset = 0;
  }
}

void Timeline::AfterSeek() {
  UpdateClock();
  if (stream) {
    stream->SetTime(now);
    if (!paused) offset = 0;
  }
}

void Timeline::SeekTo(std::uint32_t t) {
  if (t == now) return;
  if (t == 0) frameCount = 0;
  offset += static_cast<std::int32_t>(t - now);
  AfterSeek();
}

void Timeline::SeekEnd() { SeekTo(WrapToU32(static_cast<double>(length) - 3000.0)); }

void Timeline::Rewind() {
  offset -= static_cast<std::int32_t>(seekStep);
  AfterSeek();
}

void Timeline::FastForward() {
  offset += static_cast<std::int32_t>(seekStep);
  AfterSeek();
}

// ---------------------------------------------------------------------------------------------
// Dispatch

std::uint32_t Timeline::AnnouncedScopeWidth() { return g_announcedScopeWidth; }
std::uint32_t Timeline::AnnouncedScopeHeight() { return g_announcedScopeHeight; }
void Timeline::ResetAnnouncedScope() { g_announcedScopeWidth = g_announcedScopeHeight = 0; }

void Timeline::Frame(std::uint32_t command, std::uint32_t parameter, const MSG* pointer) {
  if (!paused && command == kFrameRender) UpdateClock();

  if (command == kFrameScope) {
    g_announcedScopeWidth = parameter & 0xFFFF;
    g_announcedScopeHeight = (parameter >> 16) & 0xFFFF;
  }

  if (command == kFrameRender) {
    // Clear the whole window to opaque black, keeping the clear colour in force.
    GLfloat saved[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, saved);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(saved[0], saved[1], saved[2], saved[3]);
  }

  switch (command) {
    case kFramePause: TogglePause(); break;
    case kFrameEnd: SeekEnd(); break;
    case kFrameRewind: Rewind(); break;
    case kFrameForward: FastForward(); break;
    default: break;
  }

  const std::vector<std::uint32_t> active = ActiveBlocks(now);

  if (active.empty()) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else if (command == kFrameRender) {
    RenderBlocks(active);
  } else {
    for (std::uint32_t i : active) {
      currentBlock = i;
      FX* fx = blocks[i]->effect;
      if (fx != currentEffect) {
        if (currentEffect) glPopAttrib();
        glPushAttrib(kSavedStateMask);
        fx->SetStates();
        fx->SetProjection(g_announcedScopeWidth, g_announcedScopeHeight);
        currentEffect = fx;
      }
      switch (command) {
        case kFrameScope: fx->SetProjection(g_announcedScopeWidth, g_announcedScopeHeight); break;
        case kFrameKey: fx->OnKey(static_cast<std::uint8_t>(parameter & 0xFF)); break;
        case kFrameMouse:
          if (pointer) fx->OnMouse(*pointer);
          break;
        default: break;
      }
    }
  }

  // At a cut (blocks start or end) the effects shown before have freed what their frames
  // used: give those pages back now, where a pause of a few milliseconds does not show. A long
  // block scatters the heap too, so the pages are also given back every couple of seconds of
  // the production; the more often, the less there is to give and the shorter the pause.
  if (command == kFrameRender) {
    const std::uint32_t since = now >= lastRelease ? now - lastRelease : lastRelease - now;
    if (active != shownBlocks || since >= kReleaseInterval) {
      shownBlocks = active;
      lastRelease = now;
      platform::ReleaseFreedMemory();
    }
  }

  // Frames per second counts drawn frames only: input events are not frames. It is the rate of
  // the last second of real time, so seeking, a pause or a slow start do not distort it.
  if (!paused && command == kFrameRender) {
    frameCount += 1;
    const std::uint32_t tick = Sys().TimeGetTime();
    if (!rateStarted) {
      // This frame marks the start of the second: the frames after it are counted.
      rateStarted = true;
      rateTick = tick;
      rateFrames = 0;
    } else {
      rateFrames += 1;
      const std::uint32_t elapsed = tick - rateTick;
      if (elapsed >= 1000) {
        framesPerSecond = static_cast<double>(rateFrames) * 1000.0 / static_cast<double>(elapsed);
        rateTick = tick;
        rateFrames = 0;
      }
    }
  } else if (paused) {
    rateStarted = false;  // the time paused is no frame time
  }
}

std::int32_t Timeline::BlockOnScreen() const {
  if (soloBlock >= 0 && static_cast<std::uint32_t>(soloBlock) < blocks.size() && blocks[soloBlock]->effect)
    return soloBlock;
  std::int32_t withModes = -1;
  for (std::uint32_t i = 0; i < blocks.size(); ++i) {
    const TimelineBlock& b = *blocks[i];
    if (!b.effect || b.start > now || now > b.end) continue;
    const std::uint32_t modes = b.effect->GetModeCount();
    if (modes > 1) return static_cast<std::int32_t>(i);
    if (modes == 1 && withModes < 0) withModes = static_cast<std::int32_t>(i);
  }
  return withModes;
}

void Timeline::CheckBlocks(const std::vector<std::unique_ptr<TimelineBlock>>& list) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TimelineBlock& b = *list[i];
    if (!b.effect) continue;
    const std::string block = "Block " + std::to_string(b.index ? b.index : i + 1);
    const char* name = b.effect->GetName() ? b.effect->GetName() : "";
    if (b.mode > b.effect->GetModeCount()) {
      throw Error("LoadEDL: " + block + " asks for mode " + std::to_string(b.mode) + " of " + name + ", which has " +
                  (b.effect->GetModeCount() == 0 ? std::string("no modes")
                                                 : std::to_string(b.effect->GetModeCount()) +
                                                       (b.effect->GetModeCount() == 1 ? " mode" : " modes")) +
                  ".");
    }
    if (!(b.level >= 0.0 && b.level <= 1.0)) {
      char level[64];
      std::snprintf(level, sizeof level, "%g", b.level);
      throw Error("LoadEDL: " + block + " has level " + level + "; a level goes from 0 to 1.");
    }
  }
}
