// The scene importer behind `zephkit ase import`: reads a scene of today's modelling tools
// (glTF 2.0, OBJ with its MTL, FBX, Collada, 3DS, ...) with the Open Asset Import Library and
// describes it as the ASE scene this engine draws as the tool showed it (content/generator's
// AseWriter writes the text).
//
// What the engine needs, and how the import gives it:
// - Meshes are triangles; one GEOMOBJECT per mesh of a node, named after the node (a node of
//   several meshes becomes a dummy holding one object per mesh). Nodes without geometry that
//   hold meshes below them become dummies (HELPEROBJECT); parents are NODE_PARENT.
// - A node that the animation moves gets sampled position, rotation and scale keys, one per
//   frame, in its parent's space; its vertices are written in the turn it rests in at the
//   first frame, about its place then. A still node below it is written in that node's space
//   and follows it; a still node above every animated one is written in the world.
// - Cameras are target cameras: the eye where the file's camera is, the target on its view at
//   the scene's scale; the field of view is the one that shows the file's vertical view at its
//   picture's shape. A scene without a camera gets one that frames it.
// - Lights are omni lights (spots, directional and area lights are placed as omni lights, with
//   a note).
// - Names the production player hides or fades (Box01, Group2, Line1_Box3, head1, ...) get an
//   underscore after their word (Box_01) unless the names are kept; every name is made unique
//   (the scene finds its nodes by name).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace aseimport {

struct Options {
  int fps = 0;              // frames a second; 0: the file's own rate when it has one, else 30
  bool framesGiven = false;  // --frames A-B: the frames A to B (both in) at fps become 0 to B - A
  int firstFrame = 0, lastFrame = 0;
  bool keepNames = false;
  // Where the pictures go, as the scene names them: the folder of the maps relative to the
  // scene file's folder ("" for beside it, else ending in '/'), and the stem of the names of
  // pictures the file carries inside it (the scene file's name without its extension).
  std::string mapsPrefix;
  std::string pictureStem = "scene";
};

// A picture to write beside the scene (its name inside the maps folder) and its bytes.
struct Picture {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

struct Result {
  std::string ase;                  // the scene text
  std::vector<Picture> pictures;    // the maps the scene names
  std::vector<std::string> notes;   // renames and approximations, one sentence each
  std::string summary;              // what the scene holds: "2 meshes, 1 camera, ..."
};

// The post-processing the import asks of the library (also for comparing with its own view).
unsigned ImportFlags();

// Imports the file. Failures (the library's message, or a scene this engine cannot hold) raise
// Error naming the file.
Result Import(const std::string& path, const Options& options);

// The same for a file's bytes, the format given by its extension ("gltf", "glb", "obj", ...);
// pictures outside the bytes are not found.
Result ImportFromMemory(const std::uint8_t* data, std::size_t size, const std::string& extension,
                        const Options& options);

}  // namespace aseimport
