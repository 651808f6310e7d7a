// zephkit edl dump: shows what the player makes of a sequence.
//
// The sequence is parsed exactly as the player's loader does it and the registry's effects
// are constructed (with a stand-in window), but nothing else happens: no window, no sound
// device, no effect data.
// The music named by the audio block is not opened (so the timeline's length does not grow
// to the music's length; the 4 s rule of the audio block still applies).
//
// Standard output gets tab-separated lines only:
//   block  index  audio|effect  parameter  mode  track  start  end  stream-start  stream-end
//          fade-in  fade-out  level  looped          (the audio block's parameter is the music)
//   effect index  name  parameter  length-ms  mode-count  mode   (one per distinct effect)
//   length ms
// The loader's own progress lines (the script's banners, the "New:" lines) go to standard error.
#include <cstdio>
#include <memory>
#include <string>

#include "Commands.h"
#include "FileUtil.h"
#include "fx/EffectHost.h"
#include "fx/FX.h"
#include "resources/Slacker.h"
#include "sequence/EDLLoader.h"
#include "timeline/Timeline.h"

namespace {

// The effects are constructed as the player constructs them, and some refuse to be made
// without a window: they get this one, an 800 x 600 window with the wide scope that never
// draws.
class InspectionHost final : public EffectHost {
 public:
  int GetWidth() const override { return 800; }
  int GetHeight() const override { return 600; }
  std::uint32_t GetScopeWidth() const override { return 800; }
  std::uint32_t GetScopeHeight() const override { return 340; }
  void RestoreScopeViewport() override {}
  std::uint32_t GetTime() const override { return 0; }
  void ShowMessage(const char*) override {}
};

const char kUsage[] =
    "usage: zephkit edl dump FILE\n"
    "       zephkit edl dump --pack PACK --entry NAME\n"
    "\n"
    "Parses a sequence as the player does (effects constructed, no window, no music opened) and\n"
    "prints tab-separated lines: one 'block' line per block (index, 'audio' or the effect,\n"
    "parameter, mode, track, start, end, stream start, stream end, fade-in, fade-out, level,\n"
    "looped), one 'effect' line per distinct effect (index, name, parameter, length in ms, mode\n"
    "count, mode) and a last 'length' line with the timeline length in ms. The loader's own\n"
    "progress lines go to standard error (-q: nowhere).\n";

const char* OrEmpty(const char* text) { return text ? text : ""; }

int Dump(const Args& args) {
  std::string packPath, entry;
  std::vector<std::string> files;
  CommandLine line("zephkit", "edl dump", kUsage);
  line.Value("--pack", &packPath).Value("--entry", &entry).Positionals(&files);
  if (!line.Parse(args)) return 0;
  if (files.size() > 1) throw UsageError("edl dump", "more than one sequence given");
  const std::string file = files.empty() ? std::string() : files[0];
  const bool fromPack = !packPath.empty() || !entry.empty();
  if (fromPack && (packPath.empty() || entry.empty() || !file.empty()))
    throw UsageError("edl dump", "give either FILE or both --pack PACK and --entry NAME");
  if (!fromPack && file.empty()) throw UsageError("edl dump", "no sequence given");

  std::unique_ptr<Slacker> pack;
  if (fromPack) {
    pack = std::make_unique<Slacker>(false);
    pack->Open(packPath.c_str());
  } else if (const int e = Unreadable(file)) {
    throw Error("edl dump: cannot open \"" + file + "\"", "", Error::ReasonOf(e));
  }

  Timeline timeline;
  InspectionHost host;
  EDLLoader loader;
  loader.SetOpenMusic(false);
  {
    LoadingOutput output(line.Quiet());
    loader.SetConsole(output.Console());
    loader.LoadEDL(fromPack ? entry.c_str() : file.c_str(), &timeline, pack.get(), &host);
  }

  const std::int32_t audioBlock = timeline.GetAudioBlock();
  for (std::uint32_t i = 0; i < timeline.GetBlockCount(); ++i) {
    const TimelineBlock* b = timeline.GetBlock(i);
    const bool audio = audioBlock >= 0 && static_cast<std::uint32_t>(audioBlock) == i;
    const std::string name = audio ? "audio" : (b->effect ? OrEmpty(b->effect->GetName()) : "");
    const std::string parameter =
        audio ? loader.GetMusicName() : (b->effect ? OrEmpty(b->effect->GetParameter()) : "");
    std::printf("block\t%u\t%s\t%s\t%u\t%d\t%u\t%u\t%u\t%u\t%u\t%u\t%g\t%d\n", i, name.c_str(), parameter.c_str(),
                b->mode, b->track, b->start, b->end, b->streamStart, b->streamEnd, b->fadeIn, b->fadeOut, b->level,
                b->looped ? 1 : 0);
  }
  for (std::uint32_t i = 0; i < timeline.GetEffectCount(); ++i) {
    const FX* fx = timeline.GetEffect(i);
    std::printf("effect\t%u\t%s\t%s\t%d\t%u\t%u\n", i, OrEmpty(fx->GetName()), OrEmpty(fx->GetParameter()),
                fx->GetLength(), fx->GetModeCount(), fx->GetMode());
  }
  std::printf("length\t%u\n", timeline.GetLength());
  return 0;  // main sees that everything printed reached standard output
}

}  // namespace

int EdlCommand(const Args& args) {
  if (args.empty()) throw UsageError("edl", "no action given: dump");
  if (AnswersHelp(args[0], kUsage)) return 0;
  if (args[0] == "dump") return Dump(Args(args.begin() + 1, args.end()));
  throw UsageError("edl", "unknown action \"" + args[0] + "\"");
}
