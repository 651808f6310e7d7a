// One loaded 3D scene: its timing, materials, target cameras, lights, meshes and groups, and
// the parent-child links of its nodes.
//
// Filled by the ASE builder (src/ase), prepared once (maps uploaded, normals computed, first
// camera made current), animated by evaluating node tracks at the frame a time falls on, and
// drawn with fixed-function OpenGL 1.x (SceneRender.cpp). Coordinates are right-handed Y-up;
// the loader converts the file's values before they reach these records.
//
// Ownership: the scene owns every object through unique_ptr slots (a slot may be empty);
// `currentCamera` and the link ends point into those objects and own nothing.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "resources/Map.h"
#include "scene/OrbitCamera.h"
#include "scene/SceneNode.h"
#include "scene/Vector.h"

// Scene cameras are always target cameras: an eye node and a target node.
using Camera = OrbitCamera;

class Light {
 public:
  std::string name;
  std::unique_ptr<SceneNode> node = std::make_unique<SceneNode>();  // its position places the light
  std::array<float, 3> color{1.0f, 1.0f, 1.0f};
};

class Material {
 public:
  std::array<float, 4> ambient{0.2f, 0.2f, 0.2f, 1.0f};
  std::array<float, 4> diffuse{1.0f, 1.0f, 1.0f, 1.0f};
  std::array<float, 4> specular{0.2f, 0.2f, 0.2f, 1.0f};
  std::int32_t shininess = 50;  // GL shininess exponent, set again on every Apply
  float shine = 25.0f;
  std::unique_ptr<Map> diffuseMap;  // null when absent
  std::unique_ptr<Map> shineStrengthMap;
  std::unique_ptr<Map> bumpMap;

  // Deletes the maps and restores the defaults.
  void Reset();
  // Sets the GL material for drawing at alpha (binds and enables the diffuse map's texture).
  void Apply(float alpha);
};

struct MeshVertex {
  std::array<float, 3> position{};
  Vector normal;
};

struct MeshFace {
  std::array<std::uint32_t, 3> vertex{};  // corners A, B, C
  Vector normal;
};

struct TextureVertex {
  float u = 0.0f;
  float v = 0.0f;
};

struct TextureFace {
  std::array<std::uint32_t, 3> vertex{};  // texture vertices of the same-numbered face's corners
};

class Mesh {
 public:
  std::int32_t timeValue = 0;
  std::string name;
  std::string parentName;  // the parent node's name, or "<ROOT>"
  std::unique_ptr<SceneNode> node = std::make_unique<SceneNode>();
  std::uint32_t vertexCount = 0;
  std::uint32_t faceCount = 0;
  std::uint32_t colorVertexCount = 0;
  std::uint32_t textureVertexCount = 0;
  std::uint32_t textureFaceCount = 0;
  std::vector<MeshVertex> vertices;         // vertexCount records
  std::vector<MeshFace> faces;              // faceCount records
  std::vector<TextureVertex> textureVertices;  // textureVertexCount records
  std::vector<TextureFace> textureFaces;       // textureFaceCount records, by face number
  std::array<double, 3> wireColor{};
  std::uint8_t hasWireColor = 0;
  std::int32_t materialRef = -1;  // index into the scene's materials, -1 for none

  // normal = normalise(cross(A - B, A - C)); a degenerate face keeps a zero normal.
  void ComputeFaceNormals();
  // Every vertex gets the normalised sum of the normals of all face corners whose position
  // is bit-for-bit equal to its own; unused vertices keep a zero normal.
  void ComputeVertexNormals();
  // Immediate-mode drawing: shadeMode 1 flat (face normals), 2 smooth (vertex normals).
  void Draw(float alpha, const Map* map, int shadeMode) const;
};

class Group {
 public:
  std::string name;
  std::unique_ptr<SceneNode> helper = std::make_unique<SceneNode>();  // found under the group's name
  std::uint32_t cameraCount = 0;
  std::uint32_t lightCount = 0;
  std::uint32_t meshCount = 0;
  std::vector<std::unique_ptr<Camera>> cameras;
  std::vector<std::unique_ptr<Light>> lights;
  std::vector<std::unique_ptr<Mesh>> meshes;
};

// A helper object outside any group (a dummy, the commonest parent in exported hierarchies): a
// named node with its parent and animation that draws nothing itself; its children draw.
class Helper {
 public:
  std::string name;
  std::string parentName;  // the parent node's name, or "<ROOT>"
  std::unique_ptr<SceneNode> node = std::make_unique<SceneNode>();
};

struct NodeLink {
  SceneNode* parent = nullptr;  // null for the root
  SceneNode* child = nullptr;
};

class Scene {
 public:
  std::int32_t lastFrame = 0;  // frames of every track
  std::int32_t frameSpeed = 0;  // frames per second
  std::int32_t ticksPerFrame = 0;
  std::uint32_t materialCount = 0;
  std::uint32_t cameraCount = 0;
  std::uint32_t lightCount = 0;
  std::uint32_t meshCount = 0;
  std::uint32_t groupCount = 0;
  std::uint32_t helperCount = 0;
  std::vector<std::unique_ptr<Material>> materials;  // one slot per count; a slot may be empty
  std::vector<std::unique_ptr<Camera>> cameras;
  std::vector<std::unique_ptr<Light>> lights;
  std::vector<std::unique_ptr<Mesh>> meshes;
  std::vector<std::unique_ptr<Group>> groups;
  std::vector<std::unique_ptr<Helper>> helpers;  // the helpers outside groups
  Camera* currentCamera = nullptr;  // into cameras; null until prepared
  std::vector<NodeLink> links;      // in creation order

  Scene() = default;
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // Deletes every object and link and returns to the constructed state.
  void Reset();

  // ---- the graph ----
  // Uploads the material maps, computes face and vertex normals of every mesh (groups
  // included), requires a camera ("Scene: Must have at least one target camera.") and makes
  // the first one current.
  void Prepare();
  Camera* GetCamera(std::uint32_t index) const;  // "GetCamera: Invalid camera index."
  void SelectCamera(std::uint32_t index);
  // The first node of that name: the cameras' eye and target nodes, the lights', the meshes',
  // then group by group its helper (under the group's name), cameras, lights and meshes, and
  // last the helpers outside groups.
  SceneNode* FindNode(const std::string& name) const;
  Mesh* FindMesh(const std::string& name) const;
  // The mesh a node draws: the mesh of the node's name (FindMesh), else the mesh that owns the
  // node (an object named unlike its node); null for a node without a mesh (a helper, a group
  // holding no mesh), which draws nothing.
  const Mesh* MeshOf(const SceneNode& node) const;
  // The node a node hangs from by its object's parent name: null for the root, and for a
  // parent name that names no node (such a node hangs from the root).
  const SceneNode* ParentOf(const SceneNode& node) const;
  // Appends a link parent -> child ("<ROOT>" or an unknown parent hang from the root). A child
  // that is not found raises "ConnectNodes: No node named "NAME" to link under "PARENT".".
  void ConnectNodes(const char* parentName, const char* childName);
  // Links every mesh (the scene's, then the groups') under its parent, every group under the
  // root and every helper under its parent. A child is found by its object's name, else by
  // the name of its own node.
  void BuildHierarchy();
  // Writes the subtree under node (null: the root) to out, indented.
  void PrintHierarchy(const SceneNode* node, int indent, std::FILE* out = stdout) const;
  // The frame a time in milliseconds falls on; the scene loops. Only valid for lastFrame > 0.
  std::uint32_t FrameAt(double timeMs) const;

  // ---- drawing (fixed-function OpenGL) ----
  void ApplyGLStates();
  void ApplyProjection(std::uint32_t width, std::uint32_t height);
  void SetupView(double timeMs);
  void RenderNode(double timeMs, float alpha, SceneNode* node, int shadeMode);
  void DrawMesh(const Mesh& mesh, float alpha, int shadeMode);
  void ApplyNodeTransform(const SceneNode& node);
  void ApplyLinkTransform(const NodeLink& link);
};
