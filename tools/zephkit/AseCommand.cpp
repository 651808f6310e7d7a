// zephkit ase dump: shows what the player makes of an ASE scene. zephkit ase check: lists what
// in a scene this engine draws differently from the modelling package (src/ase/AseCheck.h).
//
// The scene is loaded exactly as the player loads it (the same builder, from disk or from a
// pack), but nothing is drawn: no window, no texture upload and no normals. The result is
// printed as one JSON document; the loader's own progress lines go to standard error. The
// document is built whole before anything is printed, so a failed load leaves standard
// output empty.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Commands.h"
#include "FileUtil.h"
#include "JsonWriter.h"
#include "ase/ASELoader.h"
#include "ase/AseCheck.h"
#include "resources/Map.h"
#include "resources/Slacker.h"
#include "scene/Quaternion.h"
#include "scene/Scene.h"

namespace {

const char kUsage[] =
    "usage: zephkit ase dump FILE [--pack PACK] [--frames 0,1,12]\n"
    "\n"
    "Loads an ASE scene as the player does (from disk, or the entry FILE of the resource pack\n"
    "PACK) and prints one JSON document on standard output:\n"
    "  scene      lastFrame, frameSpeed, ticksPerFrame\n"
    "  counts     materials, cameras, lights, meshes, groups\n"
    "  materials  colours, shininess, shine and the diffuse, shine-strength and bump maps\n"
    "             (null when absent; a map's name is null when it is not a bitmap)\n"
    "  cameras    name, fov, hither, yon, near, far, targetDistance, the eye position at each\n"
    "             listed frame (eyePositionAt) and the target's position\n"
    "  lights     name, color, nodePosition, hasTracks\n"
    "  meshes     the scene's meshes: counts, first vertex and face, material, node position\n"
    "  groups     name, helper name and position, camera and light counts, meshes\n"
    "  nodes      every node that owns tracks: per track its key frames, its baked value at\n"
    "             each listed frame and, for rotations, the key rotations before baking\n"
    "  links      the node hierarchy as [parent, child] pairs in creation order\n"
    "Positions are the system's Y-up coordinates. Numbers are printed in the shortest form\n"
    "that reads back as the same 32- or 64-bit value; a value that is not finite is printed\n"
    "as null. Names are copied as they are when they are valid UTF-8; each byte that is not\n"
    "part of a valid UTF-8 sequence (a Latin-1 name, say) is written as \\u00XX with XX the\n"
    "byte's value, so the document is valid JSON whatever the file holds.\n"
    "\n"
    "--frames  the frames (comma-separated, default 0) at which eye positions and tracks are\n"
    "          evaluated; each must lie below the scene's lastFrame.\n"
    "\n"
    "The loader's progress lines go to standard error. On failure the loader's message goes\n"
    "to standard error, nothing to standard output, and the exit status is 1 (2 for a command\n"
    "line that cannot be used).\n";

// Shown by Check's own command line and, joined to kUsage, by AseCommand's help. The statuses 0
// and 1 described here are the return value of Check.
const char kCheckUsage[] =
    "usage: zephkit ase check FILE [--pack PACK] [--json]\n"
    "\n"
    "Loads an ASE scene as the player does (from disk, or the entry FILE of the resource pack\n"
    "PACK) and lists, object by object, every construct this engine draws differently from\n"
    "the modelling package, one line each: the object's name, the line of the file and one\n"
    "sentence of why and what to do, in the order of the lines. A file that does not load is\n"
    "listed with the loader's message first (\"does not load: ...\"), then what its text shows.\n"
    "\n"
    "--json  one JSON document instead: {\"loads\": true or false, \"error\": the loader's\n"
    "        message or null, \"findings\": [{\"object\", \"line\", \"text\"}, ...]}\n"
    "\n"
    "Exit status: 0 when nothing is found, 1 when something is (or the file does not load),\n"
    "2 for a command line that cannot be used. The loader's progress lines go to standard\n"
    "error.\n";

// "0,1,12" -> {0, 1, 12}; repeated frames are listed once, in their first place.
std::vector<std::uint32_t> ParseFrames(const std::string& text) {
  // Built once before the loop so that every way an item can be malformed ends in the same
  // message.
  const UsageError bad("ase dump", "--frames needs frame numbers separated by commas (0,1,12)");
  std::vector<std::uint32_t> frames;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    // For "0,1,12" the rounds cut out "0", "1" and, with no comma left, the whole rest "12".
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // At most nine characters means at most 999999999, which fits 32 bits, so the conversion below
    // cannot overflow. Allowing digits alone refuses the signs and leading spaces strtoul would
    // accept. An empty item covers an empty list, a doubled comma and a trailing one.
    if (item.empty() || item.size() > 9 || item.find_first_not_of("0123456789") != std::string::npos) throw bad;
    const auto frame = static_cast<std::uint32_t>(std::strtoul(item.c_str(), nullptr, 10));
    // Frames become keys of JSON objects, so a repeat would give one object the same key twice.
    // Numbers are compared, not text: "1,01" yields frame 1 once.
    bool seen = false;
    for (std::uint32_t f : frames) seen = seen || f == frame;
    if (!seen) frames.push_back(frame);
    // Tested after the item is stored, so the last frame is kept. With "5," the loop goes round
    // once more, finds an empty item and throws.
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return frames;
}

// Writes the scene as the JSON document of the usage text.
class SceneDump {
 public:
  // The scene is held by reference and must outlive this object. It is not const because writing a
  // camera evaluates its eye node.
  SceneDump(Scene& scene, std::vector<std::uint32_t> frames) : scene(scene), frames(std::move(frames)) {}

  // Meant to be called once per object: the writer and the set of written names both keep their
  // contents, so a second call would append to the first document and leave out the nodes already
  // shown.
  std::string Write() {
    out.BeginObject(true);
    out.Key("scene");
    out.BeginObject();
    out.Key("lastFrame");
    out.Int(scene.lastFrame);
    out.Key("frameSpeed");
    out.Int(scene.frameSpeed);
    out.Key("ticksPerFrame");
    out.Int(scene.ticksPerFrame);
    out.EndObject();

    // These are the scene's own counters, not the sizes of the arrays written below.
    out.Key("counts");
    out.BeginObject();
    out.Key("materials");
    out.Int(scene.materialCount);
    out.Key("cameras");
    out.Int(scene.cameraCount);
    out.Key("lights");
    out.Int(scene.lightCount);
    out.Key("meshes");
    out.Int(scene.meshCount);
    out.Key("groups");
    out.Int(scene.groupCount);
    out.EndObject();

    out.Key("materials");
    out.BeginArray(true);
    // An empty slot is written as null instead of being skipped, so an element's place in the JSON
    // array is its index in scene.materials. The cameras, lights, meshes and groups below keep to
    // the same rule.
    for (const auto& material : scene.materials) WriteMaterial(material.get());
    out.EndArray();

    // Evaluating an eye node moves only that node, which nothing else in the document shows.
    out.Key("cameras");
    out.BeginArray(true);
    for (const auto& camera : scene.cameras) WriteCamera(camera.get());
    out.EndArray();

    out.Key("lights");
    out.BeginArray(true);
    for (const auto& light : scene.lights) WriteLight(light.get());
    out.EndArray();
    out.Key("meshes");
    out.BeginArray(true);
    for (const auto& mesh : scene.meshes) WriteMesh(mesh.get());
    out.EndArray();
    out.Key("groups");
    out.BeginArray(true);
    for (const auto& group : scene.groups) WriteGroup(group.get());
    out.EndArray();
    out.Key("nodes");
    out.BeginObject(true);
    WriteAnimatedNodes();
    out.EndObject();
    out.Key("links");
    out.BeginArray(true);
    for (const NodeLink& link : scene.links) {
      out.BeginArray();
      // Each link gives exactly two entries, whichever end is absent: a missing parent becomes the
      // text "<ROOT>", a missing child becomes null.
      if (link.parent) {
        out.String(link.parent->name);
      } else {
        out.String("<ROOT>");
      }
      if (link.child) {
        out.String(link.child->name);
      } else {
        out.Null();
      }
      out.EndArray();
    }
    out.EndArray();

    out.EndObject();
    return out.Text();
  }

 private:
  // A template, so that triples of float and of double share one loop; the overloads of Number
  // pick the writer call from the element type.
  template <typename T>
  void Triple(const T& values) {
    out.BeginArray();
    for (int i = 0; i < 3; ++i) Number(values[i]);
    out.EndArray();
  }
  // The width must be kept: a float holding 0.1 prints as 0.1, but widened to double first its
  // shortest exact form would be 0.10000000149011612.
  void Number(float v) { out.Float(v); }
  void Number(double v) { out.Double(v); }
  void Vec(const Vector& v) {
    out.BeginArray();
    out.Float(v.x);
    out.Float(v.y);
    out.Float(v.z);
    out.EndArray();
  }
  // The component order in the document is x, y, z, w, with w last; the baked rotations and the
  // key rotations both use it.
  void Quat(const Quaternion& q) {
    out.BeginArray();
    out.Float(q.x);
    out.Float(q.y);
    out.Float(q.z);
    out.Float(q.w);
    out.EndArray();
  }

  // The key is written before the map is looked at, so it is present in each material. A reader
  // meets three cases: null for no map, an object whose name is null, and an object with a name.
  void WriteMap(const char* key, const Map* map) {
    out.Key(key);
    if (!map) {
      out.Null();
      return;
    }
    out.BeginObject();
    out.Key("name");
    if (map->GetName()[0]) {
      out.String(map->GetName());
    } else {
      out.Null();
    }
    out.Key("uTiling");
    out.Double(map->uTiling);
    out.Key("vTiling");
    out.Double(map->vTiling);
    out.Key("angle");
    out.Double(map->angle);
    out.EndObject();
  }

  void WriteMaterial(const Material* material) {
    if (!material) {
      out.Null();
      return;
    }
    out.BeginObject(true);
    out.Key("ambient");
    Triple(material->ambient);
    out.Key("diffuse");
    Triple(material->diffuse);
    out.Key("specular");
    Triple(material->specular);
    out.Key("shininess");
    out.Int(material->shininess);
    out.Key("shine");
    out.Float(material->shine);
    WriteMap("diffuseMap", material->diffuseMap.get());
    WriteMap("shineStrengthMap", material->shineStrengthMap.get());
    WriteMap("bumpMap", material->bumpMap.get());
    out.EndObject();
  }

  // Takes a camera that is not const, unlike the other writers, because asking for the eye's place
  // at a frame changes the eye node.
  void WriteCamera(Camera* camera) {
    if (!camera) {
      out.Null();
      return;
    }
    out.BeginObject(true);
    out.Key("name");
    out.String(camera->name);
    out.Key("fov");
    out.Double(camera->fov);
    out.Key("hither");
    out.Double(camera->hither);
    out.Key("yon");
    out.Double(camera->yon);
    out.Key("near");
    out.Double(camera->near);
    out.Key("far");
    out.Double(camera->far);
    out.Key("targetDistance");
    out.Double(camera->targetDistance);
    out.Key("eyePositionAt");
    out.BeginObject(true);
    for (std::uint32_t frame : frames) {
      // Evaluate leaves its result in the node, so the position must be read before the next frame
      // overwrites it. After the loop the eye stays at the last frame listed.
      camera->eye->Evaluate(frame);
      out.Key(std::to_string(frame));
      Triple(camera->eye->position);
    }
    out.EndObject();
    out.Key("targetPosition");
    // The target is not evaluated here: this is the position it holds after loading, whatever
    // frames were listed. Its movement, if it has tracks, is found under "nodes".
    Triple(camera->target->position);
    out.EndObject();
  }

  void WriteLight(const Light* light) {
    if (!light) {
      out.Null();
      return;
    }
    out.BeginObject(true);
    out.Key("name");
    out.String(light->name);
    out.Key("color");
    Triple(light->color);
    out.Key("nodePosition");
    Triple(light->node->position);
    out.Key("hasTracks");
    // True means the node's keys are to be looked up under "nodes", by the name of the node.
    out.Bool(light->node->HasTracks());
    out.EndObject();
  }

  // Serves both the scene's own meshes and those inside groups, so the two have the same shape in
  // the document.
  void WriteMesh(const Mesh* mesh) {
    if (!mesh) {
      out.Null();
      return;
    }
    out.BeginObject(true);
    out.Key("name");
    out.String(mesh->name);
    out.Key("parent");
    out.String(mesh->parentName);
    out.Key("vertexCount");
    out.Int(mesh->vertexCount);
    out.Key("faceCount");
    out.Int(mesh->faceCount);
    out.Key("textureVertexCount");
    out.Int(mesh->textureVertexCount);
    out.Key("textureFaceCount");
    out.Int(mesh->textureFaceCount);
    out.Key("firstVertex");
    // The counter and the stored vertices are separate, so both are tested before element 0 is
    // read; a mesh without vertices gets null. The first face below is guarded in the same way.
    if (mesh->vertexCount > 0 && !mesh->vertices.empty()) {
      Triple(mesh->vertices[0].position);
    } else {
      out.Null();
    }
    out.Key("firstFace");
    if (mesh->faceCount > 0 && !mesh->faces.empty()) {
      out.BeginArray();
      for (std::uint32_t index : mesh->faces[0].vertex) out.Int(index);
      out.EndArray();
    } else {
      out.Null();
    }
    out.Key("materialRef");
    out.Int(mesh->materialRef);
    out.Key("hasWireColor");
    // Written as the number 1 or 0, not as true or false like a light's hasTracks; readers of the
    // document have to expect a number.
    out.Int(mesh->hasWireColor ? 1 : 0);
    out.Key("nodePosition");
    Triple(mesh->node->position);
    out.EndObject();
  }

  // A group's meshes are written in full, but its cameras and lights only as counts. Their
  // animated nodes still appear under "nodes".
  void WriteGroup(const Group* group) {
    if (!group) {
      out.Null();
      return;
    }
    out.BeginObject(true);
    out.Key("name");
    out.String(group->name);
    out.Key("helperName");
    out.String(group->helper->name);
    out.Key("helperPosition");
    Triple(group->helper->position);
    out.Key("cameraCount");
    out.Int(group->cameraCount);
    out.Key("lightCount");
    out.Int(group->lightCount);
    out.Key("meshes");
    out.BeginArray(true);
    for (const auto& mesh : group->meshes) WriteMesh(mesh.get());
    out.EndArray();
    out.EndObject();
  }

  // One track: key frames, baked values at the listed frames, key rotations before baking.
  void WriteTrack(const char* key, const Track* track) {
    // A track that is absent leaves its key out altogether, where an absent map gives null. A node
    // with only a position track therefore shows "position" alone.
    if (!track) return;
    out.Key(key);
    out.BeginObject(true);
    out.Key("keyFrames");
    out.BeginArray();
    for (std::uint32_t frame : track->GetKeyFrames()) out.Int(frame);
    out.EndArray();
    // The kind decides which field of a frame's record is read: the quaternion for rotation
    // tracks, the vector for position and scale.
    const bool rotation = track->GetKind() == kTrackRotation;
    out.Key("frames");
    out.BeginObject(true);
    for (std::uint32_t frame : frames) {
      out.Key(std::to_string(frame));
      // The frame must be one the track holds; Dump compares the listed frames with the scene's
      // lastFrame before the document is written.
      const TrackFrame& record = track->GetFrame(frame);
      if (rotation) {
        Quat(record.rotation);
      } else {
        Vec(record.value);
      }
    }
    out.EndObject();
    if (rotation) {
      out.Key("keyRotations");
      out.BeginArray(true);
      for (const Quaternion& q : KeyRotations(*track)) Quat(q);
      out.EndArray();
    }
    out.EndObject();
  }

  // The rotation each key was given before Bake: the product of its own rotation and every
  // earlier key's, the latest on the left. Bake replaces a key frame's rotation with its
  // normalised interpolation but keeps the key's own axis and angle, so the products are
  // formed again from those, exactly as the loader formed them. Keys bound to one frame share
  // one record, which holds the last of them: from the first such key on, the products cannot
  // be formed again and each key shows its frame's record (the rotation as baked).
  static std::vector<Quaternion> KeyRotations(const Track& track) {
    const std::vector<std::uint32_t>& keyFrames = track.GetKeyFrames();
    // Gets one entry per key, in key order, so entry i of "keyRotations" belongs to entry i of
    // "keyFrames".
    std::vector<Quaternion> keys;
    // Starting from the identity makes the first product the first key's own rotation.
    Quaternion accumulated = Quaternion::identity();
    bool lost = false;
    for (std::size_t i = 0; i < keyFrames.size(); ++i) {
      const TrackFrame& record = track.GetFrame(keyFrames[i]);
      // Looks ahead, not back, because the first of two keys on one frame has already lost its
      // axis and angle to the second. The flag then stays set. With key frames 0, 10, 10, 20 the
      // first entry is a product and the other three are the records of frames 10, 10 and 20.
      lost = lost || (i + 1 < keyFrames.size() && keyFrames[i + 1] == keyFrames[i]);
      if (lost) {
        keys.push_back(record.rotation);
        continue;
      }
      const float* axisAngle = record.axisAngle;
      // Quaternion products depend on their order: keys A, B, C must give A, BA, CBA. Two quarter
      // turns about the same axis come out as a quarter turn, then a half turn.
      accumulated = Quaternion::multiply(
          Quaternion::fromAxisAngle(axisAngle[0], axisAngle[1], axisAngle[2], axisAngle[3]), accumulated);
      keys.push_back(accumulated);
    }
    return keys;
  }

  void WriteNode(const SceneNode* node) {
    // The insertion has to be the last test, since it claims the name. A node without tracks stops
    // earlier and claims nothing, so when two nodes share a name and only the second has tracks,
    // the second is still written. The set also keeps the names unique as keys of the JSON object.
    if (!node || !node->HasTracks() || !written.insert(node->name).second) return;
    out.Key(node->name);
    out.BeginObject(true);
    WriteTrack("position", node->positionTrack.get());
    WriteTrack("rotation", node->rotationTrack.get());
    WriteTrack("scale", node->scaleTrack.get());
    out.EndObject();
  }

  // Every node in the order the scene searches them by name, so a name shared by two nodes
  // shows the one the loader gave the animation to.
  void WriteAnimatedNodes() {
    for (const auto& camera : scene.cameras)
      if (camera) {
        WriteNode(camera->eye.get());
        WriteNode(camera->target.get());
      }
    for (const auto& light : scene.lights)
      if (light) WriteNode(light->node.get());
    for (const auto& mesh : scene.meshes)
      if (mesh) WriteNode(mesh->node.get());
    // Groups come after all the scene's own nodes, and each helper before its group's members.
    // Moving this loop would change which of two animated nodes with the same name is shown.
    for (const auto& group : scene.groups) {
      if (!group) continue;
      WriteNode(group->helper.get());
      for (const auto& camera : group->cameras)
        if (camera) {
          WriteNode(camera->eye.get());
          WriteNode(camera->target.get());
        }
      for (const auto& light : group->lights)
        if (light) WriteNode(light->node.get());
      for (const auto& mesh : group->meshes)
        if (mesh) WriteNode(mesh->node.get());
    }
  }

  Scene& scene;
  // Distinct frame numbers in the order the user gave them, which is also the order of the keys in
  // the output.
  const std::vector<std::uint32_t> frames;
  JsonWriter out;
  // Names already used under "nodes", shared by all the calls of WriteNode.
  std::set<std::string> written;
};

// Works in a fixed order: command line, load, check of the frames against the scene, document,
// output. A failure leaves as an exception, so the only status returned here is 0.
int Dump(const Args& args) {
  std::string packPath, framesText = "0";
  std::vector<std::string> files;
  CommandLine line("zephkit", "ase dump", kUsage);
  line.Value("--pack", &packPath).Value("--frames", &framesText).Positionals(&files);
  if (!line.Parse(args)) return 0;
  if (files.size() > 1) throw UsageError("ase dump", "more than one scene given");
  if (files.empty()) throw UsageError("ase dump", "no scene given");
  const std::string& file = files[0];
  // Parsed before the load so that a malformed list is refused without reading the scene. Whether
  // the frames exist can be told only afterwards: a scene whose lastFrame is 100 accepts 0 to 99.
  const std::vector<std::uint32_t> frames = ParseFrames(framesText);

  std::unique_ptr<Slacker> pack;
  // With a pack, FILE is the name of an entry and need not exist on disk, so the test for a
  // readable file belongs to the other branch alone. That test gives the message the system's
  // reason.
  if (!packPath.empty()) {
    pack = std::make_unique<Slacker>(false);
    pack->Open(packPath.c_str());
  } else if (const int e = Unreadable(file)) {
    throw Error("ase dump: cannot open \"" + file + "\"", "", Error::ReasonOf(e));
  }

  Scene scene;
  {
    // The inner block ends the life of the output helper and the loader before the document is
    // printed; the scene, declared outside it, lives on.
    LoadingOutput output(line.Quiet());
    ASELoader loader;
    loader.SetConsole(output.Console());
    // The pack pointer is null when no pack was given, and the scene then comes from disk.
    loader.LoadASE(file.c_str(), &scene, pack.get());
  }
  // Tracks hold lastFrame frames; the player never asks for a frame past them.
  for (std::uint32_t frame : frames)
    if (scene.lastFrame > 0 && frame >= static_cast<std::uint32_t>(scene.lastFrame))
      throw Error("ase dump: frame " + std::to_string(frame) + " is not in the scene (its frames are 0 to " +
                  std::to_string(scene.lastFrame - 1) + ")");

  const std::string document = SceneDump(scene, frames).Write();
  // Both steps are tested because output is buffered: a full disk may show up only at the flush,
  // and without it the command would report success for a document that was cut short.
  if (std::fwrite(document.data(), 1, document.size(), stdout) != document.size() || std::fflush(stdout) != 0)
    throw Error("ase dump: cannot write to standard output", "", Error::ReasonOf(errno));
  return 0;
}

// Unlike Dump, treats a scene that does not load as a result to report, not as a failure of the
// command: the loader's message is kept and the text is still examined.
int Check(const Args& args) {
  std::string packPath;
  bool json = false;
  std::vector<std::string> files;
  CommandLine line("zephkit", "ase check", kCheckUsage);
  line.Value("--pack", &packPath).Flag("--json", &json).Positionals(&files);
  if (!line.Parse(args)) return 0;
  if (files.size() > 1) throw UsageError("ase check", "more than one scene given");
  if (files.empty()) throw UsageError("ase check", "no scene given");
  const std::string& file = files[0];

  // The text the loader reads, for the lines of the findings.
  std::unique_ptr<Slacker> pack;
  std::string text;
  if (!packPath.empty()) {
    pack = std::make_unique<Slacker>(false);
    pack->Open(packPath.c_str());
    // When the pack has no such entry, or the entry has no data, the text stays empty and the run
    // goes on to the loader.
    if (Packfile* entry = pack->Find(file.c_str()))
      if (entry->GetData()) text.assign(reinterpret_cast<const char*>(entry->GetData()), entry->GetSize());
  } else {
    // Opened as binary so that the text holds the file's bytes unchanged, with no translation of
    // line ends on systems that do it.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Error("ase check: cannot open \"" + file + "\"");
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  Scene scene;
  // Doubles as the mark of success: from the load on, an empty string means the scene loaded, and
  // the checker, both output forms and the exit status all go by it.
  std::string error;
  try {
    LoadingOutput output(line.Quiet());
    ASELoader loader;
    loader.SetConsole(output.Console());
    loader.LoadASE(file.c_str(), &scene, pack.get());
  } catch (const Error& e) {
    // Only Error is turned into a finding; other exceptions leave the command. The output helper
    // and the loader, local to the try block, are already destroyed here.
    error = e.what();
  }
  // After a failed load the scene may be only partly filled, so the checker gets null in its place
  // and has the text alone to work from.
  const std::vector<asecheck::Finding> findings = asecheck::Check(text, error.empty() ? &scene : nullptr);

  std::string out;
  if (json) {
    // All three keys are present in each case: "error" is null after a successful load, and
    // "findings" is an empty array when there are none.
    JsonWriter w;
    w.BeginObject(true);
    w.Key("loads");
    w.Bool(error.empty());
    w.Key("error");
    if (error.empty()) {
      w.Null();
    } else {
      w.String(error);
    }
    w.Key("findings");
    w.BeginArray(true);
    for (const asecheck::Finding& f : findings) {
      w.BeginObject();
      w.Key("object");
      w.String(f.object);
      w.Key("line");
      w.Int(f.line);
      w.Key("text");
      w.String(f.text);
      w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    out = w.Text();
  } else {
    if (!error.empty()) out += "does not load: " + error + "\n";
    for (const asecheck::Finding& f : findings)
      out += f.object + " (line " + std::to_string(f.line) + "): " + f.text + "\n";
    // Printed only when neither a load error nor a finding was, so the plain form always gives at
    // least one line.
    if (error.empty() && findings.empty()) out += "nothing found: this engine draws the scene as its file gives it.\n";
  }
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
    throw Error("ase check: cannot write to standard output");
  // The same for both output forms: loaded with no findings gives 0, loaded with two findings
  // gives 1, and not loaded gives 1 even when the text shows nothing.
  return error.empty() && findings.empty() ? 0 : 1;
}

}  // namespace

// Chooses the action by the first argument and hands on the rest without it, so each action parses
// its own options. A missing or unknown action throws UsageError.
int AseCommand(const Args& args) {
  if (args.empty()) throw UsageError("ase", "no action given: dump, check or import");
  // Looks at the first argument alone, so this joined text answers help for "ase" as a whole; "ase
  // dump --help" passes on to the command line of Dump.
  if (AnswersHelp(args[0], std::string(kUsage) + "\n" + kCheckUsage +
                               "\nzephkit ase import --help: a scene of a modelling tool (glTF, OBJ, FBX, ...) as an ASE scene.\n"))
    return 0;
  // The range from begin() + 1 is valid because an empty list was refused above. For "ase dump"
  // with nothing after it the range is empty, and Dump itself reports that no scene was given.
  if (args[0] == "import") return AseImportCommand(Args(args.begin() + 1, args.end()));
  if (args[0] == "dump") return Dump(Args(args.begin() + 1, args.end()));
  if (args[0] == "check") return Check(Args(args.begin() + 1, args.end()));
  throw UsageError("ase", "unknown action \"" + args[0] + "\"");
}
