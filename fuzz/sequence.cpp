// The sequence loader on arbitrary text, through the embedded sequence script, into a target
// of its own. The registry's names create stand-in effects, so only the loader is exercised
// (effects read their own data files, fuzzed apart).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "base/Error.h"
#include "fx/FX.h"
#include "sequence/EDLLoader.h"
#include "sequence/Registry.h"
#include "sequence/Sequence.h"

namespace {

class StandIn : public FX {
 public:
  explicit StandIn(const char* name) { SetName(name); }
  void Load(const char*) override {}
  void SetStates() override {}
  void SetProjection(std::uint32_t, std::uint32_t) override {}
  void Render(std::uint32_t) override {}
};

std::unique_ptr<FX> MakeStandIn(const char* name, const char*, EffectHost*, Slacker*) {
  return std::make_unique<StandIn>(name);
}

// What the timeline does with a sequence, with the same refusals.
class Target : public SequenceTarget {
 public:
  void AllocateBlocks(std::uint32_t n) override { blocks.assign(n, TimelineBlock()); }
  TimelineBlock* GetBlock(std::uint32_t i) override {
    if (i >= blocks.size()) throw Error("Target: Invalid block index.");
    return &blocks[i];
  }
  FX* FindEffect(const char* name, const char* parameter) override {
    for (const auto& e : effects) {
      if (std::string(e->GetName()) != name) continue;
      const char* own = e->GetParameter();
      if (!parameter || !*parameter || std::string(own ? own : "") == parameter) return e.get();
    }
    return nullptr;
  }
  FX* AddEffect(std::unique_ptr<FX> effect) override {
    if (effects.size() >= 256) throw Error("Target: Too many effects.");
    effects.push_back(std::move(effect));
    return effects.back().get();
  }
  void OpenStream(const char*, Slacker*) override {}
  void SetAudioBlock(std::int32_t i) override {
    if (audio >= 0) throw Error("Target: Second audio block.");
    audio = i;
  }
  std::uint32_t GetLength() const override { return length; }
  void SetLength(std::uint32_t ms) override { length = ms; }

 private:
  std::vector<TimelineBlock> blocks;
  std::vector<std::unique_ptr<FX>> effects;
  std::int32_t audio = -1;
  std::uint32_t length = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const std::string& name : RegisteredEffectNames()) RegisterEffectForTests(name.c_str(), &MakeStandIn);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile file("sequence");
  static EDLLoader loader;
  Target target;
  try {
    loader.LoadEDL(file.Write(data, size).c_str(), &target, nullptr, nullptr);
  } catch (const Error&) {
  }
  if (loader.HasInterpreter()) __builtin_trap();  // every load ends its interpreter
  return 0;
}
