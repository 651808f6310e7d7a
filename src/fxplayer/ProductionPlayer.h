// The "Player_QOR" effect: the production's scene player. It plays one ASE scene like the
// "Player" effect and decorates it with what the scene's author placed as named marker objects:
// - "Box<n>" (n 0 ... 127): particle emitters, each running one formation of the particle kit;
// - "Line<l>_Box<k>" (l, k 1 ... 63, top level or inside a group): point k of line l; every
//   line is drawn as a trail of flare sprites along a spline through its points, one sprite per
//   unit of length, rebuilt every frame so lines follow animated points;
// - "Photo": the centre about which the zoom echoes of a line grow;
// - "Group_Box<gg>" (gg 01, 02, ...): where the group copies of a range of lines are placed,
//   turned and scaled about the helper of the scene's first group;
// - a glow pass that captures a 128 x 128 picture of chosen layers and lays zoomed copies of it
//   over the frame.
// Which of these are drawn, with which timings, depends on the scene: every frame
// ConfigureScene (SceneConfig.h) looks up the scene key, read from the file name
// ("...qor_<key>.ase"), and writes the pass flags and parameters.
//
// Structure: the effect is an FX (the part the timeline holds: name, parameter, length, modes,
// alpha) that owns an FXPlayer (the scene, its shading and the pack) and a default-built
// FXParticles (flare, glow texture, particles, billboards and glow overlay). The two owned
// parts are private members, never handed out as FX, so every Load, SetStates, SetProjection,
// Render and Reset the program makes reaches this class's own operation: there is no second
// route into a part's own virtual operations to keep in step. Restart, OnKey and OnMouse are
// the base ones: the production player has no keyboard or mouse control of its own.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fx/FX.h"
#include "fxparticles/FXParticles.h"
#include "fxplayer/FXPlayer.h"
#include "fxplayer/SceneConfig.h"
#include "scene/Track.h"
#include "scene/Vector.h"

class EffectHost;
class Slacker;

class ProductionPlayer : public FX {
 public:
  static constexpr std::uint32_t kBoxSlots = 128;   // box numbers 0 ... 127
  static constexpr std::uint32_t kLineSlots = 64;   // line numbers 1 ... 63 (0 unused)
  static constexpr std::uint32_t kPointSlots = 64;  // point numbers 1 ... 63 (0 unused)
  static constexpr std::size_t kMaxNameLength = 127;
  static constexpr std::uint32_t kParticlesPerEmitter = 300;
  // A line gets one track frame (and one sprite per copy drawn) per unit of its length. Longer
  // lines are refused when the scene loads, and so is a scene whose lines add up to more.
  static constexpr std::uint32_t kMaxLineFrames = 1u << 16;
  static constexpr std::uint32_t kMaxLineFramesTotal = 1u << 18;

  // The registry's constructor: the scene comes from pack (null: from disk), the glow overlay
  // and the frame restore go through host (null: the viewport in force is used).
  ProductionPlayer(const char* name, const char* parameter, EffectHost* host, Slacker* pack);
  ~ProductionPlayer() override;

  // Clears the marker tables (box count and names, line point names, with the lines' tracks)
  // and the echo records and first group line.
  void Reset() override;
  // Loads file, or the parameter when file is null, into the scene player part; then the flare
  // and glow texture of the particle part, the marker tables, the line tracks and the scene
  // key. A second Load starts from empty marker tables.
  void Load(const char* file) override;
  // The scene's states with depth test and face culling off: the production scenes are drawn
  // without depth test.
  void SetStates() override;
  void SetProjection(std::uint32_t width, std::uint32_t height) override;
  void Render(std::uint32_t time) override;
  // What a frame leaves behind without drawing it: the mode's camera, the mode acknowledgement
  // and the emitters' particles (formations 6 and 7 keep the accelerations that the formation
  // before them computed, in this frame or an earlier one).
  void Replay(std::uint32_t time) override;

  // ---- the passes of Render ----
  void DrawEmitters(std::uint32_t time);
  void DrawLines(std::uint32_t time);
  // Rebuilds line l's track from the current positions of its points: one frame per unit of
  // length along the polyline through them (clamped to the track's last frame), then baked.
  void BakeLine(std::uint32_t line);
  // One sprite per frame of line l's track, moved by offset, in the wire colour of the line's
  // first point with the given alpha (which becomes the effect's alpha for the rest of the
  // frame).
  void DrawLine(std::uint32_t line, double lineAlpha, const Vector& offset);
  void DrawEchoes(std::uint32_t line, std::uint32_t time);
  void DrawGroups(std::uint32_t line, std::uint32_t time);

  // Pass bits (SceneConfig::k*) added to those each frame's configuration sets, 0 unless set:
  // shows passes a scene's configuration leaves off, for benchmarks and scene checks. Their
  // parameters are what the configuration keeps (see GetConfig).
  void SetExtraPasses(std::uint32_t flags) { extraPasses = flags; }

  // ---- the rules, without GL ----
  // The scene key of a scene file name: the text after "qor_" in the file's own name (the part
  // after the last '\' or '/') up to the first white space, less its last four characters
  // (".ase"); empty when fewer than four are left. No value when the name holds no "qor_".
  static std::optional<std::string> SceneKeyOf(const char* fileName);
  // A node name that reads as "Box<n>": true with n (any int, not yet checked against the
  // table). Numbers past the int range read as out of range (INT_MIN or INT_MAX).
  static bool ReadBoxName(const char* name, long long& box);
  // A node name that reads as "Line<l>_Box<k>".
  static bool ReadLinePointName(const char* name, long long& line, long long& point);
  // The weight of an echo copy and of a group copy: the configuration's EchoAlpha and GroupAlpha.
  static double EchoWeight(double seconds, const EchoRecord& echo, std::uint32_t copy);
  static double GroupWeight(double seconds, const GroupSettings& groups, std::uint32_t group);

  // ---- state, for the tests and the tools ----
  Scene* GetScene() const { return player->GetScene(); }
  const FXPlayer& GetScenePlayer() const { return *player; }
  FXParticles& GetParticleKit() { return *particles; }
  SceneConfig& GetConfig() { return config; }
  const SceneConfig& GetConfig() const { return config; }
  std::uint32_t GetBoxCount() const { return boxCount; }
  const std::string& GetBoxName(std::uint32_t box) const { return boxNames.at(box); }
  const std::string& GetLinePointName(std::uint32_t line, std::uint32_t point) const {
    return linePointNames.at(line).at(point);
  }
  // The track of line l; null for a line without points.
  const Track* GetLineTrack(std::uint32_t line) const { return lineTracks.at(line).get(); }
  // The polyline length of line l through its points where the scene placed them.
  double LineLength(std::uint32_t line) const;
  const std::optional<std::string>& GetSceneKey() const { return sceneKey; }
  const Vector& GetGroupCentre(std::uint32_t group) const { return groupCentres.at(group); }

 private:
  // A line's points in point order, each the node of the mesh its name names.
  struct LinePoint {
    std::uint32_t number = 0;
    const Mesh* mesh = nullptr;
    const SceneNode* node = nullptr;
  };

  void ClearMarkers();
  void FindMarkers();
  void MakeLineTracks();
  bool GlowOn() const { return config.GlowOn(); }
  void RenderScene(std::uint32_t time);
  // Puts back the frame after the glow capture: the host's scope viewport (the window
  // cleared), or without a host the viewport in force when the frame began, cleared.
  void RestoreFrame(const std::array<int, 4>& viewport);

  std::unique_ptr<FXPlayer> player;        // the scene, its shading and the pack
  std::unique_ptr<FXParticles> particles;  // flare, glow texture, emitters' particles, overlay
  Slacker* pack = nullptr;                 // not owned: the scene's pack, where the flare is too
  SceneConfig config;                      // written by ConfigureScene every frame
  std::uint32_t boxCount = 0;
  std::array<std::string, kBoxSlots> boxNames;
  std::array<std::array<std::string, kPointSlots>, kLineSlots> linePointNames;
  std::array<std::vector<LinePoint>, kLineSlots> linePoints;  // resolved from the names by Load
  std::array<Vector, SceneConfig::kGroupSlots> groupCentres;  // by group number, 1 ... 63
  std::array<std::unique_ptr<Track>, kLineSlots> lineTracks;
  std::optional<std::string> sceneKey;
  std::uint32_t extraPasses = 0;
};
