// Loading a real scene, MotionCaptureROM.ase of the ASE corpus (1.1 MB of text: 26 meshes,
// 1358 frames, 30 sampled tracks), into a scene ready to draw, beside the Open Asset Import
// Library's import of the same file.
//
// Ours is what the player does minus the GL uploads: LoadASE (the embedded script parses the
// text into a tree, the builder walks the tree into the scene and bakes every track), then the
// face and vertex normals of every mesh. The library's is Importer::ReadFile with no
// post-processing steps (its reader builds meshes, materials, nodes and animation channels).
//
// The floor of a parse in Perl is Perl itself reading the file's lines: the embedded
// interpreter (a fresh copy of a compiled script, as every load gets) reading the file and
// running one loop over its lines with one regular-expression match per line, the match of
// the scene script's tag.
//
// BM_LoadVsFloorAndAssimp times all three in each iteration and reports ours_ms, floor_ms,
// assimp_ms and the ratios "ours/floor" (goal: at most 2) and "ours/assimp". BM_ScriptOnly runs
// only the script on the file, so the share of the parse and of the tree walk (BM_Load minus
// BM_ScriptOnly) can be read off; BM_TrackRecords makes and releases the scene's track records
// without keys, and BM_Normals times the normals of the loaded scene on their own.
//
// The loaders' progress lines go to standard error, which is muted while a benchmark runs.
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ase/ASELoader.h"
#include "ase/LoadASEScript.h"
#include "perl/PerlHost.h"
#include "scene/Scene.h"
#include "scene/Track.h"

namespace {

const std::string kFile = std::string(ZEPH_ASE_CORPUS) + "/MotionCaptureROM.ase";

// Standard error to /dev/null for the lifetime of the object.
class MutedStderr {
 public:
  MutedStderr() : saved(dup(2)) {
    std::fflush(stderr);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 2);
      close(null);
    }
  }
  ~MutedStderr() {
    std::fflush(stderr);
    if (saved >= 0) {
      dup2(saved, 2);
      close(saved);
    }
  }
  MutedStderr(const MutedStderr&) = delete;
  MutedStderr& operator=(const MutedStderr&) = delete;

 private:
  int saved;
};

bool HaveFile(benchmark::State& state) {
  if (std::FILE* f = std::fopen(kFile.c_str(), "rb")) {
    std::fclose(f);
    return true;
  }
  state.SkipWithError(("no " + kFile).c_str());
  return false;
}

void Normals(Scene& scene) {
  auto prepare = [](Mesh* mesh) {
    if (!mesh) return;
    mesh->ComputeFaceNormals();
    mesh->ComputeVertexNormals();
  };
  for (auto& mesh : scene.meshes) prepare(mesh.get());
  for (auto& group : scene.groups)
    if (group)
      for (auto& mesh : group->meshes) prepare(mesh.get());
}

// The scene loaded and its normals computed; returns its mesh count.
std::uint32_t LoadOurs() {
  Scene scene;
  ASELoader loader;
  loader.SetConsole(PerlHost::Console::StdErr);
  loader.LoadASE(kFile.c_str(), &scene, nullptr);
  Normals(scene);
  return scene.meshCount;
}

// The library's import; returns its mesh count (0 when it failed).
unsigned LoadAssimp() {
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(kFile, 0);
  return scene ? scene->mNumMeshes : 0;
}

// Perl reading the file's lines: the file read whole as the scene script reads it, split into
// lines, and the tag match on each; the count of tagged lines is left in @main::lines.
const char kFloorScript[] =
    "our @lines = (0);\n"
    "my ($name) = @ARGV;\n"
    "open(my $in, '<', $name) or die \"Error opening $name: $!\\n\";\n"
    "binmode $in;\n"
    "my $text = do { local $/; <$in> };\n"
    "close($in);\n"
    "foreach my $line (split /\\n/, $text) {\n"
    "    $lines[0]++ if $line =~ /\\*([A-Za-z0-9_]+)\\s*(.*)\\z/s;\n"
    "}\n";

// The floor once; returns the number of tagged lines (0 when the script did not run).
std::int64_t RunFloor() {
  PerlHost host;
  host.SetConsole(PerlHost::Console::StdErr);
  std::int64_t lines = 0;
  if (host.RunScript(kFloorScript, kFile, ""))
    if (AV* counted = host.GetArray("main::lines")) lines = host.IntOf(host.ArrayElement(counted, 0));
  host.CloseInterpreter();
  return lines;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_LoadVsFloorAndAssimp(benchmark::State& state) {
  if (!HaveFile(state)) return;
  MutedStderr muted;
  double ours = 0.0, floor = 0.0, theirs = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(LoadOurs());
    const auto t1 = std::chrono::steady_clock::now();
    const std::int64_t lines = RunFloor();
    const auto t2 = std::chrono::steady_clock::now();
    const unsigned meshes = LoadAssimp();
    const auto t3 = std::chrono::steady_clock::now();
    if (meshes == 0) {
      state.SkipWithError("the Open Asset Import Library did not read the file");
      return;
    }
    if (lines == 0) {
      state.SkipWithError("the floor's loop did not run");
      return;
    }
    ours += Seconds(t1 - t0);
    floor += Seconds(t2 - t1);
    theirs += Seconds(t3 - t2);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1000.0 * ours / n;
  state.counters["floor_ms"] = 1000.0 * floor / n;
  state.counters["assimp_ms"] = 1000.0 * theirs / n;
  state.counters["ours/floor"] = ours / floor;
  state.counters["ours/assimp"] = ours / theirs;
}
BENCHMARK(BM_LoadVsFloorAndAssimp)->Unit(benchmark::kMillisecond)->MinTime(5.0);

// The floor alone.
void BM_PerlFloor(benchmark::State& state) {
  if (!HaveFile(state)) return;
  MutedStderr muted;
  for (auto _ : state) benchmark::DoNotOptimize(RunFloor());
}
BENCHMARK(BM_PerlFloor)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
  if (!HaveFile(state)) return;
  MutedStderr muted;
  for (auto _ : state) benchmark::DoNotOptimize(LoadOurs());
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_Assimp(benchmark::State& state) {
  if (!HaveFile(state)) return;
  MutedStderr muted;
  for (auto _ : state) benchmark::DoNotOptimize(LoadAssimp());
}
BENCHMARK(BM_Assimp)->Unit(benchmark::kMillisecond);

// The parse alone: the script turns the file into its tree; nothing reads the tree.
void BM_ScriptOnly(benchmark::State& state) {
  if (!HaveFile(state)) return;
  MutedStderr muted;
  for (auto _ : state) {
    PerlHost host;
    host.SetConsole(PerlHost::Console::StdErr);
    benchmark::DoNotOptimize(host.RunScript(g_strLOADASEPL, kFile, ""));
    host.CloseInterpreter();
  }
}
BENCHMARK(BM_ScriptOnly)->Unit(benchmark::kMillisecond);

// The track records alone: the scene's 30 tracks of 1358 frames (one record per frame, about
// 7 MB in all) made and released, as every load makes them before any key is set.
void BM_TrackRecords(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::unique_ptr<Track>> tracks;
    for (int i = 0; i < 30; ++i) tracks.push_back(std::make_unique<Track>(50, 1358, kTrackRotation));
    benchmark::DoNotOptimize(tracks.data());
  }
}
BENCHMARK(BM_TrackRecords)->Unit(benchmark::kMillisecond);

void BM_Normals(benchmark::State& state) {
  if (!HaveFile(state)) return;
  MutedStderr muted;
  Scene scene;
  ASELoader loader;
  loader.SetConsole(PerlHost::Console::StdErr);
  loader.LoadASE(kFile.c_str(), &scene, nullptr);
  for (auto _ : state) {
    Normals(scene);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Normals)->Unit(benchmark::kMillisecond);

}  // namespace
