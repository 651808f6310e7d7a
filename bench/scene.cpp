// Cost of preparing a scene mesh: the vertex normals of a 20 000-vertex mesh, computed once
// per mesh when a scene is prepared (goal: well under a second).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "scene/Scene.h"

namespace {

constexpr std::uint32_t kVertices = 20000;

// A wavy sheet of 100 x 200 vertices, two triangles per cell: indices shared as a smooth
// surface exports them.
Mesh SharedSheet() {
  Mesh m;
  constexpr std::uint32_t cols = 100, rows = kVertices / cols;
  for (std::uint32_t r = 0; r < rows; ++r)
    for (std::uint32_t c = 0; c < cols; ++c) {
      MeshVertex v;
      v.position = {static_cast<float>(c), static_cast<float>(r), std::sin(c * 0.3f) * std::cos(r * 0.2f)};
      m.vertices.push_back(v);
    }
  for (std::uint32_t r = 0; r + 1 < rows; ++r)
    for (std::uint32_t c = 0; c + 1 < cols; ++c) {
      const std::uint32_t a = r * cols + c, b = a + 1, d = a + cols, e = d + 1;
      MeshFace f;
      f.vertex = {a, b, e};
      m.faces.push_back(f);
      f.vertex = {a, e, d};
      m.faces.push_back(f);
    }
  m.vertexCount = static_cast<std::uint32_t>(m.vertices.size());
  m.faceCount = static_cast<std::uint32_t>(m.faces.size());
  return m;
}

// The same kind of sheet with three vertices of its own for every triangle (as faces with
// split texture or smoothing corners come out): about 20 000 vertices whose positions repeat
// up to six times.
Mesh SplitSheet() {
  const Mesh shared = SharedSheet();
  Mesh m;
  for (const MeshFace& face : shared.faces) {
    if (m.vertices.size() + 3 > kVertices) break;
    MeshFace f;
    for (int c = 0; c < 3; ++c) {
      f.vertex[c] = static_cast<std::uint32_t>(m.vertices.size());
      m.vertices.push_back(shared.vertices[face.vertex[c]]);
    }
    m.faces.push_back(f);
  }
  m.vertexCount = static_cast<std::uint32_t>(m.vertices.size());
  m.faceCount = static_cast<std::uint32_t>(m.faces.size());
  return m;
}

void RunVertexNormals(benchmark::State& state, Mesh m) {
  m.ComputeFaceNormals();
  for (auto _ : state) {
    m.ComputeVertexNormals();
    benchmark::DoNotOptimize(m.vertices.data());
  }
  state.counters["vertices"] = m.vertexCount;
  state.counters["faces"] = m.faceCount;
}

void BM_VertexNormalsSharedSheet(benchmark::State& state) { RunVertexNormals(state, SharedSheet()); }
void BM_VertexNormalsSplitSheet(benchmark::State& state) { RunVertexNormals(state, SplitSheet()); }

void BM_FaceAndVertexNormalsSharedSheet(benchmark::State& state) {
  Mesh m = SharedSheet();
  for (auto _ : state) {
    m.ComputeFaceNormals();
    m.ComputeVertexNormals();
    benchmark::DoNotOptimize(m.vertices.data());
  }
}

BENCHMARK(BM_VertexNormalsSharedSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VertexNormalsSplitSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceAndVertexNormalsSharedSheet)->Unit(benchmark::kMillisecond);

}  // namespace
