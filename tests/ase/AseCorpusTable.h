// The real ASE exports of the shared corpus and what a load must make of each: the numbers of
// meshes, cameras and lights and the sums of the meshes' vertex and face counts, all as the
// files state them (GEOMOBJECT, CAMERAOBJECT and LIGHTOBJECT blocks, MESH_NUMVERTEX and
// MESH_NUMFACES), or the message of a file that is refused. The folder is given by
// ZEPH_ASE_CORPUS; tests skip when it is missing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace asecorpus {

struct CorpusFile {
  const char* name;
  std::uint32_t meshes;
  std::uint32_t vertices;
  std::uint32_t faces;
  std::uint32_t cameras;
  std::uint32_t lights;
  bool large;  // megabytes of text: tests that do much with each file may leave it to the plain build
  const char* failure = nullptr;  // the message of a refused file; null when it loads
  std::uint32_t helpers = 0;      // HELPEROBJECT blocks outside groups
};

// Rifle.ase (written by AC3D) names its object "Line06" but the object's node "Object01": the
// hierarchy finds no node of the object's name and links the mesh by its node's name.
constexpr CorpusFile kCorpus[] = {
    {"CameraRollAnim.ase", 1, 8, 12, 1, 0, false},
    {"CameraRollAnimWithChildObject.ase", 2, 16, 24, 1, 0, false},
    {"MotionCaptureROM.ase", 26, 1057, 2016, 0, 0, true, nullptr, 5},
    {"Rifle.ase", 1, 236, 366, 0, 0, false},
    {"TargetCameraAnim.ase", 1, 8, 12, 1, 0, false},
    {"ThreeCubesGreen.ASE", 3, 24, 36, 0, 0, false},
    {"ThreeCubesGreen_UTF16LE.ASE", 3, 24, 36, 0, 0, false},  // UTF-16 LE with a byte-order mark, CR LF
    {"UVTransform_ScaleUV1-2_OffsetUV0-0.9_Rotate-72_mirrorU.ase", 1, 25, 32, 0, 0, false},
    {"anim.ASE", 2, 16, 24, 0, 0, false},
    {"anim2.ASE", 2, 16, 24, 1, 3, false},
    {"wedge_45.ase", 6, 24, 12, 0, 0, false},
};

#ifdef ZEPH_ASE_CORPUS
inline std::string CorpusDir() { return ZEPH_ASE_CORPUS; }
#else
inline std::string CorpusDir() { return std::string(); }
#endif

inline bool HaveCorpus() {
  std::error_code ec;
  return !CorpusDir().empty() && std::filesystem::is_directory(CorpusDir(), ec);
}

// True in a sanitizer build, where the large files are left out.
#ifdef ZEPH_SANITIZE_BUILD
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

}  // namespace asecorpus
