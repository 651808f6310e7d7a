/*
 * Gathers a sequence into blocks and an effect list, reusing effects that are already running
 * where name and parameter match. ReadSequenceDraft hands the draft to the loader as its target;
 * the loader allocates blocks, then looks up each effect and adds one only on a miss. The effect
 * list holds plain pointers to reused and new effects alike, but only the new ones are owned here,
 * so running effects must outlive the draft's use of them.
 */
#include "sequence/SequenceDraft.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/Error.h"
#include "fx/FX.h"
#include "sequence/EDLLoader.h"

namespace {

// Slots of the timeline's effect table.
constexpr std::size_t kMaxEffects = 256;

// The rule of the timeline's FindEffect: exact name, and exact parameter unless none is asked.
bool Matches(const FX* fx, const char* name, const char* parameter) {
  if (!fx || !fx->GetName() || std::strcmp(fx->GetName(), name) != 0) return false;
  if (!parameter || parameter[0] == '\0') return true;
  return fx->GetParameter() && std::strcmp(fx->GetParameter(), parameter) == 0;
}

}  // namespace

SequenceDraft::SequenceDraft(std::vector<FX*> r, MusicLength m, Added a)
    : running(std::move(r)), musicLength(std::move(m)), added(std::move(a)) {}

void SequenceDraft::AllocateBlocks(std::uint32_t n) {
  // Destroys the earlier blocks, so pointers obtained from GetBlock before this call are no longer
  // valid.
  blocks.clear();
  blocks.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) blocks.push_back(std::make_unique<TimelineBlock>());
}

TimelineBlock* SequenceDraft::GetBlock(std::uint32_t i) {
  if (i >= blocks.size()) throw Error("Timeline: Invalid block index.");
  return blocks[i].get();
}

FX* SequenceDraft::FindEffect(const char* name, const char* parameter) {
  if (!name) return nullptr;
  for (FX* fx : effects)
    if (Matches(fx, name, parameter)) return fx;
  // A reused effect joins the draft's list, so the next lookup finds it in the loop above and it
  // takes one slot only.
  for (FX* fx : running) {
    if (!Matches(fx, name, parameter)) continue;
    if (effects.size() >= kMaxEffects) throw Error("Timeline: Too many effects (at most 256).");
    effects.push_back(fx);
    return fx;
  }
  return nullptr;
}

FX* SequenceDraft::AddEffect(std::unique_ptr<FX> effect) {
  if (effects.size() >= kMaxEffects) throw Error("Timeline: Too many effects (at most 256).");
  // The plain pointer is taken before the move below empties the owner.
  FX* fx = effect.get();
  effects.push_back(fx);
  created.push_back(std::move(effect));
  if (added) added(fx);
  return fx;
}

bool SequenceDraft::IsCreated(const FX* effect) const {
  return std::any_of(created.begin(), created.end(),
                     [effect](const std::unique_ptr<FX>& c) { return c.get() == effect; });
}

void SequenceDraft::OpenStream(const char* name, Slacker* pack) {
  musicName = name ? name : "";
  // As when a stream is attached: the production lasts at least as long as its music.
  const std::uint32_t music = musicLength ? musicLength(musicName.c_str(), pack) : 0;
  // Music can only lengthen the draft: 60000 replaces 50000, while without a callback the 0
  // changes nothing.
  if (music > length) length = music;
}

void SequenceDraft::SetAudioBlock(std::int32_t i) {
  // Here -1 means no audio block yet; a second one throws and the first index stays.
  if (audioBlock != -1) throw Error("Timeline: Only one audio track is allowed.");
  audioBlock = i;
}

std::unique_ptr<SequenceDraft> ReadSequenceDraft(const std::string& text, std::vector<FX*> running, Slacker* pack,
                                                 EffectHost* host, SequenceDraft::MusicLength musicLength,
                                                 SequenceDraft::Added added) {
  auto draft = std::make_unique<SequenceDraft>(std::move(running), std::move(musicLength), std::move(added));
  EDLLoader loader;
  // If loading throws, the draft is destroyed together with the effects it created, so pointers
  // already passed to the added callback no longer point to live objects.
  loader.LoadEDLText(text, draft.get(), pack, host);
  return draft;
}
