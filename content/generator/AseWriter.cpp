/*
 * Turns a scene in engine space (Y up) into the text of an ASE file (Z up), built in one string.
 * WriteAse checks the scene-wide numbers and runs a Writer, which emits the scene header, the
 * materials and then the nodes, kind by kind. Line, Open and Close share the output string and the
 * nesting depth, so each Open needs its Close. Vectors pass through Point, Axis or Factors, which
 * undo the axis swaps the loader makes when it reads them back. Input that fails a check raises an
 * Error, and the text written so far is dropped with the Writer.
 */
#include "AseWriter.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "base/Error.h"

namespace ase {
namespace {

// A number as the exporter writes it: `decimals` decimals (four by default), no negative zero.
std::string Num(double v, int decimals) {
  // NaN and infinity would otherwise be printed as words in a place where a reader expects a
  // number.
  if (!std::isfinite(v)) throw Error("AseWriter: a value is not a number.");
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  const std::string shown = text;
  // Text made only of minus, zeros and point is a value that rounded to zero: -0.00001 with four
  // decimals prints as -0.0000 and leaves as 0.0000, while -0.5000 contains a 5 and keeps its
  // sign.
  if (shown.find_first_not_of("-0.") == std::string::npos && shown[0] == '-') return shown.substr(1);
  return shown;
}

std::string Quoted(const std::string& name) {
  // An empty pair of quotes is read as the two quote characters themselves.
  if (name.empty()) throw Error("AseWriter: a name is empty.");
  // Nothing is escaped, so characters that would end the quoted name or the line, or pass for a
  // block's brace, are refused instead of altered.
  for (char c : name)
    if (c == '"' || c == '{' || c == '}' || c == '\n' || c == '\r')
      throw Error("AseWriter: the name \"" + name + "\" cannot be written.");
  return "\"" + name + "\"";
}

Vec3 Minus(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Keeps only a reference to the scene, which must outlive the writer. Run does not clear the
// string first, so a writer serves for one call; a second would append another copy after the
// first.
class Writer {
 public:
  explicit Writer(const Scene& s) : scene(s) {}

  // Hides the free function of the same name, hence the ase:: in front, and applies the scene's
  // decimals to the values that vary. Constants such as 1.0000 are literal text and keep four
  // decimals whatever the scene asks for.
  std::string Num(double v) const { return ase::Num(v, scene.decimals); }
  // Engine (Y-up) points to the file's Z-up space: the loader reads (a, b, c) as (a, c, -b).
  std::string Point(const Vec3& p) const { return Num(p.x) + "\t" + Num(-p.z) + "\t" + Num(p.y); }
  // An engine rotation axis as the loader wants it: it reads (a, b, c) as (-a, -c, b).
  std::string Axis(const Vec3& a) const { return Num(-a.x) + "\t" + Num(a.z) + "\t" + Num(-a.y); }
  // Scale factors: the loader reads (a, b, c) as (a, c, -b) and divides by the static scale
  // (1, 1, 1) read the same way, so the factors only swap places.
  std::string Factors(const Vec3& s) const { return Num(s.x) + "\t" + Num(s.z) + "\t" + Num(s.y); }
  std::string Rgb(const Colour& c) const { return Num(c.r) + "\t" + Num(c.g) + "\t" + Num(c.b); }

  std::string Run() {
    Line("*3DSMAX_ASCIIEXPORT\t200");
    Line("*COMMENT " + Quoted(scene.comment));
    Open("*SCENE");
    Line("*SCENE_FILENAME \"generated.max\"");
    Line("*SCENE_FIRSTFRAME 0");
    Line("*SCENE_LASTFRAME " + std::to_string(scene.lastFrame));
    Line("*SCENE_FRAMESPEED " + std::to_string(scene.frameSpeed));
    Line("*SCENE_TICKSPERFRAME " + std::to_string(scene.ticksPerFrame));
    Line("*SCENE_BACKGROUND_STATIC " + Rgb(scene.background));
    Line("*SCENE_AMBIENT_STATIC " + Rgb(scene.ambient));
    Close();
    Open("*MATERIAL_LIST");
    Line("*MATERIAL_COUNT " + std::to_string(scene.materials.size()));
    // A material's number is its place in the scene's list, the same index that Geometry::material
    // holds and WriteGeometry writes as the reference. Reordering here would repaint the meshes.
    for (std::size_t i = 0; i < scene.materials.size(); ++i) WriteMaterial(i, scene.materials[i]);
    Close();
    // With no group, a mesh takes its parent from its own field and its position keys get no
    // offset.
    for (const Geometry& g : scene.meshes) WriteGeometry(g, nullptr);
    for (const Camera& c : scene.cameras) WriteCamera(c);
    for (const Light& l : scene.lights) WriteLight(l);
    for (const Group& g : scene.groups) WriteGroup(g);
    for (const Helper& h : scene.helpers) WriteHelper(h);
    return out;
  }

 private:
  void Line(const std::string& text) {
    out.append(depth, '\t');
    out += text;
    out += '\n';
  }
  void Open(const std::string& tag) {
    Line(tag + " {");
    ++depth;
  }
  void Close() {
    // Lowered before the brace is written, so that the brace lines up with its tag. depth is
    // unsigned: a Close without an Open would wrap it to a huge tab count.
    --depth;
    Line("}");
  }

  void WriteMaterial(std::size_t index, const Material& m) {
    Open("*MATERIAL " + std::to_string(index));
    Line("*MATERIAL_NAME " + Quoted(m.name));
    Line("*MATERIAL_CLASS \"Standard\"");
    Line("*MATERIAL_AMBIENT " + Rgb(m.ambient));
    Line("*MATERIAL_DIFFUSE " + Rgb(m.diffuse));
    Line("*MATERIAL_SPECULAR " + Rgb(m.specular));
    Line("*MATERIAL_SHINE " + Num(m.shine));
    Line("*MATERIAL_SHINESTRENGTH " + Num(m.shineStrength));
    Line("*MATERIAL_TRANSPARENCY 0.0000");
    Line("*MATERIAL_WIRESIZE 1.0000");
    Line("*MATERIAL_SHADING Blinn");
    // A material without a bitmap gets no map block at all; Quoted would raise on the empty file
    // name.
    if (!m.bitmap.empty()) {
      Open("*MAP_DIFFUSE");
      Line("*MAP_NAME " + Quoted(m.name + " map"));
      Line("*MAP_CLASS \"Bitmap\"");
      Line("*MAP_SUBNO 1");
      Line("*MAP_AMOUNT 1.0000");
      Line("*BITMAP " + Quoted(m.bitmap));
      Line("*MAP_TYPE Screen");
      Line("*UVW_U_OFFSET 0.0000");
      Line("*UVW_V_OFFSET 0.0000");
      Line("*UVW_U_TILING " + Num(m.uTiling));
      Line("*UVW_V_TILING " + Num(m.vTiling));
      Line("*UVW_ANGLE 0.0000");
      Line("*UVW_BLUR 1.0000");
      Line("*BITMAP_FILTER Pyramidal");
      Close();
    }
    Close();
  }

  // A node's transform: its pivot and position, and the turn it rests in (the loader's static
  // rotation undoes that turn before the rotation keys turn the node). The rows hold the same
  // turn in the file's space, for readers that use them; the scale is always 1.
  void WriteNodeTm(const std::string& name, const Node& node) {
    Open("*NODE_TM");
    Line("*NODE_NAME " + Quoted(name));
    Line("*INHERIT_POS 0 0 0");
    Line("*INHERIT_ROT 0 0 0");
    Line("*INHERIT_SCL 0 0 0");
    const Vec3& a = node.turnAxis;
    const double length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    // A zero axis cannot be normalised, so a node with an angle but no axis counts as unturned.
    // This also guards the divisions by length here and at the rotation axis below.
    const bool turned = node.turnAngle != 0.0 && length > 0.0;
    // The turn's matrix in engine space (columns are the turned axes), then in the file's
    // space, whose x, y, z are the engine's x, -z, y; row i of the file is the turned axis i.
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    if (turned) {
      // The axis-angle formula needs a unit axis and the angle in radians.
      const double x = a.x / length, y = a.y / length, z = a.z / length;
      const double c = std::cos(node.turnAngle), s = std::sin(node.turnAngle), t = 1.0 - c;
      const double r[3][3] = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                              {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                              {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
      // file = C engine with C = [[1,0,0],[0,0,-1],[0,1,0]]: m = C r C^T.
      const int from[3] = {0, 2, 1};
      // File axis i is engine axis from[i] times sign[i]. A quarter turn about engine Y has r =
      // {{0,0,1},{0,1,0},{-1,0,0}}; m becomes {{0,-1,0},{1,0,0},{0,0,1}}, a quarter turn about the
      // file's Z.
      const double sign[3] = {1, -1, 1};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = sign[i] * sign[j] * r[from[i]][from[j]];
    }
    // The row number is m's second index because a turned axis is a column of m: the quarter turn
    // about Z gives row 0 as 0, 1, 0.
    for (int row = 0; row < 3; ++row)
      Line("*TM_ROW" + std::to_string(row) + " " + Num(m[0][row]) + "\t" + Num(m[1][row]) + "\t" + Num(m[2][row]));
    Line("*TM_ROW3 " + Point(node.position));
    Line("*TM_POS " + Point(node.position));
    if (turned) {
      // The loader turns by the angle about the axis read as a point: the turn taken back.
      const Vec3 back{-a.x / length, -a.y / length, -a.z / length};
      // Point of the reversed axis yields the same three numbers as Axis of the original one,
      // scaled to unit length: engine (0, 1, 0) becomes 0, 0, -1 either way. The reversal lies in
      // the axis alone, so the angle below keeps its sign.
      Line("*TM_ROTAXIS " + Point(back));
      Line("*TM_ROTANGLE " + Num(node.turnAngle));
    } else {
      Line("*TM_ROTAXIS 0.0000\t0.0000\t0.0000");
      Line("*TM_ROTANGLE 0.0000");
    }
    Line("*TM_SCALE 1.0000\t1.0000\t1.0000");
    Line("*TM_SCALEAXIS 0.0000\t0.0000\t0.0000");
    Line("*TM_SCALEAXISANG 0.0000");
    Close();
  }

  // Key times in ticks; keys in frame order inside the scene.
  std::string Time(int frame, int previous, const std::string& node) {
    // The last frame itself is refused: with lastFrame 100, keys may lie at 0 to 99. Two keys on
    // the same frame pass, since only a step backwards is an error.
    if (frame < 0 || frame >= scene.lastFrame || frame < previous)
      throw Error("AseWriter: a key of " + node + " is outside the scene or out of frame order.");
    // Multiplied in 64 bits, as frame times ticks can exceed an int. Frame 30 at 160 ticks per
    // frame gives 4800.
    return std::to_string(static_cast<long long>(frame) * scene.ticksPerFrame);
  }

  // Starts with a tab because callers append it directly after the key's last value.
  std::string Tcb(double t, double c, double b, double to, double from) {
    return "\t" + Num(t) + "\t" + Num(c) + "\t" + Num(b) + "\t" + Num(to) + "\t" + Num(from);
  }

  // offset is subtracted from position keys (a group member's keys are relative to its helper).
  void WriteVectorTrack(const VectorTrack& track, bool position, const Node& node, const Vec3& offset) {
    // An empty track writes no block, which lets WriteAnimation call all three tracks when only
    // one has keys.
    if (track.keys.empty()) return;
    const char* kind = position ? "POS" : "SCALE";
    std::string block, key;
    // The controller picks the block tag and the key tag together, and their word order differs: a
    // TCB position track is CONTROL_POS_TCB holding CONTROL_TCB_POS_KEY lines, a sampled one
    // CONTROL_POS_TRACK holding CONTROL_POS_SAMPLE lines.
    switch (track.controller) {
      case Controller::Tcb:
        block = std::string("*CONTROL_") + kind + "_TCB";
        key = std::string("*CONTROL_TCB_") + kind + "_KEY";
        break;
      case Controller::Bezier:
        block = std::string("*CONTROL_") + kind + "_BEZIER";
        key = std::string("*CONTROL_BEZIER_") + kind + "_KEY";
        break;
      case Controller::Sampled:
        block = std::string("*CONTROL_") + kind + "_TRACK";
        key = std::string("*CONTROL_") + kind + "_SAMPLE";
        break;
    }
    Open(block);
    int previous = 0;
    for (const VectorKey& k : track.keys) {
      std::string line = key + " " + Time(k.frame, previous, node.name) + "\t";
      previous = k.frame;
      // With an offset of (10, 0, 0), a position key at (12, 5, 0) becomes (2, 5, 0) and is
      // written as 2, 0, 5. Scale keys ignore the offset.
      line += position ? Point(Minus(k.value, offset)) : Factors(k.value);
      if (track.controller == Controller::Tcb) {
        line += Tcb(k.tension, k.continuity, k.bias, k.easeTo, k.easeFrom);
      } else if (track.controller == Controller::Bezier) {
        // In and out tangents and the key's flags: written as an exporter does, not read.
        line += "\t0.0000\t0.0000\t0.0000\t0.0000\t0.0000\t0.0000\t0";
      }
      Line(line);
    }
    Close();
  }

  void WriteRotationTrack(const RotationTrack& track, const Node& node) {
    if (track.keys.empty()) return;
    // Tested after the empty case, so a Bezier setting on a track without keys does no harm.
    if (track.controller == Controller::Bezier)
      throw Error("AseWriter: rotations of " + node.name + " have no Bezier controller.");
    const bool tcb = track.controller == Controller::Tcb;
    Open(tcb ? "*CONTROL_ROT_TCB" : "*CONTROL_ROT_TRACK");
    int previous = 0;
    for (const RotationKey& k : track.keys) {
      std::string line = std::string(tcb ? "*CONTROL_TCB_ROT_KEY " : "*CONTROL_ROT_SAMPLE ") +
                         Time(k.frame, previous, node.name) + "\t" + Axis(k.axis) + "\t" + Num(k.angle);
      previous = k.frame;
      if (tcb) line += Tcb(k.tension, k.continuity, k.bias, k.easeTo, k.easeFrom);
      Line(line);
    }
    Close();
  }

  void WriteAnimation(const Node& node, const Vec3& offset) {
    // Without this a still node would get an animation block holding nothing but its name.
    if (!node.Animated()) return;
    Open("*TM_ANIMATION");
    Line("*NODE_NAME " + Quoted(node.name));
    WriteVectorTrack(node.positionTrack, true, node, offset);
    WriteRotationTrack(node.rotationTrack, node);
    WriteVectorTrack(node.scaleTrack, false, node, offset);
    Close();
  }

  // group is null for a mesh outside groups; otherwise it overrides the mesh's own parent field
  // and supplies the offset for the position keys.
  void WriteGeometry(const Geometry& g, const Group* group) {
    const MeshData& m = g.mesh;
    const std::size_t vertices = m.vertices.size(), uvs = m.uvs.size();
    // Texture faces match mesh faces by index, so the counts must agree. Without uvs, texture
    // faces are neither checked nor written.
    if (!m.uvs.empty() && m.uvFaces.size() != m.faces.size())
      throw Error("AseWriter: the mesh " + g.node.name + " needs one texture face per face.");
    // The size is cast to int so that a negative index, which means no material, compares as small
    // instead of turning into a huge unsigned number.
    if (g.material >= static_cast<int>(scene.materials.size()))
      throw Error("AseWriter: the mesh " + g.node.name + " names a missing material.");
    Open("*GEOMOBJECT");
    Line("*NODE_NAME " + Quoted(g.node.name));
    if (group) {
      Line("*NODE_PARENT " + Quoted(group->name));
    } else if (!g.parent.empty()) {
      Line("*NODE_PARENT " + Quoted(g.parent));
    }
    WriteNodeTm(g.node.name, g.node);
    Open("*MESH");
    Line("*TIMEVALUE 0");
    Line("*MESH_NUMVERTEX " + std::to_string(vertices));
    Line("*MESH_NUMFACES " + std::to_string(m.faces.size()));
    Open("*MESH_VERTEX_LIST");
    for (std::size_t i = 0; i < vertices; ++i)
      Line("*MESH_VERTEX " + std::to_string(i) + "\t" + Point(m.vertices[i]));
    Close();
    Open("*MESH_FACE_LIST");
    for (std::size_t i = 0; i < m.faces.size(); ++i) {
      const auto& f = m.faces[i];
      for (int v : f)
        if (v < 0 || static_cast<std::size_t>(v) >= vertices)
          throw Error("AseWriter: a face of " + g.node.name + " names a missing vertex.");
      // The corner order is kept as given: the change of axes in Point is a pure rotation without
      // mirroring, so faces still wind the same way.
      Line("*MESH_FACE " + std::to_string(i) + ":\tA:\t" + std::to_string(f[0]) + "\tB:\t" + std::to_string(f[1]) +
           "\tC:\t" + std::to_string(f[2]) + "\tAB:\t1\tBC:\t1\tCA:\t1\t*MESH_SMOOTHING 1\t*MESH_MTLID 0");
    }
    Close();
    if (!m.uvs.empty()) {
      Line("*MESH_NUMTVERTEX " + std::to_string(uvs));
      Open("*MESH_TVERTLIST");
      for (std::size_t i = 0; i < uvs; ++i)
        Line("*MESH_TVERT " + std::to_string(i) + "\t" + Num(m.uvs[i][0]) + "\t" + Num(m.uvs[i][1]) + "\t0.0000");
      Close();
      Line("*MESH_NUMTVFACES " + std::to_string(m.uvFaces.size()));
      Open("*MESH_TFACELIST");
      for (std::size_t i = 0; i < m.uvFaces.size(); ++i) {
        const auto& f = m.uvFaces[i];
        for (int v : f)
          if (v < 0 || static_cast<std::size_t>(v) >= uvs)
            throw Error("AseWriter: a texture face of " + g.node.name + " names a missing texture vertex.");
        Line("*MESH_TFACE " + std::to_string(i) + "\t" + std::to_string(f[0]) + "\t" + std::to_string(f[1]) + "\t" +
             std::to_string(f[2]));
      }
      Close();
    }
    Line("*MESH_NUMCVERTEX 0");
    Close();
    Line("*PROP_MOTIONBLUR 0");
    Line("*PROP_CASTSHADOW 1");
    Line("*PROP_RECVSHADOW 1");
    // The transform block above holds the mesh's position as given; only the position keys are
    // made relative to the group's helper.
    WriteAnimation(g.node, group ? group->helperPosition : Vec3{});
    Line("*WIREFRAME_COLOR " + Rgb(g.wire));
    if (g.material >= 0) Line("*MATERIAL_REF " + std::to_string(g.material));
    Close();
  }

  void WriteCamera(const Camera& c) {
    // The camera writes its own name as the object's and the node names in the transform and
    // animation blocks, so they have to agree: "Cam" needs an eye "Cam" and a target "Cam.Target".
    if (c.eye.name != c.name || c.target.name != c.name + ".Target")
      throw Error("AseWriter: the nodes of camera " + c.name + " must be named after it.");
    Open("*CAMERAOBJECT");
    Line("*NODE_NAME " + Quoted(c.name));
    Line("*CAMERA_TYPE Target");
    WriteNodeTm(c.eye.name, c.eye);
    WriteNodeTm(c.target.name, c.target);
    Open("*CAMERA_SETTINGS");
    Line("*TIMEVALUE 0");
    Line("*CAMERA_HITHER " + Num(c.hither));
    Line("*CAMERA_YON 100000.0000");
    Line("*CAMERA_NEAR 0.0000");
    Line("*CAMERA_FAR 1000.0000");
    Line("*CAMERA_FOV " + Num(c.fov));
    // The distance at rest, from the two node positions and not from their keys: an eye at (0, 0,
    // 0) and a target at (3, 4, 0) give 5.
    const Vec3 d = Minus(c.target.position, c.eye.position);
    Line("*CAMERA_TDIST " + Num(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z)));
    Close();
    // The eye's block precedes the target's, and each carries its node's name to tell them apart.
    WriteAnimation(c.eye, Vec3{});
    WriteAnimation(c.target, Vec3{});
    Close();
  }

  void WriteLight(const Light& l) {
    Open("*LIGHTOBJECT");
    Line("*NODE_NAME " + Quoted(l.node.name));
    Line("*LIGHT_TYPE Omni");
    WriteNodeTm(l.node.name, l.node);
    Line("*LIGHT_SHADOWS Off");
    Line("*LIGHT_USELIGHT 1");
    Open("*LIGHT_SETTINGS");
    Line("*TIMEVALUE 0");
    // The intensity below is fixed at 1, so a light's brightness can only be set through its
    // colour.
    Line("*LIGHT_COLOR " + Rgb(l.colour));
    Line("*LIGHT_INTENS 1.0000");
    Close();
    WriteAnimation(l.node, Vec3{});
    Close();
  }

  // A helper outside groups: a dummy that carries its children.
  void WriteHelper(const Helper& h) {
    Open("*HELPEROBJECT");
    Line("*NODE_NAME " + Quoted(h.node.name));
    if (!h.parent.empty()) Line("*NODE_PARENT " + Quoted(h.parent));
    Line("*HELPER_CLASS \"Dummy\"");
    WriteNodeTm(h.node.name, h.node);
    WriteAnimation(h.node, Vec3{});
    Close();
  }

  void WriteGroup(const Group& g) {
    if (g.meshes.empty()) throw Error("AseWriter: the group " + g.name + " has no meshes.");
    Open("*GROUP " + Quoted(g.name));
    Open("*HELPEROBJECT");
    Line("*NODE_NAME " + Quoted(g.name));
    Line("*HELPER_CLASS \"Dummy\"");
    // The helper has a position and no keys; a group moves through the keys of its meshes, which
    // name it as their parent.
    Node helper;
    helper.position = g.helperPosition;
    WriteNodeTm(g.name, helper);
    Close();
    for (const Geometry& m : g.meshes) WriteGeometry(m, &g);
    Close();
  }

  const Scene& scene;
  std::string out;
  std::size_t depth = 0;
};

}  // namespace

bool Node::Animated() const {
  // Only keys count; a node that merely rests in a turn is not animated.
  return !positionTrack.keys.empty() || !rotationTrack.keys.empty() || !scaleTrack.keys.empty();
}

std::string WriteAse(const Scene& scene) {
  // Time accepts only frames below lastFrame, so a scene with lastFrame 0 could not hold a single
  // key.
  if (scene.lastFrame <= 0 || scene.frameSpeed <= 0 || scene.ticksPerFrame <= 0)
    throw Error("AseWriter: the scene needs frames, a frame speed and ticks per frame.");
  // At least one decimal keeps a decimal point in each number that Num writes.
  if (scene.decimals < 1 || scene.decimals > 9) throw Error("AseWriter: numbers need 1 to 9 decimals.");
  return Writer(scene).Run();
}

}  // namespace ase
