// A small writer of ASE scene text (the 3ds max ASCII export) in the layout our scene loader
// reads: scene timing, materials with bitmap maps, geometry objects with vertices, faces and
// texture coordinates, target cameras, omni lights, groups with their helper, node transforms
// and animation tracks (TCB, Bezier and sampled controllers).
//
// Everything handed to the writer is in the engine's Y-up space, as the loaded scene will hold
// it; the writer turns points, axes and scales into the file's Z-up space, so that loading the
// text gives back the values described here (to the four decimals written). Node transforms
// are written without a static rotation or scale: a node's pivot is its position, vertices are
// in world space, and animation moves, turns and scales a mesh about its pivot.
//
// The output depends only on the description: the same bytes on every run.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace ase {

struct Vec3 {
  double x = 0, y = 0, z = 0;
};

struct Colour {
  double r = 1, g = 1, b = 1;
};

// Which controller a track is written as. Bezier keys are read like TCB keys without tension,
// continuity, bias or ease (their tangents are written but not read); sampled tracks are a
// key per sample. Rotations have no Bezier controller.
enum class Controller { Tcb, Bezier, Sampled };

// A key of a position or scale track. Frames are scene frames; keys come in frame order.
// Tension, continuity, bias and the two eases are written for TCB keys only.
struct VectorKey {
  int frame = 0;
  Vec3 value;
  double tension = 0, continuity = 0, bias = 0, easeTo = 0, easeFrom = 0;
};

// A key of a rotation track: a turn of angle radians about axis, on top of the turns of all
// earlier keys (the first key, sampled or not, turns from no rotation: it is the node's turn at
// its frame, so a node written unturned starts its keys with angle 0).
struct RotationKey {
  int frame = 0;
  Vec3 axis{0, 1, 0};
  double angle = 0;
  double tension = 0, continuity = 0, bias = 0, easeTo = 0, easeFrom = 0;
};

struct VectorTrack {
  Controller controller = Controller::Tcb;
  std::vector<VectorKey> keys;  // empty: not animated
};

struct RotationTrack {
  Controller controller = Controller::Tcb;  // Tcb or Sampled
  std::vector<RotationKey> keys;
};

// A named transform: its position (also its pivot) and its animation. Position keys are
// positions in the parent's space (the world's for a node without a parent); scale keys are
// factors on the three axes (1 = as modelled). turnAngle (radians, about turnAxis) is the turn
// the node rests in; with rotation keys its vertices are written turned by it about the pivot.
struct Node {
  std::string name;
  Vec3 position;
  Vec3 turnAxis{0, 1, 0};
  double turnAngle = 0;
  VectorTrack positionTrack;
  RotationTrack rotationTrack;
  VectorTrack scaleTrack;
  bool Animated() const;
};

struct Material {
  std::string name;
  Colour ambient{0.2, 0.2, 0.2};
  Colour diffuse{0.8, 0.8, 0.8};
  Colour specular{0.9, 0.9, 0.9};
  double shine = 0.25;
  double shineStrength = 0.1;
  std::string bitmap;  // the diffuse map's file name (a pack entry name); empty for none
  double uTiling = 1, vTiling = 1;
};

// Triangles with optional texture coordinates: with uvs, uvFaces holds one texture triangle
// per face.
struct MeshData {
  std::vector<Vec3> vertices;
  std::vector<std::array<int, 3>> faces;
  std::vector<std::array<double, 2>> uvs;
  std::vector<std::array<int, 3>> uvFaces;
};

struct Geometry {
  Node node;
  std::string parent;  // the parent node's name (empty: none; a group's meshes have the group)
  MeshData mesh;
  int material = -1;  // index into the scene's materials, -1 for none
  Colour wire{0.6, 0.6, 0.6};
};

// A target camera: fov is the horizontal field of view in radians.
struct Camera {
  std::string name;  // its target node is called name + ".Target"
  Node eye, target;
  double fov = 0.7854;
  double hither = 1.0;
};

struct Light {
  Node node;
  Colour colour;
};

// A group: its helper's position and its members. A member's node may turn and scale; a
// member's position keys are written relative to the helper, as the scene places them.
struct Group {
  std::string name;
  Vec3 helperPosition;
  std::vector<Geometry> meshes;
};

// A dummy outside groups: a node without geometry that parents meshes and other helpers.
struct Helper {
  Node node;
  std::string parent;  // empty: none
};

struct Scene {
  std::string comment = "zephkit scene generator";  // what wrote the scene
  int decimals = 4;     // of every number written (1 to 9)
  int lastFrame = 100;  // frames of the animation
  int frameSpeed = 30;
  int ticksPerFrame = 160;
  Colour background{0, 0, 0};
  Colour ambient{0, 0, 0};
  std::vector<Material> materials;
  std::vector<Geometry> meshes;
  std::vector<Camera> cameras;
  std::vector<Light> lights;
  std::vector<Group> groups;
  std::vector<Helper> helpers;
};

// The scene as ASE text. Names must not be empty or hold a double quote, a brace or a line
// break (the format has no escapes for them): such a name raises an Error, as do a key out of frame
// order, a frame outside the scene, a face or texture face naming a missing vertex, a Bezier
// rotation and a material index outside the materials.
std::string WriteAse(const Scene& scene);

}  // namespace ase
