// The scene graph: lookups by name, the parent-child links, preparation for drawing, the
// time-to-frame rule and the face and vertex normals of meshes.
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "base/Error.h"

namespace {

const char kRootName[] = "<ROOT>";

// The slots of an object array that its count covers (the two agree for a well-built scene;
// the smaller one bounds every walk).
template <class T>
std::size_t Slots(const std::vector<T>& slots, std::uint32_t count) {
  return std::min<std::size_t>(slots.size(), count);
}

// A vertex position as a hash key under float equality: -0 and +0 are the same key. Positions
// with a NaN component equal nothing, themselves included, and never get a key.
struct PositionKey {
  std::uint32_t bits[3];
  bool operator==(const PositionKey& o) const {
    return bits[0] == o.bits[0] && bits[1] == o.bits[1] && bits[2] == o.bits[2];
  }
};

struct PositionKeyHash {
  std::size_t operator()(const PositionKey& k) const {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (std::uint32_t b : k.bits) {
      h ^= b;
      h *= 0xFF51AFD7ED558CCDull;
      h ^= h >> 32;
    }
    return static_cast<std::size_t>(h);
  }
};

bool KeyOf(const std::array<float, 3>& p, PositionKey& key) {
  for (int i = 0; i < 3; ++i) {
    const float v = p[i];
    if (std::isnan(v)) return false;
    if (v == 0.0f) {
      key.bits[i] = 0;
    } else {
      std::memcpy(&key.bits[i], &v, sizeof v);
    }
  }
  return true;
}

Vector ToVector(const std::array<float, 3>& p) { return Vector(p[0], p[1], p[2]); }

}  // namespace

// ---- Material ----

void Material::Reset() { *this = Material(); }

// ---- Mesh ----

void Mesh::ComputeFaceNormals() {
  const std::size_t vertexSlots = Slots(vertices, vertexCount);
  const std::size_t faceSlots = Slots(faces, faceCount);
  for (std::size_t f = 0; f < faceSlots; ++f) {
    MeshFace& face = faces[f];
    const auto& idx = face.vertex;
    if (idx[0] >= vertexSlots || idx[1] >= vertexSlots || idx[2] >= vertexSlots) {
      face.normal = Vector();  // a corner outside the vertex list: no normal
      continue;
    }
    const Vector a = ToVector(vertices[idx[0]].position);
    const Vector b = ToVector(vertices[idx[1]].position);
    const Vector c = ToVector(vertices[idx[2]].position);
    Vector n = Vector::cross(a - b, a - c);
    n.normalise();
    face.normal = n;
  }
}

// Each vertex gets the normalised sum of the normals of the face corners at its position. The
// corners are summed per distinct position in face order, then corner order: the same
// additions in the same order as comparing every vertex with every corner, in linear time.
void Mesh::ComputeVertexNormals() {
  const std::size_t vertexSlots = Slots(vertices, vertexCount);
  const std::size_t faceSlots = Slots(faces, faceCount);

  std::unordered_map<PositionKey, std::uint32_t, PositionKeyHash> sumOf;
  sumOf.reserve(vertexSlots);
  std::vector<Vector> sums;
  for (std::size_t f = 0; f < faceSlots; ++f) {
    const MeshFace& face = faces[f];
    for (std::uint32_t v : face.vertex) {
      if (v >= vertexSlots) continue;  // a corner outside the vertex list matches no vertex
      PositionKey key;
      if (!KeyOf(vertices[v].position, key)) continue;
      const auto found = sumOf.try_emplace(key, static_cast<std::uint32_t>(sums.size()));
      if (found.second) sums.emplace_back();
      Vector& sum = sums[found.first->second];
      sum = Vector::add(sum, face.normal);
    }
  }
  for (Vector& sum : sums) sum.normalise();

  for (std::size_t i = 0; i < vertexSlots; ++i) {
    MeshVertex& vertex = vertices[i];
    PositionKey key;
    const auto found = KeyOf(vertex.position, key) ? sumOf.find(key) : sumOf.end();
    vertex.normal = found == sumOf.end() ? Vector() : sums[found->second];
  }
}

// ---- Scene ----

void Scene::Reset() {
  lastFrame = 0;
  frameSpeed = 0;
  ticksPerFrame = 0;
  materialCount = cameraCount = lightCount = meshCount = groupCount = helperCount = 0;
  currentCamera = nullptr;
  links.clear();
  materials.clear();
  cameras.clear();
  lights.clear();
  meshes.clear();
  groups.clear();
  helpers.clear();
}

void Scene::Prepare() {
  for (std::size_t i = 0; i < Slots(materials, materialCount); ++i) {
    Material* material = materials[i].get();
    if (!material) continue;
    for (Map* map : {material->diffuseMap.get(), material->shineStrengthMap.get(), material->bumpMap.get()})
      if (map) map->Upload();
  }
  auto prepareMesh = [](Mesh* mesh) {
    if (!mesh) return;
    mesh->ComputeFaceNormals();
    mesh->ComputeVertexNormals();
  };
  for (std::size_t i = 0; i < Slots(meshes, meshCount); ++i) prepareMesh(meshes[i].get());
  for (std::size_t g = 0; g < Slots(groups, groupCount); ++g) {
    const Group* group = groups[g].get();
    if (!group) continue;
    for (std::size_t i = 0; i < Slots(group->meshes, group->meshCount); ++i) prepareMesh(group->meshes[i].get());
  }
  if (Slots(cameras, cameraCount) == 0) throw Error("Scene: Must have at least one target camera.");
  currentCamera = cameras[0].get();
}

Camera* Scene::GetCamera(std::uint32_t index) const {
  if (index >= Slots(cameras, cameraCount)) throw Error("GetCamera: Invalid camera index.");
  return cameras[index].get();
}

void Scene::SelectCamera(std::uint32_t index) {
  if (index < Slots(cameras, cameraCount)) currentCamera = cameras[index].get();
}

SceneNode* Scene::FindNode(const std::string& name) const {
  auto named = [&name](SceneNode* node) { return node && node->name == name; };
  for (std::size_t i = 0; i < Slots(cameras, cameraCount); ++i) {
    const Camera* camera = cameras[i].get();
    if (!camera) continue;
    if (named(camera->eye.get())) return camera->eye.get();
    if (named(camera->target.get())) return camera->target.get();
  }
  for (std::size_t i = 0; i < Slots(lights, lightCount); ++i)
    if (lights[i] && named(lights[i]->node.get())) return lights[i]->node.get();
  for (std::size_t i = 0; i < Slots(meshes, meshCount); ++i)
    if (meshes[i] && named(meshes[i]->node.get())) return meshes[i]->node.get();
  for (std::size_t g = 0; g < Slots(groups, groupCount); ++g) {
    const Group* group = groups[g].get();
    if (!group) continue;
    if (group->name == name) return group->helper.get();
    for (std::size_t i = 0; i < Slots(group->cameras, group->cameraCount); ++i) {
      const Camera* camera = group->cameras[i].get();
      if (!camera) continue;
      if (named(camera->eye.get())) return camera->eye.get();
      if (named(camera->target.get())) return camera->target.get();
    }
    for (std::size_t i = 0; i < Slots(group->lights, group->lightCount); ++i)
      if (group->lights[i] && named(group->lights[i]->node.get())) return group->lights[i]->node.get();
    for (std::size_t i = 0; i < Slots(group->meshes, group->meshCount); ++i)
      if (group->meshes[i] && named(group->meshes[i]->node.get())) return group->meshes[i]->node.get();
  }
  for (std::size_t i = 0; i < Slots(helpers, helperCount); ++i)
    if (helpers[i] && named(helpers[i]->node.get())) return helpers[i]->node.get();
  return nullptr;
}

Mesh* Scene::FindMesh(const std::string& name) const {
  for (std::size_t i = 0; i < Slots(meshes, meshCount); ++i)
    if (meshes[i] && meshes[i]->name == name) return meshes[i].get();
  for (std::size_t g = 0; g < Slots(groups, groupCount); ++g) {
    const Group* group = groups[g].get();
    if (!group) continue;
    const std::size_t groupMeshes = Slots(group->meshes, group->meshCount);
    if (group->name == name) return groupMeshes > 0 ? group->meshes[0].get() : nullptr;
    for (std::size_t i = 0; i < groupMeshes; ++i)
      if (group->meshes[i] && group->meshes[i]->name == name) return group->meshes[i].get();
  }
  return nullptr;
}

const Mesh* Scene::MeshOf(const SceneNode& node) const {
  if (const Mesh* named = FindMesh(node.name)) return named;
  auto owner = [&node](const std::vector<std::unique_ptr<Mesh>>& slots, std::uint32_t count) -> const Mesh* {
    for (std::size_t i = 0; i < Slots(slots, count); ++i)
      if (slots[i] && slots[i]->node.get() == &node) return slots[i].get();
    return nullptr;
  };
  if (const Mesh* mesh = owner(meshes, meshCount)) return mesh;
  for (std::size_t g = 0; g < Slots(groups, groupCount); ++g)
    if (const Group* group = groups[g].get())
      if (const Mesh* mesh = owner(group->meshes, group->meshCount)) return mesh;
  return nullptr;
}

const SceneNode* Scene::ParentOf(const SceneNode& node) const {
  const std::string* parentName = nullptr;
  if (const Mesh* mesh = MeshOf(node)) {
    parentName = &mesh->parentName;
  } else {
    for (std::size_t i = 0; i < Slots(helpers, helperCount) && !parentName; ++i)
      if (helpers[i] && helpers[i]->node.get() == &node) parentName = &helpers[i]->parentName;
  }
  if (!parentName || *parentName == kRootName) return nullptr;
  return FindNode(*parentName);
}

namespace {

// A name from the file as a message shows it: quoted, long names cut.
std::string Quoted(const char* name) {
  constexpr std::size_t kLongest = 80;
  std::string text(name);
  if (text.size() > kLongest) text = text.substr(0, kLongest) + "...";
  return "\"" + text + "\"";
}

}  // namespace

void Scene::ConnectNodes(const char* parentName, const char* childName) {
  if (!parentName || !childName) throw Error("ConnectNodes: At least one node is null.");
  links.emplace_back();  // stays, empty, when the child below is refused
  SceneNode* parent = std::strcmp(parentName, kRootName) == 0 ? nullptr : FindNode(parentName);
  if (std::strcmp(childName, kRootName) == 0) throw Error("ConnectNodes: Node 2 can't be the root node.");
  SceneNode* child = FindNode(childName);
  if (!child)
    throw Error("ConnectNodes: No node named " + Quoted(childName) + " to link under " + Quoted(parentName) + ".");
  links.back().parent = parent;
  links.back().child = child;
}

void Scene::BuildHierarchy() {
  // An object whose node is named otherwise (some exporters name the node apart from the
  // object) is linked by its node's name; the object's own name is tried first, as before.
  auto link = [this](const std::string& parentName, const std::string& objectName, const SceneNode& own) {
    const bool byObject = FindNode(objectName) != nullptr || !FindNode(own.name);
    ConnectNodes(parentName.c_str(), (byObject ? objectName : own.name).c_str());
  };
  for (std::size_t i = 0; i < Slots(meshes, meshCount); ++i)
    if (const Mesh* mesh = meshes[i].get()) link(mesh->parentName, mesh->name, *mesh->node);
  for (std::size_t g = 0; g < Slots(groups, groupCount); ++g) {
    const Group* group = groups[g].get();
    if (!group) continue;
    for (std::size_t i = 0; i < Slots(group->meshes, group->meshCount); ++i)
      if (const Mesh* mesh = group->meshes[i].get()) link(mesh->parentName, mesh->name, *mesh->node);
  }
  for (std::size_t g = 0; g < Slots(groups, groupCount); ++g)
    if (const Group* group = groups[g].get()) ConnectNodes(kRootName, group->name.c_str());
  for (std::size_t i = 0; i < Slots(helpers, helperCount); ++i)
    if (const Helper* helper = helpers[i].get()) link(helper->parentName, helper->name, *helper->node);
}

namespace {

// The walk below a node, with the chain of nodes above it: a child already on that chain (a
// node linked under itself or its own descendant, which only a faulty file gives) is not
// walked into again. Links without a child (left by a refused ConnectNodes) are skipped.
void PrintSubtree(std::FILE* out, const std::vector<NodeLink>& links, const SceneNode* node, int indent,
                  std::vector<const SceneNode*>& chain) {
  std::fprintf(out, "%*s%s\n", std::max(indent, 0), "", node ? node->name.c_str() : kRootName);
  chain.push_back(node);
  for (const NodeLink& link : links) {
    if (link.parent != node || !link.child) continue;
    if (std::find(chain.begin(), chain.end(), link.child) != chain.end()) continue;
    PrintSubtree(out, links, link.child, indent + 2, chain);
  }
  chain.pop_back();
}

}  // namespace

void Scene::PrintHierarchy(const SceneNode* node, int indent, std::FILE* out) const {
  std::vector<const SceneNode*> chain;
  PrintSubtree(out, links, node, indent, chain);
}

std::uint32_t Scene::FrameAt(double timeMs) const {
  if (lastFrame <= 0) return 0;
  const double frames = std::trunc(static_cast<double>(frameSpeed) * timeMs * 0.001);
  // The frame count as an unsigned 32-bit number (wrapping like the integer it is kept in);
  // a count no 64-bit integer holds (or NaN) counts as frame 0.
  std::uint32_t count = 0;
  if (frames > -9.2e18 && frames < 9.2e18)
    count = static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(frames)));
  return count % static_cast<std::uint32_t>(lastFrame);
}
