/*
 * Turns a scene read by assimp into an ASE scene for the player, together with the pictures its
 * materials use and notes on what was renamed, changed or left out. Import and ImportFromMemory
 * read the file and hand it to a Converter, whose Run goes through fixed stages that share its
 * members. Animation and frame range come first, since every transform is sampled at a frame's
 * time; nodes are then collected into a flat list in which parents stand before children. Writing
 * the meshes also grows the box that cameras and lights are placed by. Problems the user should
 * know of become notes, while those that leave no usable scene are thrown as Error.
 */
#include "AseImport.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "AseWriter.h"
#include "ase/ASELoader.h"
#include "base/Error.h"
#include "scene/SceneRules.h"

namespace aseimport {
namespace {

// Angles are in radians throughout; only the camera's roll is turned into degrees, for its note.
constexpr double kPi = 3.14159265358979323846;
// Written to the scene as it is for any frame rate; the sampled keys are numbered in frames, not
// ticks.
constexpr int kTicksPerFrame = 160;
// The decimals of the numbers written: keys accumulate turns frame after frame, so they need
// more than the four of an exporter.
constexpr int kDecimals = 6;
// The picture shape the file's cameras are shown at when the file gives none.
constexpr double kDefaultAspect = 4.0 / 3.0;
// The lights the player lights with.
constexpr std::size_t kMostLights = 8;

// ---- a little double-precision geometry (assimp's own types are single precision) ----

struct V3 {
  double x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(V3 a) { return std::sqrt(Dot(a, a)); }
// A zero vector stays zero instead of becoming NaN. Callers use that: a result has length 1 or 0,
// so a test for more than 0.5 tells whether there was a direction.
V3 Normalised(V3 a) {
  const double l = Length(a);
  return l > 0 ? a * (1.0 / l) : V3{};
}

// The default is the identity, no turn at all.
struct Quat {
  double x = 0, y = 0, z = 0, w = 1;
};
// The turn b followed by the turn a, the same order as the matrix product a * b.
Quat Mul(Quat a, Quat b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
          a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
// The opposite turn, for unit quaternions only.
Quat Conjugate(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }
// The negated comparison also catches NaN, so a zero or broken quaternion becomes "no turn".
Quat Unit(Quat q) {
  const double l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (!(l > 0)) return Quat{};
  return {q.x / l, q.y / l, q.z / l, q.w / l};
}
// Axis and angle (0 to pi) of a unit quaternion.
void AxisAngle(Quat q, V3& axis, double& angle) {
  q = Unit(q);
  // q and -q are the same turn, and the one with w >= 0 has the angle of at most pi. For 270
  // degrees about y, (0, 0.707, 0, -0.707) becomes (0, -0.707, 0, 0.707), which is 90 degrees
  // about -y.
  if (q.w < 0) q = {-q.x, -q.y, -q.z, -q.w};
  const double s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
  angle = 2.0 * std::atan2(s, q.w);
  // Without a turn the axis cannot be told, and dividing by s would blow up rounding errors; y
  // with angle 0 stands in for it.
  axis = s > 1e-12 ? V3{q.x / s, q.y / s, q.z / s} : V3{0, 1, 0};
  if (!(s > 1e-12)) angle = 0;
}

// A 4x4 transform of column vectors, m[row][column].
struct M4 {
  double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};
// With column vectors the right factor acts first, so parent * child takes a point from the
// child's space to the parent's parent.
M4 operator*(const M4& a, const M4& b) {
  M4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}
// Takes a point, move included. The bottom row is not used, so the transform must be affine.
V3 Apply(const M4& a, V3 p) {
  return {a.m[0][0] * p.x + a.m[0][1] * p.y + a.m[0][2] * p.z + a.m[0][3],
          a.m[1][0] * p.x + a.m[1][1] * p.y + a.m[1][2] * p.z + a.m[1][3],
          a.m[2][0] * p.x + a.m[2][1] * p.y + a.m[2][2] * p.z + a.m[2][3]};
}
// For directions, which turn and scale but do not move.
V3 ApplyLinear(const M4& a, V3 p) {
  return {a.m[0][0] * p.x + a.m[0][1] * p.y + a.m[0][2] * p.z, a.m[1][0] * p.x + a.m[1][1] * p.y + a.m[1][2] * p.z,
          a.m[2][0] * p.x + a.m[2][1] * p.y + a.m[2][2] * p.z};
}
// The factor by which volume changes; below zero the transform mirrors, which is how Decompose and
// MeshOf detect it.
double Determinant3(const M4& a) {
  const auto& m = a.m;
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}
M4 FromAssimp(const aiMatrix4x4& a) {
  M4 r;
  // Assimp stores its matrix row by row, the move in a4, b4 and c4, so each pointer starts a row
  // and no transposing is needed.
  const ai_real* src[4] = {&a.a1, &a.b1, &a.c1, &a.d1};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = src[i][j];
  return r;
}
// A quarter turn about z, z = w = 0.707, gives r[1][0] = 2 * 0.5 = 1: x is taken to y. Mul, Slerp
// and QuatFromRotation all rely on this direction of turning.
M4 RotationMatrix(Quat q) {
  q = Unit(q);
  M4 r;
  r.m[0][0] = 1 - 2 * (q.y * q.y + q.z * q.z);
  r.m[0][1] = 2 * (q.x * q.y - q.z * q.w);
  r.m[0][2] = 2 * (q.x * q.z + q.y * q.w);
  r.m[1][0] = 2 * (q.x * q.y + q.z * q.w);
  r.m[1][1] = 1 - 2 * (q.x * q.x + q.z * q.z);
  r.m[1][2] = 2 * (q.y * q.z - q.x * q.w);
  r.m[2][0] = 2 * (q.x * q.z - q.y * q.w);
  r.m[2][1] = 2 * (q.y * q.z + q.x * q.w);
  r.m[2][2] = 1 - 2 * (q.x * q.x + q.y * q.y);
  return r;
}
// Scales first, then turns, then moves. Scaling the columns does this; scaling the rows would
// scale after the turn and skew the object.
M4 Compose(V3 t, Quat q, V3 s) {
  M4 r = RotationMatrix(q);
  for (int i = 0; i < 3; ++i) {
    r.m[i][0] *= s.x;
    r.m[i][1] *= s.y;
    r.m[i][2] *= s.z;
  }
  r.m[0][3] = t.x;
  r.m[1][3] = t.y;
  r.m[2][3] = t.z;
  return r;
}
M4 Inverse(const M4& a) {
  // General 4x4 inverse of an affine transform: the 3x3 part by cofactors.
  const auto& m = a.m;
  const double det = Determinant3(a);
  M4 r;
  // A transform flattened by a zero scale has no inverse, and a NaN determinant fails the
  // comparison too; both give the identity, so no infinite numbers reach the keys.
  if (!(std::fabs(det) > 1e-300)) return r;
  const double inv = 1.0 / det;
  r.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * inv;
  r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * inv;
  r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * inv;
  r.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * inv;
  r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * inv;
  r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * inv;
  r.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * inv;
  r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * inv;
  r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * inv;
  // The inverse's move is the old one taken back through the inverted 3x3 part and negated, so r's
  // 3x3 part must be complete by here.
  const V3 t = ApplyLinear(r, V3{m[0][3], m[1][3], m[2][3]}) * -1.0;
  r.m[0][3] = t.x;
  r.m[1][3] = t.y;
  r.m[2][3] = t.z;
  return r;
}
// Each branch takes the root of a component that is surely not small and divides the others by it.
// A half turn about x has the diagonal 1, -1, -1 and so w = 0; dividing by w would fail, but the
// second branch gets s = 4 and x = 1. The matrix must be a pure turn without mirroring.
Quat QuatFromRotation(const double r[3][3]) {
  Quat q;
  const double trace = r[0][0] + r[1][1] + r[2][2];
  if (trace > 0) {
    const double s = std::sqrt(trace + 1.0) * 2;
    q = {(r[2][1] - r[1][2]) / s, (r[0][2] - r[2][0]) / s, (r[1][0] - r[0][1]) / s, 0.25 * s};
  } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
    const double s = std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]) * 2;
    q = {0.25 * s, (r[0][1] + r[1][0]) / s, (r[0][2] + r[2][0]) / s, (r[2][1] - r[1][2]) / s};
  } else if (r[1][1] > r[2][2]) {
    const double s = std::sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]) * 2;
    q = {(r[0][1] + r[1][0]) / s, 0.25 * s, (r[1][2] + r[2][1]) / s, (r[0][2] - r[2][0]) / s};
  } else {
    const double s = std::sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]) * 2;
    q = {(r[0][2] + r[2][0]) / s, (r[1][2] + r[2][1]) / s, 0.25 * s, (r[1][0] - r[0][1]) / s};
  }
  return Unit(q);
}
// Move, turn and scale of a transform (a mirrored one gets a negative x scale; shear is lost).
void Decompose(const M4& a, V3& t, Quat& q, V3& s) {
  t = {a.m[0][3], a.m[1][3], a.m[2][3]};
  V3 c[3];
  for (int j = 0; j < 3; ++j) c[j] = {a.m[0][j], a.m[1][j], a.m[2][j]};
  s = {Length(c[0]), Length(c[1]), Length(c[2])};
  // A mirroring matrix is no turn, so one axis has to take the minus sign for the rest to become
  // one. Mirroring along z, for instance, comes back as x scale -1 with a half turn about y: the
  // same transform, though not the numbers the file gave.
  if (Determinant3(a) < 0) s.x = -s.x;
  double r[3][3];
  const double sc[3] = {s.x, s.y, s.z};
  for (int j = 0; j < 3; ++j) {
    // An axis scaled to zero has no direction left; its column becomes zero instead of a division
    // by zero.
    const double k = sc[j] != 0 ? 1.0 / sc[j] : 0.0;
    r[0][j] = c[j].x * k;
    r[1][j] = c[j].y * k;
    r[2][j] = c[j].z * k;
  }
  q = QuatFromRotation(r);
}

ase::Vec3 ToAse(V3 v) { return {v.x, v.y, v.z}; }
V3 FromAi(const aiVector3D& v) { return {v.x, v.y, v.z}; }

// ---- names ----

// A name the file format can hold: no quotes, braces or line breaks (the format has no escapes).
std::string Writable(const std::string& name, const std::string& fallback) {
  std::string out;
  for (unsigned char c : name) out += (c == '"' || c == '{' || c == '}' || c < 0x20 || c == 0x7F) ? '_' : char(c);
  if (out.find_first_not_of(' ') == std::string::npos) out = fallback;
  return out;
}

// Only the answer of FadingAlpha counts here; alpha is there because the call needs somewhere to
// put its value.
bool Ruled(const std::string& name) {
  float alpha = 1.0f;
  return scenerules::IsHiddenName(name) || scenerules::FadingAlpha(name, 0.0, alpha);
}

// The name with an underscore after the word that makes the player hide or fade it.
std::string Unruled(std::string name) {
  // Longer words stand before the words they begin with, so "Group_Box1" becomes "Group_Box_1" and
  // is not split after "Group".
  static const char* const kWords[] = {"Group_Box", "rightEye", "leftEye", "Group", "Line", "head", "hair", "Box"};
  // Each round adds at most one underscore and then asks the rules again; the limit of eight ends
  // the loop for a name that stays ruled. A name that starts with none of the words is returned as
  // it came.
  for (int guard = 0; guard < 8 && Ruled(name); ++guard) {
    for (const char* word : kWords) {
      const std::size_t n = std::strlen(word);
      if (name.compare(0, n, word) == 0) {
        name.insert(n, "_");
        break;
      }
    }
  }
  return name;
}

// One set for meshes, dummies, cameras, camera targets and lights, so a name is unique across all
// kinds. Whoever claims first keeps the plain name, and nodes are collected before cameras and
// lights.
class Names {
 public:
  // A name no other node has: the wanted one, else with _2, _3, ...
  std::string Claim(const std::string& wanted) {
    // With "Lamp" and "Lamp_2" taken, a third "Lamp" becomes "Lamp_3".
    std::string name = wanted;
    for (int i = 2; used.count(name); ++i) name = wanted + "_" + std::to_string(i);
    used.insert(name);
    return name;
  }
  bool Taken(const std::string& name) const { return used.count(name) > 0; }

 private:
  std::set<std::string> used;
};

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// ---- the import ----

class Converter {
 public:
  Converter(const aiScene& scene, const Options& options, const std::string& sourceDir, const std::string& shownName,
            bool gltf)
      : scene(scene), options(options), sourceDir(sourceDir), shown(shownName), gltf(gltf) {}

  // The stages depend on each other: the frame range needs the animation, CollectNodes samples at
  // the first frame, BuildNodes looks up materials by index, and cameras and lights need the box
  // that BuildNodes grows. CheckBudget comes after everything that adds tracks and before the
  // scene is written. It runs once per Converter, because the result is moved out at the end.
  Result Run() {
    ChooseAnimation();
    ChooseFrames();
    CollectNodes();
    BuildMaterials();
    BuildNodes();
    BuildCameras();
    BuildLights();
    CheckBudget();
    out.comment = Writable("zephkit ase import of " + BaseName(shown), "zephkit ase import");
    out.decimals = kDecimals;
    out.lastFrame = frameCount;
    out.frameSpeed = fps;
    out.ticksPerFrame = kTicksPerFrame;
    try {
      // The writer's own errors do not know the source file, so they are thrown again with its
      // name.
      result.ase = ase::WriteAse(out);
    } catch (const Error& e) {
      throw Error("ase import: " + shown + ": the scene cannot be written (" + e.what() + ")");
    }
    auto count = [](std::size_t n, const char* one, const char* many) {
      return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    result.summary = count(out.meshes.size(), "mesh", "meshes") + ", " + count(out.helpers.size(), "dummy", "dummies") +
                     ", " + count(out.cameras.size(), "camera", "cameras") + ", " +
                     count(out.lights.size(), "light", "lights") + ", " + count(out.materials.size(), "material", "materials") +
                     ", " + count(result.pictures.size(), "picture", "pictures") + "; " +
                     count(static_cast<std::size_t>(frameCount), "frame", "frames") + " at " + std::to_string(fps) +
                     " a second" + (animation ? "" : " (still)");
    // The result is a member and no local, so without the move its pictures would be copied.
    return std::move(result);
  }

 private:
  void Note(const std::string& text) { result.notes.push_back(text); }

  // ---- time ----

  void ChooseAnimation() {
    double longest = -1;
    for (unsigned i = 0; i < scene.mNumAnimations; ++i) {
      const aiAnimation* a = scene.mAnimations[i];
      if (!a || a->mNumChannels == 0) continue;
      // A rate of 0 means the file gave none; 25 is then taken both here and for the sampling, so
      // length and keys agree.
      const double tps = a->mTicksPerSecond > 0 ? a->mTicksPerSecond : 25.0;
      const double seconds = a->mDuration / tps;
      if (std::isfinite(seconds) && seconds > longest) {
        longest = seconds;
        animation = a;
      }
    }
    if (!animation) return;
    ticksPerSecond = animation->mTicksPerSecond > 0 ? animation->mTicksPerSecond : 25.0;
    seconds = std::max(0.0, animation->mDuration / ticksPerSecond);
    // Channels belong to nodes by name. If two name the same node, the later one is kept.
    for (unsigned c = 0; c < animation->mNumChannels; ++c)
      if (const aiNodeAnim* ch = animation->mChannels[c]) channels[ch->mNodeName.C_Str()] = ch;
    // Animations without node channels are left out of the count, as they could not have been
    // chosen.
    int others = 0;
    for (unsigned i = 0; i < scene.mNumAnimations; ++i)
      if (scene.mAnimations[i] && scene.mAnimations[i] != animation && scene.mAnimations[i]->mNumChannels > 0) ++others;
    if (others > 0)
      Note("the file has " + std::to_string(others + 1) + " animations: the longest, " +
           Quote(animation->mName.C_Str()) + ", is imported.");
    if (animation->mNumMeshChannels > 0 || animation->mNumMorphMeshChannels > 0)
      Note("the mesh and morph animation of " + Quote(animation->mName.C_Str()) +
           " is not imported: only node transforms move.");
  }

  void ChooseFrames() {
    fps = options.fps;
    if (fps <= 0) {
      // A file whose animation counts its time in frames gives its rate (FBX does); glTF's
      // milliseconds and Collada's seconds are no rate.
      const double tps = animation ? animation->mTicksPerSecond : 0.0;
      // A whole number from 10 to 120 is taken as the rate: 24 stays 24, while 1000
      // (milliseconds), 1 (seconds) and 29.97 all give 30.
      fps = (tps >= 10 && tps <= 120 && tps == std::floor(tps)) ? static_cast<int>(tps) : 30;
    }
    double frames = 0;
    first = 0;
    if (options.framesGiven) {
      first = options.firstFrame;
      // Both ends count, so frames 10 to 19 are ten. The sum is done in double, where far-apart
      // limits cannot overflow an int.
      frames = static_cast<double>(options.lastFrame) - options.firstFrame + 1;
    } else if (animation) {
      // One more than the steps, so the last key falls on or after the animation's end: 2 s at 30
      // are 60 steps and 61 frames. The small amount taken off keeps a rounding error such as
      // 60.0000001 from adding another frame.
      frames = std::ceil(seconds * fps - 1e-6) + 1;
    } else {
      frames = 10.0 * fps;  // a still scene: ten seconds, the player's own length
    }
    // Written as a negation so that NaN is refused as well. The conversion to int below is only
    // defined because the range has been checked here.
    if (!(frames >= 1 && frames <= static_cast<double>(ASELoader::kMaxFrames)))
      throw Error("ase import: " + shown + ": the animation needs " +
                  (std::isfinite(frames) ? std::to_string(static_cast<long long>(std::min(frames, 1e18))) : "endless") +
                  " frames; the player reads at most " + std::to_string(ASELoader::kMaxFrames) +
                  " (use --fps or --frames).");
    frameCount = static_cast<int>(frames);
  }

  // The file's time of output frame f, in the animation's ticks.
  double TickOf(int f) const { return (first + f) / static_cast<double>(fps) * ticksPerSecond; }

  // ---- the node transforms of the file, at a time ----

  template <class Key>
  static std::pair<unsigned, double> Bracket(const Key* keys, unsigned n, double t) {
    // Gives the key at or before t and how far t lies towards the next, from 0 up to but not
    // including 1. Keys at 0, 10 and 20 with t = 15 give {1, 0.5}. Times outside the keys hold the
    // first or last one. The keys must be in order of time; with none the index is 0, so callers
    // check the count first.
    if (n == 0 || t <= keys[0].mTime) return {0, 0.0};
    for (unsigned i = 0; i + 1 < n; ++i) {
      if (t < keys[i + 1].mTime) {
        const double span = keys[i + 1].mTime - keys[i].mTime;
        return {i, span > 0 ? (t - keys[i].mTime) / span : 0.0};
      }
    }
    return {n - 1, 0.0};
  }

  static V3 Lerp(const aiVectorKey* keys, unsigned n, double t) {
    const auto [i, u] = Bracket(keys, n, t);
    const V3 a = FromAi(keys[i].mValue);
    // A fraction of 0 needs no second key, and after the last key there is none to read.
    if (u == 0.0 || i + 1 >= n) return a;
    return a + (FromAi(keys[i + 1].mValue) - a) * u;
  }

  static Quat Slerp(const aiQuatKey* keys, unsigned n, double t) {
    const auto [i, u] = Bracket(keys, n, t);
    const aiQuaternion& a = keys[i].mValue;
    const Quat qa = Unit(Quat{a.x, a.y, a.z, a.w});
    if (u == 0.0 || i + 1 >= n) return qa;
    const aiQuaternion& b = keys[i + 1].mValue;
    Quat qb = Unit(Quat{b.x, b.y, b.z, b.w});
    double c = qa.x * qb.x + qa.y * qb.y + qa.z * qb.z + qa.w * qb.w;
    // Both signs of a quaternion are the same turn; flipping one to a positive product makes the
    // blend go the short way round.
    if (c < 0) {
      qb = {-qb.x, -qb.y, -qb.z, -qb.w};
      c = -c;
    }
    double wa = 1 - u, wb = u;
    // Near-equal turns have an omega close to 0 and the division by its sine would lose all
    // accuracy. Plain linear weights are used instead, and Unit brings the result back to length
    // 1.
    if (c < 0.9999) {
      const double omega = std::acos(std::min(1.0, c)), s = std::sin(omega);
      wa = std::sin((1 - u) * omega) / s;
      wb = std::sin(u * omega) / s;
    }
    return Unit(Quat{qa.x * wa + qb.x * wb, qa.y * wa + qb.y * wb, qa.z * wa + qb.z * wb, qa.w * wa + qb.w * wb});
  }

  const aiNodeAnim* ChannelOf(const aiNode* node) const {
    if (!node) return nullptr;
    // The lookup is by name, so nodes that share a name share the channel.
    const auto it = channels.find(node->mName.C_Str());
    return it == channels.end() ? nullptr : it->second;
  }

  M4 Local(const aiNode* node, double tick) const {
    // A node without a channel keeps its matrix exactly, shear included. One with a channel is
    // taken apart, and a part without keys of its own, often the scale, keeps the value it has at
    // rest.
    const M4 still = FromAssimp(node->mTransformation);
    const aiNodeAnim* ch = ChannelOf(node);
    if (!ch) return still;
    V3 t, s;
    Quat q;
    Decompose(still, t, q, s);
    if (ch->mNumPositionKeys > 0 && ch->mPositionKeys) t = Lerp(ch->mPositionKeys, ch->mNumPositionKeys, tick);
    if (ch->mNumRotationKeys > 0 && ch->mRotationKeys) q = Slerp(ch->mRotationKeys, ch->mNumRotationKeys, tick);
    if (ch->mNumScalingKeys > 0 && ch->mScalingKeys) s = Lerp(ch->mScalingKeys, ch->mNumScalingKeys, tick);
    return Compose(t, q, s);
  }

  // Multiplies from the root down to the node. The root's transform is included even when the root
  // itself is not written, which is how a file's change of axes reaches its children. The limit on
  // the chain ends the walk if the parents should form a ring.
  M4 World(const aiNode* node, double tick) const {
    std::vector<const aiNode*> chain;
    for (const aiNode* n = node; n && chain.size() < 4096; n = n->mParent) chain.push_back(n);
    M4 w;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) w = w * Local(*it, tick);
    return w;
  }

  // Whether the node or one above it moves.
  bool Moves(const aiNode* node) const {
    int depth = 0;
    for (const aiNode* n = node; n && depth < 4096; n = n->mParent, ++depth)
      if (ChannelOf(n)) return true;
    return false;
  }

  // ---- the nodes that are written ----

  // A node of the output: a mesh object, or a dummy.
  struct Item {
    const aiNode* node = nullptr;  // the file's node whose transform it has
    const aiMesh* mesh = nullptr;  // null for a dummy
    std::string name;
    int parent = -1;        // index of the parent item, -1 for none
    bool tracked = false;   // sampled keys (the node is animated, or above one that is)
    bool still = false;     // tracked with one key: a still node above an animated one
    int frameOwner = -1;    // the tracked item whose space a still one is written in (-1: the world)
    V3 framePosition;       // the space: its pivot and its turn
    Quat frameTurn;
  };

  // Nodes with no mesh at or below them, such as those of cameras, lights and bones, are pruned by
  // this and give no dummies.
  static bool HoldsMeshes(const aiNode* node, int depth = 0) {
    if (!node || depth > 4096) return false;
    if (node->mNumMeshes > 0) return true;
    for (unsigned i = 0; i < node->mNumChildren; ++i)
      if (HoldsMeshes(node->mChildren[i], depth + 1)) return true;
    return false;
  }

  std::string NodeName(const aiNode* node, const std::string& fallback) {
    return Writable(node->mName.C_Str(), fallback);
  }

  // A name for a mesh object or a dummy: renamed when the player would hide or fade it.
  std::string MeshName(const std::string& wanted, bool isMesh) {
    std::string name = wanted;
    // Only meshes are renamed for the player's rules; a dummy keeps such a name and changes only
    // when it is taken.
    if (isMesh && !options.keepNames && Ruled(name)) {
      name = Unruled(name);
    }
    const std::string claimed = names.Claim(name);
    // The note compares with the name first wanted, so a mesh that was renamed for the rules and
    // also numbered gets one note, with the rule as its reason.
    if (isMesh && !options.keepNames && claimed != wanted) {
      if (Ruled(wanted))
        Note("renamed " + Quote(wanted) + " to " + Quote(claimed) +
             ": the player hides or fades meshes named so (--keep-names keeps the name).");
      else
        Note("renamed " + Quote(wanted) + " to " + Quote(claimed) + ": another node has its name.");
    } else if (claimed != wanted) {
      Note("renamed " + Quote(wanted) + " to " + Quote(claimed) + ": another node has its name.");
    }
    return claimed;
  }

  void Visit(const aiNode* node, int parent, int depth) {
    // Visit calls itself for each level, so this limit keeps a very deep file from using up the
    // stack.
    if (depth > 1024) throw Error("ase import: " + shown + ": the node hierarchy is more than 1024 deep.");
    if (!HoldsMeshes(node)) return;
    const bool tracked = ChannelOf(node) != nullptr;
    const std::string base = NodeName(node, "Node");
    int self;
    std::vector<const aiMesh*> meshes;
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
      const unsigned index = node->mMeshes[i];
      // A mesh index that points outside the scene's list, or at an empty place, is passed over.
      if (index >= scene.mNumMeshes || !scene.mMeshes[index]) continue;
      const aiMesh* mesh = scene.mMeshes[index];
      if (!(mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) || mesh->mNumFaces == 0) {
        // A set, so a node with several such meshes is noted once.
        skippedPrimitives.insert(base);
        continue;
      }
      meshes.push_back(mesh);
    }
    // A node with one usable mesh becomes that mesh object. With several it becomes a dummy that
    // carries the transform and the keys, and its meshes hang below it untracked. With none it is
    // a dummy that only holds its children.
    if (meshes.size() == 1) {
      self = Add(node, meshes[0], base, parent, tracked);
    } else {
      self = Add(node, nullptr, base, parent, tracked);
      for (std::size_t i = 0; i < meshes.size(); ++i) {
        // Nameless meshes are numbered from the node: the second one of "Car" becomes "Car_2".
        const std::string meshName = Writable(meshes[i]->mName.C_Str(), "");
        Add(node, meshes[i], meshName.empty() ? base + "_" + std::to_string(i + 1) : meshName, self, false);
      }
    }
    for (unsigned i = 0; i < node->mNumChildren; ++i)
      if (node->mChildren[i]) Visit(node->mChildren[i], self, depth + 1);
  }

  int Add(const aiNode* node, const aiMesh* mesh, const std::string& wanted, int parent, bool tracked) {
    Item item;
    item.node = node;
    item.mesh = mesh;
    item.parent = parent;
    item.tracked = tracked;
    item.name = MeshName(wanted, mesh != nullptr);
    items.push_back(item);
    // The index is the caller's handle for hanging children under this item.
    return static_cast<int>(items.size()) - 1;
  }

  void CollectNodes() {
    const aiNode* root = scene.mRootNode;
    if (!root) throw Error("ase import: " + shown + ": the file holds no scene.");
    // The root without geometry or animation of its own is no node of the output: its
    // children are the top-level nodes, placed by its transform (a file's axis change).
    if (root->mNumMeshes == 0 && !ChannelOf(root)) {
      // Starting at depth 1 keeps the depth limit the same whether or not the root is written.
      for (unsigned i = 0; i < root->mNumChildren; ++i)
        if (root->mChildren[i]) Visit(root->mChildren[i], -1, 1);
    } else {
      Visit(root, -1, 0);
    }
    // Every node above a moving one gets keys too (one each when it is still), so that each
    // node's keys are its own transform in its parent: a still node's turn and scale kept out
    // of its moving children's keys (where a non-uniform scale under a turn would not fit).
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].tracked && !items[i].still)
        for (int p = items[i].parent; p >= 0; p = items[static_cast<std::size_t>(p)].parent) {
          Item& above = items[static_cast<std::size_t>(p)];
          // Stopping here is enough: a tracked item either is animated, so that its own turn in
          // this loop marks what lies above it, or was marked by an earlier walk that went on
          // upwards. With still A above still B above moving C, both B and A get one key.
          if (above.tracked) break;
          above.tracked = above.still = true;
        }
    for (const std::string& name : skippedPrimitives)
      Note("the points and lines of " + Quote(name) + " are not imported: the player draws triangles only.");
    // The spaces: a tracked item's own, where it rests at the first frame; a still one's
    // the nearest tracked item's above it, or the world's.
    for (Item& item : items) {
      if (item.tracked) {
        V3 s;
        // The scale is dropped here on purpose: it goes into the keys, and the space holds only a
        // move and a turn.
        Decompose(World(item.node, TickOf(0)), item.framePosition, item.frameTurn, s);
      } else {
        for (int p = item.parent; p >= 0; p = items[static_cast<std::size_t>(p)].parent)
          if (items[static_cast<std::size_t>(p)].tracked) {
            item.frameOwner = p;
            break;
          }
        // Without an owner the space stays at the origin with no turn, so the vertices are written
        // in world coordinates.
        if (item.frameOwner >= 0) {
          item.framePosition = items[static_cast<std::size_t>(item.frameOwner)].framePosition;
          item.frameTurn = items[static_cast<std::size_t>(item.frameOwner)].frameTurn;
        }
      }
    }
  }

  // The nearest tracked item above index (or -1).
  int TrackedAbove(int index) const {
    for (int p = items[static_cast<std::size_t>(index)].parent; p >= 0; p = items[static_cast<std::size_t>(p)].parent)
      if (items[static_cast<std::size_t>(p)].tracked) return p;
    return -1;
  }

  // ---- materials and pictures ----

  static ase::Colour Colour(const aiMaterial* m, const char* key, unsigned type, unsigned index, ase::Colour fallback) {
    aiColor3D c;
    // A missing colour or one with NaN or infinity gives the fallback; others are cut to 0 to 1
    // per channel.
    if (m->Get(key, type, index, c) == AI_SUCCESS && std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b))
      return {std::clamp<double>(c.r, 0, 1), std::clamp<double>(c.g, 0, 1), std::clamp<double>(c.b, 0, 1)};
    return fallback;
  }

  static std::string BaseName(const std::string& path) {
    // Takes both kinds of slash, as picture paths in files made on Windows use backslashes.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }

  // A name for a picture file that no other picture of this import has.
  std::string PictureName(const std::string& wanted) {
    // The result is used as a file name, so separators and colons become underscores: "a/b.png"
    // gives "a_b.png".
    std::string name = Writable(wanted, "map");
    for (char& c : name)
      if (c == '/' || c == '\\' || c == ':') c = '_';
    const std::size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    // The number goes before the extension, so a second "wood.png" becomes "wood_2.png" and is
    // still known as a PNG.
    for (int i = 2; pictureNames.count(name); ++i) name = stem + "_" + std::to_string(i) + ext;
    pictureNames.insert(name);
    return name;
  }

  // Uncompressed 32-bit TGA of texels the library decoded itself (ARGB8888 in memory order
  // b, g, r, a), which the picture reader takes.
  static std::vector<std::uint8_t> Tga(const aiTexture& t) {
    // An 18-byte header with sizes as two bytes, low one first: a width of 300 (0x012C) is written
    // 2C 01. Neither side may exceed 65535, which the caller checks.
    std::vector<std::uint8_t> b(18, 0);
    b[2] = 2;
    b[12] = static_cast<std::uint8_t>(t.mWidth & 0xFF);
    b[13] = static_cast<std::uint8_t>(t.mWidth >> 8);
    b[14] = static_cast<std::uint8_t>(t.mHeight & 0xFF);
    b[15] = static_cast<std::uint8_t>(t.mHeight >> 8);
    b[16] = 32;
    b[17] = 0x28;  // top row first, 8 alpha bits
    const std::size_t n = static_cast<std::size_t>(t.mWidth) * t.mHeight;
    b.reserve(18 + 4 * n);
    for (std::size_t i = 0; i < n; ++i) {
      const aiTexel& p = t.pcData[i];
      b.push_back(p.b);
      b.push_back(p.g);
      b.push_back(p.r);
      b.push_back(p.a);
    }
    return b;
  }

  // The name the scene gives the diffuse picture of a material, the picture written beside it;
  // empty when there is none or it is not found.
  std::string Picture(const std::string& material, const std::string& path) {
    // Each path is handled once. A failure is remembered too, as an empty name, so ten materials
    // with the same missing picture give one note, which names the first of them.
    if (const auto it = pictureOf.find(path); it != pictureOf.end()) return it->second;
    std::string name;
    std::vector<std::uint8_t> bytes;
    const aiTexture* embedded = nullptr;
    // Assimp refers to an embedded picture by a star and its number, "*0" for the first; other
    // embedded ones are found by their file name.
    if (!path.empty() && path[0] == '*') {
      const long index = std::strtol(path.c_str() + 1, nullptr, 10);
      if (index >= 0 && static_cast<unsigned long>(index) < scene.mNumTextures) embedded = scene.mTextures[index];
    } else {
      embedded = scene.GetEmbeddedTexture(path.c_str());
    }
    if (embedded) {
      // Counts the pictures already found, those from disk included, so embedded ones are numbered
      // by their place in the output: after two found pictures the next is "-3".
      const std::size_t index = static_cast<std::size_t>(std::count_if(
          pictureOf.begin(), pictureOf.end(), [](const auto& p) { return !p.second.empty(); }));
      // A height of 0 is assimp's sign for a picture still in its file format; mWidth is then its
      // size in bytes and the data is copied as it is.
      if (embedded->mHeight == 0) {
        // The hint is a fixed array, so its length is bounded. Anything but letters and digits
        // would end up in a file name, hence the change to "bin" below.
        std::string ext(embedded->achFormatHint, strnlen(embedded->achFormatHint, sizeof embedded->achFormatHint));
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext.empty() || ext.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") != std::string::npos)
          ext = "bin";
        if (ext == "jpeg") ext = "jpg";
        bytes.assign(reinterpret_cast<const std::uint8_t*>(embedded->pcData),
                     reinterpret_cast<const std::uint8_t*>(embedded->pcData) + embedded->mWidth);
        name = PictureName(options.pictureStem + "-" + std::to_string(index + 1) + "." + ext);
      } else if (embedded->mWidth <= 65535 && embedded->mHeight <= 65535 && embedded->pcData) {
        bytes = Tga(*embedded);
        name = PictureName(options.pictureStem + "-" + std::to_string(index + 1) + ".tga");
      }
    } else if (!path.empty() && !sourceDir.empty()) {
      std::string file = path;
      for (char& c : file)
        if (c == '\\') c = '/';
      const std::string full = file[0] == '/' ? file : sourceDir + "/" + file;
      std::ifstream in(full, std::ios::binary);
      if (in) {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        name = PictureName(BaseName(file));
      }
    }
    if (name.empty()) {
      Note("the picture " + Quote(path) + " of the material " + Quote(material) +
           " is not found: the material is drawn without it.");
    } else {
      // The picture is handed over under its bare name, while the material gets it with the
      // prefix; the caller must store it where that prefix leads.
      result.pictures.push_back({name, std::move(bytes)});
      name = options.mapsPrefix + name;
    }
    pictureOf[path] = name;
    return name;
  }

  void BuildMaterials() {
    // One material is written for each of the file's, also for a null one, because meshes refer to
    // them by position and a gap would shift all that follow.
    for (unsigned i = 0; i < scene.mNumMaterials; ++i) {
      const aiMaterial* m = scene.mMaterials[i];
      ase::Material material;
      aiString name;
      const std::string fallback = "Material " + std::to_string(i + 1);
      material.name = (m && m->Get(AI_MATKEY_NAME, name) == AI_SUCCESS) ? Writable(name.C_Str(), fallback) : fallback;
      if (m) {
        material.diffuse = Colour(m, AI_MATKEY_COLOR_DIFFUSE, {0.8, 0.8, 0.8});
        material.ambient = Colour(m, AI_MATKEY_COLOR_AMBIENT, {0.2, 0.2, 0.2});
        material.specular = Colour(m, AI_MATKEY_COLOR_SPECULAR, {0.2, 0.2, 0.2});
        float shininess = 0, strength = 1;
        // The file's exponent is brought to the range 0 to 1 by 128: 32 gives 0.25, and anything
        // above 128 gives 1.
        if (m->Get(AI_MATKEY_SHININESS, shininess) == AI_SUCCESS && std::isfinite(shininess))
          material.shine = std::clamp(shininess / 128.0, 0.0, 1.0);
        if (m->Get(AI_MATKEY_SHININESS_STRENGTH, strength) == AI_SUCCESS && std::isfinite(strength))
          material.shineStrength = std::clamp<double>(strength, 0.0, 1.0);
        aiString texture;
        if (m->GetTextureCount(aiTextureType_DIFFUSE) > 0 &&
            m->GetTexture(aiTextureType_DIFFUSE, 0, &texture) == AI_SUCCESS && texture.length > 0)
          material.bitmap = Picture(material.name, texture.C_Str());
      }
      out.materials.push_back(material);
    }
    // There must be at least one, since BuildNodes falls back to material 0.
    if (out.materials.empty()) {
      ase::Material material;
      material.name = "Default";
      out.materials.push_back(material);
    }
  }

  // ---- meshes and dummies ----

  ase::Node NodeOf(const Item& item) {
    ase::Node node;
    node.name = item.name;
    node.position = ToAse(item.framePosition);
    V3 axis;
    double angle;
    AxisAngle(item.frameTurn, axis, angle);
    node.turnAxis = ToAse(axis);
    node.turnAngle = angle;
    // An untracked item has no keys; its vertices already hold its transform.
    if (!item.tracked) return node;

    // Keys in the space of the nearest tracked item above (the world without one).
    const int above = TrackedAbove(static_cast<int>(&item - items.data()));
    const aiNode* aboveNode = above >= 0 ? items[static_cast<std::size_t>(above)].node : nullptr;
    node.positionTrack.controller = ase::Controller::Sampled;
    node.rotationTrack.controller = ase::Controller::Sampled;
    node.scaleTrack.controller = ase::Controller::Sampled;
    Quat previous;
    bool scaled = false;
    std::vector<ase::VectorKey> scales;
    // A still node above a moving one gets the single key of frame 0. For the others each frame is
    // sampled, so the file's own way of interpolating is not needed later.
    for (int f = 0; f < (item.still ? 1 : frameCount); ++f) {
      const double tick = TickOf(f);
      M4 local = World(item.node, tick);
      // Taking the parent's transform out leaves only this node's own motion; otherwise the
      // player, which applies the parent's keys too, would move it twice.
      if (aboveNode) local = Inverse(World(aboveNode, tick)) * local;
      V3 t, s;
      Quat q;
      Decompose(local, t, q, s);
      ase::VectorKey position;
      position.frame = f;
      position.value = ToAse(t);
      node.positionTrack.keys.push_back(position);
      // The first key is the whole turn; each later one turns on from the one before.
      if (f > 0 && q.x * previous.x + q.y * previous.y + q.z * previous.z + q.w * previous.w < 0)
        q = {-q.x, -q.y, -q.z, -q.w};
      // The turn that leads from the previous frame's to this one: 10 and then 25 degrees about
      // the same axis are written as 10 and 15. previous must hold the frame's full turn and not
      // the step, or the keys would drift.
      const Quat step = f == 0 ? q : Mul(q, Conjugate(previous));
      previous = q;
      ase::RotationKey rotation;
      rotation.frame = f;
      V3 axis2;
      double angle2;
      AxisAngle(step, axis2, angle2);
      rotation.axis = ToAse(axis2);
      rotation.angle = angle2;
      node.rotationTrack.keys.push_back(rotation);
      ase::VectorKey scale;
      scale.frame = f;
      scale.value = ToAse(s);
      scaled = scaled || std::fabs(s.x - 1) > 1e-6 || std::fabs(s.y - 1) > 1e-6 || std::fabs(s.z - 1) > 1e-6;
      // Collected for all frames, because a scale other than 1 may only show up in a late one and
      // the track then needs the earlier keys as well.
      scales.push_back(scale);
    }
    // An object that keeps scale 1 throughout gets no scale keys, which saves a third of its share
    // of the track budget.
    if (scaled) node.scaleTrack.keys = std::move(scales);
    tracks += scaled ? 3 : 2;
    return node;
  }

  // The mesh as written: its vertices in its item's space (and the scene's box grown by where
  // they are at the first frame).
  ase::MeshData MeshOf(const Item& item) {
    const aiMesh& mesh = *item.mesh;
    const M4 world = World(item.node, TickOf(0));
    // An item with nothing tracked above it keeps this: its vertices are written where they stand
    // in the world.
    M4 place = world;
    if (item.tracked) {
      // Drawn through its keys, which scale it: turned and moved only.
      place = Compose(item.framePosition, item.frameTurn, V3{1, 1, 1});
    } else if (item.frameOwner >= 0) {
      // Follows the tracked item above: where it is in that item's space at the first frame.
      const M4 owner = World(items[static_cast<std::size_t>(item.frameOwner)].node, TickOf(0));
      // Read from the right: the vertex goes to the world, back into the owner's space with the
      // owner's scale taken out, and then to the owner's place and turn. The owner's keys put the
      // scale in again when it is drawn.
      place = Compose(item.framePosition, item.frameTurn, V3{1, 1, 1}) * Inverse(owner) * world;
    }
    // Taken from the whole world transform, because the mirroring may come from a node above and
    // place leaves the scale out for tracked items.
    const bool mirrored = Determinant3(world) < 0;
    ase::MeshData data;
    data.vertices.reserve(mesh.mNumVertices);
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
      const V3 p = FromAi(mesh.mVertices[v]);
      data.vertices.push_back(ToAse(Apply(place, p)));
      // The box uses the true world position and not the written one. It covers the first frame
      // only, so later movement does not change how cameras and lights are placed.
      Grow(Apply(world, p));
    }
    const aiVector3D* uv = mesh.mTextureCoords[0];
    if (uv)
      for (unsigned v = 0; v < mesh.mNumVertices; ++v) data.uvs.push_back({uv[v].x, uv[v].y});
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const aiFace& face = mesh.mFaces[f];
      if (face.mNumIndices != 3 || !face.mIndices) continue;
      // Indices are unsigned in assimp; one too large for an int turns negative here and is
      // dropped by the range check below.
      std::array<int, 3> tri{static_cast<int>(face.mIndices[0]), static_cast<int>(face.mIndices[1]),
                             static_cast<int>(face.mIndices[2])};
      bool inside = true;
      for (int i : tri) inside = inside && i >= 0 && static_cast<unsigned>(i) < mesh.mNumVertices;
      if (!inside) continue;
      // A mirroring transform turns the faces' winding: the player culls back faces.
      if (mirrored) std::swap(tri[1], tri[2]);
      data.faces.push_back(tri);
      // There is one texture coordinate per vertex, so the same three indices serve both lists,
      // also after the swap for mirrored faces.
      if (uv) data.uvFaces.push_back(tri);
    }
    return data;
  }

  void BuildNodes() {
    for (Item& item : items) {
      const std::string parent = item.parent >= 0 ? items[static_cast<std::size_t>(item.parent)].name : std::string();
      if (item.mesh) {
        ase::Geometry g;
        g.node = NodeOf(item);
        g.parent = parent;
        g.mesh = MeshOf(item);
        const unsigned m = item.mesh->mMaterialIndex;
        // A mesh whose material index is out of range takes the first material, which
        // BuildMaterials makes sure exists.
        g.material = m < out.materials.size() ? static_cast<int>(m) : 0;
        const ase::Colour& d = out.materials[static_cast<std::size_t>(g.material)].diffuse;
        g.wire = d;
        if (item.mesh->mNumBones > 0) skinned.insert(item.name);
        out.meshes.push_back(std::move(g));
      } else {
        ase::Helper h;
        h.node = NodeOf(item);
        h.parent = parent;
        out.helpers.push_back(std::move(h));
      }
    }
    for (const std::string& name : skinned)
      Note("the skin of " + Quote(name) + " is not imported: it is drawn in its rest pose, moved by its node.");
  }

  // The first point sets both corners; starting from zero would pull the origin into the box of a
  // scene far away from it.
  void Grow(V3 p) {
    if (!haveBox) {
      low = high = p;
      haveBox = true;
      return;
    }
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }

  V3 Centre() const { return haveBox ? (low + high) * 0.5 : V3{}; }
  // Half the box's diagonal: a box of 2 x 2 x 1 has the diagonal 3 and the radius 1.5. A scene of
  // a single point gets 0.001, so that distances derived from it stay above zero, and one without
  // vertices gets 1.
  double Radius() const { return haveBox ? std::max(Length(high - low) * 0.5, 1e-3) : 1.0; }

  // ---- cameras ----

  const aiNode* FindNode(const aiString& name) const {
    return scene.mRootNode ? scene.mRootNode->FindNode(name) : nullptr;
  }

  // Positions of a node-carried point at every frame, and whether they change.
  template <class Fn>
  bool Sample(const aiNode* node, Fn fn) const {
    // A point that does not move is sampled once, at frame 0. At least one call is made in any
    // case, so callers may read element 0 of what they collect. Without a node the transform is
    // the identity.
    bool moves = node && Moves(node);
    for (int f = 0; f < (moves ? frameCount : 1); ++f) fn(f, node ? World(node, TickOf(f)) : M4{});
    return moves;
  }

  // The position in the vector is the frame number, so the list must hold each frame from 0 on
  // without gaps.
  static ase::VectorTrack Positions(const std::vector<V3>& at) {
    ase::VectorTrack track;
    track.controller = ase::Controller::Sampled;
    for (std::size_t f = 0; f < at.size(); ++f) {
      ase::VectorKey k;
      k.frame = static_cast<int>(f);
      k.value = ToAse(at[f]);
      track.keys.push_back(k);
    }
    return track;
  }

  void BuildCameras() {
    const V3 centre = Centre();
    const double radius = Radius();
    for (unsigned i = 0; i < scene.mNumCameras; ++i) {
      const aiCamera* c = scene.mCameras[i];
      if (!c) continue;
      const aiNode* node = FindNode(c->mName);
      const std::string wanted = Writable(c->mName.C_Str(), "Camera");
      std::vector<V3> eyes, targets;
      double distance = 0;
      double roll = 0;
      // A glTF camera is its node's origin looking down its -z (the library's glTF reader
      // also copies the node's place into the camera's, which would count it twice).
      const V3 place = gltf ? V3{} : FromAi(c->mPosition);
      const V3 look = gltf ? V3{0, 0, -1} : FromAi(c->mLookAt);
      const V3 upward = gltf ? V3{0, 1, 0} : FromAi(c->mUp);
      const bool moves = Sample(node, [&](int f, const M4& w) {
        const V3 eye = Apply(w, place);
        const V3 view = Normalised(ApplyLinear(w, look));
        if (f == 0) {
          // The target is put level with the scene's centre, measured along the view. With the eye
          // at z = 10 looking down -z at a centre in the origin this is 10; a camera that looks
          // away would get a negative distance and takes the radius instead. It is set once, so
          // the target keeps its distance while the camera moves.
          distance = std::max(Dot(centre - eye, view), radius);
          const V3 up = Normalised(ApplyLinear(w, upward));
          // The world's up laid flat against the view. Looking straight up or down it vanishes,
          // and the roll, which has no meaning there, stays 0.
          const V3 level = Normalised(V3{0, 1, 0} - view * view.y);
          if (Length(level) > 0.5 && Length(up) > 0.5) {
            const V3 upOnPlane = Normalised(up - view * Dot(up, view));
            // The clamp matters because rounding can push the product just past 1, where acos
            // gives NaN.
            roll = std::acos(std::clamp(Dot(upOnPlane, level), -1.0, 1.0)) * 180.0 / kPi;
          }
        }
        eyes.push_back(eye);
        targets.push_back(eye + view * (distance > 0 ? distance : 1.0));
      });
      ase::Camera camera;
      // This also reserves the name with ".Target", so both nodes made here are unique.
      camera.name = ClaimCamera(wanted);
      camera.eye.name = camera.name;
      camera.target.name = camera.name + ".Target";
      camera.eye.position = ToAse(eyes[0]);
      camera.target.position = ToAse(targets[0]);
      if (moves) {
        camera.eye.positionTrack = Positions(eyes);
        camera.target.positionTrack = Positions(targets);
        tracks += 2;
      }
      const double aspect = c->mAspect > 0 ? c->mAspect : kDefaultAspect;
      // The library's readers give the view differently: glTF's as its vertical view times its
      // shape, the others (Collada, FBX, ...) as the whole horizontal view.
      const double given = c->mHorizontalFOV;
      // A horizontal view is turned into a vertical one through tangents, as angles do not scale
      // with the picture's sides: 90 degrees at 4:3 is 2 * atan(1 / 1.333), about 73.7 degrees.
      double vertical = gltf ? (c->mAspect > 0 ? given / c->mAspect : given) : 2.0 * std::atan(std::tan(given / 2) / aspect);
      // Written as negations so that a NaN angle also ends up with the 45 degrees.
      if (c->mOrthographicWidth > 0 || !(vertical > 0.01) || !(vertical < kPi - 0.01)) {
        Note("the camera " + Quote(wanted) + " is not a perspective camera: it is shown with a 45 degree view.");
        vertical = kPi / 4;
      }
      // The engine's vertical view is the fov divided by the picture's shape: this fov shows
      // the file's vertical view at the file's shape.
      camera.fov = vertical * aspect;
      // The engine's near plane lies one unit beyond the hither distance.
      camera.hither = std::max(0.0, static_cast<double>(c->mClipPlaneNear) - 1.0);
      if (c->mClipPlaneNear < 1.0 && radius < 10) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "the camera \"%s\" shows things from %g units on; the player clips everything nearer than 1 "
                      "unit, which is large beside this scene (%.3g units across): scale the scene up to keep it.",
                      wanted.c_str(), static_cast<double>(c->mClipPlaneNear), 2 * radius);
        Note(text);
      }
      if (roll >= 1.0)
        Note("the camera " + Quote(wanted) + " is rolled " + std::to_string(static_cast<int>(roll + 0.5)) +
             " degrees: the player's cameras look with the world's up.");
      out.cameras.push_back(camera);
    }
    if (out.cameras.empty()) {
      // One that frames the scene from the front, a little above.
      ase::Camera camera;
      camera.name = ClaimCamera("Camera");
      camera.eye.name = camera.name;
      camera.target.name = camera.name + ".Target";
      camera.fov = 0.7854 * kDefaultAspect;
      const double vertical = camera.fov / (16.0 / 9.0);  // framed for wide pictures too
      // The distance at which a sphere of the scene's radius just touches the edges of the view,
      // with 5 percent to spare. The fov of 1.047 gives a vertical view of 0.589 at 16:9, so the
      // eye stands about 3.6 radii away.
      const double distance = Radius() / std::sin(vertical / 2) * 1.05;
      const V3 eye = centre + Normalised(V3{0, 0.35, 1}) * distance;
      camera.eye.position = ToAse(eye);
      camera.target.position = ToAse(centre);
      camera.hither = 0;
      out.cameras.push_back(camera);
      Note("the file has no camera: " + Quote(camera.name) + " frames the scene.");
    }
  }

  std::string ClaimCamera(const std::string& wanted) {
    std::string name = wanted;
    // Both names must be free before either is claimed. If only "Camera.Target" is taken, the
    // camera still becomes "Camera_2", so that the pair keeps matching names.
    for (int i = 2; names.Taken(name) || names.Taken(name + ".Target"); ++i) name = wanted + "_" + std::to_string(i);
    if (name != wanted) Note("renamed the camera " + Quote(wanted) + " to " + Quote(name) + ": another node has its name.");
    names.Claim(name);
    names.Claim(name + ".Target");
    return name;
  }

  // ---- lights ----

  void BuildLights() {
    const V3 centre = Centre();
    const double radius = Radius();
    for (unsigned i = 0; i < scene.mNumLights; ++i) {
      const aiLight* l = scene.mLights[i];
      if (!l) continue;
      // Checked before the light is added, so the note appears only when there is a ninth one to
      // leave out.
      if (out.lights.size() == kMostLights) {
        Note("the file has " + std::to_string(scene.mNumLights) +
             " lights: the first eight are imported, as many as the player lights with.");
        break;
      }
      const aiNode* node = FindNode(l->mName);
      const std::string wanted = Writable(l->mName.C_Str(), "Light");
      std::vector<V3> at;
      const bool directional = l->mType == aiLightSource_DIRECTIONAL;
      const bool moves = Sample(node, [&](int, const M4& w) {
        if (directional) {
          // Far up the light's direction from the scene: nearly parallel light.
          const V3 direction = Normalised(ApplyLinear(w, FromAi(l->mDirection)));
          // Against the direction, since that is where the light comes from: with a radius of 5
          // the lamp stands 100 units from the centre. When the node turns, it swings around the
          // scene on that sphere.
          at.push_back(centre - direction * (radius * 20.0));
        } else {
          at.push_back(Apply(w, FromAi(l->mPosition)));
        }
      });
      ase::Light light;
      light.node.name = names.Claim(wanted);
      if (light.node.name != wanted)
        Note("renamed the light " + Quote(wanted) + " to " + Quote(light.node.name) + ": another node has its name.");
      light.node.position = ToAse(at[0]);
      if (moves) {
        light.node.positionTrack = Positions(at);
        tracks += 1;
      }
      double r = l->mColorDiffuse.r, g = l->mColorDiffuse.g, b = l->mColorDiffuse.b;
      // A colour with NaN or infinity becomes white, before the maximum is taken from it.
      if (!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b)) r = g = b = 1;
      const double most = std::max({r, g, b});
      // Dividing by the largest channel keeps the hue: (2, 1, 0.5) becomes (1, 0.5, 0.25). Cutting
      // each channel at 1 would turn it paler.
      if (most > 1) {
        r /= most;
        g /= most;
        b /= most;
        Note("the light " + Quote(light.node.name) +
             " is brighter than white: its colour is kept, its strength is not (the player lights with the colour "
             "alone).");
      }
      light.colour = {std::max(0.0, r), std::max(0.0, g), std::max(0.0, b)};
      // Only the notes differ by type; where the lamp stands was settled above.
      switch (l->mType) {
        case aiLightSource_POINT:
          break;
        case aiLightSource_DIRECTIONAL:
          Note("the directional light " + Quote(light.node.name) +
               " is an omni light far along its direction: the player draws every light as a point light.");
          break;
        case aiLightSource_SPOT:
          Note("the spot light " + Quote(light.node.name) +
               " is an omni light at its place: the player draws every light as a point light, without a cone.");
          break;
        default:
          Note("the light " + Quote(light.node.name) +
               " is an omni light at its place: the player draws every light as a point light.");
          break;
      }
      out.lights.push_back(light);
    }
  }

  void CheckBudget() {
    // Computed in long long, as the product of two ints may not fit in one. Nine tracks over 300
    // frames are 2700 track frames.
    const long long frames = static_cast<long long>(tracks) * frameCount;
    if (frames > ASELoader::kMaxTrackFrames)
      throw Error("ase import: " + shown + ": the animation needs " + std::to_string(frames) +
                  " track frames; the player loads at most " + std::to_string(ASELoader::kMaxTrackFrames) +
                  " (use a lower --fps or fewer --frames).");
  }

  // Scene and options are only referred to, so both must outlive the Converter; the scene belongs
  // to the importer that read it.
  const aiScene& scene;
  const Options& options;
  const std::string sourceDir;
  const std::string shown;
  const bool gltf;
  Result result;
  ase::Scene out;
  Names names;
  std::set<std::string> skippedPrimitives, skinned;
  std::vector<Item> items;
  const aiAnimation* animation = nullptr;
  std::map<std::string, const aiNodeAnim*> channels;
  // These values serve a still scene, where ChooseAnimation leaves them alone: the ticks are then
  // meaningless, as no node has a channel to look them up in.
  double ticksPerSecond = 1.0, seconds = 0.0;
  int fps = 30, first = 0, frameCount = 1;
  int tracks = 0;
  std::map<std::string, std::string> pictureOf;
  std::set<std::string> pictureNames;
  bool haveBox = false;
  V3 low, high;
};

std::string LibraryMessage(const Assimp::Importer& importer) {
  // Trailing line breaks and spaces are cut because the message is put at the end of a one-line
  // error.
  std::string message = importer.GetErrorString();
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message.empty() ? std::string("the import library read no scene") : message;
}

// Has to come before the file is read, since the properties are looked at during the import.
void Configure(Assimp::Importer& importer) {
  // Points and lines are dropped by SortByPType; the skeletons of skinned meshes are not used.
  importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
}

bool IsGltf(const std::string& path) {
  // A path without a dot gives an empty extension, and case does not matter, so "Scene.GLB"
  // counts. The answer decides how BuildCameras reads a camera's place and view.
  std::string ext = path.substr(path.find_last_of('.') == std::string::npos ? path.size() : path.find_last_of('.'));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".gltf" || ext == ".glb";
}

}  // namespace

// Triangulate and SortByPType give the meshes of pure triangles that Visit and MeshOf expect. No
// step that flattens the node tree may be added: the Converter needs the nodes and their
// transforms to sample the animation.
unsigned ImportFlags() {
  return aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_SortByPType |
         aiProcess_ValidateDataStructure | aiProcess_FindInvalidData;
}

Result Import(const std::string& path, const Options& options) {
  Assimp::Importer importer;
  Configure(importer);
  const aiScene* scene = importer.ReadFile(path, ImportFlags());
  // The library catches its own failed allocations and reports them as its message; they are
  // memory running out, which the caller tells apart from a damaged file.
  if (!scene && std::string(importer.GetErrorString()).find("bad_alloc") != std::string::npos)
    throw std::bad_alloc();
  if (!scene) throw Error("ase import: " + path + ": " + LibraryMessage(importer));
  const std::size_t slash = path.find_last_of('/');
  // The folder that relative picture paths start from: "." for a bare name, "/" for a file in the
  // root, else the part before the last slash.
  const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
  // The importer owns the scene and frees it when this function ends, so the conversion must be
  // complete by then; the result holds its own copies.
  return Converter(*scene, options, dir, path, IsGltf(path)).Run();
}

Result ImportFromMemory(const std::uint8_t* data, std::size_t size, const std::string& extension,
                        const Options& options) {
  Assimp::Importer importer;
  Configure(importer);
  const aiScene* scene = importer.ReadFileFromMemory(data, size, ImportFlags(), extension.c_str());
  if (!scene) throw Error("ase import: (memory)." + extension + ": " + LibraryMessage(importer));
  // The empty source folder keeps pictures from being looked for on disk. The extension comes
  // without its dot, which IsGltf needs, so it is added here.
  return Converter(*scene, options, std::string(), "(memory)." + extension, IsGltf("." + extension)).Run();
}

}  // namespace aseimport
