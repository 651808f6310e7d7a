// Live editing: a sequence read again while the production plays takes the place of the
// running one in one step. Effects still named keep what they loaded, new ones load at once,
// the others go; the shown time and the pause state stay.
#include <algorithm>
#include <utility>

#include "base/Error.h"
#include "fx/FX.h"
#include "platform/Platform.h"
#include "sequence/SequenceDraft.h"
#include "timeline/Timeline.h"

void Timeline::ReloadSequence(const std::string& text, EffectHost* host) {
  // A changed music entry is opened while the text is read (its length counts for the length
  // rule); the stream is only swapped in once everything else has succeeded.
  std::unique_ptr<MusicStream> newMusic;
  auto musicLength = [&](const char* name, Slacker* p) -> std::uint32_t {
    if (stream && musicName == name) return stream->GetLengthMs();
    newMusic = musicOpener ? musicOpener(name, p) : OpenMusic(name, p);
    return newMusic ? newMusic->GetLengthMs() : 0;
  };
  std::vector<FX*> running(effects.begin(), effects.begin() + effectCount);
  std::unique_ptr<SequenceDraft> draft = ReadSequenceDraft(text, std::move(running), pack, host, musicLength);
  // New effects load here, without the loading screen, in the plain OpenGL state they load in
  // at start-up (the next frame sets the current effect's up again); one that fails drops the
  // whole draft.
  PopCurrentStates();
  for (FX* fx : draft->GetEffects())
    if (draft->IsCreated(fx)) fx->Load(nullptr);
  // A block its effect cannot draw (a mode it does not have, a level above 1) would fail on
  // the first frame that shows it: such a text is refused like any other bad edit.
  CheckBlocks(draft->GetBlocks());
  SwapSequence(*draft, std::move(newMusic));
}

namespace {

std::vector<std::unique_ptr<FX>>::iterator Owner(std::vector<std::unique_ptr<FX>>& owners, const FX* fx) {
  return std::find_if(owners.begin(), owners.end(), [fx](const std::unique_ptr<FX>& e) { return e.get() == fx; });
}

}  // namespace

void Timeline::SwapSequence(SequenceDraft& draft, std::unique_ptr<MusicStream> music) {
  // Every effect of the new table is one of ours or one the draft created: checked before
  // anything changes.
  for (FX* fx : draft.GetEffects())
    if (!draft.IsCreated(fx) && Owner(ownedEffects, fx) == ownedEffects.end())
      throw Error("Timeline: Null effect pointer at index.");

  // The effect whose state is set up may be one that goes: hand its state back first.
  PopCurrentStates();
  const std::uint32_t shown = now;

  // The new table owns the effects it names: the running ones it took over and those created
  // for it. Whatever the running table held beyond that is dropped after the swap.
  std::vector<std::unique_ptr<FX>> created = draft.TakeCreated();
  std::vector<std::unique_ptr<FX>> owned;
  for (FX* fx : draft.GetEffects()) {
    std::vector<std::unique_ptr<FX>>& from = Owner(created, fx) != created.end() ? created : ownedEffects;
    auto it = Owner(from, fx);
    owned.push_back(std::move(*it));
    from.erase(it);
  }
  std::vector<std::unique_ptr<FX>> dropped = std::move(ownedEffects);
  ownedEffects = std::move(owned);
  effects.fill(nullptr);
  effectCount = static_cast<std::uint32_t>(ownedEffects.size());
  for (std::uint32_t i = 0; i < effectCount; ++i) effects[i] = ownedEffects[i].get();
  loadedCount = effectCount;

  blocks = draft.TakeBlocks();
  soloBlock = -1;  // an effect shown alone from the menu gives way to the new sequence
  audioBlock = draft.GetAudioBlock();
  length = draft.GetLength();
  if (currentBlock >= blocks.size()) currentBlock = 0;

  // The music: the same entry plays on untouched; another one, or none, takes over the clock
  // at the time shown. The old stream goes first: the sound system plays one music at a time.
  if (draft.GetMusicName().empty() && stream) {
    CloseStream();
    AnchorClock(shown);
  } else if (music) {
    CloseStream();
    stream = std::move(music);
    musicName = draft.GetMusicName();
    AnchorClock(shown);
  }
  dropped.clear();

  // A shorter sequence: the time stops at its new end instead of starting over.
  if (now > length) SeekTo(length);
}

void Timeline::AnchorClock(std::uint32_t t) {
  now = t;
  offset = 0;
  if (stream) {
    // The clock reads the stream position: the stream stands at t, playing unless paused.
    startTick = 0;
    pauseMark = t;
    stream->SetTime(t);
    streamStarted = true;
    if (!paused && !stream->Play()) {
      Sys().MessageBox(stream->LastErrorText(), "Error!", MB_OK);
      CloseStream();
      AnchorClock(t);
    }
    return;
  }
  // The tick clock: elapsed time 0 from now on, the shown time carried by the offset. Paused,
  // the pause began now with nothing paused before it.
  const std::uint32_t tick = Sys().TimeGetTime();
  startTick = tick;
  offset = static_cast<std::int32_t>(t);
  pauseMark = paused ? tick : 0;
}
