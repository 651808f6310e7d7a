// Cost of baking keyframe tracks and of evaluating scene nodes per frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "scene/SceneNode.h"

namespace {

// Two builders make unbaked four-key tracks, one of vectors and one of rotations. The bake
// benchmarks build a new track in each iteration with the clock paused, then time its baking. The
// node benchmark bakes three tracks once in a model node, copies that node, and times evaluation
// alone.
constexpr std::uint32_t kFrames = 10000;

std::unique_ptr<Track> PositionTrack(std::uint32_t frames) {
  auto t = std::make_unique<Track>(4, frames, kTrackVector);
  // The last key sits at frames - 1 because frames count from 0: 10000 frames give keys at 0,
  // 3333, 6666 and 9999. Fewer than 4 frames would make keys coincide.
  const std::uint32_t keyFrames[4] = {0, frames / 3, 2 * frames / 3, frames - 1};
  const Vector values[4] = {Vector(0, 0, 0), Vector(10, 5, -3), Vector(-4, 8, 2), Vector(6, -2, 9)};
  for (std::uint32_t i = 0; i < 4; ++i) {
    TrackFrame& r = t->SetKey(i, keyFrames[i]);
    r.value = values[i];
    r.tension = 0.2f;
    r.continuity = -0.1f;
    r.bias = 0.3f;
    r.easeFrom = 0.25f;
    r.easeTo = 0.25f;
  }
  return t;
}

std::unique_ptr<Track> RotationTrack(std::uint32_t frames) {
  auto t = std::make_unique<Track>(4, frames, kTrackRotation);
  const std::uint32_t keyFrames[4] = {0, frames / 3, 2 * frames / 3, frames - 1};
  // Each axis has unit length, for example 0.36² + 0.48² + 0.8² = 1.
  const float axes[4][3] = {{0, 1, 0}, {0.6f, 0.8f, 0}, {0, 0, 1}, {0.36f, 0.48f, 0.8f}};
  const float angles[4] = {0.0f, 0.8f, 1.2f, -0.5f};
  Quaternion accumulated = Quaternion::identity();
  for (std::uint32_t i = 0; i < 4; ++i) {
    TrackFrame& r = t->SetKey(i, keyFrames[i]);
    const Quaternion own = Quaternion::fromAxisAngle(axes[i][0], axes[i][1], axes[i][2], angles[i]);
    // Key i holds the product of its own turn and those before it, newest on the left, while
    // axisAngle keeps only the key's own turn.
    accumulated = own * accumulated;
    r.rotation = accumulated;
    r.axisAngle[0] = axes[i][0];
    r.axisAngle[1] = axes[i][1];
    r.axisAngle[2] = axes[i][2];
    r.axisAngle[3] = angles[i];
    r.tension = 0.1f;
  }
  return t;
}

void BM_BakePositionTrack(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto t = PositionTrack(kFrames);
    state.ResumeTiming();
    t->Bake();
    benchmark::DoNotOptimize(t->GetFrame(kFrames / 2).value.x);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_BakePositionTrack)->Unit(benchmark::kMicrosecond);

void BM_BakeRotationTrack(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto t = RotationTrack(kFrames);
    state.ResumeTiming();
    t->Bake();
    benchmark::DoNotOptimize(t->GetFrame(kFrames / 2).rotation.w);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_BakeRotationTrack)->Unit(benchmark::kMicrosecond);

// 1 000 nodes, each with a baked position, rotation and scale track, evaluated at one frame.
void BM_EvaluateNodes(benchmark::State& state) {
  constexpr std::uint32_t kNodeFrames = 600;
  std::vector<SceneNode> nodes(1000);
  SceneNode model;
  model.scale = {1, 1, 1};
  model.positionTrack = PositionTrack(kNodeFrames);
  model.rotationTrack = RotationTrack(kNodeFrames);
  model.scaleTrack = PositionTrack(kNodeFrames);
  // Baking before the copy loop means one bake serves all 1000 nodes.
  model.BakeTracks();
  for (SceneNode& n : nodes) n = model;
  std::uint32_t frame = 0;
  for (auto _ : state) {
    for (SceneNode& n : nodes) n.Evaluate(frame);
    benchmark::DoNotOptimize(nodes.back().position[0]);
    // 7 and 600 share no factor, so all 600 frames come up before one repeats; 595 wraps to 2.
    frame = (frame + 7) % kNodeFrames;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(nodes.size()));
}
BENCHMARK(BM_EvaluateNodes)->Unit(benchmark::kMicrosecond);

}  // namespace
