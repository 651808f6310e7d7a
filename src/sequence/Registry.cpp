/*
 * Maps effect names to functions that construct the effects. Small template adapters give
 * constructors with different arguments one common signature, so a constant table can hold them
 * all. Lookup goes through a changeable list of test entries first and then the table, and
 * CreateEffect builds on that lookup.
 */
#include "sequence/Registry.h"

#include <cstring>
#include <utility>

#include "fx/FX.h"
#include "fxclouds/FXClouds.h"
#include "fxfilm/FXFilm.h"
#include "fxgrid/FXGrid.h"
#include "fxnbody/FXNbody.h"
#include "fxparticles/FXParticles.h"
#include "fxplayer/FXPlayer.h"
#include "fxplayer/ProductionPlayer.h"
#include "fxstory/FXStory.h"
#include "fxsubtitler/FXSubtitler.h"
#include "fxwavelet/FXWavelet.h"
#include "fxwobbler/FXWobbler.h"

namespace {

struct RegistryEntry {
  const char* name;
  EffectFactory factory;
};

// Adapters from the factory signature to each constructor's own arguments.
// (Each effect class joins the table below with one line once it exists.)
template <class T>
[[maybe_unused]] std::unique_ptr<FX> WithNothing(const char*, const char*, EffectHost*, Slacker*) {
  // Unnamed parameters are the ones the constructor does not take; the new object's pointer
  // converts to one that owns it as an FX.
  return std::make_unique<T>();
}
template <class T>
[[maybe_unused]] std::unique_ptr<FX> WithPack(const char*, const char*, EffectHost*, Slacker* pack) {
  return std::make_unique<T>(pack);
}
template <class T>
[[maybe_unused]] std::unique_ptr<FX> WithWindowPack(const char*, const char*, EffectHost* host, Slacker* pack) {
  return std::make_unique<T>(host, pack);
}
template <class T>
[[maybe_unused]] std::unique_ptr<FX> WithAll(const char* name, const char* parameter, EffectHost* host,
                                             Slacker* pack) {
  return std::make_unique<T>(name, parameter, host, pack);
}
template <class T>
[[maybe_unused]] std::unique_ptr<FX> WithNameParameterPack(const char* name, const char* parameter, EffectHost*,
                                                           Slacker* pack) {
  return std::make_unique<T>(name, parameter, pack);
}
template <class T>
[[maybe_unused]] std::unique_ptr<FX> WithNameParameter(const char* name, const char* parameter, EffectHost*,
                                                       Slacker*) {
  return std::make_unique<T>(name, parameter);
}

// The fixed table, terminated by a null entry.
const RegistryEntry kRegistry[] = {
    {"Clouds", &WithNothing<FXClouds>},
    {"Grid", &WithPack<FXGrid>},
    {"Wobbler", &WithNameParameterPack<FXWobbler>},
    {"Particles", &WithWindowPack<FXParticles>},
    {"Subtitler", &WithWindowPack<FXSubtitler>},
    {"Nbody", &WithWindowPack<FXNbody>},
    {"Film", &WithWindowPack<FXFilm>},
    {"Story", &WithWindowPack<FXStory>},
    {"Wavelet", &WithNameParameterPack<FXWavelet>},
    {"Player", &WithAll<FXPlayer>},
    {"Player_QOR", &WithAll<ProductionPlayer>},
    {nullptr, nullptr},
};

// The list is built on the first call, so it is ready even when another file's static initialiser
// registers an effect.
std::vector<std::pair<std::string, EffectFactory>>& TestEntries() {
  static std::vector<std::pair<std::string, EffectFactory>> entries;
  return entries;
}

}  // namespace

// A test entry hides a table entry of the same name, since the first match wins. Its factory is
// returned as stored, even when that is null.
EffectFactory FindEffectFactory(const char* name) {
  if (!name) return nullptr;
  for (const auto& entry : TestEntries())
    if (entry.first == name) return entry.second;
  // The walk stops at the entry with a null name, so that entry must stay last; an effect placed
  // after it would not be found.
  for (const RegistryEntry* e = kRegistry; e->name; ++e)
    if (std::strcmp(e->name, name) == 0) return e->factory;
  return nullptr;
}

// The arguments reach the factory unchanged, and the caller owns the effect returned.
std::unique_ptr<FX> CreateEffect(const char* name, const char* parameterText, EffectHost* host, Slacker* pack) {
  EffectFactory factory = FindEffectFactory(name);
  if (!factory) return nullptr;
  return factory(name, parameterText, host, pack);
}

// Test entries are left out, so a name can be found by FindEffectFactory and still be absent here.
std::vector<std::string> RegisteredEffectNames() {
  std::vector<std::string> names;
  for (const RegistryEntry* e = kRegistry; e->name; ++e) names.emplace_back(e->name);
  return names;
}

void RegisterEffectForTests(const char* name, EffectFactory factory) {
  if (!name) return;
  // Replacing in place keeps each name in the list at most once. The list holds its own copy of
  // the name, so the caller's text need not outlive the call.
  for (auto& entry : TestEntries())
    if (entry.first == name) {
      entry.second = factory;
      return;
    }
  TestEntries().emplace_back(name, factory);
}

void ClearEffectsForTests() { TestEntries().clear(); }
