/*
 * Reads the text of a scene export and reports what in it the player will refuse, leave out or
 * draw otherwise, with the object, the line and advice. Check hands the text to a Checker, whose
 * constructor has Index cut it into a tree of blocks and tagged lines. Run then walks that tree
 * kind by kind and pairs blocks with the objects of the loaded scene by their position in the
 * file. The scene may be null: the checks that need it are then skipped and the rest work from the
 * text alone. All checks append to one list of findings, which is sorted by line at the end.
 */
#include "ase/AseCheck.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "scene/Quaternion.h"
#include "scene/Scene.h"
#include "scene/SceneRules.h"

namespace asecheck {
namespace {

// ---- the text by lines and blocks, with the scene script's rules ----

struct TagLine {
  // Without its star, as in NODE_NAME.
  std::string tag;
  // Counted from 1 over the whole text, closing and untagged lines included, so that it is the
  // line an editor shows.
  std::uint32_t number = 0;
  std::string data;  // what follows the tag and its white space
};

// A braced part of the text. Blocks name each other by index into the vector that Index returns,
// because that vector grows while they are being linked and pointers into it would not last.
struct Block {
  std::string tag;  // empty for the file itself
  std::uint32_t line = 0;
  // The opening brace is still in it: "Group01" { for a group. ValueOf takes the quoted part out.
  std::string data;  // of the opening line
  // Stays -1 for the file itself alone, which is always block 0.
  int parent = -1;
  // In the order of the file, which the pairing with the loaded scene counts on.
  std::vector<int> children;
  std::vector<TagLine> lines;  // the tagged lines directly inside it
};

// UTF-16 with a byte-order mark to UTF-8, a UTF-8 byte-order mark dropped, anything else as
// it is: the script's own reading.
std::string Decoded(const std::string& text) {
  // At least two bytes are needed before the mark can be looked at; shorter text counts as
  // unmarked.
  const bool little = text.size() >= 2 && text[0] == '\xFF' && text[1] == '\xFE';
  const bool big = text.size() >= 2 && text[0] == '\xFE' && text[1] == '\xFF';
  if (!little && !big) return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text;
  std::string out;
  // Starts behind the mark and takes whole pairs of bytes, so an odd last byte is dropped.
  for (std::size_t i = 2; i + 1 < text.size(); i += 2) {
    const unsigned char a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(text[i + 1]);
    // Example: the little-endian bytes E9 00 give 0x00E9, which the two-byte branch below writes
    // as C3 A9.
    unsigned code = little ? (a | (b << 8)) : ((a << 8) | b);
    if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;  // names only: pairs need no care here
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

// Plain ASCII ranges rather than isalnum, so the locale has no say in where a tag ends.
bool IsWord(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Builds the tree in one pass, with current as the innermost open block. A line gives at most one
// thing: the end of a block, a new block, or a tagged line of the current block. A block left open
// at the end of the text is kept as it is.
std::vector<Block> Index(const std::string& text) {
  std::vector<Block> blocks(1);
  int current = 0;
  std::uint32_t number = 0;
  std::size_t start = 0;
  const std::string decoded = Decoded(text);
  // The test lets start equal the size, so empty text still goes through once as a single empty
  // line; the break at the bottom ends the loop after the last line.
  while (start <= decoded.size()) {
    std::size_t end = decoded.find('\n', start);
    if (end == std::string::npos) end = decoded.size();
    std::string line = decoded.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A closing brace anywhere on the line ends the current block, and nothing else on that line
    // is read. Block 0 has no parent to go back to, so a surplus brace is ignored there.
    if (line.find('}') != std::string::npos) {
      if (current > 0) current = blocks[static_cast<std::size_t>(current)].parent;
      continue;
    }
    // Looks for the first star with a word character right behind it; a lone star is passed over.
    // Further tags on the same line stay in the data of the first, which MixedSmoothing relies on.
    std::size_t star = line.find('*');
    while (star != std::string::npos && !(star + 1 < line.size() && IsWord(line[star + 1])))
      star = line.find('*', star + 1);
    if (star == std::string::npos) continue;
    std::size_t p = star + 1;
    while (p < line.size() && IsWord(line[p])) ++p;
    const std::string tag = line.substr(star + 1, p - star - 1);
    while (p < line.size() && std::isspace(static_cast<unsigned char>(line[p]))) ++p;
    // Example: the line *NODE_NAME "Box01" gives the tag NODE_NAME and the data "Box01" with its
    // quotes.
    const std::string data = line.substr(p);
    if (line.find('{') != std::string::npos) {
      Block b;
      b.tag = tag;
      b.line = number;
      b.data = data;
      b.parent = current;
      blocks.push_back(b);
      // The index is taken after the push, and the parent is reached through the vector again,
      // since the push may have moved all blocks.
      const int index = static_cast<int>(blocks.size() - 1);
      blocks[static_cast<std::size_t>(current)].children.push_back(index);
      current = index;
    } else {
      blocks[static_cast<std::size_t>(current)].lines.push_back({tag, number, data});
    }
    if (end == decoded.size()) break;
  }
  return blocks;
}

// The value of a tag's data as the script takes it: the quoted text, else the first word.
std::string ValueOf(const std::string& data) {
  // From the first quote to the last, so quotes inside a name stay part of it. Data without a
  // quoted text gives its first word: 12 34 gives 12.
  const std::size_t first = data.find('"'), last = data.rfind('"');
  if (first != std::string::npos && last > first + 1) return data.substr(first + 1, last - first - 1);
  std::size_t a = 0;
  while (a < data.size() && std::isspace(static_cast<unsigned char>(data[a]))) ++a;
  std::size_t b = a;
  while (b < data.size() && !std::isspace(static_cast<unsigned char>(data[b]))) ++b;
  return data.substr(a, b - a);
}

// Text that does not begin with a number gives 0, so the tests for a value above zero take it as
// nothing set.
double NumberOf(const std::string& data) { return std::strtod(ValueOf(data).c_str(), nullptr); }

// One run over one text. The blocks do not change once the constructor has made them, so the
// references and pointers that the lookups return stay good for the whole run.
class Checker {
 public:
  Checker(const std::string& text, const Scene* loaded) : blocks(Index(text)), scene(loaded) {}

  // The nth block of a kind is taken for the nth object of that kind in the scene, which holds
  // only as long as the loader keeps the file's order. A block beyond the end of the scene's list
  // gets null and is checked by its text alone.
  std::vector<Finding> Run() {
    const Block& top = blocks[0];
    CheckScene(top);
    CheckMaterials(top);
    const std::vector<int> meshes = Children(top, "GEOMOBJECT");
    for (std::size_t i = 0; i < meshes.size(); ++i)
      CheckMesh(Get(meshes[i]), scene && i < scene->meshes.size() ? scene->meshes[i].get() : nullptr);
    const std::vector<int> cameras = Children(top, "CAMERAOBJECT");
    for (std::size_t i = 0; i < cameras.size(); ++i)
      CheckCamera(Get(cameras[i]), scene && i < scene->cameras.size() ? scene->cameras[i].get() : nullptr, false);
    const std::vector<int> lights = Children(top, "LIGHTOBJECT");
    for (std::size_t i = 0; i < lights.size(); ++i) CheckLight(Get(lights[i]), i, false);
    // Helpers outside groups are not drawn themselves, so only their animation is looked at.
    for (int helper : Children(top, "HELPEROBJECT")) CheckAnimation(Get(helper), Name(Get(helper)));
    const std::vector<int> groups = Children(top, "GROUP");
    for (std::size_t g = 0; g < groups.size(); ++g)
      CheckGroup(Get(groups[g]), scene && g < scene->groups.size() ? scene->groups[g].get() : nullptr);
    // The checks run by kind, not by place in the file, hence the sort. It is stable so that
    // findings on the same line keep the order in which they were added.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return findings;
  }

 private:
  const Block& Get(int index) const { return blocks[static_cast<std::size_t>(index)]; }

  // Looks at direct children only: asked of the file itself, it does not return the objects inside
  // groups, which CheckGroup handles.
  std::vector<int> Children(const Block& block, const char* tag) const {
    std::vector<int> out;
    for (int child : block.children)
      if (Get(child).tag == tag) out.push_back(child);
    return out;
  }
  // A non-repeating block: the last of its tag, as the script keeps it; null when none.
  const Block* Child(const Block& block, const char* tag) const {
    const std::vector<int> all = Children(block, tag);
    return all.empty() ? nullptr : &Get(all.back());
  }
  // A plain tag: its last line, as the script keeps it; null when none.
  static const TagLine* Tag(const Block& block, const char* tag) {
    // The scan does not stop at the first match, because a later line of the same tag replaces an
    // earlier one.
    const TagLine* found = nullptr;
    for (const TagLine& line : block.lines)
      if (line.tag == tag) found = &line;
    return found;
  }
  static std::string Name(const Block& block) {
    const TagLine* name = Tag(block, "NODE_NAME");
    return name ? ValueOf(name->data) : "(unnamed " + block.tag + ")";
  }
  // Falls back to the line that opens the block, so that a finding about an absent tag still has a
  // place to point to.
  static std::uint32_t LineOf(const Block& block, const char* tag) {
    const TagLine* line = Tag(block, tag);
    return line ? line->number : block.line;
  }

  void Add(const std::string& object, std::uint32_t line, const std::string& text) {
    findings.push_back({object, line, text});
  }

  // ---- the scene as a whole ----
  void CheckScene(const Block& top) {
    if (!scene || scene->cameraCount > 0) return;
    const Block* sceneBlock = Child(top, "SCENE");
    Add("the scene", sceneBlock ? sceneBlock->line : 1,
        "not played: the player needs a target camera (\"Scene: Must have at least one target camera.\"); add one.");
  }

  // ---- materials ----
  void CheckMaterials(const Block& top) {
    const Block* list = Child(top, "MATERIAL_LIST");
    if (!list) return;
    // Of a loaded scene, only the materials its meshes use.
    std::set<std::int32_t> used;
    // Meshes inside groups count as well. A negative reference may get into the set, but it
    // matches no position in the list and so does no harm.
    if (scene) {
      for (const auto& mesh : scene->meshes)
        if (mesh) used.insert(mesh->materialRef);
      for (const auto& group : scene->groups)
        if (group)
          for (const auto& mesh : group->meshes)
            if (mesh) used.insert(mesh->materialRef);
    }
    const std::vector<int> materials = Children(*list, "MATERIAL");
    // The position in the list is the material's number here, the same number that a mesh's
    // materialRef holds.
    for (std::size_t i = 0; i < materials.size(); ++i) {
      // A material that no mesh uses changes nothing on screen; without a scene its use is
      // unknown, so every material is checked.
      if (scene && !used.count(static_cast<std::int32_t>(i))) continue;
      const Block& m = Get(materials[i]);
      const TagLine* nameLine = Tag(m, "MATERIAL_NAME");
      const std::string name = nameLine ? ValueOf(nameLine->data) : "material " + std::to_string(i);
      const Material* loaded =
          scene && i < scene->materials.size() && i < scene->materialCount ? scene->materials[i].get() : nullptr;
      if (const TagLine* sub = Tag(m, "NUMSUBMTLS"); sub && NumberOf(sub->data) > 0)
        Add(name, sub->number,
            "its sub-materials are not drawn: the meshes using it get its own colours and map and their faces' "
            "material ids are ignored; give each part an object and a material of its own.");
      // The tag's presence is enough here and for the two-sided tag below; their values are not
      // read.
      if (const TagLine* facemap = Tag(m, "MATERIAL_FACEMAP"))
        Add(name, facemap->number,
            "the player refuses face-mapped materials (\"LoadMaterial: Face-mapped materials are not supported.\"); "
            "apply UVW mapping to the meshes instead.");
      if (const TagLine* t = Tag(m, "MATERIAL_TRANSPARENCY"); t && NumberOf(t->data) > 0)
        Add(name, t->number, "its transparency is not drawn: meshes are as opaque as their effect; make it opaque.");
      if (const TagLine* twoSided = Tag(m, "MATERIAL_TWOSIDED"))
        Add(name, twoSided->number,
            "its back faces are not drawn: the player culls them; model the back as faces of its own.");
      for (int child : m.children) {
        const Block& map = Get(child);
        // Searching backwards from position 0 can only match at the very start, so this tests for
        // a prefix. The controller tags are tested the same way.
        if (map.tag.rfind("MAP_", 0) != 0) continue;
        const TagLine* classLine = Tag(map, "MAP_CLASS");
        const std::string mapClass = classLine ? ValueOf(classLine->data) : std::string();
        // A map that is not drawn at all gets this one finding, or the one about its class below,
        // and the rest is skipped: its picture and offsets no longer matter.
        if (map.tag != "MAP_DIFFUSE") {
          Add(name, map.line, "its " + map.tag + " is not drawn: only the diffuse map is.");
          continue;
        }
        if (mapClass != "Bitmap") {
          Add(name, classLine ? classLine->number : map.line,
              "its diffuse map of class " + (mapClass.empty() ? std::string("(none)") : mapClass) +
                  " is not drawn: only bitmaps are; render it to a bitmap.");
          continue;
        }
        // A loaded map without a bitmap means that its picture could not be had. This needs the
        // scene; the text alone cannot tell.
        if (loaded && loaded->diffuseMap && !loaded->diffuseMap->GetBitmap()) {
          const TagLine* bitmap = Tag(map, "BITMAP");
          Add(name, bitmap ? bitmap->number : map.line,
              "its picture \"" + (bitmap ? ValueOf(bitmap->data) : std::string()) +
                  "\" is not found (where the scene is read from, as the file names it): drawn without it; "
                  "give the picture's name as the pack or the disk holds it.");
        }
        const TagLine* uOffset = Tag(map, "UVW_U_OFFSET");
        const TagLine* vOffset = Tag(map, "UVW_V_OFFSET");
        const TagLine* angle = Tag(map, "UVW_ANGLE");
        // Picks the first of the three that is not zero, so a map gets one finding at most. With
        // offsets of 0 and an angle of 0.5 it points to the angle's line.
        const TagLine* moved = (uOffset && NumberOf(uOffset->data) != 0)   ? uOffset
                               : (vOffset && NumberOf(vOffset->data) != 0) ? vOffset
                               : (angle && NumberOf(angle->data) != 0)     ? angle
                                                                           : nullptr;
        if (moved)
          Add(name, moved->number,
              "its map's offset and angle are not drawn: only the tiling is; move and turn the texture "
              "coordinates instead.");
      }
    }
  }

  // ---- objects ----
  static bool MatchesPattern(const std::string& name, const char* prefix) {
    // After the prefix come optional white space, an optional sign and then a digit, with anything
    // behind it. "Line01_Box02" and "Line -3" match "Line"; "Linear" does not.
    if (name.compare(0, std::strlen(prefix), prefix) != 0) return false;
    std::size_t p = std::strlen(prefix);
    while (p < name.size() && std::isspace(static_cast<unsigned char>(name[p]))) ++p;
    if (p < name.size() && (name[p] == '+' || name[p] == '-')) ++p;
    return p < name.size() && name[p] >= '0' && name[p] <= '9';
  }

  // The names the production player keeps from drawing, and why.
  static std::string HiddenReason(const std::string& name) {
    // IsHiddenName alone decides whether a name is hidden; the patterns below only choose the
    // words. An empty result means that the object is drawn, and CheckMesh tests for just that. A
    // hidden name that fits no pattern gets the Box wording.
    if (!scenerules::IsHiddenName(name)) return std::string();
    if (MatchesPattern(name, "Line"))
      return "names of the form Line<number>_Box<number> mark the points of light lines for the production player";
    if (MatchesPattern(name, "Group_Box"))
      return "names of the form Group_Box<number> mark the centres of group copies for the production player";
    if (MatchesPattern(name, "Group"))
      return "names of the form Group<number> are kept from drawing for the production player";
    return "names of the form Box<number> mark emitters for the production player";
  }

  // A node of a camera or a light (in the scene or a group): such parents are never drawn.
  const char* CameraOrLight(const SceneNode* node) const {
    if (!scene || !node) return nullptr;
    // Compares nodes by address, not by name. A camera has two nodes, and being parented to either
    // its eye or its target counts.
    auto cameraIn = [node](const std::vector<std::unique_ptr<Camera>>& cameras) {
      for (const auto& c : cameras)
        if (c && (c->eye.get() == node || c->target.get() == node)) return true;
      return false;
    };
    auto lightIn = [node](const std::vector<std::unique_ptr<Light>>& lights) {
      for (const auto& l : lights)
        if (l && l->node.get() == node) return true;
      return false;
    };
    if (cameraIn(scene->cameras)) return "a camera";
    if (lightIn(scene->lights)) return "a light";
    for (const auto& g : scene->groups) {
      if (g && cameraIn(g->cameras)) return "a camera";
      if (g && lightIn(g->lights)) return "a light";
    }
    return nullptr;
  }

  void CheckMesh(const Block& object, const Mesh* mesh) {
    const std::string name = Name(object);
    // The rules on names are applied to the name the loaded node bears, while findings carry the
    // name in the file. Without a loaded mesh both are the same.
    const std::string nodeName = mesh ? mesh->node->name : name;
    const std::uint32_t nameLine = LineOf(object, "NODE_NAME");
    const std::string hidden = HiddenReason(nodeName);
    if (!hidden.empty()) {
      Add(name, nameLine, "not drawn: " + hidden + "; rename it to draw it.");
    } else {
      float alpha = 0.0f;
      // Asked for time 0, the alpha is minus the second at which the fade begins: -2 is reported
      // as a fade from 2 s to 3 s.
      if (scenerules::FadingAlpha(nodeName, 0.0, alpha)) {
        char text[320];
        std::snprintf(text, sizeof text,
                      "fades in from %g s to %g s: names of the form head<number>, hair<number>, leftEye<number> or "
                      "rightEye<number> fade in for the production; rename it to draw it from the start.",
                      -static_cast<double>(alpha), 1.0 - static_cast<double>(alpha));
        Add(name, nameLine, text);
      }
    }

    // Whether a parent exists, and what it is, can only be looked up in a loaded scene. The root
    // gives a null node, which passes both tests without a finding.
    if (const TagLine* parent = Tag(object, "NODE_PARENT"); parent && scene) {
      const std::string parentName = ValueOf(parent->data);
      const SceneNode* node = parentName == "<ROOT>" ? nullptr : scene->FindNode(parentName);
      if (parentName != "<ROOT>" && !node) {
        Add(name, parent->number,
            "drawn as if it had no parent: its parent \"" + parentName +
                "\" is not in the scene; link it to an object of the scene.");
      } else if (const char* kind = CameraOrLight(node)) {
        Add(name, parent->number,
            std::string("not drawn: its parent \"") + parentName + "\" is " + kind +
                ", and cameras and lights are no part of the drawn hierarchy; link it to a mesh or a dummy.");
      }
    }

    const Block* meshBlock = Child(object, "MESH");
    // For a hidden mesh, findings about its colours, shading and mesh animation would only be
    // noise.
    const bool drawn = hidden.empty();
    const Material* material = nullptr;
    // The material stays null for a negative reference or one past the end of the list, which the
    // code below treats as a mesh without a material.
    if (mesh && scene && mesh->materialRef >= 0 && static_cast<std::size_t>(mesh->materialRef) < scene->materials.size() &&
        static_cast<std::uint32_t>(mesh->materialRef) < scene->materialCount)
      material = scene->materials[static_cast<std::size_t>(mesh->materialRef)].get();
    if (meshBlock && drawn) {
      if (const TagLine* colours = Tag(*meshBlock, "MESH_NUMCVERTEX"); colours && NumberOf(colours->data) > 0)
        Add(name, colours->number,
            std::string("its vertex colours are not drawn") +
                (material && material->diffuseMap ? ", and they keep its texture from being drawn" : "") +
                "; bake them into a texture or a material colour.");
      if (const Block* animation = Child(*meshBlock, "MESH_ANIMATION"))
        Add(name, animation->line, "its mesh animation is not drawn: only node transforms move; animate the node.");
    }
    // Needs the loaded mesh: without it the material is null for want of knowledge, and every mesh
    // would be reported as flat.
    if (mesh && drawn) {
      if (!material) {
        Add(name, LineOf(object, "MATERIAL_REF"),
            "drawn with flat shading and no texture: a mesh without a material is always drawn flat; give it a "
            "material.");
      } else if (meshBlock) {
        // Asked only of meshes with a material, since those without one are drawn flat and have no
        // smoothing to lose.
        if (const Block* faces = Child(*meshBlock, "MESH_FACE_LIST"); faces && MixedSmoothing(*faces))
          Add(name, faces->line,
              "its smoothing groups are not kept: smooth shading averages the normals of all corners at one place, "
              "so its hard edges are drawn rounded; split its vertices along the hard edges.");
      }
    }
    // Done for hidden meshes too.
    CheckAnimation(object, name);
  }

  // Faces of more than one smoothing group, or faces of none (drawn faceted in the modeller).
  static bool MixedSmoothing(const Block& faces) {
    std::set<std::string> groups;
    for (const TagLine& line : faces.lines) {
      if (line.tag != "MESH_FACE") continue;
      std::string group;
      // Index keeps only the first tag of a line, so the smoothing group has to be dug out of the
      // data of MESH_FACE.
      const std::size_t at = line.data.find("*MESH_SMOOTHING");
      if (at != std::string::npos) {
        const std::string rest = line.data.substr(at + std::strlen("*MESH_SMOOTHING"));
        group = ValueOf(rest);
        // A face without a group has the next tag where the number would be: from *MESH_SMOOTHING
        // *MESH_MTLID 0 the value read is *MESH_MTLID, which must not pass for a group.
        if (!group.empty() && group[0] == '*') group.clear();
      }
      // One face without a group settles it. Otherwise the groups are compared as text, so "1" and
      // "1,2" are two different ones, and a mesh with all faces in "1" is not mixed.
      if (group.empty() || group == "0") return true;
      groups.insert(group);
    }
    return groups.size() > 1;
  }

  // The controllers of an object's TM_ANIMATION blocks that are not read as the modeller plays
  // them.
  void CheckAnimation(const Block& object, const std::string& name, const std::string& rollNode = std::string(),
                      double rollDegrees = 0.0) {
    // A controller tag that is not in this list is reported as not read, so the list has to follow
    // what the loader reads.
    static const char* const kRead[] = {"CONTROL_POS_TCB",   "CONTROL_ROT_TCB",      "CONTROL_SCALE_TCB",
                                        "CONTROL_POS_TRACK", "CONTROL_ROT_TRACK",    "CONTROL_SCALE_TRACK",
                                        "CONTROL_POS_BEZIER", "CONTROL_SCALE_BEZIER"};
    // Set across all animation blocks of the object, so that its Bezier keys are reported once and
    // not for every controller.
    bool bezier = false;
    for (int index : Children(object, "TM_ANIMATION")) {
      const Block& animation = Get(index);
      // An object can have several animation blocks, as a camera does for its eye and its target.
      // The name tells them apart, so that roll is reported at the eye's rotation and not at the
      // target's.
      const std::string animated = Name(animation);
      for (int child : animation.children) {
        const Block& controller = Get(child);
        if (controller.tag.rfind("CONTROL_", 0) != 0) continue;
        const bool read = std::any_of(std::begin(kRead), std::end(kRead),
                                      [&](const char* tag) { return controller.tag == tag; });
        if (!read) {
          Add(name, controller.line,
              "its " + controller.tag +
                  " keys are not read: only TCB, Bezier and sampled controllers are; sample the animation "
                  "when exporting.");
        } else if (controller.tag.find("BEZIER") != std::string::npos && !bezier) {
          bezier = true;
          Add(name, controller.line,
              "its Bezier tangents are not read: its keys are joined by curves of their own; sample the animation "
              "when exporting to keep the curves.");
        } else if (rollDegrees > 0 && animated == rollNode && controller.tag.rfind("CONTROL_ROT", 0) == 0) {
          char text[200];
          std::snprintf(text, sizeof text,
                        "its roll (up to %.0f degrees) is not drawn: the player's cameras look with the world's up; "
                        "leave the camera unrolled.",
                        rollDegrees);
          Add(name, controller.line, text);
        }
      }
      // The track may stand in the file as a plain tag or as a block; the two lookups cover both
      // forms.
      if (const TagLine* visibility = Tag(animation, "NODE_VISIBILITY_TRACK"))
        Add(name, visibility->number, "its visibility track is not drawn; hide it with a name the player hides.");
      if (const Block* visibility = Child(animation, "NODE_VISIBILITY_TRACK"))
        Add(name, visibility->line, "its visibility track is not drawn; hide it with a name the player hides.");
    }
  }

  void CheckCamera(const Block& object, const Camera* camera, bool inGroup) {
    const std::string name = Name(object);
    const TagLine* type = Tag(object, "CAMERA_TYPE");
    if (!type || ValueOf(type->data) != "Target")
      Add(name, type ? type->number : object.line,
          "the player refuses it: only target cameras are read (\"LoadCamera: Camera type is not Target.\"); make it "
          "a target camera.");
    if (inGroup)
      Add(name, object.line, "not a view of the player: only cameras outside groups are; take it out of the group.");
    if (const Block* animation = Child(object, "CAMERA_ANIMATION"))
      Add(name, animation->line,
          "its field-of-view animation is not drawn: the player keeps the fov of its settings.");
    // Without a loaded camera the roll is passed as 0, which turns the roll finding off.
    CheckAnimation(object, name, camera ? camera->eye->name : name, camera ? RollDegrees(*camera) : 0.0);
  }

  // How far, at most over its keys, a camera's own turn rolls it away from the look-at from its
  // eye to its target with the world's up, in degrees (0 without rotation keys, or when the
  // turn does not look at the target, which says nothing about roll). The turn maps the
  // camera's view (its -z in the file, -y here) and its up (its y in the file, -z here).
  static double RollDegrees(const Camera& camera) {
    const Track* turns = camera.eye->rotationTrack.get();
    if (!turns) return 0.0;
    // The place of a node at a frame: its resting position when it has no track. The frame is held
    // to the track's last one, because the target's track may be shorter than the eye's. A track
    // must have at least one frame.
    auto at = [](const SceneNode& node, std::uint32_t frame) {
      if (!node.positionTrack) return Vector(static_cast<float>(node.position[0]), static_cast<float>(node.position[1]),
                                             static_cast<float>(node.position[2]));
      const Track& t = *node.positionTrack;
      return t.GetFrame(std::min(frame, t.GetFrameCount() - 1)).value;
    };
    // Turns v by q as q * v * conjugate(q). For a q that is not of unit length the result is only
    // scaled, which the normalising below takes out again.
    auto turn = [](const Quaternion& q, const Vector& v) {
      const Quaternion p = Quaternion::multiply(Quaternion::multiply(q, Quaternion(v.x, v.y, v.z, 0.0f)),
                                                Quaternion(-q.x, -q.y, -q.z, q.w));
      return Vector(p.x, p.y, p.z);
    };
    double most = 0.0;
    // Only the keys are looked at, not the frames between them.
    for (std::uint32_t frame : turns->GetKeyFrames()) {
      const Quaternion& q = turns->GetFrame(frame).rotation;
      // The file's view (0, 0, -1) becomes (0, -1, 0) under (x, y, z) -> (x, z, -y); its up (0, 1,
      // 0) becomes (0, 0, -1) further down.
      Vector view = turn(q, Vector(0, -1, 0));
      Vector toTarget = at(*camera.target, frame) - at(*camera.eye, frame);
      toTarget.normalise();
      view.normalise();
      // 0.999 allows about 2.6 degrees between the two directions. A single key beyond that gives
      // up on the whole camera, whatever roll earlier keys showed.
      if (Vector::dot(view, toTarget) < 0.999f) return 0.0;
      Vector up = turn(q, Vector(0, 0, -1));
      // The world's up without its part along the view, which is the up of an unrolled camera: for
      // a view along (1, 0, 0) it is (0, 1, 0).
      Vector level = Vector(0, 1, 0) - toTarget * Vector::dot(Vector(0, 1, 0), toTarget);
      // Looking almost straight up or down leaves no such direction, and normalising so short a
      // vector would give noise, so the key is skipped.
      if (level.length() < 1e-4f) continue;
      level.normalise();
      up.normalise();
      // Rounding can push the product of two unit vectors just past 1, where acos has no result.
      const double c = std::clamp(static_cast<double>(Vector::dot(up, level)), -1.0, 1.0);
      // The factor turns radians into degrees: a product of 0.866 is a roll of about 30 degrees.
      most = std::max(most, std::acos(c) * 57.29577951308232);
    }
    // Less than one degree counts as no roll, so the caller need only test for a value above zero.
    return most >= 1.0 ? most : 0.0;
  }

  // The index is the light's position among those outside groups; for a light in a group it is not
  // used, and CheckGroup passes 0.
  void CheckLight(const Block& object, std::size_t index, bool inGroup) {
    const std::string name = Name(object);
    const TagLine* type = Tag(object, "LIGHT_TYPE");
    const std::string kind = type ? ValueOf(type->data) : std::string();
    if (kind == "Target")
      Add(name, type->number,
          "lights white from its place and does not move: a target light keeps white light and no animation; use "
          "an omni light.");
    else if (!kind.empty() && kind != "Omni")
      Add(name, type->number,
          "lights as an omni light from its place: the player draws every light as a point light; place an omni "
          "light where it should shine from.");
    // Tested before the index, so a light gets one reason at most. Index 8 is the ninth light.
    if (inGroup)
      Add(name, object.line, "does not light the scene: lights inside groups do not; take it out of the group.");
    else if (index >= 8)
      Add(name, object.line, "does not light the scene: only the first eight lights do.");
    if (const Block* settings = Child(object, "LIGHT_SETTINGS"))
      if (const TagLine* intensity = Tag(*settings, "LIGHT_INTENS"); intensity && NumberOf(intensity->data) != 1.0)
        Add(name, intensity->number,
            "its intensity is not drawn: the player lights with its colour alone; scale the colour instead.");
    if (const Block* animation = Child(object, "LIGHT_ANIMATION"))
      Add(name, animation->line, "its colour and intensity animation is not drawn.");
    // The finding for target lights already says that they do not move, so their controllers are
    // not reported one by one.
    if (kind != "Target") CheckAnimation(object, name);
  }

  void CheckGroup(const Block& group, const Group* loaded) {
    // A group has its name on its opening line, not in a NODE_NAME tag.
    const std::string name = ValueOf(group.data);
    // A nested group is reported as a whole and not entered, so its members get no findings of
    // their own.
    for (int nested : Children(group, "GROUP"))
      Add(ValueOf(Get(nested).data), Get(nested).line,
          "not drawn: groups inside groups are not read; ungroup it, or move it out of \"" + name + "\".");
    const std::vector<int> helpers = Children(group, "HELPEROBJECT");
    // Only the first helper belongs to the group's node. Its animation is reported once, at the
    // first animation block, however many follow.
    for (std::size_t h = 0; h < helpers.size(); ++h) {
      const Block& helper = Get(helpers[h]);
      if (h > 0)
        Add(Name(helper), helper.line,
            "not read: only a group's first helper is; take it out of the group \"" + name + "\".");
      else if (!Children(helper, "TM_ANIMATION").empty())
        Add(name, Get(Children(helper, "TM_ANIMATION").front()).line,
            "its own animation is not read: a group's node stays where it is; animate its members.");
    }
    const std::vector<int> meshes = Children(group, "GEOMOBJECT");
    for (std::size_t i = 0; i < meshes.size(); ++i)
      CheckMesh(Get(meshes[i]), loaded && i < loaded->meshes.size() ? loaded->meshes[i].get() : nullptr);
    const std::vector<int> cameras = Children(group, "CAMERAOBJECT");
    for (std::size_t i = 0; i < cameras.size(); ++i)
      CheckCamera(Get(cameras[i]), loaded && i < loaded->cameras.size() ? loaded->cameras[i].get() : nullptr, true);
    for (int light : Children(group, "LIGHTOBJECT")) CheckLight(Get(light), 0, true);
    // The group's own node draws the group's first mesh once more, where it rests.
    if (loaded && scene && !meshes.empty() && !scenerules::IsHiddenName(name)) {
      const Mesh* first = loaded->meshes.empty() ? nullptr : loaded->meshes[0].get();
      // A first mesh without tracks is left out, as only a moving one parts from its copy at rest.
      // The name must also lead back to the group's own helper node, not to another node of the
      // same name.
      if (first && first->node->HasTracks() && scene->FindNode(name) == loaded->helper.get())
        Add(name, group.line,
            "draws its first mesh \"" + first->name +
                "\" once more, unmoved: a group's own node draws the group's first mesh where it rests; put a still "
                "mesh first, or name the group Group<number>.");
    }
  }

  std::vector<Block> blocks;
  // Null when there is no loaded scene; not owned, and it has to outlive the run.
  const Scene* scene;
  std::vector<Finding> findings;
};

}  // namespace

std::vector<Finding> Check(const std::string& text, const Scene* scene) { return Checker(text, scene).Run(); }

}  // namespace asecheck
