// The real exports of the shared corpus: every file loads with the mesh, vertex and face counts
// it states, or is refused with its message (never a crash), and the builder keeps every array
// as long as its count and every face inside its vertex list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "AseCorpusTable.h"
#include "ase/ASELoader.h"
#include "base/Error.h"
#include "scene/Scene.h"

namespace {

using asecorpus::CorpusDir;
using asecorpus::kCorpus;

struct Totals {
  std::uint32_t meshes = 0, vertices = 0, faces = 0, cameras = 0, lights = 0;
};

// Loads a file as the player does; the message of a failed load, else empty.
std::string Load(const std::string& path, Scene& scene) {
  ASELoader loader;
  loader.SetConsole(PerlHost::Console::StdErr);
  try {
    loader.LoadASE(path.c_str(), &scene, nullptr);
  } catch (const Error& e) {
    return e.what()[0] ? e.what() : "(empty message)";
  }
  return "";
}

// Sums the scene's meshes (groups included) and checks each one's arrays against its counts.
Totals Count(const Scene& scene, const std::string& file) {
  Totals t;
  t.cameras = scene.cameraCount;
  t.lights = scene.lightCount;
  std::vector<const Mesh*> meshes;
  for (const auto& m : scene.meshes) meshes.push_back(m.get());
  for (const auto& g : scene.groups) {
    if (!g) continue;
    t.cameras += g->cameraCount;
    t.lights += g->lightCount;
    for (const auto& m : g->meshes) meshes.push_back(m.get());
  }
  for (const Mesh* mesh : meshes) {
    if (!mesh) {
      ADD_FAILURE() << file << ": an empty mesh slot";
      continue;
    }
    ++t.meshes;
    t.vertices += mesh->vertexCount;
    t.faces += mesh->faceCount;
    EXPECT_EQ(mesh->vertices.size(), mesh->vertexCount) << file << " " << mesh->name;
    EXPECT_EQ(mesh->faces.size(), mesh->faceCount) << file << " " << mesh->name;
    EXPECT_EQ(mesh->textureVertices.size(), mesh->textureVertexCount) << file << " " << mesh->name;
    EXPECT_EQ(mesh->textureFaces.size(), mesh->textureFaceCount) << file << " " << mesh->name;
    std::uint32_t outside = 0;
    for (const MeshFace& face : mesh->faces)
      for (std::uint32_t v : face.vertex) outside += v >= mesh->vertexCount ? 1 : 0;
    EXPECT_EQ(outside, 0u) << file << " " << mesh->name << ": face corners outside the vertex list";
  }
  return t;
}

bool IsAse(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".ase";
}

TEST(AseCorpus, EveryFileLoadsWithTheCountsItStates) {
  if (!asecorpus::HaveCorpus()) GTEST_SKIP() << "no ASE corpus at \"" << CorpusDir() << "\"";
  for (const auto& f : kCorpus) {
    SCOPED_TRACE(f.name);
    Scene scene;
    const std::string failure = Load(CorpusDir() + "/" + f.name, scene);
    if (f.failure) {
      EXPECT_EQ(failure, f.failure);
      continue;
    }
    ASSERT_EQ(failure, "") << f.name << " did not load";
    const Totals t = Count(scene, f.name);
    EXPECT_EQ(t.meshes, f.meshes);
    EXPECT_EQ(t.vertices, f.vertices);
    EXPECT_EQ(t.faces, f.faces);
    EXPECT_EQ(t.cameras, f.cameras);
    EXPECT_EQ(t.lights, f.lights);
    EXPECT_EQ(scene.helperCount, f.helpers);
    EXPECT_GT(scene.lastFrame, 0);
    EXPECT_GT(scene.ticksPerFrame, 0);
  }
}

// Files added to the folder later are not in the table: they must still load or fail with
// a message of their own, and the table should get a line for them.
TEST(AseCorpus, FilesOutsideTheTableLoadOrFailWithAMessage) {
  if (!asecorpus::HaveCorpus()) GTEST_SKIP() << "no ASE corpus at \"" << CorpusDir() << "\"";
  std::set<std::string> known;
  for (const auto& f : kCorpus) known.insert(f.name);
  for (const auto& entry : std::filesystem::directory_iterator(CorpusDir())) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || !IsAse(entry.path()) || known.count(name)) continue;
    Scene scene;
    const std::string failure = Load(entry.path().string(), scene);
    if (failure.empty()) {
      Count(scene, name);
    } else {
      // A component's message: "Component: text".
      EXPECT_NE(failure.find(": "), std::string::npos) << name << ": " << failure;
    }
    std::printf("corpus file %s is not in the table: %s\n", name.c_str(),
                failure.empty() ? "loads" : failure.c_str());
  }
}

// The UTF-16 copy of a scene makes the same scene as the 8-bit file.
TEST(AseCorpus, Utf16CopyGivesTheSameMeshes) {
  if (!asecorpus::HaveCorpus()) GTEST_SKIP() << "no ASE corpus at \"" << CorpusDir() << "\"";
  Scene plain, wide;
  ASSERT_EQ(Load(CorpusDir() + "/ThreeCubesGreen.ASE", plain), "");
  ASSERT_EQ(Load(CorpusDir() + "/ThreeCubesGreen_UTF16LE.ASE", wide), "");
  ASSERT_EQ(plain.meshCount, wide.meshCount);
  ASSERT_EQ(plain.materialCount, wide.materialCount);
  for (std::uint32_t i = 0; i < plain.meshCount; ++i) {
    const Mesh& a = *plain.meshes[i];
    const Mesh& b = *wide.meshes[i];
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.parentName, b.parentName);
    ASSERT_EQ(a.vertices.size(), b.vertices.size());
    for (std::size_t v = 0; v < a.vertices.size(); ++v) EXPECT_EQ(a.vertices[v].position, b.vertices[v].position);
    ASSERT_EQ(a.faces.size(), b.faces.size());
    for (std::size_t k = 0; k < a.faces.size(); ++k) EXPECT_EQ(a.faces[k].vertex, b.faces[k].vertex);
    EXPECT_EQ(*a.node, *b.node);
  }
}

}  // namespace
