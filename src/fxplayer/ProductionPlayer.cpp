/*
 * Plays a scene and layers marker-driven emitters, line trails, echoes, group copies and a glow
 * over it. Load fills the scene part first, then finds markers by mesh name, resolves line points
 * to raw mesh and node pointers, and sizes one track per line. Each Render chooses the mode's
 * camera, has the configuration rewritten for the current time and then runs the passes the flags
 * select. The passes share that configuration, the marker tables and the effect's alpha, which the
 * line passes overwrite. Line points borrow from the loaded scene, so they must be cleared before
 * it is replaced.
 */
#include "fxplayer/ProductionPlayer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/Error.h"
#include "fx/EffectHost.h"
#include "resources/Map.h"
#include "scene/Scene.h"

namespace {

constexpr double kDegToRad = 0.017453292519943295;
// Colour buffer, enable, depth buffer, fog, lighting, polygon and current attribute groups.
constexpr GLbitfield kSavedAttributes = 0x61C9;
constexpr int kGlowSize = FXParticles::kGlowSize;

// The attribute groups above, saved for a scope.
class SavedAttributes {
 public:
  // The viewport, matrices and texture bindings are not among these groups, so a pass that changes
  // them must put them back itself.
  SavedAttributes() { glPushAttrib(kSavedAttributes); }
  ~SavedAttributes() { glPopAttrib(); }
  // A copy would pop the attribute stack a second time for a single push.
  SavedAttributes(const SavedAttributes&) = delete;
  SavedAttributes& operator=(const SavedAttributes&) = delete;
};

// The model-view matrix, saved for a scope (and made the current matrix).
class SavedModelView {
 public:
  SavedModelView() {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
  }
  // The mode is selected again before the pop because code inside the scope may have left another
  // matrix stack current.
  ~SavedModelView() {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
  }
  SavedModelView(const SavedModelView&) = delete;
  SavedModelView& operator=(const SavedModelView&) = delete;
};

// A weight clamped to [0, 1]; a formula without a value (NaN) weighs nothing.
double Clamp01(double w) {
  // The negated test catches NaN, for which every comparison is false. Written as w <= 0.0 it
  // would let NaN through to the next line, which would return 1.
  if (!(w > 0.0)) return 0.0;
  return w < 1.0 ? w : 1.0;
}

double Distance(const SceneNode::Double3& a, const SceneNode::Double3& b) {
  const double dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

Vector ToVector(const SceneNode::Double3& p) {
  return Vector(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
}

// Reads a decimal integer as a formatted read of "%d" does: white space skipped, an optional
// sign, at least one digit. Values past the int range come out as INT_MIN or INT_MAX (both out
// of every table). Advances text past the number.
bool ReadNumber(const char*& text, long long& value) {
  // Works on a copy of the pointer, so a failed read leaves text where it was. "-12x" gives -12
  // and leaves text at "x".
  const char* p = text;
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  long long v = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    // Once v has passed INT_MAX, further digits are skipped but not added, so v stays below about
    // 2.2e10 and cannot overflow however long the number is. "99999999999" stops growing at
    // 9999999999 and is then clamped to INT_MAX.
    if (v <= INT_MAX) v = v * 10 + (*p - '0');
  }
  if (negative) v = -v;
  value = std::clamp<long long>(v, INT_MIN, INT_MAX);
  text = p;
  return true;
}

// Advances text only on a match, which lets the name readers chain prefixes and numbers with &&
// and stop at the first part that does not fit.
bool StartsWith(const char*& text, const char* prefix) {
  const std::size_t n = std::strlen(prefix);
  if (std::strncmp(text, prefix, n) != 0) return false;
  text += n;
  return true;
}

std::string Bounded(const std::string& name) { return name.substr(0, ProductionPlayer::kMaxNameLength); }

}  // namespace

// The scene part gets a null host, so it shows no status message; the window goes to the particle
// part, where RestoreFrame looks for it. The length of 10 holds until Load puts the scene's own in
// its place.
ProductionPlayer::ProductionPlayer(const char* effectName, const char* parameterText, EffectHost* window,
                                   Slacker* resources)
    : player(std::make_unique<FXPlayer>(effectName, parameterText, nullptr, resources)),
      particles(std::make_unique<FXParticles>()),
      pack(resources) {
  SetName(effectName);
  SetLength(10.0);
  Reset();
  SetParameter(parameterText);
  particles->SetHost(window);
}

ProductionPlayer::~ProductionPlayer() {
  for (auto& track : lineTracks) track.reset();
  sceneKey.reset();
}

// The loaded scene and its key stay. After a Reset the scene still draws, but without emitters or
// lines until the next Load fills the tables again.
void ProductionPlayer::Reset() {
  ClearMarkers();
  config.echoes.fill(EchoRecord{});
  config.groups.firstLine = 0;
}

void ProductionPlayer::ClearMarkers() {
  boxCount = 0;
  for (auto& name : boxNames) name.clear();
  for (auto& line : linePointNames)
    for (auto& name : line) name.clear();
  for (auto& points : linePoints) points.clear();
  // The tracks belong to the lines' points: without points there is nothing to bake or draw.
  for (auto& track : lineTracks) track.reset();
}

// ---- loading ----

void ProductionPlayer::Load(const char* file) {
  if (!file) file = GetParameter();
  if (!file) throw Error("FXPlayer: Null filename.");
  const std::string fileName = file;  // the parameter may be replaced by what follows

  // The marker tables and tracks describe the scene being replaced.
  ClearMarkers();

  // This releases the old scene before reading the file. With the tables already cleared, a load
  // that fails leaves no line point referring to a freed mesh.
  player->Load(fileName.c_str());
  const Scene& scene = *player->GetScene();
  // A scene without cameras still gets one mode, so mode 1, set next, is in range.
  SetModeCount(scene.cameraCount ? scene.cameraCount : 1);
  SetMode(1);
  // Seconds are frames divided by frames per second: a last frame of 300 at speed 30 gives 10. A
  // speed of 0 gives length 0 instead of a division by zero.
  const double seconds = scene.frameSpeed == 0
                             ? 0.0
                             : static_cast<double>(static_cast<std::uint32_t>(scene.lastFrame)) /
                                   static_cast<double>(static_cast<std::uint32_t>(scene.frameSpeed));
  SetLength(seconds);
  ClearMouse();

  particles->LoadFlare(pack);
  // The previous glow texture is deleted before a new one is made; otherwise each further Load
  // would leave one behind in the GL context.
  if (const std::uint32_t old = particles->GetGlowTexture()) {
    const GLuint name = old;
    glDeleteTextures(1, &name);
  }
  particles->SetGlowTexture(FXParticles::CreateGlowTexture());

  FindMarkers();
  if (boxCount > 0) particles->SetParticleCount(kParticlesPerEmitter);
  MakeLineTracks();

  // A file name without "qor_" yields no value and leaves the key as it was. An empty key is a
  // value and does replace it.
  if (std::optional<std::string> key = SceneKeyOf(fileName.c_str())) sceneKey = std::move(key);
}

// Boxes are looked for among the top-level meshes only, line points also inside groups. Groups
// come second, so a grouped mesh replaces a top-level one with the same line and point numbers. A
// number outside its table is reported and skipped, and the load goes on.
void ProductionPlayer::FindMarkers() {
  const Scene& scene = *player->GetScene();
  for (const auto& mesh : scene.meshes) {
    if (!mesh || !mesh->node) continue;
    const std::string& name = mesh->node->name;
    long long box = 0;
    if (!ReadBoxName(name.c_str(), box)) continue;
    if (box < 0 || box >= kBoxSlots) {
      std::printf("ProductionPlayer: %.127s skipped: box numbers run from 0 to 127.\n", name.c_str());
      continue;
    }
    boxNames[box] = Bounded(name);
    // Counts meshes, not distinct numbers: "Box1" and "Box01" share slot 1, where the later name
    // stays, yet add two.
    ++boxCount;
  }

  auto findPoint = [this](const Mesh* mesh) {
    if (!mesh || !mesh->node) return;
    const std::string& name = mesh->node->name;
    long long line = 0, point = 0;
    if (!ReadLinePointName(name.c_str(), line, point)) return;
    if (line < 1 || line >= kLineSlots || point < 1 || point >= kPointSlots) {
      std::printf("ProductionPlayer: %.127s skipped: line and point numbers run from 1 to 63.\n", name.c_str());
      return;
    }
    linePointNames[line][point] = Bounded(name);
  };
  for (const auto& mesh : scene.meshes) findPoint(mesh.get());
  for (const auto& group : scene.groups) {
    if (!group) continue;
    for (const auto& mesh : group->meshes) findPoint(mesh.get());
  }
}

// Needs the names from FindMarkers and empty linePoints, since points are appended. A line with no
// resolved point gets no track, and the drawing passes take a null track as the sign to skip it.
void ProductionPlayer::MakeLineTracks() {
  const Scene& scene = *player->GetScene();
  std::uint64_t totalFrames = 0;
  for (std::uint32_t line = 1; line < kLineSlots; ++line) {
    // The line runs through its points in point order; a number the scene skips is passed
    // over, and so is a name whose mesh cannot be found.
    std::vector<LinePoint>& points = linePoints[line];
    for (std::uint32_t k = 1; k < kPointSlots; ++k) {
      const std::string& name = linePointNames[line][k];
      if (name.empty()) continue;
      const Mesh* mesh = scene.FindMesh(name);
      if (!mesh || !mesh->node) continue;
      points.push_back(LinePoint{k, mesh, mesh->node.get()});
    }
    if (points.empty()) continue;
    const double length = LineLength(line);
    // The negated test also refuses a NaN length, which must not reach the integer conversion
    // below.
    if (!(length < kMaxLineFrames)) throw Error("ProductionPlayer: Line too long for a track.");
    const auto frames = static_cast<std::uint32_t>(length);
    totalFrames += frames;
    // The sum runs over all lines: four of 60000 frames make 240000 and pass, a fifth makes 300000
    // and is refused, though each alone is within its own limit.
    if (totalFrames > kMaxLineFramesTotal) throw Error("ProductionPlayer: Line too long for a track.");
    lineTracks[line] = std::make_unique<Track>(static_cast<std::uint32_t>(points.size()), frames, kTrackVector);
  }
}

// Adds up the straight distances between neighbouring points: (0,0,0), (3,4,0), (3,4,12) give 5 +
// 12 = 17. No point or a single one gives 0.
double ProductionPlayer::LineLength(std::uint32_t line) const {
  const std::vector<LinePoint>& points = linePoints.at(line);
  double length = 0.0;
  for (std::size_t j = 1; j < points.size(); ++j)
    length += Distance(points[j - 1].node->position, points[j].node->position);
  return length;
}

std::optional<std::string> ProductionPlayer::SceneKeyOf(const char* fileName) {
  if (!fileName) return std::nullopt;
  // The file's own name: a folder called "qor_..." says nothing about the scene.
  const char* base = fileName;
  for (const char* p = fileName; *p; ++p)
    if (*p == '\\' || *p == '/') base = p + 1;
  const char* found = std::strstr(base, "qor_");
  if (!found) return std::nullopt;
  // For "scenes/qor_tunnel.ase" the text is "tunnel.ase", ten characters, and dropping four leaves
  // "tunnel". The extension is cut by length and not checked.
  const char* text = found + 4;
  const char* end = text;
  while (*end && !std::isspace(static_cast<unsigned char>(*end))) ++end;
  const std::size_t n = static_cast<std::size_t>(end - text);
  if (n < 4) return std::string();
  return std::string(text, n - 4);
}

// Text after the number is ignored, so "Box7_lid" reads as box 7.
bool ProductionPlayer::ReadBoxName(const char* name, long long& box) {
  const char* p = name;
  return p && StartsWith(p, "Box") && ReadNumber(p, box);
}

bool ProductionPlayer::ReadLinePointName(const char* name, long long& line, long long& point) {
  const char* p = name;
  return p && StartsWith(p, "Line") && ReadNumber(p, line) && StartsWith(p, "_Box") && ReadNumber(p, point);
}

// ---- drawing ----

void ProductionPlayer::SetStates() {
  // The scene part goes first so that the two switches below hold whatever it sets.
  player->SetStates();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
}

void ProductionPlayer::SetProjection(std::uint32_t width, std::uint32_t height) {
  player->SetProjection(width, height);
}

void ProductionPlayer::RenderScene(std::uint32_t time) {
  SavedAttributes saved;
  player->GetScene()->RenderNode(static_cast<double>(time), alpha, nullptr, player->GetShading());
}

void ProductionPlayer::RestoreFrame(const std::array<int, 4>& viewport) {
  if (EffectHost* host = particles->GetHost()) {
    host->RestoreScopeViewport();
    return;
  }
  // The small glow picture was drawn into the corner of this same frame buffer. glClear is not
  // limited by the viewport, so the whole picture goes before the full-size drawing starts.
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void ProductionPlayer::Render(std::uint32_t time) {
  Scene* scene = player->GetScene();
  if (!scene) throw Error("FXPlayer :: Scene has not been loaded.");
  // The camera is chosen before the mode check because Restart resets whichever camera is current.
  // The change stays pending until AcknowledgeMode at the end of the frame.
  player->SelectModeCamera(GetMode());
  if (HasModeChanged()) player->Restart();

  ConfigureScene(sceneKey ? sceneKey->c_str() : nullptr, time, boxCount, config);
  // Added after the configuration is written and before flags is read, so the extra bits count in
  // this frame, including for GlowOn.
  config.passFlags |= extraPasses;

  // The lines set the effect's alpha for each copy they draw; the scene is drawn both times
  // with the alpha the frame began with, and that alpha is the effect's again afterwards.
  const float frameAlpha = alpha;
  GLint viewport[4] = {0, 0, 0, 0};
  // Must be read before the glow viewport replaces it, as RestoreFrame needs these values when
  // there is no host.
  glGetIntegerv(GL_VIEWPORT, viewport);

  const std::uint32_t flags = config.passFlags;
  const bool glow = GlowOn();
  if (glow) glViewport(0, 0, kGlowSize, kGlowSize);
  RenderScene(time);
  if (glow) {
    // Wipes the scene out of the capture unless its flag is set, leaving a black or clear-coloured
    // ground for the chosen emitters and lines.
    if (!(flags & SceneConfig::kGlowScene)) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (flags & SceneConfig::kGlowEmitters) DrawEmitters(time);
  } else {
    DrawEmitters(time);
  }
  if (!glow || (flags & SceneConfig::kGlowLines)) DrawLines(time);

  if (glow) {
    glBindTexture(GL_TEXTURE_2D, particles->GetGlowTexture());
    // Copies the lower left 128 x 128 pixels, where the glow viewport put the picture. It has to
    // come before RestoreFrame, which clears them.
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 0, 0, kGlowSize, kGlowSize, 0);
    RestoreFrame({viewport[0], viewport[1], viewport[2], viewport[3]});
    alpha = frameAlpha;
    RenderScene(time);
    glEnable(GL_BLEND);
    // Additive blending: each overlay layer brightens the full-size scene in proportion to its
    // alpha and never darkens it.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_TEXTURE_2D);
    particles->DrawGlow(config.glowLayers, config.glowStep, config.glowFirstAlpha);
    glDisable(GL_BLEND);
    DrawEmitters(time);
    DrawLines(time);
  }

  glFlush();
  alpha = frameAlpha;
  AcknowledgeMode();
}

void ProductionPlayer::Replay(std::uint32_t time) {
  Scene* scene = player->GetScene();
  if (!scene) throw Error("FXPlayer :: Scene has not been loaded.");
  player->ChooseModeCamera(GetMode());
  if (HasModeChanged()) player->Restart();
  ConfigureScene(sceneKey ? sceneKey->c_str() : nullptr, time, boxCount, config);
  config.passFlags |= extraPasses;
  // Every way through Render runs the emitters at least once, each time with the same
  // formations: as DrawEmitters visits them.
  if (scene->currentCamera) {
    const std::uint32_t last = std::min(boxCount, kBoxSlots - 1);
    for (std::uint32_t n = 0; n <= last; ++n) {
      if (boxNames[n].empty()) continue;
      const Mesh* mesh = scene->FindMesh(boxNames[n]);
      if (!mesh || !mesh->node) continue;
      const EmitterRecord& emitter = config.emitters[n];
      // Time scale, phase and kind must stay the same as in DrawEmitters, or a replayed frame
      // would leave the particles in another state than a drawn one. At time 1000 with phase 0.5
      // both pass 2.5.
      particles->ReplayFormation(time * 0.002 + emitter.phase, static_cast<std::uint32_t>(emitter.kind));
    }
  }
  AcknowledgeMode();
}

void ProductionPlayer::DrawEmitters(std::uint32_t time) {
  const Scene* scene = player->GetScene();
  if (!scene || !scene->currentCamera) return;
  SavedAttributes saved;
  SavedModelView matrix;

  // The sprites face a camera looking down -z, as the scene's cameras do in the production.
  particles->GetCamera().SetAngles(-90.0 * kDegToRad, 0.0, 0.0);
  const SceneNode::Double3& eye = scene->currentCamera->eye->position;
  // Visits numbers 0 to boxCount inclusive, so three boxes are reached whether numbered 0 to 2 or
  // 1 to 3. The cap keeps n inside the table when all 128 slots are in use.
  const std::uint32_t last = std::min(boxCount, kBoxSlots - 1);
  for (std::uint32_t n = 0; n <= last; ++n) {
    if (boxNames[n].empty()) continue;
    const Mesh* mesh = scene->FindMesh(boxNames[n]);
    if (!mesh || !mesh->node) continue;
    const EmitterRecord& emitter = config.emitters[n];
    const SceneNode::Double3& at = mesh->node->position;
    // The origin is relative to the camera's eye, with the emitter's height added along z: a box
    // at z 50 with height 10 seen from an eye at z 200 gives -140.
    particles->SetOrigin(Vector(static_cast<float>(at[0] - eye[0]), static_cast<float>(at[1] - eye[1]),
                                static_cast<float>(at[2] + emitter.height - eye[2])));
    glEnable(GL_TEXTURE_2D);
    particles->AnimateParticles(time * 0.002 + emitter.phase, static_cast<std::uint32_t>(emitter.kind));
    glDisable(GL_TEXTURE_2D);
  }
}

void ProductionPlayer::DrawLines(std::uint32_t time) {
  Scene* scene = player->GetScene();
  if (!scene) return;
  SavedAttributes saved;
  SavedModelView matrix;
  glLoadIdentity();
  // The view is built on an identity matrix, so sprites are placed in scene coordinates, unlike
  // the eye-relative emitters.
  scene->SetupView(static_cast<double>(time));

  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  if (const Map* flare = particles->GetFlare()) {
    flare->EnableTarget();
  } else {
    glEnable(GL_TEXTURE_2D);
  }
  for (std::uint32_t line = 1; line < kLineSlots; ++line) {
    if (!lineTracks[line]) continue;
    // One bake serves the line itself, its echoes and its group copies, so it must come before all
    // three.
    BakeLine(line);
    DrawLine(line, 1.0, Vector());
    DrawEchoes(line, time);
    DrawGroups(line, time);
  }
  Map::DisableTargets();
  glDisable(GL_BLEND);
}

void ProductionPlayer::BakeLine(std::uint32_t line) {
  Track* track = lineTracks.at(line).get();
  if (!track) return;
  const std::vector<LinePoint>& points = linePoints[line];
  const std::uint32_t frames = track->GetFrameCount();
  double along = 0.0;  // length of the polyline up to the point
  for (std::size_t j = 0; j < points.size(); ++j) {
    // A key sits at the whole part of the distance travelled. With points 0, 4.5 and 10.7 along
    // and 10 frames, the keys go to frames 0, 4 and 9, the last because 10.7 is past the end.
    if (j > 0) along += Distance(points[j - 1].node->position, points[j].node->position);
    // Points that moved apart since the scene was loaded all land on the last frame.
    const std::uint32_t frame = static_cast<double>(frames) > along ? static_cast<std::uint32_t>(along) : frames - 1;
    track->SetKey(static_cast<std::uint32_t>(j), frame).value = ToVector(points[j].node->position);
  }
  track->Bake();
}

void ProductionPlayer::DrawLine(std::uint32_t line, double lineAlpha, const Vector& offset) {
  const Track* track = lineTracks.at(line).get();
  if (!track || linePoints[line].empty()) return;
  // Set before the diffuse colour is built, because that colour takes its fourth component from
  // the effect's alpha.
  SetAlpha(static_cast<float>(Clamp01(lineAlpha)));
  const Mesh& first = *linePoints[line].front().mesh;
  const GLfloat diffuse[4] = {static_cast<GLfloat>(first.wireColor[0]), static_cast<GLfloat>(first.wireColor[1]),
                              static_cast<GLfloat>(first.wireColor[2]), alpha};
  glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  const Map* flare = particles->GetFlare();
  const double size = config.spriteSize;
  for (std::uint32_t f = 0; f < track->GetFrameCount(); ++f) {
    const Vector v = track->GetFrame(f).value + offset;
    // Three points at one place leave the spline without a value between them.
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) continue;
    if (flare) {
      FXParticles::DrawBillboard(*flare, v.x, v.y, v.z, size);
    } else {
      FXParticles::DrawBillboard(0, v.x, v.y, v.z, size);
    }
  }
}

double ProductionPlayer::EchoWeight(double seconds, const EchoRecord& echo, std::uint32_t copy) {
  return EchoAlpha(echo, seconds, copy);
}

double ProductionPlayer::GroupWeight(double seconds, const GroupSettings& groups, std::uint32_t group) {
  return GroupAlpha(groups, group, seconds);
}

void ProductionPlayer::DrawEchoes(std::uint32_t line, std::uint32_t time) {
  if (!(config.passFlags & SceneConfig::kEchoes)) return;
  const EchoRecord& echo = config.echoes.at(line);
  const double ts = time * 0.001;
  if (!EchoActive(echo, ts)) return;
  const Mesh* photo = player->GetScene()->FindMesh("Photo");
  if (!photo || !photo->node) return;

  glPushMatrix();
  const SceneNode::Double3& centre = photo->node->position;
  // The matrix is not reset between copies, so the zoom compounds: with 1.1, three copies come out
  // at 1.1, 1.21 and 1.331 times the line's size. The pop after the loop drops the product for the
  // next line.
  const double zoom = EchoZoom(echo, ts);
  for (std::uint32_t copy = 0; copy < echo.copies; ++copy) {
    // Each copy is scaled once more about the photo: copy i by zoom^(i + 1).
    glTranslated(centre[0], centre[1], centre[2]);
    glScaled(zoom, zoom, zoom);
    glTranslated(-centre[0], -centre[1], -centre[2]);
    DrawLine(line, EchoWeight(ts, echo, copy), Vector());
  }
  glPopMatrix();
}

void ProductionPlayer::DrawGroups(std::uint32_t line, std::uint32_t time) {
  if (!(config.passFlags & SceneConfig::kGroups)) return;
  const Scene& scene = *player->GetScene();
  // Stays at the scene origin when the first group or its helper is absent.
  SceneNode::Double3 pivot{};
  if (scene.groupCount > 0 && !scene.groups.empty() && scene.groups[0] && scene.groups[0]->helper)
    pivot = scene.groups[0]->helper->position;

  const GroupSettings& groups = config.groups;
  const double ts = time * 0.001;
  // Group numbers run from 1 to 63: the tables hold no more.
  const std::uint32_t count = std::min<std::uint32_t>(groups.groupCount, SceneConfig::kScaleSlots);
  for (std::uint32_t g = 1; g <= count; ++g) {
    char name[32];
    std::snprintf(name, sizeof name, "Group_Box%02u", g);
    const SceneNode* box = scene.FindNode(name);
    // Stored before the range check, so GetGroupCentre has a value for lines that draw no copies
    // too; a missing box gives the default Vector.
    groupCentres[g] = box ? ToVector(box->position) : Vector();
    const double weight = GroupWeight(ts, groups, g);
    if (line < groups.firstLine || line > groups.lastLine) {
      SetAlpha(1.0f);
      continue;
    }
    const Vector& centre = groupCentres[g];
    // Directions are indexed by the group number, angles and scales by the number less one. A set
    // direction reverses the turn, so 30 degrees becomes -30 about z.
    const double angle = config.groupDirections[g] ? -config.groupAngles[g - 1] : config.groupAngles[g - 1];
    const double scale = config.groupScales[g - 1];
    // GL applies these calls to a point from the last to the first. With pivot x 10, group box x
    // 100, scale 2 and no turn, a point at x 13 becomes 3, then 6, and lands at 106. Without a box
    // the centre is taken as zero and it lands at 16.
    glPushMatrix();
    glTranslated(centre.x, centre.y, centre.z);
    // The copy's pivot goes to the group box; without one it stays where it is.
    if (box) glTranslated(-pivot[0], -pivot[1], -pivot[2]);
    glTranslated(pivot[0], pivot[1], pivot[2]);
    glRotated(angle, 0.0, 0.0, 1.0);
    glScaled(scale, scale, scale);
    glTranslated(-pivot[0], -pivot[1], -pivot[2]);
    DrawLine(line, weight, Vector());
    glPopMatrix();
  }
}
