// Live reload of the production's files in the developer viewer: effects made anew from the
// registry and loaded from the changed data take the place of the running ones, and a new
// stream of the music that of the running one, without touching the time shown.
#include <algorithm>
#include <utility>

#include "base/Error.h"
#include "fx/FX.h"
#include "resources/Slacker.h"
#include "sequence/Registry.h"
#include "timeline/Timeline.h"

// While a sequence is read, every entry the pack finds is noted; the effect added next takes
// those its constructor looked up.
Timeline::Listening::Listening(Timeline& t, Slacker* p) : timeline(t), pack(p) {
  timeline.pendingLookups.clear();
  if (pack)
    pack->SetFindObserver([this](const Packfile& e) { timeline.pendingLookups.insert(FoldEntryName(e.GetName())); });
}

Timeline::Listening::~Listening() {
  if (pack) pack->SetFindObserver({});
  timeline.pendingLookups.clear();
}

void Timeline::LoadEffect(FX* effect) {
  // What the constructor looked up stays the effect's (AddEffect gave it).
  std::set<std::string>& entries = loadedEntries[effect];
  if (!pack) {
    effect->Load(nullptr);
    return;
  }
  // The effect's lookups are its entries, the loading screen's and the loader's are not: the
  // observer only listens while the effect loads.
  struct Listening {
    Slacker& pack;
    ~Listening() { pack.SetFindObserver({}); }
  } listening{*pack};
  pack->SetFindObserver([&entries](const Packfile& entry) { entries.insert(FoldEntryName(entry.GetName())); });
  effect->Load(nullptr);
}

const std::set<std::string>* Timeline::EntriesOf(const FX* effect) const {
  const auto it = loadedEntries.find(effect);
  return it == loadedEntries.end() ? nullptr : &it->second;
}

std::vector<FX*> Timeline::EffectsUsing(const std::set<std::string>& entries) const {
  std::vector<FX*> users;
  for (std::uint32_t i = 0; i < effectCount; ++i) {
    const std::set<std::string>* used = EntriesOf(effects[i]);
    if (!used) continue;
    for (const std::string& name : entries)
      if (used->count(name)) {
        users.push_back(effects[i]);
        break;
      }
  }
  return users;
}

void Timeline::ReplaceEffects(const std::vector<FX*>& running, EffectHost* host) {
  // Made and loaded first, each in the plain state effects load in; nothing running changes
  // until all of them have.
  PopCurrentStates();
  std::vector<std::unique_ptr<FX>> made;
  std::map<const FX*, std::set<std::string>> recorded;
  for (FX* old : running) {
    const char* name = old->GetName() ? old->GetName() : "";
    const char* parameter = old->GetParameter() ? old->GetParameter() : " ";
    EffectFactory factory = FindEffectFactory(name);
    std::unique_ptr<FX> fresh;
    std::set<std::string> constructed;
    {
      // The constructor's lookups count as the effect's, as when the sequence made it.
      struct Listening {
        Slacker* pack;
        ~Listening() {
          if (pack) pack->SetFindObserver({});
        }
      } listening{pack};
      if (pack)
        pack->SetFindObserver([&constructed](const Packfile& e) { constructed.insert(FoldEntryName(e.GetName())); });
      fresh = factory ? factory(name, parameter, host, pack) : nullptr;
    }
    if (!fresh) throw Error("Timeline: The effect '" + std::string(name) + "' cannot be made again.");
    loadedEntries[fresh.get()] = constructed;
    fresh->SetParameter(parameter);
    LoadEffect(fresh.get());
    recorded[fresh.get()] = std::move(loadedEntries[fresh.get()]);
    loadedEntries.erase(fresh.get());
    if (old->GetMode() >= 1 && old->GetMode() <= fresh->GetModeCount()) fresh->SetMode(old->GetMode());
    made.push_back(std::move(fresh));
  }
  // A block must still be drawable by the new effect (a scene with fewer cameras has fewer
  // modes): checked on copies of the blocks that point at the new effects.
  std::vector<std::unique_ptr<TimelineBlock>> check;
  for (const std::unique_ptr<TimelineBlock>& b : blocks) {
    auto copy = std::make_unique<TimelineBlock>(*b);
    for (std::size_t k = 0; k < running.size(); ++k)
      if (copy->effect == running[k]) copy->effect = made[k].get();
    check.push_back(std::move(copy));
  }
  CheckBlocks(check);

  std::vector<std::unique_ptr<FX>> dropped;
  for (std::size_t k = 0; k < running.size(); ++k) {
    FX* old = running[k];
    FX* fresh = made[k].get();
    for (std::uint32_t i = 0; i < effectCount; ++i)
      if (effects[i] == old) effects[i] = fresh;
    for (const std::unique_ptr<TimelineBlock>& b : blocks)
      if (b->effect == old) b->effect = fresh;
    auto owner = std::find_if(ownedEffects.begin(), ownedEffects.end(),
                              [old](const std::unique_ptr<FX>& e) { return e.get() == old; });
    if (owner != ownedEffects.end()) {
      dropped.push_back(std::move(*owner));
      *owner = std::move(made[k]);
    }
    loadedEntries.erase(old);
    loadedEntries[fresh] = std::move(recorded[fresh]);
  }
  dropped.clear();
}

void Timeline::ReplaceMusic(std::unique_ptr<MusicStream> music) {
  if (!music) return;
  const std::uint32_t shown = now;
  const std::string name = musicName;
  // The old stream goes first: the sound system plays one music at a time.
  CloseStream();
  stream = std::move(music);
  musicName = name;
  AnchorClock(shown);
}
