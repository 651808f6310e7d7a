// The scene graph without a window: lookups by name and their search orders, node links and
// their failures, the hierarchy and its printout, preparation, the time-to-frame rule, face and
// vertex normals (against the plain every-vertex-against-every-corner rule), and the naming
// and projection rules of drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/Error.h"
#include "scene/Scene.h"
#include "scene/SceneRules.h"
#include "support/ScratchFiles.h"

namespace {

std::unique_ptr<Camera> NewCamera(const std::string& eye, const std::string& target) {
  auto c = std::make_unique<Camera>();
  c->eye->name = eye;
  c->target->name = target;
  return c;
}

std::unique_ptr<Light> NewLight(const std::string& node) {
  auto l = std::make_unique<Light>();
  l->name = "light " + node;
  l->node->name = node;
  return l;
}

std::unique_ptr<Mesh> NewMesh(const std::string& name, const std::string& parent = "<ROOT>") {
  auto m = std::make_unique<Mesh>();
  m->name = name;
  m->node->name = name;
  m->parentName = parent;
  return m;
}

template <class T>
void AddTo(std::vector<std::unique_ptr<T>>& slots, std::uint32_t& count, std::unique_ptr<T> item) {
  slots.push_back(std::move(item));
  count = static_cast<std::uint32_t>(slots.size());
}

Helper& AddHelper(Scene& s, const std::string& name, const std::string& parent = "<ROOT>") {
  auto h = std::make_unique<Helper>();
  h->name = name;
  h->node->name = name;
  h->parentName = parent;
  AddTo(s.helpers, s.helperCount, std::move(h));
  return *s.helpers.back();
}

Group& AddGroup(Scene& s, const std::string& name) {
  auto g = std::make_unique<Group>();
  g->name = name;
  g->helper->name = "helper of " + name;
  AddTo(s.groups, s.groupCount, std::move(g));
  return *s.groups.back();
}

std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

// ---- FindNode / FindMesh ----

// Every object of the scene carries the same node name; renaming the one found each time walks
// the whole search order. Empty slots are skipped on the way.
TEST(SceneGraphTest, FindNodeSearchesCamerasLightsMeshesThenGroupsInOrder) {
  Scene s;
  s.cameras.push_back(nullptr);
  AddTo(s.cameras, s.cameraCount, NewCamera("dup", "dup"));
  AddTo(s.lights, s.lightCount, NewLight("dup"));
  s.lights.push_back(nullptr);
  s.lightCount = 2;
  AddTo(s.meshes, s.meshCount, NewMesh("dup"));
  AddTo(s.meshes, s.meshCount, NewMesh("dup"));
  Group& g1 = AddGroup(s, "dup");
  AddTo(g1.cameras, g1.cameraCount, NewCamera("dup", "dup"));
  AddTo(g1.lights, g1.lightCount, NewLight("dup"));
  AddTo(g1.meshes, g1.meshCount, NewMesh("dup"));
  Group& g2 = AddGroup(s, "other");
  AddTo(g2.meshes, g2.meshCount, NewMesh("dup"));
  // The helpers outside groups come after everything else.
  Helper& h1 = AddHelper(s, "dup");
  Helper& h2 = AddHelper(s, "dup");

  std::vector<SceneNode*> order = {s.cameras[1]->eye.get(), s.cameras[1]->target.get(), s.lights[0]->node.get(),
                                   s.meshes[0]->node.get(),  s.meshes[1]->node.get(),   g1.helper.get(),
                                   g1.cameras[0]->eye.get(), g1.cameras[0]->target.get(), g1.lights[0]->node.get(),
                                   g1.meshes[0]->node.get(), g2.meshes[0]->node.get(),  h1.node.get(),
                                   h2.node.get()};
  for (std::size_t i = 0; i < order.size(); ++i) {
    ASSERT_EQ(s.FindNode("dup"), order[i]) << "step " << i;
    if (order[i] == g1.helper.get()) {
      EXPECT_EQ(s.FindNode("helper of dup"), nullptr);  // a group is found by its own name only
      g1.name = "renamed";
    } else {
      order[i]->name = "renamed" + std::to_string(i);
    }
  }
  EXPECT_EQ(s.FindNode("dup"), nullptr);
  EXPECT_EQ(s.FindNode("Renamed0"), nullptr);  // case matters
  EXPECT_EQ(s.FindNode("renamed0"), order[0]);
}

TEST(SceneGraphTest, FindNodeComparesNodeNamesNotObjectNames) {
  Scene s;
  auto m = NewMesh("mesh name");
  m->node->name = "node name";
  AddTo(s.meshes, s.meshCount, std::move(m));
  EXPECT_EQ(s.FindNode("mesh name"), nullptr);
  EXPECT_EQ(s.FindNode("node name"), s.meshes[0]->node.get());
  EXPECT_EQ(s.FindMesh("mesh name"), s.meshes[0].get());
  EXPECT_EQ(s.FindMesh("node name"), nullptr);
}

TEST(SceneGraphTest, FindMeshSearchesSceneMeshesThenGroupByGroup) {
  Scene s;
  AddTo(s.meshes, s.meshCount, NewMesh("a"));
  AddTo(s.meshes, s.meshCount, NewMesh("a"));
  Group& g1 = AddGroup(s, "g1");
  AddTo(g1.meshes, g1.meshCount, NewMesh("a"));
  AddTo(g1.meshes, g1.meshCount, NewMesh("b"));
  AddTo(g1.meshes, g1.meshCount, NewMesh("b"));
  Group& empty = AddGroup(s, "empty");
  (void)empty;
  Group& g3 = AddGroup(s, "g3");
  AddTo(g3.meshes, g3.meshCount, NewMesh("c"));
  AddTo(g3.meshes, g3.meshCount, NewMesh("empty"));

  EXPECT_EQ(s.FindMesh("a"), s.meshes[0].get());  // duplicates: the first in search order
  EXPECT_EQ(s.FindMesh("b"), g1.meshes[1].get());
  EXPECT_EQ(s.FindMesh("g1"), g1.meshes[0].get());  // a group's name gives its first mesh
  EXPECT_EQ(s.FindMesh("g3"), g3.meshes[0].get());
  // A group found by name answers for itself, even without meshes.
  EXPECT_EQ(s.FindMesh("empty"), nullptr);
  EXPECT_EQ(s.FindMesh("c"), g3.meshes[0].get());
  EXPECT_EQ(s.FindMesh("nothing"), nullptr);
  EXPECT_EQ(s.FindMesh("A"), nullptr);
}

// Counts and slot lists that disagree (a faulty builder) never walk past either.
TEST(SceneGraphTest, LookupsStayWithinCountsAndSlots) {
  Scene s;
  AddTo(s.meshes, s.meshCount, NewMesh("m"));
  s.meshCount = 5;  // more than there are slots
  Group& g = AddGroup(s, "g");
  AddTo(g.meshes, g.meshCount, NewMesh("hidden"));
  g.meshCount = 0;  // fewer than there are slots
  EXPECT_EQ(s.FindMesh("m"), s.meshes[0].get());
  EXPECT_EQ(s.FindMesh("hidden"), nullptr);
  EXPECT_EQ(s.FindMesh("g"), nullptr);
  EXPECT_EQ(s.FindNode("hidden"), nullptr);
  EXPECT_EQ(s.FindNode("nothing"), nullptr);
}

// ---- ConnectNodes, BuildHierarchy, PrintHierarchy ----

TEST(SceneGraphTest, ConnectNodesLinksAndRefusesInOrder) {
  Scene s;
  AddTo(s.meshes, s.meshCount, NewMesh("parent"));
  AddTo(s.meshes, s.meshCount, NewMesh("child"));
  SceneNode* parent = s.meshes[0]->node.get();
  SceneNode* child = s.meshes[1]->node.get();

  s.ConnectNodes("parent", "child");
  s.ConnectNodes("<ROOT>", "parent");
  s.ConnectNodes("nobody", "child");  // an unknown parent hangs the child from the root
  ASSERT_EQ(s.links.size(), 3u);
  EXPECT_EQ(s.links[0].parent, parent);
  EXPECT_EQ(s.links[0].child, child);
  EXPECT_EQ(s.links[1].parent, nullptr);
  EXPECT_EQ(s.links[1].child, parent);
  EXPECT_EQ(s.links[2].parent, nullptr);
  EXPECT_EQ(s.links[2].child, child);

  // A null name is refused before anything is appended.
  EXPECT_EQ(Message([&] { s.ConnectNodes(nullptr, "child"); }), "ConnectNodes: At least one node is null.");
  EXPECT_EQ(Message([&] { s.ConnectNodes("parent", nullptr); }), "ConnectNodes: At least one node is null.");
  EXPECT_EQ(s.links.size(), 3u);
  // The other failures leave their appended link behind, empty.
  EXPECT_EQ(Message([&] { s.ConnectNodes("parent", "<ROOT>"); }), "ConnectNodes: Node 2 can't be the root node.");
  EXPECT_EQ(Message([&] { s.ConnectNodes("parent", "Child"); }),
            "ConnectNodes: No node named \"Child\" to link under \"parent\".");
  ASSERT_EQ(s.links.size(), 5u);
  for (std::size_t i = 3; i < 5; ++i) {
    EXPECT_EQ(s.links[i].parent, nullptr);
    EXPECT_EQ(s.links[i].child, nullptr);
  }
}

// Scene meshes, then every group's meshes, then every group under the root; cameras and
// lights are never linked.
TEST(SceneGraphTest, BuildHierarchyLinksMeshesThenGroupMeshesThenGroups) {
  Scene s;
  AddTo(s.cameras, s.cameraCount, NewCamera("eye", "target"));
  AddTo(s.lights, s.lightCount, NewLight("lamp"));
  AddTo(s.meshes, s.meshCount, NewMesh("b", "a"));
  AddTo(s.meshes, s.meshCount, NewMesh("a"));
  Group& g1 = AddGroup(s, "g1");
  AddTo(g1.meshes, g1.meshCount, NewMesh("g1m", "g1"));
  Group& g2 = AddGroup(s, "g2");
  AddTo(g2.meshes, g2.meshCount, NewMesh("g2m", "missing"));
  // Helpers outside groups come last: a mesh hangs from one, and one from a mesh.
  AddTo(s.meshes, s.meshCount, NewMesh("c", "dummy"));
  AddHelper(s, "dummy");
  AddHelper(s, "nub", "a");
  s.BuildHierarchy();

  struct Expected {
    SceneNode* parent;
    SceneNode* child;
  };
  const std::vector<Expected> expected = {
      {s.meshes[1]->node.get(), s.meshes[0]->node.get()},
      {nullptr, s.meshes[1]->node.get()},
      {s.helpers[0]->node.get(), s.meshes[2]->node.get()},
      {g1.helper.get(), g1.meshes[0]->node.get()},
      {nullptr, g2.meshes[0]->node.get()},
      {nullptr, g1.helper.get()},
      {nullptr, g2.helper.get()},
      {nullptr, s.helpers[0]->node.get()},
      {s.meshes[1]->node.get(), s.helpers[1]->node.get()},
  };
  ASSERT_EQ(s.links.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(s.links[i].parent, expected[i].parent) << i;
    EXPECT_EQ(s.links[i].child, expected[i].child) << i;
  }

  zephtest::CapturedStdout out;
  s.PrintHierarchy(nullptr, 2);
  EXPECT_EQ(out.Take(),
            "  <ROOT>\n"
            "    a\n"
            "      b\n"
            "      nub\n"
            "    g2m\n"
            "    helper of g1\n"
            "      g1m\n"
            "    helper of g2\n"
            "    dummy\n"
            "      c\n");
}

// An object whose node is named otherwise is linked by its node's name (the object's own name
// first, so every link the object name finds stays as it was), and drawn with its mesh.
TEST(SceneGraphTest, ObjectsNamedUnlikeTheirNodesLinkByTheNodeName) {
  Scene s;
  auto odd = NewMesh("Line06");
  odd->node->name = "Object01";
  AddTo(s.meshes, s.meshCount, std::move(odd));
  auto child = NewMesh("Wheel", "Object01");
  child->node->name = "Wheel node";
  AddTo(s.meshes, s.meshCount, std::move(child));
  AddTo(s.meshes, s.meshCount, NewMesh("Object02"));
  auto named = NewMesh("Object02");  // finds the first Object02 by the object name, as before
  named->node->name = "Object03";
  AddTo(s.meshes, s.meshCount, std::move(named));
  s.BuildHierarchy();
  ASSERT_EQ(s.links.size(), 4u);
  EXPECT_EQ(s.links[0].parent, nullptr);
  EXPECT_EQ(s.links[0].child, s.meshes[0]->node.get());
  EXPECT_EQ(s.links[1].parent, s.meshes[0]->node.get());
  EXPECT_EQ(s.links[1].child, s.meshes[1]->node.get());
  EXPECT_EQ(s.links[3].child, s.meshes[2]->node.get());

  // The mesh of a node: by the node's name, else the mesh owning the node; none for a helper.
  EXPECT_EQ(s.MeshOf(*s.meshes[0]->node), s.meshes[0].get());
  EXPECT_EQ(s.MeshOf(*s.meshes[1]->node), s.meshes[1].get());
  Helper& dummy = AddHelper(s, "Dummy01", "Wheel node");
  EXPECT_EQ(s.MeshOf(*dummy.node), nullptr);
  // The parent of a node: by its object's parent name; the root, or a name no node has, is none.
  EXPECT_EQ(s.ParentOf(*s.meshes[1]->node), s.meshes[0]->node.get());
  EXPECT_EQ(s.ParentOf(*s.meshes[0]->node), nullptr);
  EXPECT_EQ(s.ParentOf(*dummy.node), s.meshes[1]->node.get());
  dummy.parentName = "nobody";
  EXPECT_EQ(s.ParentOf(*dummy.node), nullptr);
}

TEST(SceneGraphTest, PrintHierarchyStartsAnywhereAndSurvivesFaultyLinks) {
  Scene s;
  AddTo(s.meshes, s.meshCount, NewMesh("x"));
  AddTo(s.meshes, s.meshCount, NewMesh("y", "x"));
  s.BuildHierarchy();
  EXPECT_THROW(s.ConnectNodes("x", "nobody"), Error);  // leaves an empty link under the root
  // Two meshes of one name: the second's link joins the first under itself.
  AddTo(s.meshes, s.meshCount, NewMesh("x", "x"));
  s.ConnectNodes("x", "x");

  zephtest::CapturedStdout out;
  s.PrintHierarchy(s.meshes[0]->node.get(), 0);
  s.PrintHierarchy(nullptr, 1);
  EXPECT_EQ(out.Take(),
            "x\n"
            "  y\n"
            " <ROOT>\n"
            "   x\n"
            "     y\n");
}

// ---- Prepare, cameras, reset ----

TEST(SceneGraphTest, PrepareNeedsACameraAndComputesEveryMeshsNormals) {
  Scene s;
  auto tri = [](const std::string& name) {
    auto m = NewMesh(name);
    m->vertexCount = 3;
    m->faceCount = 1;
    m->vertices.resize(3);
    m->vertices[1].position = {1, 0, 0};
    m->vertices[2].position = {0, 1, 0};
    m->faces.resize(1);
    m->faces[0].vertex = {0, 1, 2};
    return m;
  };
  AddTo(s.meshes, s.meshCount, tri("m"));
  Group& g = AddGroup(s, "g");
  AddTo(g.meshes, g.meshCount, tri("gm"));
  EXPECT_EQ(Message([&] { s.Prepare(); }), "Scene: Must have at least one target camera.");
  EXPECT_EQ(s.currentCamera, nullptr);

  AddTo(s.cameras, s.cameraCount, NewCamera("e0", "t0"));
  AddTo(s.cameras, s.cameraCount, NewCamera("e1", "t1"));
  s.Prepare();
  EXPECT_EQ(s.currentCamera, s.cameras[0].get());
  for (const Mesh* m : {s.meshes[0].get(), g.meshes[0].get()}) {
    EXPECT_EQ(m->faces[0].normal, Vector(0, 0, 1)) << m->name;
    EXPECT_EQ(m->vertices[2].normal, Vector(0, 0, 1)) << m->name;
  }

  EXPECT_EQ(s.GetCamera(1), s.cameras[1].get());
  EXPECT_EQ(Message([&] { s.GetCamera(2); }), "GetCamera: Invalid camera index.");
  s.SelectCamera(1);
  EXPECT_EQ(s.currentCamera, s.cameras[1].get());
  s.SelectCamera(7);  // out of range: the current camera stays
  EXPECT_EQ(s.currentCamera, s.cameras[1].get());

  s.ConnectNodes("<ROOT>", "m");
  s.lastFrame = 100;
  s.frameSpeed = 30;
  s.Reset();
  EXPECT_EQ(s.lastFrame, 0);
  EXPECT_EQ(s.frameSpeed, 0);
  EXPECT_EQ(s.cameraCount + s.meshCount + s.groupCount + s.lightCount + s.materialCount, 0u);
  EXPECT_TRUE(s.cameras.empty() && s.meshes.empty() && s.groups.empty() && s.links.empty());
  EXPECT_EQ(s.currentCamera, nullptr);
}

TEST(SceneGraphTest, MaterialResetRestoresTheDefaults) {
  Material m;
  m.ambient = {1, 1, 1, 0.5f};
  m.diffuse[3] = 0.25f;
  m.specular = {0, 0, 0, 0};
  m.shininess = 20;
  m.shine = 3;
  m.diffuseMap = std::make_unique<Map>();
  m.bumpMap = std::make_unique<Map>();
  m.Reset();
  const Material fresh;
  EXPECT_EQ(m.ambient, (std::array<float, 4>{0.2f, 0.2f, 0.2f, 1.0f}));
  EXPECT_EQ(m.diffuse, fresh.diffuse);
  EXPECT_EQ(m.specular, fresh.specular);
  EXPECT_EQ(m.shininess, 50);
  EXPECT_EQ(m.shine, 25.0f);
  EXPECT_EQ(m.diffuseMap, nullptr);
  EXPECT_EQ(m.shineStrengthMap, nullptr);
  EXPECT_EQ(m.bumpMap, nullptr);
}

// ---- time to frame ----

TEST(SceneGraphTest, FrameAtTruncatesAndLoops) {
  struct Case {
    std::int32_t lastFrame, frameSpeed;
    double time;
    std::uint32_t frame;
  } cases[] = {
      {100, 25, 5000, 25},   // 125 frames, modulo 100
      {100, 25, 0, 0},
      {100, 25, 3999.9, 99},  // 99.9975 truncated
      {100, 25, 4000, 0},
      {100, 25, 39.9, 0},
      {100, 25, 40, 1},
      {30, 30, 1e9, 0},          // 3e7 frames, a multiple of 30
      {7, 30, 1000, 30 % 7},
      {100, 25, -40, 4294967295u % 100},  // -1 as an unsigned count
      {0, 25, 5000, 0},          // no frames: nothing to compute
  };
  for (const Case& c : cases) {
    Scene s;
    s.lastFrame = c.lastFrame;
    s.frameSpeed = c.frameSpeed;
    EXPECT_EQ(s.FrameAt(c.time), c.frame) << c.lastFrame << " frames at " << c.frameSpeed << " fps, " << c.time;
  }
  Scene s;
  s.lastFrame = 100;
  s.frameSpeed = 25;
  EXPECT_LT(s.FrameAt(std::numeric_limits<double>::quiet_NaN()), 100u);
  EXPECT_LT(s.FrameAt(1e300), 100u);
}

// ---- normals ----

void AddFace(Mesh& m, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  MeshFace f;
  f.vertex = {a, b, c};
  m.faces.push_back(f);
  m.faceCount = static_cast<std::uint32_t>(m.faces.size());
}

std::uint32_t AddVertex(Mesh& m, float x, float y, float z) {
  MeshVertex v;
  v.position = {x, y, z};
  m.vertices.push_back(v);
  m.vertexCount = static_cast<std::uint32_t>(m.vertices.size());
  return m.vertexCount - 1;
}

// A cube whose six faces have four vertices each: no index is shared, every corner position
// is. Each corner gets one normal, the normalised sum of the normals of the triangles that
// meet there, pointing out of the cube; every vertex at that corner has the same one.
TEST(SceneGraphTest, CubeWithSplitCornersSharesOneNormalPerCornerPosition) {
  Mesh m;
  const float s = 1.0f;
  // Each side's four corners, counter-clockwise seen from outside.
  const float sides[6][4][3] = {
      {{s, -s, -s}, {s, s, -s}, {s, s, s}, {s, -s, s}},      // +x
      {{-s, -s, s}, {-s, s, s}, {-s, s, -s}, {-s, -s, -s}},  // -x
      {{-s, s, -s}, {-s, s, s}, {s, s, s}, {s, s, -s}},      // +y
      {{-s, -s, s}, {-s, -s, -s}, {s, -s, -s}, {s, -s, s}},  // -y
      {{-s, -s, s}, {s, -s, s}, {s, s, s}, {-s, s, s}},      // +z
      {{s, -s, -s}, {-s, -s, -s}, {-s, s, -s}, {s, s, -s}},  // -z
  };
  for (const auto& side : sides) {
    std::uint32_t v[4];
    for (int i = 0; i < 4; ++i) v[i] = AddVertex(m, side[i][0], side[i][1], side[i][2]);
    AddFace(m, v[0], v[1], v[2]);
    AddFace(m, v[0], v[2], v[3]);
  }
  m.ComputeFaceNormals();
  m.ComputeVertexNormals();
  EXPECT_EQ(m.faces[0].normal, Vector(1, 0, 0));
  EXPECT_EQ(m.faces[3].normal, Vector(-1, 0, 0));
  EXPECT_EQ(m.faces[9].normal, Vector(0, 0, 1));

  const float k = 1.0f / std::sqrt(3.0f);
  for (std::uint32_t i = 0; i < m.vertexCount; ++i) {
    const auto& p = m.vertices[i].position;
    const Vector& n = m.vertices[i].normal;
    EXPECT_NEAR(n.x, p[0] * k, 1e-6f) << i;
    EXPECT_NEAR(n.y, p[1] * k, 1e-6f) << i;
    EXPECT_NEAR(n.z, p[2] * k, 1e-6f) << i;
    for (std::uint32_t j = 0; j < m.vertexCount; ++j) {
      if (m.vertices[j].position == p) {
        EXPECT_EQ(m.vertices[j].normal, n) << i << " and " << j;
      }
    }
  }
}

// The plain rule, every vertex against every face corner: what the fast form must match
// float for float.
std::vector<Vector> NaiveVertexNormals(const Mesh& m) {
  std::vector<Vector> out(m.vertexCount);
  for (std::uint32_t v = 0; v < m.vertexCount; ++v) {
    const auto& p = m.vertices[v].position;
    Vector sum;
    for (const MeshFace& f : m.faces)
      for (std::uint32_t c : f.vertex) {
        if (c >= m.vertexCount) continue;
        const auto& q = m.vertices[c].position;
        if (q[0] == p[0] && q[1] == p[1] && q[2] == p[2]) sum = Vector::add(sum, f.normal);
      }
    sum.normalise();
    out[v] = sum;
  }
  return out;
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(SceneGraphTest, VertexNormalsMatchThePlainRuleBitForBit) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 4; ++round) {
    Mesh m;
    // Positions from a small lattice, so many corners coincide; zeros of both signs, a NaN.
    std::uniform_int_distribution<int> cell(-2, 2);
    for (int i = 0; i < 600; ++i) {
      auto coord = [&] {
        const int k = cell(rng);
        if (k == 0) return (rng() & 1) ? -0.0f : 0.0f;
        return static_cast<float>(k) * 0.37f;
      };
      AddVertex(m, coord(), coord(), coord());
    }
    m.vertices[5].position[1] = std::numeric_limits<float>::quiet_NaN();
    m.vertices[6].position = m.vertices[5].position;  // NaN equals nothing, not even its copy
    std::uniform_int_distribution<std::uint32_t> pick(0, m.vertexCount - 1);
    for (int f = 0; f < 900; ++f) AddFace(m, pick(rng), pick(rng), pick(rng));
    AddFace(m, 1, 2, m.vertexCount + 5);  // a corner beyond the vertex list
    m.ComputeFaceNormals();
    m.ComputeVertexNormals();
    const std::vector<Vector> expected = NaiveVertexNormals(m);
    for (std::uint32_t v = 0; v < m.vertexCount; ++v) {
      const Vector& got = m.vertices[v].normal;
      ASSERT_TRUE(SameBits(got.x, expected[v].x) && SameBits(got.y, expected[v].y) && SameBits(got.z, expected[v].z))
          << "round " << round << " vertex " << v << ": (" << got.x << ", " << got.y << ", " << got.z << ") vs ("
          << expected[v].x << ", " << expected[v].y << ", " << expected[v].z << ")";
    }
    EXPECT_EQ(m.vertices[5].normal, Vector());
    EXPECT_EQ(m.vertices[6].normal, Vector());
    EXPECT_EQ(m.faces.back().normal, Vector());
  }
}

TEST(SceneGraphTest, DegenerateFacesUnusedVerticesAndSignedZeros) {
  Mesh m;
  AddVertex(m, 0, 0, 0);     // 0
  AddVertex(m, 1, 0, 0);     // 1
  AddVertex(m, 0, 1, 0);     // 2
  AddVertex(m, 2, 0, 0);     // 3: on the line through 0 and 1
  AddVertex(m, 5, 5, 5);     // 4: no face uses it
  AddVertex(m, -0.0f, 0, -0.0f);  // 5: the same place as vertex 0
  AddFace(m, 0, 1, 2);
  AddFace(m, 0, 1, 3);  // degenerate: a zero normal, adds nothing
  AddFace(m, 1, 2, 99);  // a corner outside the list: no normal
  m.ComputeFaceNormals();
  m.ComputeVertexNormals();
  EXPECT_EQ(m.faces[0].normal, Vector(0, 0, 1));
  EXPECT_EQ(m.faces[1].normal, Vector(0, 0, 0));
  EXPECT_EQ(m.faces[2].normal, Vector(0, 0, 0));
  EXPECT_EQ(m.vertices[0].normal, Vector(0, 0, 1));
  EXPECT_EQ(m.vertices[5].normal, Vector(0, 0, 1));  // -0 and +0 are one position
  EXPECT_EQ(m.vertices[3].normal, Vector(0, 0, 0));  // only on the degenerate face
  EXPECT_EQ(m.vertices[4].normal, Vector(0, 0, 0));
  // Counts above the lists (a faulty builder) are bounded by the lists.
  m.vertexCount = 50;
  m.faceCount = 50;
  m.ComputeFaceNormals();
  m.ComputeVertexNormals();
  EXPECT_EQ(m.vertices[0].normal, Vector(0, 0, 1));
}

// ---- drawing rules ----

TEST(SceneRulesTest, FadingNames) {
  struct Case {
    const char* name;
    double time;
    bool fades;
    float alpha;
  } cases[] = {
      {"head3", 0, true, -1.0f},   {"head3", 1500, true, 0.5f}, {"head3", 2000, true, 1.0f},
      {"head3", 4000, true, 3.0f},  // keeps growing
      {"hair2_left", 1000, true, 0.5f},  {"hair2", 1000, true, 0.5f},
      {"leftEye1", 0, true, 0.0f},  {"rightEye0", 0, true, 0.5f},  {"head-2", 0, true, 1.5f},
      {"head 4", 1000, true, -0.5f},  // a number read as "%d" reads it: white space first is fine
      {"Head2", 1000, false, 0.25f}, {"head", 1000, false, 0.25f}, {"headX2", 1000, false, 0.25f},
      {"xhead2", 1000, false, 0.25f}, {"lefteye1", 1000, false, 0.25f}, {"", 1000, false, 0.25f},
  };
  for (const Case& c : cases) {
    float alpha = 0.25f;
    EXPECT_EQ(scenerules::FadingAlpha(c.name, c.time, alpha), c.fades) << c.name;
    EXPECT_FLOAT_EQ(alpha, c.alpha) << c.name << " at " << c.time;
  }
  float alpha = 0;
  EXPECT_TRUE(scenerules::FadingAlpha("head99999999999999999999", 0, alpha));  // saturates, no overflow
  EXPECT_LT(alpha, -1e9f);
}

TEST(SceneRulesTest, HiddenNames) {
  const char* hidden[] = {"Box01", "Box1x", "Group7", "Group_Box2", "Line3_Box4", "Line3", "Box-1", "Group 5"};
  const char* drawn[] = {"Boxes", "Line_Box1", "box01", "Group_", "Group_Boxes", "MyBox1", "", "Line"};
  for (const char* name : hidden) EXPECT_TRUE(scenerules::IsHiddenName(name)) << name;
  for (const char* name : drawn) EXPECT_FALSE(scenerules::IsHiddenName(name)) << name;
}

TEST(SceneRulesTest, ProjectionFromTheCameraOrTheDefaults) {
  Camera cam;
  cam.fov = 0.785398;
  cam.hither = 4.0;
  const auto p = scenerules::ProjectionFor(&cam, 640, 480);
  EXPECT_NEAR(p.fovy, 33.75, 0.001);
  EXPECT_DOUBLE_EQ(p.fovy, (0.785398 / (640.0 / 480.0)) * 57.29577951308232);
  EXPECT_DOUBLE_EQ(p.aspect, 640.0 / 480.0);
  EXPECT_EQ(p.zNear, 5.0);
  EXPECT_EQ(p.zFar, 1000000.0);

  const auto d = scenerules::ProjectionFor(nullptr, 800, 600);
  EXPECT_EQ(d.fovy, 60.0);
  EXPECT_DOUBLE_EQ(d.aspect, 800.0 / 600.0);
  EXPECT_EQ(d.zNear, 1.0);
  EXPECT_EQ(d.zFar, 1000.0);

  EXPECT_EQ(scenerules::ProjectionFor(nullptr, 320, 0).aspect, 320.0);  // a zero height counts as 1
}

}  // namespace
