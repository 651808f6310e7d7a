// The effect registry: the fixed table of effect classes the sequence loader creates by the
// name a sequence gives them ("Film", "Player", ...). Names are exact and case-sensitive.
#pragma once

#include <memory>
#include <string>
#include <vector>

class FX;
class Slacker;
class EffectHost;

// Creates one effect. effectName is the name from the sequence, parameterText the parameter
// the loader built for it (a pack entry name, or " "); host and pack may be null.
using EffectFactory = std::unique_ptr<FX> (*)(const char* effectName, const char* parameterText,
                                              EffectHost* host, Slacker* pack);

// The factory registered under name, or null for a name the registry does not know.
EffectFactory FindEffectFactory(const char* name);
// Creates the effect registered under name; null for an unknown name.
std::unique_ptr<FX> CreateEffect(const char* name, const char* parameterText, EffectHost* host, Slacker* pack);
// The registered names, in table order.
std::vector<std::string> RegisteredEffectNames();

// ---- for tests only ----
// Adds (or replaces) a test-only effect; test entries are looked up before the fixed table.
void RegisterEffectForTests(const char* name, EffectFactory factory);
// Removes every test-only effect.
void ClearEffectsForTests();
