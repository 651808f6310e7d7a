/*
 * Runs a Perl script over an ASE scene, taken from a pack entry or a file on disk, and copies the
 * tree of hashes and arrays it leaves into a C++ Scene. LoadASE drives the load: scene settings
 * first, then materials, cameras, lights, meshes, groups and free helpers, and the hierarchy last.
 * The object loaders share LoadNodeTM for transforms, and LoadAnimation finds nodes by name in the
 * scene filled so far. The tree is read through small accessors that check its shape. Failures are
 * thrown as Error, most of them naming the step and object held in the shared context.
 */
#include "ase/ASELoader.h"

#include <FreeImage.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "ase/LoadASEScript.h"
#include "base/Error.h"
#include "resources/Map.h"
#include "resources/Slacker.h"

namespace {

// Parent name given to a mesh or free helper that has no NODE_PARENT, so parentName is filled in
// either case.
constexpr char kRootName[] = "<ROOT>";

// Decides which of a node's three tracks a controller fills and how many values a key has: three
// for a position or scale, four (axis and angle) for a rotation.
enum class Quantity { Position, Rotation, Scale };

// A controller block, the tag of its key lines, the track it makes and the values a key line
// must have: the time and the quantity, and for TCB keys tension, continuity, bias and the
// two eases after it.
struct Controller {
  const char* tag;
  const char* keyTag;
  Quantity quantity;
  bool tcb;
  // Checked by GetListLine for each key line, so LoadTrack can read the positions below it freely.
  // A TCB rotation needs 1 time + 4 axis and angle + 5 = 10, a TCB position 1 + 3 + 5 = 9, a plain
  // position 1 + 3 = 4. Values after these are ignored.
  std::int64_t minimumValues;
};

// In the order LoadAnimation reads them.
constexpr Controller kControllers[] = {
    {"CONTROL_POS_TCB", "CONTROL_TCB_POS_KEY", Quantity::Position, true, 9},
    {"CONTROL_ROT_TCB", "CONTROL_TCB_ROT_KEY", Quantity::Rotation, true, 10},
    {"CONTROL_SCALE_TCB", "CONTROL_TCB_SCALE_KEY", Quantity::Scale, true, 9},
    {"CONTROL_POS_BEZIER", "CONTROL_BEZIER_POS_KEY", Quantity::Position, false, 4},
    {"CONTROL_SCALE_BEZIER", "CONTROL_BEZIER_SCALE_KEY", Quantity::Scale, false, 4},
    {"CONTROL_POS_TRACK", "CONTROL_POS_SAMPLE", Quantity::Position, false, 4},
    {"CONTROL_ROT_TRACK", "CONTROL_ROT_SAMPLE", Quantity::Rotation, false, 5},
    {"CONTROL_SCALE_TRACK", "CONTROL_SCALE_SAMPLE", Quantity::Scale, false, 4},
};

// Matches the whole tag, case included. A null or unknown tag gives null, which KeyTagFor passes
// on and LoadTrack turns into an Error.
const Controller* FindController(const char* tag) {
  if (!tag) return nullptr;
  for (const Controller& c : kControllers)
    if (std::strcmp(c.tag, tag) == 0) return &c;
  return nullptr;
}

// A name from the file as it appears in a message: NUL bytes written as \0, long names cut.
std::string Shown(const std::string& text) {
  // Counts characters of the input, not of the result: a NUL takes two characters in the output,
  // and a name of 81 characters is shown as its first 80 and three dots.
  constexpr std::size_t kLongest = 80;
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < kLongest; ++i) {
    if (text[i] == '\0')
      out += "\\0";
    else
      out += text[i];
  }
  if (text.size() > kLongest) out += "...";
  return out;
}

// A std::string can carry NUL bytes, but a function given its c_str() stops at the first one, so a
// name must be tested before it is handed on that way.
bool HasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// Single precision from a file's double; values beyond the float range stay at its ends.
float ToFloat(double v) {
  // The limits are compared as doubles before the cast, because casting a double outside the float
  // range is undefined. So 1e300 becomes the largest float, as does infinity. Not a number fails
  // both comparisons and stays not a number.
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::max();
  if (v < -kMax) return -std::numeric_limits<float>::max();
  return static_cast<float>(v);
}

// A 32-bit integer from an integer of the file, held at the ends of the range.
std::int32_t ClampToInt32(std::int64_t v) {
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// The same from a double, truncated toward zero; not a number gives 0.
std::int32_t TruncateToInt32(double v) {
  // Not a number needs its own test, since it would pass both range comparisons and reach a cast
  // that is undefined for it. The range tests come before the cast for the same reason: 3e9 gives
  // 2147483647, and -2.7 gives -2.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// Closes the interpreter however LoadASE leaves.
struct InterpreterCloser {
  PerlHost& host;
  // Runs on a normal return and when an Error passes through, so a loader that is used again does
  // not start its next load with this load's interpreter.
  ~InterpreterCloser() { host.CloseInterpreter(); }
};

}  // namespace

// Lets code outside this file use the controller table: CONTROL_POS_TCB gives CONTROL_TCB_POS_KEY.
// The result points at a string literal and must not be freed; an unknown or null tag gives null.
const char* KeyTagFor(const char* controllerTag) {
  const Controller* c = FindController(controllerTag);
  return c ? c->keyTag : nullptr;
}

// Sets the step and the object of messages for the lifetime of a step.
class ASELoader::ContextScope {
 public:
  // The old context is copied in the initialiser list, before the body overwrites it. The object
  // is taken by value, so a caller may build it from the current context.object, as LoadNodeTM
  // does.
  ContextScope(ASELoader& owner, const char* step, std::string object) : loader(owner), saved(owner.context) {
    loader.context.step = step;
    loader.context.object = std::move(object);
  }
  // Puts back the whole context, which also undoes direct assignments to context.object made
  // meanwhile, such as those in LoadCamera. Scopes must therefore end in the reverse order of
  // their creation, as local variables do. Fail builds its text before the stack unwinds, so a
  // message still shows the innermost step and object.
  ~ContextScope() { loader.context = saved; }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

  // Renames the object once its real name has been read. The saved context is untouched, so the
  // destructor still restores what was there before the scope.
  void SetObject(std::string object) { loader.context.object = std::move(object); }

 private:
  ASELoader& loader;
  Context saved;
};

ASELoader::~ASELoader() = default;

// ---- reading the tree ----

SV* ASELoader::GetTagValue(HV* hash, const char* tag, std::int64_t index) {
  // The result depends on the index. An absent tag gives null, while an entry that is not a
  // reference throws. With a negative index, or when the entry does not refer to an array, the
  // referent itself is returned. Otherwise the element at the index is fetched, and a missing one
  // throws instead of giving null.
  if (!hash || !tag) return nullptr;
  SV* entry = HashElement(hash, tag);
  if (!entry) return nullptr;
  SV* target = Referent(entry);
  if (!target) throw Error("GetTagValue: SV is not a reference.");
  AV* array = AsArray(target);
  if (!array || index < 0) return target;
  SV* element = ArrayElement(array, index);
  if (!element) throw Error("GetTagValue: Error fetching SV from array.");
  SV* referent = Referent(element);
  // A block in the array is a reference and is returned as what it refers to; a plain value, such
  // as a group's name, is returned as it is.
  return referent ? referent : element;
}

bool ASELoader::HasTag(HV* hash, const char* tag) { return hash && tag && HashElement(hash, tag) != nullptr; }

// Takes the step from the context, so the caller supplies only the rest of the sentence. It does
// not return, and callers rely on that: they use a pointer straight after the test that calls Fail
// for null.
void ASELoader::Fail(const std::string& what) const {
  throw Error(std::string(context.step) + ": " + what);
}

HV* ASELoader::GetBlock(HV* hash, const char* tag, std::int64_t index) {
  // Null means only that the tag is absent, which optional blocks such as MAP_DIFFUSE and
  // LIGHT_SETTINGS use as their test. A tag that is there with the wrong shape is an error, not
  // treated as absent.
  SV* value = GetTagValue(hash, tag, index);
  if (!value) return nullptr;
  HV* block = AsHash(value);
  if (!block) Fail(std::string("Tag ") + tag + " in " + context.object + " is not a block.");
  return block;
}

HV* ASELoader::RequireBlock(HV* hash, const char* tag, std::int64_t index) {
  // Tests for the tag first, so that its absence is reported with the object's name; GetBlock
  // alone would return null. The array loaders also use it with an index, for one object of a
  // repeated tag.
  if (!HasTag(hash, tag)) Fail(std::string("Missing tag ") + tag + " in " + context.object + ".");
  return GetBlock(hash, tag, index);
}

AV* ASELoader::GetList(HV* hash, const char* tag) {
  // The index -1 asks GetTagValue for the array itself, not for one of its elements. An absent tag
  // gives null, and an empty array is returned as a list with no elements.
  SV* value = GetTagValue(hash, tag, -1);
  if (!value) return nullptr;
  AV* list = AsArray(value);
  if (!list) Fail(std::string("Tag ") + tag + " in " + context.object + " is not a list.");
  return list;
}

// The values of a plain tag line: at least count of them, each a plain value.
SV* ASELoader::GetFirstValue(HV* hash, const char* tag) {
  if (!HasTag(hash, tag)) Fail(std::string("Missing tag ") + tag + " in " + context.object + ".");
  // Keeps three failures apart: the tag is missing, its array is empty, or its first value is a
  // block or the entry is not an array at all. GetInteger, GetDouble and GetString convert the
  // result without further checks.
  AV* values = AsArray(GetTagValue(hash, tag, -1));
  SV* first = values ? ArrayElement(values, 0) : nullptr;
  if (values && !first) Fail(std::string("Tag ") + tag + " in " + context.object + " has no value.");
  if (!first || !IsPlainValue(first)) Fail(std::string("Tag ") + tag + " in " + context.object + " is not a value.");
  return first;
}

std::int64_t ASELoader::GetInteger(HV* hash, const char* tag) { return IntOf(GetFirstValue(hash, tag)); }

double ASELoader::GetDouble(HV* hash, const char* tag) { return NumberOf(GetFirstValue(hash, tag)); }

std::string ASELoader::GetString(HV* hash, const char* tag) { return StringOf(GetFirstValue(hash, tag)); }

ASELoader::Double3 ASELoader::GetTriple(HV* hash, const char* tag) {
  // Called for its checks only, its result unused: after it the tag is known to exist and to hold
  // an array with a plain first value, so values below cannot be null. The loop then reports a
  // second or third value that is missing or is a block.
  GetFirstValue(hash, tag);
  AV* values = AsArray(GetTagValue(hash, tag, -1));
  Double3 out{};
  for (std::int64_t i = 0; i < 3; ++i) {
    SV* value = ArrayElement(values, i);
    if (!value) Fail(std::string("Tag ") + tag + " in " + context.object + " has fewer than 3 values.");
    if (!IsPlainValue(value)) Fail(std::string("Tag ") + tag + " in " + context.object + " is not a value.");
    out[static_cast<std::size_t>(i)] = NumberOf(value);
  }
  return out;
}

// Turns the file's axes into the scene's: (x, y, z) becomes (x, z, -y), so (1, 2, 3) gives (1, 3,
// -2). Vertices and position and scale keys get the same change where they are read; one changed
// alone would no longer line up with the others.
ASELoader::Double3 ASELoader::GetPoint(HV* hash, const char* tag) {
  const Double3 t = GetTriple(hash, tag);
  return {t[0], t[2], -t[1]};
}

// Returns one line of a repeated tag once it is known to hold at least minimum values. LineInteger
// and LineDouble do not test for a missing value, so callers must ask them only for positions
// below that minimum. The index appears only in the message and counts from 0.
AV* ASELoader::GetListLine(AV* list, const char* tag, std::int64_t index, std::int64_t minimum) {
  SV* element = ArrayElement(list, index);
  SV* referent = Referent(element);
  AV* line = AsArray(referent);
  const std::string where = "Line " + std::to_string(index) + " of " + tag + " in " + context.object;
  if (!line) Fail(where + " is not a list of values.");
  if (ArrayCount(line) < minimum) Fail(where + " has fewer than " + std::to_string(minimum) + " values.");
  return line;
}

// The tag and index serve the error text alone; the value comes from line and position. A nested
// block in place of a number is refused before the conversion.
std::int64_t ASELoader::LineInteger(AV* line, const char* tag, std::int64_t index, std::int64_t position) {
  SV* value = ArrayElement(line, position);
  if (!IsPlainValue(value))
    Fail("Line " + std::to_string(index) + " of " + tag + " in " + context.object + " holds a block.");
  return IntOf(value);
}

double ASELoader::LineDouble(AV* line, const char* tag, std::int64_t index, std::int64_t position) {
  SV* value = ArrayElement(line, position);
  if (!IsPlainValue(value))
    Fail("Line " + std::to_string(index) + " of " + tag + " in " + context.object + " holds a block.");
  return NumberOf(value);
}

std::uint32_t ASELoader::GetCount(HV* hash, const char* tag) {
  const std::int64_t count = GetInteger(hash, tag);
  // The value is read as 64 bits so that both ends can be tested before it is narrowed. Without
  // this, -1 would become 4294967295 and 4294967296 would become 0.
  if (count < 0 || count > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
    Fail("Invalid count " + std::string(tag) + " " + std::to_string(count) + " in " + context.object + ".");
  return static_cast<std::uint32_t>(count);
}

// ---- the load ----

void ASELoader::LoadASE(const char* fileName, Scene* target, Slacker* sourcePack) {
  if (!target) throw Error("LoadASE: Null scene.");
  if (!fileName) throw Error("LoadASE: Null file name.");
  // An override replaces the embedded script. It has to leave its tree in main::hash as well, in
  // the same shape, because the rest of the load reads nothing else.
  const char* script = scriptOverride ? scriptOverride : g_strLOADASEPL;
  context = Context();
  // The frame budget applies to one load. A loader can be used many times, and without this reset
  // the tracks of earlier scenes would count against the next one.
  trackFrames = 0;

  if (verbose) Print("--- Perl ASE loader starts ------------------------------------------------\n\n");

  // Declared before RunScript, so the interpreter is closed even when the script fails or the tree
  // has no main::hash.
  InterpreterCloser closer{*this};
  bool started = false;
  if (sourcePack) {
    Packfile* entry = sourcePack->Find(fileName);
    if (!entry) throw Error("LoadASE: File does not exist in memory.");
    std::string text;
    // The length is passed along, so NUL bytes in the entry do not cut the text short. An entry
    // without data is given to the script as an empty text.
    if (entry->GetData()) text.assign(reinterpret_cast<const char*>(entry->GetData()), entry->GetSize());
    // The second argument is the scene text itself here and a file name in the other branch; the
    // third tells the script which of the two it has received.
    started = RunScript(script, text, std::string(kLoadASEFromMemory));
  } else {
    started = RunScript(script, std::string(fileName), std::string());
  }
  if (!started) throw Error("LoadASE: Error parsing ASE file with Perl.");
  pack = sourcePack;

  HV* hash = GetHash("main::hash");
  if (!hash) throw Error("LoadASE: Error getting data hash.");

  if (verbose) {
    Print("\n--- Perl ASE loader ends ------------------------------------------------\n");
    Print("--- C++ ASE loader starts -------------------------------------------------\n\n");
  }
  // The loaders below write to this member instead of taking the scene as a parameter, so it must
  // be set before the first of them is called.
  scene = target;

  // Has to come first: LoadTrack turns key times into frames with the tick and frame numbers read
  // here. SCENE is required, while the other top-level lists may be absent.
  LoadScene(RequireBlock(hash, "SCENE", 0));
  if (verbose) Print("\n");
  LoadMaterialList(hash);
  if (verbose) Print("\n");
  LoadCameraArray(hash, nullptr);
  if (verbose) Print("\n");
  LoadLightArray(hash, nullptr);
  if (verbose) Print("\n");
  LoadMeshArray(hash, nullptr);
  if (verbose) Print("\n");
  LoadGroupArray(hash);
  if (verbose) Print("\n");
  LoadHelperArray(hash);

  // Runs once all the lists are filled, since a parent's name may belong to an object that was
  // loaded after its child.
  scene->BuildHierarchy();
  // The HV, AV and SV pointers belong to the interpreter and must not be used after this. By now
  // the scene holds its own copies of the names and numbers, so the printing below needs only the
  // scene. The closer calls this once more when the function returns.
  CloseInterpreter();

  if (verbose) {
    Print("\n--- C++ ASE loader ends -------------------------------------------------\n");
    Print("--- Hierarchy graph starts -----------------------------------------------\n\n");
    std::FILE* out = ConsoleStream();
    std::fflush(out);
    scene->PrintHierarchy(nullptr, 2, out);
    std::fflush(out);
    Print("\n--- Hierarchy Graph ends -------------------------------------------------\n");
  }
}

void ASELoader::LoadScene(HV* sceneHash) {
  ContextScope scope(*this, "LoadScene", "SCENE");
  auto int32Of = [&](const char* tag) {
    // A value outside 32 bits is an error here, not clamped as TIMEVALUE is, because track sizes
    // and key frames are computed from these numbers.
    const std::int64_t v = GetInteger(sceneHash, tag);
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
      Fail(std::string("Tag ") + tag + " in SCENE is out of range.");
    return static_cast<std::int32_t>(v);
  };
  scene->lastFrame = int32Of("SCENE_LASTFRAME");
  scene->frameSpeed = int32Of("SCENE_FRAMESPEED");
  scene->ticksPerFrame = int32Of("SCENE_TICKSPERFRAME");
  if (verbose)
    Print("[LoadScene] number of frames: %d, speed (FPS): %d, ticks: %d\n", static_cast<int>(scene->lastFrame),
          static_cast<int>(scene->frameSpeed), static_cast<int>(scene->ticksPerFrame));
}

void ASELoader::LoadMaterialList(HV* top) {
  ContextScope scope(*this, "LoadMaterialList", "MATERIAL_LIST");
  // Cleared before the block is looked up, so a file without MATERIAL_LIST leaves the scene with
  // no materials.
  scene->materials.clear();
  scene->materialCount = 0;
  HV* list = GetBlock(top, "MATERIAL_LIST", 0);
  if (!list) return;
  const std::uint32_t count = GetCount(list, "MATERIAL_COUNT");
  // Every material counted must be there before the slots are made.
  const std::int64_t blocks = ArrayCount(GetList(list, "MATERIAL"));
  // Stops a small file with a huge count from making the scene allocate that many slots. A count
  // of 3 over 2 blocks fails; a count of 2 over 5 blocks loads the first two and ignores the rest.
  if (count > blocks)
    Fail("MATERIAL_COUNT " + std::to_string(count) + " in MATERIAL_LIST is larger than its " + std::to_string(blocks) +
         " MATERIAL blocks.");
  scene->materials.resize(count);
  scene->materialCount = count;
  for (std::uint32_t i = 0; i < count; ++i) {
    scene->materials[i] = std::make_unique<Material>();
    // Fetched before the material's own scope begins, so a block of the wrong shape is reported
    // against MATERIAL_LIST and errors inside it against the numbered material.
    HV* materialHash = RequireBlock(list, "MATERIAL", i);
    ContextScope material(*this, "LoadMaterial", "material " + std::to_string(i));
    LoadMaterial(materialHash, *scene->materials[i]);
  }
}

// Fills a material that already has its defaults, and every tag read here is optional. Each map is
// created only when its block is present, so a null map pointer means the file had no such block.
void ASELoader::LoadMaterial(HV* materialHash, Material& material) {
  // Colours keep their defaults where the exporter wrote none.
  auto color = [&](const char* tag, std::array<float, 4>& rgba) {
    // Returning early leaves the default, alpha included. When the tag is present the file gives
    // three components and alpha is set to 1.
    if (!HasTag(materialHash, tag)) return;
    const Double3 c = GetTriple(materialHash, tag);
    rgba = {ToFloat(c[0]), ToFloat(c[1]), ToFloat(c[2]), 1.0f};
  };
  color("MATERIAL_AMBIENT", material.ambient);
  color("MATERIAL_DIFFUSE", material.diffuse);
  color("MATERIAL_SPECULAR", material.specular);
  if (HasTag(materialHash, "MATERIAL_SHINESTRENGTH"))
    material.shininess = TruncateToInt32(100.0 * GetDouble(materialHash, "MATERIAL_SHINESTRENGTH"));
  if (HasTag(materialHash, "MATERIAL_SHINE")) material.shine = ToFloat(GetDouble(materialHash, "MATERIAL_SHINE"));

  if (HasTag(materialHash, "MATERIAL_FACEMAP")) {
    // Looked up only for the error it can raise: an entry that is not a reference is reported as
    // that, before the refusal below.
    GetTagValue(materialHash, "MATERIAL_FACEMAP", -1);
    throw Error("LoadMaterial: Face-mapped materials are not supported.\nApply UVW-mapping on the meshes instead.");
  }

  const std::string object = context.object;
  if (HV* block = GetBlock(materialHash, "MAP_DIFFUSE", 0)) {
    if (verbose) Print("[LoadMaterial] Diffuse maps: MAP_DIFFUSE\n");
    material.diffuseMap = std::make_unique<Map>();
    ContextScope map(*this, "LoadMap", "MAP_DIFFUSE of " + object);
    LoadMap(block, *material.diffuseMap);
  }
  if (HV* block = GetBlock(materialHash, "MAP_SHINESTRENGTH", 0)) {
    if (verbose) Print("[LoadMaterial] Texture maps: MAP_SHINESTRENGTH\n");
    material.shineStrengthMap = std::make_unique<Map>();
    ContextScope map(*this, "LoadMap", "MAP_SHINESTRENGTH of " + object);
    LoadMap(block, *material.shineStrengthMap);
  }
  if (HV* block = GetBlock(materialHash, "MAP_BUMP", 0)) {
    if (verbose) Print("[LoadMaterial] Bump maps: MAP_BUMP\n");
    material.bumpMap = std::make_unique<Map>();
    ContextScope map(*this, "LoadMap", "MAP_BUMP of " + object);
    LoadMap(block, *material.bumpMap);
  }
}

void ASELoader::LoadMap(HV* mapHash, Map& map) {
  const std::string mapClass = HasTag(mapHash, "MAP_CLASS") ? GetString(mapHash, "MAP_CLASS") : std::string();
  // Other map classes are accepted but leave the Map as it was constructed, with no picture
  // loaded. The material still owns that Map, so a map pointer that is not null does not mean
  // there is a bitmap.
  if (mapClass != "Bitmap") return;

  // The name as the exporter wrote it: a pack entry name, or a path on disk.
  const std::string name = GetString(mapHash, "BITMAP");
  // LoadImage receives a C string, so a name such as a.png followed by a NUL and more text would
  // be looked up as a.png. Such a name is refused, not shortened.
  if (HasNul(name)) Fail("Tag BITMAP in " + context.object + " holds a NUL byte.");
  map.LoadImage(name.c_str(), pack);
  if (verbose) {
    if (FIBITMAP* bitmap = map.GetBitmap())
      Print("  [LoadMap] found: %s (%dx%d, %d bits)\n", name.c_str(), static_cast<int>(map.GetWidth()),
            static_cast<int>(map.GetHeight()), static_cast<int>(FreeImage_GetBPP(bitmap)));
    else
      Print("  [LoadMap] not found: %s\n", name.c_str());
  }

  // Tiling 1 and no rotation where the exporter wrote none.
  map.uTiling = HasTag(mapHash, "UVW_U_TILING") ? GetDouble(mapHash, "UVW_U_TILING") : 1.0;
  map.vTiling = HasTag(mapHash, "UVW_V_TILING") ? GetDouble(mapHash, "UVW_V_TILING") : 1.0;
  map.angle = HasTag(mapHash, "UVW_ANGLE") ? GetDouble(mapHash, "UVW_ANGLE") : 0.0;
  if (verbose) {
    Print("  [LoadMap] U tiling: %f\n", map.uTiling);
    Print("  [LoadMap] V tiling: %f\n", map.vTiling);
    Print("  [LoadMap] angle: %f\n", map.angle);
  }
}

namespace {

// "the scene" or "group NAME", for messages about an object array.
std::string Owner(const Group* group) { return group ? "group " + Shown(group->name) : std::string("the scene"); }

}  // namespace

// One routine serves the scene, with a null group, and each group. When the tag is absent it
// returns without touching count or slots; an empty list sets the count to 0 and clears them. The
// light and mesh loaders follow the same steps.
void ASELoader::LoadCameraArray(HV* blockHash, Group* group) {
  ContextScope scope(*this, "LoadCameraArray", Owner(group));
  AV* objects = GetList(blockHash, "CAMERAOBJECT");
  if (!objects) return;
  const std::uint32_t n = static_cast<std::uint32_t>(ArrayCount(objects));
  auto& slots = group ? group->cameras : scene->cameras;
  (group ? group->cameraCount : scene->cameraCount) = n;
  slots.clear();
  if (n == 0) return;
  slots.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    // The object goes into its slot before it is loaded, because LoadAnimation looks its nodes up
    // by name through the scene. A throw partway leaves the remaining slots null.
    slots[i] = std::make_unique<Camera>();
    HV* objectHash = RequireBlock(blockHash, "CAMERAOBJECT", i);
    ContextScope camera(*this, "LoadCamera", "camera " + std::to_string(i));
    LoadCamera(objectHash, *slots[i]);
  }
}

void ASELoader::LoadLightArray(HV* blockHash, Group* group) {
  ContextScope scope(*this, "LoadLightArray", Owner(group));
  AV* objects = GetList(blockHash, "LIGHTOBJECT");
  if (!objects) return;
  const std::uint32_t n = static_cast<std::uint32_t>(ArrayCount(objects));
  auto& slots = group ? group->lights : scene->lights;
  (group ? group->lightCount : scene->lightCount) = n;
  slots.clear();
  if (n == 0) return;
  slots.resize(n);
  // As with cameras, the light is in place before LoadLight runs, and its block is fetched while
  // messages still name the owner.
  for (std::uint32_t i = 0; i < n; ++i) {
    slots[i] = std::make_unique<Light>();
    HV* objectHash = RequireBlock(blockHash, "LIGHTOBJECT", i);
    ContextScope light(*this, "LoadLight", "light " + std::to_string(i));
    LoadLight(objectHash, *slots[i]);
  }
}

void ASELoader::LoadMeshArray(HV* blockHash, Group* group) {
  ContextScope scope(*this, "LoadMeshArray", Owner(group));
  AV* objects = GetList(blockHash, "GEOMOBJECT");
  if (!objects) return;
  const std::uint32_t n = static_cast<std::uint32_t>(ArrayCount(objects));
  if (verbose) Print("[LoadMeshArray] %d meshes\n", static_cast<int>(n));
  auto& slots = group ? group->meshes : scene->meshes;
  (group ? group->meshCount : scene->meshCount) = n;
  slots.clear();
  if (n == 0) return;
  slots.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    slots[i] = std::make_unique<Mesh>();
    HV* objectHash = RequireBlock(blockHash, "GEOMOBJECT", i);
    ContextScope mesh(*this, "LoadMesh", "mesh " + std::to_string(i));
    // LoadMesh throws for an object without geometry, which ends the whole load; no mesh is
    // skipped.
    LoadMesh(objectHash, *slots[i]);
  }
}

// Reads one NODE_TM block into a node, for every kind of object. NODE_NAME, the four matrix rows
// and TM_POS are required, the rest have defaults. The name stored here is the one LoadAnimation
// searches for, so this must run before the object's animation is read.
void ASELoader::LoadNodeTM(HV* tmHash, SceneNode& node) {
  ContextScope scope(*this, "LoadNodeTM", "NODE_TM of " + context.object);
  node.name = GetString(tmHash, "NODE_NAME");
  scope.SetObject("node " + Shown(node.name));

  // Inheritance flags, the rotation and the scale axis are optional: some exporters write
  // only the matrix and the position.
  auto optionalTriple = [&](const char* tag) { return HasTag(tmHash, tag) ? GetTriple(tmHash, tag) : Double3{}; };
  node.inheritPosition = optionalTriple("INHERIT_POS");
  node.inheritRotation = optionalTriple("INHERIT_ROT");
  node.inheritScale = optionalTriple("INHERIT_SCL");

  // The rotation rows are required but not kept; the last row is the pivot.
  GetTriple(tmHash, "TM_ROW0");
  GetTriple(tmHash, "TM_ROW1");
  GetTriple(tmHash, "TM_ROW2");
  const Double3 pivot = GetPoint(tmHash, "TM_ROW3");
  // The matrix is an identity with the pivot as its translation, in elements 12 to 14. A TM_ROW3
  // of 10 20 30 gives 10, 30 and -20 there. The rotation and scale are kept apart, in the fields
  // below.
  node.transform.setIdentity();
  node.transform.m[12] = ToFloat(pivot[0]);
  node.transform.m[13] = ToFloat(pivot[1]);
  node.transform.m[14] = ToFloat(pivot[2]);

  node.position = GetPoint(tmHash, "TM_POS");
  node.rotationAxis = HasTag(tmHash, "TM_ROTAXIS") ? GetPoint(tmHash, "TM_ROTAXIS") : Double3{};
  node.rotationAngle = HasTag(tmHash, "TM_ROTANGLE") ? GetDouble(tmHash, "TM_ROTANGLE") : 0.0;
  // A node without a scale has the one a unit scale (1, 1, 1) gives.
  node.scale = HasTag(tmHash, "TM_SCALE") ? GetPoint(tmHash, "TM_SCALE") : Double3{1.0, 1.0, -1.0};
  node.scaleAxis = optionalTriple("TM_SCALEAXIS");
  node.scaleAxisAngle = HasTag(tmHash, "TM_SCALEAXISANG") ? GetDouble(tmHash, "TM_SCALEAXISANG") : 0.0;
  node.scaleFactor = {1.0, 1.0, 1.0};
}

void ASELoader::LoadCamera(HV* objectHash, Camera& camera) {
  if (GetString(objectHash, "CAMERA_TYPE") != "Target") throw Error("LoadCamera: Camera type is not Target.");
  camera.name = GetString(objectHash, "NODE_NAME");
  // Messages name the camera from here on instead of giving its number. The scope in
  // LoadCameraArray restores the context afterwards.
  context.object = "camera " + Shown(camera.name);
  if (verbose) Print("[LoadCamera] node name: %s\n", camera.name.c_str());

  // The camera's own transform, then its target's.
  if (ArrayCount(GetList(objectHash, "NODE_TM")) < 2)
    Fail(std::string(HasTag(objectHash, "NODE_TM") ? "Missing the target's NODE_TM in " : "Missing tag NODE_TM in ") +
         context.object + ".");
  // Both nodes must be loaded before LoadAnimation, because a TM_ANIMATION block names the node it
  // moves and that may be the eye or the target.
  LoadNodeTM(RequireBlock(objectHash, "NODE_TM", 0), *camera.eye);
  LoadNodeTM(RequireBlock(objectHash, "NODE_TM", 1), *camera.target);

  HV* settings = RequireBlock(objectHash, "CAMERA_SETTINGS", 0);
  auto optional = [&](const char* tag, double fallback) {
    return HasTag(settings, tag) ? GetDouble(settings, tag) : fallback;
  };
  camera.timeValue = HasTag(settings, "TIMEVALUE") ? ClampToInt32(GetInteger(settings, "TIMEVALUE")) : 0;
  camera.hither = optional("CAMERA_HITHER", 0.0);
  camera.yon = optional("CAMERA_YON", 1000.0);
  camera.near = optional("CAMERA_NEAR", 0.0);
  camera.far = optional("CAMERA_FAR", 0.0);
  // The one required camera setting; the others fall back to fixed values, for example 0 for the
  // near plane and 1000 for CAMERA_YON.
  camera.fov = GetDouble(settings, "CAMERA_FOV");
  camera.targetDistance = optional("CAMERA_TDIST", 0.0);

  LoadAnimation(objectHash);
}

void ASELoader::LoadLight(HV* objectHash, Light& light) {
  light.name = GetString(objectHash, "NODE_NAME");
  context.object = "light " + Shown(light.name);
  LoadNodeTM(RequireBlock(objectHash, "NODE_TM", 0), *light.node);

  // A target light keeps the white it was made with and is not animated.
  if (HasTag(objectHash, "LIGHT_TYPE") && GetString(objectHash, "LIGHT_TYPE") == "Target") return;

  if (HV* settings = GetBlock(objectHash, "LIGHT_SETTINGS", 0)) {
    if (HasTag(settings, "LIGHT_COLOR")) {
      const Double3 c = GetTriple(settings, "LIGHT_COLOR");
      light.color = {ToFloat(c[0]), ToFloat(c[1]), ToFloat(c[2])};
    }
  }
  LoadAnimation(objectHash);
}

// Reads the name, transform, material and animation, then the geometry in three stages: read the
// counts, check them against the lines present, and only then allocate and fill. Keep that order,
// since the arrays are sized from numbers in the file.
void ASELoader::LoadMesh(HV* objectHash, Mesh& mesh) {
  mesh.name = GetString(objectHash, "NODE_NAME");
  context.object = "mesh " + Shown(mesh.name);
  mesh.parentName = HasTag(objectHash, "NODE_PARENT") ? GetString(objectHash, "NODE_PARENT") : std::string(kRootName);
  if (verbose) Print("[LoadMesh] node: %s, parent: %s\n", mesh.name.c_str(), mesh.parentName.c_str());

  LoadNodeTM(RequireBlock(objectHash, "NODE_TM", 0), *mesh.node);

  if (HasTag(objectHash, "WIREFRAME_COLOR")) {
    mesh.hasWireColor = 1;
    mesh.wireColor = GetTriple(objectHash, "WIREFRAME_COLOR");
  }
  // -1 stands for no material. The reference is not compared with the number of materials here, so
  // code that uses it as an index has to check the range.
  mesh.materialRef = HasTag(objectHash, "MATERIAL_REF") ? ClampToInt32(GetInteger(objectHash, "MATERIAL_REF")) : -1;
  if (verbose) Print("[LoadMesh] material ref: %d\n", static_cast<int>(mesh.materialRef));

  LoadAnimation(objectHash);

  // No MESH, or a bare MESH line with nothing under it: nothing to draw.
  SV* meshEntry = GetTagValue(objectHash, "MESH", -1);
  AV* meshLine = AsArray(meshEntry);
  if (!meshEntry || (meshLine && ArrayCount(meshLine) == 0)) throw Error("LoadMesh: Mesh does not exist.");
  // Index 0 takes the first MESH block; the lookup above with -1 fetched the whole list so that an
  // empty one could be told apart from a missing block.
  HV* meshHash = AsHash(GetTagValue(objectHash, "MESH", 0));
  if (!meshHash) Fail("Tag MESH in " + context.object + " is not a block.");

  mesh.timeValue = HasTag(meshHash, "TIMEVALUE") ? ClampToInt32(GetInteger(meshHash, "TIMEVALUE")) : 0;
  const std::uint32_t vertexCount = GetCount(meshHash, "MESH_NUMVERTEX");
  const std::uint32_t faceCount = GetCount(meshHash, "MESH_NUMFACES");
  auto optionalCount = [&](const char* tag) { return HasTag(meshHash, tag) ? GetCount(meshHash, tag) : 0u; };
  const std::uint32_t textureVertexCount = optionalCount("MESH_NUMTVERTEX");
  const std::uint32_t colorVertexCount = optionalCount("MESH_NUMCVERTEX");
  const std::uint32_t textureFaceCount = optionalCount("MESH_NUMTVFACES");

  // The lines of a list block (none when the block is absent). Every count must be covered
  // by its lines before anything is allocated for it.
  auto lines = [&](const char* listTag, const char* lineTag) -> AV* {
    HV* block = GetBlock(meshHash, listTag, 0);
    return block ? GetList(block, lineTag) : nullptr;
  };
  // Lines beyond the count are allowed and ignored: a count of 3 over 5 lines reads the first 3,
  // while 6 over 5 fails. A count of 0 passes without any list, which is how a mesh without
  // texture data gets through.
  auto cover = [&](std::uint32_t count, const char* countTag, AV* list, const char* lineTag) {
    const std::int64_t available = ArrayCount(list);
    if (count > available)
      Fail(std::string(countTag) + " " + std::to_string(count) + " in " + context.object + " is larger than its " +
           std::to_string(available) + " " + lineTag + " lines.");
  };
  AV* vertexLines = lines("MESH_VERTEX_LIST", "MESH_VERTEX");
  AV* faceLines = lines("MESH_FACE_LIST", "MESH_FACE");
  AV* textureVertexLines = lines("MESH_TVERTLIST", "MESH_TVERT");
  AV* textureFaceLines = lines("MESH_TFACELIST", "MESH_TFACE");
  cover(vertexCount, "MESH_NUMVERTEX", vertexLines, "MESH_VERTEX");
  cover(faceCount, "MESH_NUMFACES", faceLines, "MESH_FACE");
  cover(textureVertexCount, "MESH_NUMTVERTEX", textureVertexLines, "MESH_TVERT");
  cover(textureFaceCount, "MESH_NUMTVFACES", textureFaceLines, "MESH_TFACE");
  // Texture corners are looked up by face number: with texture vertices, every face needs
  // its texture face.
  if (textureVertexCount > 0 && textureFaceCount < faceCount)
    Fail("MESH_NUMTVFACES " + std::to_string(textureFaceCount) + " in " + context.object + " is below its " +
         std::to_string(faceCount) + " faces.");

  mesh.vertexCount = vertexCount;
  mesh.faceCount = faceCount;
  mesh.textureVertexCount = textureVertexCount;
  mesh.colorVertexCount = colorVertexCount;
  mesh.textureFaceCount = textureFaceCount;
  mesh.vertices.assign(vertexCount, MeshVertex());
  mesh.faces.assign(faceCount, MeshFace());
  mesh.textureVertices.assign(textureVertexCount, TextureVertex());
  mesh.textureFaces.assign(textureFaceCount, TextureFace());
  if (verbose) {
    Print("%d vertices\n", static_cast<int>(vertexCount));
    Print("%d faces\n", static_cast<int>(faceCount));
    Print("%d texture vertices\n", static_cast<int>(textureVertexCount));
    Print("%d texture faces\n", static_cast<int>(textureFaceCount));
  }

  // A vertex gets its number from its place in the list, and faces refer to it by that number.
  // Lines must therefore not be skipped or reordered.
  for (std::uint32_t j = 0; j < vertexCount; ++j) {
    AV* line = GetListLine(vertexLines, "MESH_VERTEX", j, 3);
    const double a = LineDouble(line, "MESH_VERTEX", j, 0);
    const double b = LineDouble(line, "MESH_VERTEX", j, 1);
    const double c = LineDouble(line, "MESH_VERTEX", j, 2);
    // The same change of axes as in GetPoint: a line of 1 2 3 is stored as (1, 3, -2).
    mesh.vertices[j].position = {ToFloat(a), ToFloat(c), ToFloat(-b)};
  }
  for (std::uint32_t j = 0; j < faceCount; ++j) {
    // (A, a, B, b, C, c, ...): the corners' vertex indices are values 1, 3 and 5.
    AV* line = GetListLine(faceLines, "MESH_FACE", j, 6);
    for (int corner = 0; corner < 3; ++corner) {
      const std::int64_t v = LineInteger(line, "MESH_FACE", j, 1 + 2 * corner);
      // Every index kept in a face is thereby valid for mesh.vertices. With 8 vertices, 0 to 7
      // pass and 8 fails. The test is made on 64 bits, before narrowing could turn a bad index
      // into a valid one.
      if (v < 0 || v >= vertexCount)
        Fail("Face " + std::to_string(j) + " of " + context.object + " names vertex " + std::to_string(v) + " of " +
             std::to_string(vertexCount) + ".");
      mesh.faces[j].vertex[static_cast<std::size_t>(corner)] = static_cast<std::uint32_t>(v);
    }
  }
  for (std::uint32_t k = 0; k < textureVertexCount; ++k) {
    // Only u and v are read; a third value on the line is ignored.
    AV* line = GetListLine(textureVertexLines, "MESH_TVERT", k, 2);
    mesh.textureVertices[k].u = ToFloat(LineDouble(line, "MESH_TVERT", k, 0));
    mesh.textureVertices[k].v = ToFloat(LineDouble(line, "MESH_TVERT", k, 1));
  }
  for (std::uint32_t k = 0; k < textureFaceCount; ++k) {
    AV* line = GetListLine(textureFaceLines, "MESH_TFACE", k, 3);
    for (int corner = 0; corner < 3; ++corner) {
      const std::int64_t t = LineInteger(line, "MESH_TFACE", k, corner);
      // When the file has no texture vertices every index fails this test, so texture faces
      // without texture vertices are an error.
      if (t < 0 || t >= textureVertexCount)
        Fail("Texture face " + std::to_string(k) + " of " + context.object + " names texture vertex " +
             std::to_string(t) + " of " + std::to_string(textureVertexCount) + ".");
      mesh.textureFaces[k].vertex[static_cast<std::size_t>(corner)] = static_cast<std::uint32_t>(t);
    }
  }
}

void ASELoader::LoadGroupArray(HV* top) {
  ContextScope scope(*this, "LoadGroupArray", "the scene");
  AV* entries = GetList(top, "GROUP");
  if (!entries) return;
  // Name, block, name, block, ...
  const std::uint32_t count = static_cast<std::uint32_t>(ArrayCount(entries) / 2);
  if (count == 0) return;
  Print("[LoadGroupArray] %d groups\n", static_cast<int>(count));
  scene->groups.clear();
  scene->groups.resize(count);
  scene->groupCount = count;
  for (std::uint32_t i = 0; i < count; ++i) {
    scene->groups[i] = std::make_unique<Group>();
    Group& group = *scene->groups[i];
    // The group's number stands in messages until its name is known. The scope at the top of the
    // function restores the context when the loop is done or fails.
    context.object = "group " + std::to_string(i);
    SV* blockValue = GetTagValue(top, "GROUP", 2 * static_cast<std::int64_t>(i) + 1);
    HV* groupHash = AsHash(blockValue);
    if (!groupHash) Fail("Tag GROUP in " + context.object + " is not a block.");
    SV* nameValue = GetTagValue(top, "GROUP", 2 * static_cast<std::int64_t>(i));
    if (!IsPlainValue(nameValue)) Fail("Tag GROUP in " + context.object + " has no name.");
    group.name = StringOf(nameValue);
    context.object = "group " + Shown(group.name);
    if (verbose) Print("[LoadGroupArray] group name: %s\n", group.name.c_str());
    // The group already sits in scene->groups, so animations of its members can find their nodes
    // through the scene. Each of these loaders restores the context, leaving the group's name in
    // place for the next one.
    LoadCameraArray(groupHash, &group);
    LoadLightArray(groupHash, &group);
    LoadMeshArray(groupHash, &group);
    LoadHelper(groupHash, group);
  }
}

void ASELoader::LoadHelper(HV* groupHash, Group& group) {
  ContextScope scope(*this, "LoadHelper", "group " + Shown(group.name));
  // A group must have a helper, as its NODE_TM supplies the group's own transform; without one the
  // load fails.
  HV* helper = RequireBlock(groupHash, "HELPEROBJECT", 0);
  if (verbose && HasTag(helper, "HELPER_CLASS")) {
    const std::string helperClass = GetString(helper, "HELPER_CLASS");
    if (helperClass != "Dummy") Print("Helper class: %s\n", helperClass.c_str());
  }
  scope.SetObject("the helper of group " + Shown(group.name));
  LoadNodeTM(RequireBlock(helper, "NODE_TM", 0), *group.helper);
}

void ASELoader::LoadHelperArray(HV* top) {
  ContextScope scope(*this, "LoadHelperArray", "the scene");
  AV* objects = GetList(top, "HELPEROBJECT");
  if (!objects) return;
  const std::uint32_t n = static_cast<std::uint32_t>(ArrayCount(objects));
  if (verbose) Print("[LoadHelperArray] %d helpers\n", static_cast<int>(n));
  scene->helpers.clear();
  // An empty list leaves no helpers and a count of 0. As in the other arrays, each slot is filled
  // before its object is loaded.
  scene->helpers.resize(n);
  scene->helperCount = n;
  for (std::uint32_t i = 0; i < n; ++i) {
    scene->helpers[i] = std::make_unique<Helper>();
    HV* objectHash = RequireBlock(top, "HELPEROBJECT", i);
    ContextScope helper(*this, "LoadHelper", "helper " + std::to_string(i));
    LoadFreeHelper(objectHash, *scene->helpers[i]);
  }
}

void ASELoader::LoadFreeHelper(HV* objectHash, Helper& helper) {
  helper.name = GetString(objectHash, "NODE_NAME");
  context.object = "helper " + Shown(helper.name);
  helper.parentName =
      HasTag(objectHash, "NODE_PARENT") ? GetString(objectHash, "NODE_PARENT") : std::string(kRootName);
  if (verbose) Print("[LoadHelper] node: %s, parent: %s\n", helper.name.c_str(), helper.parentName.c_str());
  // The node's name must be stored before LoadAnimation below, which finds this helper's node by
  // it.
  LoadNodeTM(RequireBlock(objectHash, "NODE_TM", 0), *helper.node);
  LoadAnimation(objectHash);
}

// Applies each TM_ANIMATION block of an object to the node that the block names, not to the object
// as such. A camera can thus carry one block for its eye and one for its target. An object without
// the tag stays still, and a name that no loaded node has is an error.
void ASELoader::LoadAnimation(HV* objectHash) {
  ContextScope scope(*this, "LoadAnimation", context.object);
  AV* blocks = GetList(objectHash, "TM_ANIMATION");
  if (!blocks) return;
  const std::int64_t n = ArrayCount(blocks);
  // Copied because the loop overwrites context.object; otherwise the second block would be
  // described as belonging to the first.
  const std::string owner = context.object;
  for (std::int64_t i = 0; i < n; ++i) {
    scope.SetObject(owner);
    HV* block = RequireBlock(objectHash, "TM_ANIMATION", i);
    scope.SetObject("TM_ANIMATION " + std::to_string(i) + " of " + owner);
    const std::string name = GetString(block, "NODE_NAME");
    SceneNode* node = scene->FindNode(name);
    if (!node) Fail("No node named " + Shown(name) + " for TM_ANIMATION " + std::to_string(i) + " of " + owner + ".");
    // The table's order matters when a block has two controllers for one quantity: the later track
    // replaces the earlier one. With CONTROL_POS_TCB and CONTROL_POS_TRACK both present, the
    // sampled positions remain. An absent controller changes nothing.
    for (const Controller& controller : kControllers) LoadTrack(block, *node, controller.tag);
    // Called after all controllers of the block have been tried, so baking sees the node's final
    // set of tracks.
    node->BakeTracks();
  }
}

// Builds one track from the key lines of a controller and hands it to the node. A missing block or
// one without keys returns early and leaves the node's track as it was.
void ASELoader::LoadTrack(HV* animationHash, SceneNode& node, const char* controllerTag) {
  const Controller* controller = FindController(controllerTag);
  if (!controller) throw Error("LoadTrack: Unknown controller.");
  ContextScope scope(*this, "LoadTrack", "node " + Shown(node.name));

  HV* block = GetBlock(animationHash, controllerTag, 0);
  if (!block) return;
  AV* keys = GetList(block, controller->keyTag);
  const std::int64_t n = ArrayCount(keys);
  if (n <= 0) return;
  if (verbose) Print("  [LoadTrack] type: %s, keys: %d\n", controllerTag, static_cast<int>(n));

  // Every key becomes a frame of the scene: a track has one record per frame.
  const std::int64_t ticksPerFrame = scene->ticksPerFrame;
  const std::int64_t lastFrame = scene->lastFrame;
  // Zero would make the division of key times below fail. The check sits here and not in
  // LoadScene, so a scene without keys may have such a value.
  if (ticksPerFrame <= 0)
    Fail("Invalid SCENE_TICKSPERFRAME " + std::to_string(ticksPerFrame) + " for the keys of " + context.object + ".");
  if (lastFrame <= 0 || lastFrame > kMaxFrames)
    Fail("Invalid SCENE_LASTFRAME " + std::to_string(lastFrame) + " for the keys of " + context.object + ".");
  // Memory depends on the scene's length, not on the number of keys: three tracks in a scene of
  // 100 frames use 300 of the budget, even with one key each. Testing before the allocation keeps
  // the total for the load within the budget.
  if (trackFrames + lastFrame > trackFrameBudget)
    Fail("The tracks of the scene need more than " + std::to_string(trackFrameBudget) + " frames.");
  if (n > std::numeric_limits<std::uint32_t>::max()) Fail("Too many keys for " + context.object + ".");

  const TrackKind kind = controller->quantity == Quantity::Rotation ? kTrackRotation : kTrackVector;
  auto track = std::make_unique<Track>(static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(lastFrame), kind);
  trackFrames += lastFrame;

  const char* keyTag = controller->keyTag;
  // Starts as no turn at all, so the first key's total is that key's own rotation.
  Quaternion accumulated = Quaternion::identity();
  std::int64_t previousTime = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    AV* line = GetListLine(keys, keyTag, i, controller->minimumValues);
    // Positions passed here must stay below minimumValues, which GetListLine has just checked for
    // this line.
    auto value = [&](std::int64_t position) { return LineDouble(line, keyTag, i, position); };

    const std::int64_t time = LineInteger(line, keyTag, i, 0);
    if (time < 0) throw Error("LoadTrack: Negative key time.");
    // Keys are bound in time order: the track's segments run from one key to the next.
    if (time < previousTime)
      Fail("Key " + std::to_string(i) + " of " + controllerTag + " in " + context.object +
           " comes before the key ahead of it.");
    previousTime = time;
    // Whole division rounds down. At 160 ticks per frame, times 800 and 900 both fall on frame 5.
    std::int64_t frame = time / ticksPerFrame;
    // Frames run from 0 to lastFrame - 1, so a key at or past the end goes on the last one: with
    // 100 frames, frame 100 becomes 99.
    if (frame >= lastFrame) frame = lastFrame - 1;

    TrackFrame& record = track->SetKey(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(frame));
    switch (controller->quantity) {
      case Quantity::Position:
      case Quantity::Scale:
        // Values 1, 2 and 3 are x, y and z, with the axes changed as in GetPoint.
        record.value = Vector(ToFloat(value(1)), ToFloat(value(3)), ToFloat(-value(2)));
        break;
      // The axis (x, y, z) is taken as (-x, -z, y), the exact opposite of what GetPoint would
      // give. Reversing the axis reverses the turn, so the angle itself is kept as written.
      case Quantity::Rotation: {
        // Each key turns on from the one before it; the record holds the whole turn so far.
        // The first key, sampled or not, is the node's own turn at that time (exporters write
        // the node's rotation there, TM_ROTANGLE for a node without a parent).
        float axis[3] = {ToFloat(-value(1)), ToFloat(-value(3)), ToFloat(value(2))};
        const float angle = ToFloat(value(4));
        record.rotation = Quaternion::fromAxisAngle(axis[0], axis[1], axis[2], angle);
        // These four keep the key's own axis and angle, while record.rotation is about to be
        // replaced by the running total.
        record.axisAngle[0] = axis[0];
        record.axisAngle[1] = axis[1];
        record.axisAngle[2] = axis[2];
        record.axisAngle[3] = angle;
        // The new turn is multiplied on the left of the total. Keys of 0.5 and 0.25 about one axis
        // give totals of 0.5 and 0.75, while their axisAngle entries stay 0.5 and 0.25.
        accumulated = Quaternion::multiply(record.rotation, accumulated);
        record.rotation = accumulated;
        break;
      }
    }
    if (controller->tcb) {
      // The five TCB values follow the quantity: positions 5 to 9 for a rotation, which has four
      // values, and 4 to 8 otherwise.
      const std::int64_t first = controller->quantity == Quantity::Rotation ? 5 : 4;
      record.tension = ToFloat(value(first));
      record.continuity = ToFloat(value(first + 1));
      record.bias = ToFloat(value(first + 2));
      record.easeTo = ToFloat(value(first + 3));
      record.easeFrom = ToFloat(value(first + 4));
    }
  }

  // The node takes ownership only after every key has been read, so an error in a key line
  // discards the new track and leaves the node's existing one in place.
  switch (controller->quantity) {
    case Quantity::Position:
      node.positionTrack = std::move(track);
      break;
    case Quantity::Rotation:
      node.rotationTrack = std::move(track);
      break;
    case Quantity::Scale:
      node.scaleTrack = std::move(track);
      break;
  }
}
