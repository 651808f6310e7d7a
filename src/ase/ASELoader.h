// The scene builder: fills a Scene from an ASE scene export.
//
// LoadASE runs the scene script (LoadASEScript.h) in the loader's own interpreter on the file
// (or on the pack entry's text), then walks the tree the script left in %main::hash:
// materials with their maps, target cameras, lights, meshes, groups with their helpers, the
// helpers outside groups, node transforms and keyframe tracks, and finally the node hierarchy. Points, axes and scales go
// from the file's Z-up space to the scene's Y-up space as (x, y, z) -> (x, z, -y).
//
// The tree is hostile input like the file it came from: a missing required tag, a count
// larger than its list, an index outside its list, a key time below zero or out of order, a
// value where a block belongs (or the reverse) stops the load with an Error naming the step,
// the tag and the object ("LoadCamera: Missing tag CAMERA_FOV in camera Camera01."). The
// scene keeps what was built before; its owner resets it. A scene is loaded once: give
// LoadASE a new or reset one.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "perl/PerlHost.h"
#include "scene/Scene.h"

class Slacker;

// The tag of the key lines of a controller block ("CONTROL_POS_TCB" -> "CONTROL_TCB_POS_KEY");
// null for a tag that is no controller the loader reads.
const char* KeyTagFor(const char* controllerTag);

class ASELoader : public PerlHost {
 public:
  using Double3 = std::array<double, 3>;

  ASELoader() = default;
  ~ASELoader() override;

  // Loads the file into scene: with a pack, fileName is the pack entry holding the scene's
  // text and the material maps come from the pack too; without, both are read from disk.
  void LoadASE(const char* fileName, Scene* scene, Slacker* pack);

  // ---- reading the tree (valid while the interpreter of a load is live) ----
  // The value under tag in hash: null when the hash is null or has no such tag. The entry
  // must be a reference ("GetTagValue: SV is not a reference."). What it refers to is the
  // result when that is not an array or when index < 0; otherwise element index of the array
  // ("GetTagValue: Error fetching SV from array." when missing), or what the element refers
  // to when it is a reference.
  SV* GetTagValue(HV* hash, const char* tag, std::int64_t index);
  // Typed readers of the tag's first value (of its first three for triples and points). A tag
  // that is missing, that holds a block or a list, or that has too few values raises an Error
  // naming the tag and the object being read.
  std::int64_t GetInteger(HV* hash, const char* tag);
  double GetDouble(HV* hash, const char* tag);
  std::string GetString(HV* hash, const char* tag);
  // The three values as they are.
  Double3 GetTriple(HV* hash, const char* tag);
  // The three values (a, b, c) turned into Y-up space: (a, c, -b).
  Double3 GetPoint(HV* hash, const char* tag);
  // Whether hash holds tag at all (a null hash holds nothing).
  bool HasTag(HV* hash, const char* tag);

  // For tests only: runs this script text instead of the scene script, with the same two
  // arguments; it is expected to fill %main::hash itself.
  void UseScriptForTests(const char* scriptText) { scriptOverride = scriptText; }

  // The most frames a track may have (a scene's SCENE_LASTFRAME when it has tracks), and the
  // most track frames one load may make in all: every frame of a track is a record in memory.
  static constexpr std::int64_t kMaxFrames = 1 << 20;
  static constexpr std::int64_t kMaxTrackFrames = 1 << 22;
  // A smaller (or larger) total for the track frames of one load than kMaxTrackFrames.
  void SetTrackFrameBudget(std::int64_t frames) { trackFrameBudget = frames; }

 private:
  // The step and the object the next message is about; set by each step for its object and
  // restored when the step returns.
  struct Context {
    const char* step = "LoadASE";
    std::string object = "the scene file";
  };
  class ContextScope;

  void LoadScene(HV* sceneHash);
  void LoadMaterialList(HV* top);
  void LoadMaterial(HV* materialHash, Material& material);
  void LoadMap(HV* mapHash, Map& map);
  void LoadCameraArray(HV* blockHash, Group* group);
  void LoadLightArray(HV* blockHash, Group* group);
  void LoadMeshArray(HV* blockHash, Group* group);
  void LoadNodeTM(HV* tmHash, SceneNode& node);
  void LoadCamera(HV* objectHash, Camera& camera);
  void LoadLight(HV* objectHash, Light& light);
  void LoadMesh(HV* objectHash, Mesh& mesh);
  void LoadGroupArray(HV* top);
  void LoadHelper(HV* groupHash, Group& group);
  // The helpers outside groups: nodes with their transform, parent and animation.
  void LoadHelperArray(HV* top);
  void LoadFreeHelper(HV* objectHash, Helper& helper);
  void LoadAnimation(HV* objectHash);
  void LoadTrack(HV* animationHash, SceneNode& node, const char* controllerTag);

  // Helpers of the steps.
  [[noreturn]] void Fail(const std::string& what) const;
  // The block (hash) under tag, element index of the tag's array for object blocks: null when
  // absent; raises when present but not a block.
  HV* GetBlock(HV* hash, const char* tag, std::int64_t index);
  // The same, raising a missing-tag Error when absent.
  HV* RequireBlock(HV* hash, const char* tag, std::int64_t index);
  // The array under tag (a list or an array of objects): null when absent; raises when the
  // tag holds something else.
  AV* GetList(HV* hash, const char* tag);
  // The plain value that is the first value of tag (raising as the typed readers do).
  SV* GetFirstValue(HV* hash, const char* tag);
  // Element index of a list as an array of at least minimum values.
  AV* GetListLine(AV* list, const char* tag, std::int64_t index, std::int64_t minimum);
  // A value of a list line as a number (it must be a plain value).
  std::int64_t LineInteger(AV* line, const char* tag, std::int64_t index, std::int64_t position);
  double LineDouble(AV* line, const char* tag, std::int64_t index, std::int64_t position);
  // A count tag: present, not negative, within 32 bits.
  std::uint32_t GetCount(HV* hash, const char* tag);

  Scene* scene = nullptr;   // being filled; not owned
  Slacker* pack = nullptr;  // the file's and the maps' pack, null for disk; not owned
  Context context;
  std::int64_t trackFrames = 0;  // frames of the tracks made so far in this load
  std::int64_t trackFrameBudget = kMaxTrackFrames;
  const char* scriptOverride = nullptr;
};
