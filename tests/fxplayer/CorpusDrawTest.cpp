// Every real export of the corpus that loads is drawn as the player draws it, through its first
// camera, and its meshes show on screen. A file without a camera (which the player refuses)
// gets a camera of the test's own that frames its meshes. Meshes named like the productions'
// helper boxes (Box01, ...) draw nothing by the naming rule: a file holding only such meshes
// must leave the screen black.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ase/ASELoader.h"
#include "ase/AseCorpusTable.h"
#include "scene/Scene.h"
#include "scene/SceneRules.h"
#include "support/GlContext.h"

namespace {

constexpr int kSize = 200;

// A target camera looking at the middle of all meshes from above and to the side, far enough
// to see them whole.
std::unique_ptr<Camera> FramingCamera(const Scene& scene) {
  double lo[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                  std::numeric_limits<double>::max()};
  double hi[3] = {-lo[0], -lo[1], -lo[2]};
  for (const auto& mesh : scene.meshes)
    if (mesh)
      for (const MeshVertex& v : mesh->vertices)
        for (int k = 0; k < 3; ++k) {
          lo[k] = std::min(lo[k], static_cast<double>(v.position[k]));
          hi[k] = std::max(hi[k], static_cast<double>(v.position[k]));
        }
  double centre[3], radius = 1.0;
  for (int k = 0; k < 3; ++k) {
    centre[k] = (lo[k] + hi[k]) * 0.5;
    radius = std::max(radius, hi[k] - lo[k]);
  }
  auto camera = std::make_unique<Camera>();
  camera->name = "framing";
  camera->fov = 0.7854;
  camera->target->position = {centre[0], centre[1], centre[2]};
  const double d = radius * 2.0;
  camera->eye->position = {centre[0] + d * 0.6, centre[1] + d * 0.5, centre[2] + d * 0.8};
  return camera;
}

bool AllHidden(const Scene& scene) {
  for (const auto& mesh : scene.meshes)
    if (mesh && !scenerules::IsHiddenName(mesh->node->name)) return false;
  return true;
}

TEST(CorpusDraw, EveryLoadableFileShowsItsMeshes) {
  if (!asecorpus::HaveCorpus()) GTEST_SKIP() << "no corpus folder";
  gltest::GlContext context(kSize, kSize);
  ZEPH_REQUIRE_GL(context);
  int drawn = 0, hidden = 0;
  for (const asecorpus::CorpusFile& file : asecorpus::kCorpus) {
    if (file.failure || (file.large && asecorpus::kSanitized)) continue;
    SCOPED_TRACE(file.name);
    Scene scene;
    {
      ASELoader loader;
      loader.LoadASE((asecorpus::CorpusDir() + "/" + file.name).c_str(), &scene, nullptr);
    }
    if (scene.cameraCount == 0) {
      scene.cameras.push_back(FramingCamera(scene));
      scene.cameraCount = 1;
    }
    scene.Prepare();

    glViewport(0, 0, kSize, kSize);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene.ApplyGLStates();
    scene.ApplyProjection(kSize, kSize);
    scene.RenderNode(0.0, 1.0f, nullptr, 2);
    const std::vector<std::uint8_t> rgb = context.Read(0, 0, kSize, kSize);
    int lit = 0;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
      if (rgb[i] + rgb[i + 1] + rgb[i + 2] > 30) ++lit;
    context.Shot(std::string("corpus_") + file.name);
    if (AllHidden(scene)) {
      EXPECT_EQ(lit, 0) << "helper-box meshes were drawn";
      ++hidden;
    } else {
      EXPECT_GT(lit, kSize * kSize / 100) << "the meshes are not on screen";
      ++drawn;
    }
  }
  EXPECT_GT(drawn, 0);
  EXPECT_GT(hidden, 0);
}

}  // namespace
