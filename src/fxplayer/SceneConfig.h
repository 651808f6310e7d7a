// The choreography of the production scene player: what each of the production's scenes adds to
// its scene (emitters, glowing lines, zoom echoes, group copies, the glow pass) and with which
// timings and constants.
//
// ConfigureScene looks the player's scene key up in a fixed table of 50 keys (37 configurations)
// and writes the values below, evaluating the time formulas at the given effect time. The player
// calls it first thing every frame and keeps one SceneConfig for its life: the per-frame defaults
// (pass flags, sprite size, glow values) are reset on every call, everything else a
// configuration does not write keeps what it held (zero or false from construction).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// One particle emitter, placed at the scene object "Box<n>".
struct EmitterRecord {
  std::int32_t kind = 0;  // particle formation 0 ... 7; 0 moves no particle
  double phase = 0.0;     // added to the particle time
  double height = 0.0;    // added to the box's z
};

// The zoom echoes of one line: fading copies that grow about the "Photo" object.
struct EchoRecord {
  double start = 0.0;       // seconds of effect time
  double end = 0.0;         // seconds of effect time
  double speed = 0.0;       // zoom speed
  std::uint32_t copies = 0;  // number of copies drawn
};

// The group copies of a range of lines, placed at the "Group_Box<gg>" objects.
struct GroupSettings {
  std::uint32_t firstLine = 0;   // lowest line copied
  std::uint32_t lastLine = 0;    // highest line copied
  std::uint32_t groupCount = 0;  // groups 1 ... groupCount are drawn
  double start = 0.0;            // seconds of effect time
  double end = 0.0;              // seconds of effect time
  double stagger = 0.0;          // seconds between the fade-ins of consecutive groups
};

struct SceneConfig {
  // The bits of passFlags. Any of the three glow bits turns the glow pass on.
  static constexpr std::uint32_t kGlowEmitters = 0x02;  // emitters drawn into the glow capture
  static constexpr std::uint32_t kGlowLines = 0x04;     // lines drawn into the glow capture
  static constexpr std::uint32_t kGlowScene = 0x08;     // the scene stays in the glow capture
  static constexpr std::uint32_t kEchoes = 0x10;        // zoom echoes of the lines
  static constexpr std::uint32_t kGroups = 0x20;        // group copies of the lines
  static constexpr std::uint32_t kGlowMask = kGlowEmitters | kGlowLines | kGlowScene;

  static constexpr std::size_t kEmitterCount = 256;
  static constexpr std::size_t kLineCount = 64;
  static constexpr std::size_t kGroupSlots = 64;
  static constexpr std::size_t kScaleSlots = 63;

  // Particle emitters indexed by box number.
  std::array<EmitterRecord, kEmitterCount> emitters{};
  // Which decorations are drawn (the k* bits above); reset to 0 every frame.
  std::uint32_t passFlags = 0;
  // Size of each line sprite; reset to 4.0 every frame.
  double spriteSize = 0.0;
  // Arguments of the glow overlay: number of zoomed layers, zoom step between layers and the
  // alpha of the first layer; reset to 10, 0.035 and 0.25 every frame.
  std::uint32_t glowLayers = 0;
  double glowStep = 0.0;
  double glowFirstAlpha = 0.0;
  // Zoom echoes indexed by line number (0 unused).
  std::array<EchoRecord, kLineCount> echoes{};
  // The group copies: which lines, how many groups and their time window.
  GroupSettings groups{};
  // Indexed by group number (1 ... 63): true turns the copy by minus its angle.
  std::array<bool, kGroupSlots> groupDirections{};
  // Rotation of group g about z in degrees, at position g - 1.
  std::array<double, kGroupSlots> groupAngles{};
  // Scale of group g on all three axes, at position g - 1.
  std::array<double, kScaleSlots> groupScales{};

  bool GlowOn() const { return (passFlags & kGlowMask) != 0; }
};

// Writes the configuration of sceneKey at effect time (milliseconds) into config. sceneKey may
// be null or a key no row holds: then only the per-frame defaults are written. boxCount is the
// number of "Box" objects the player found; configurations whose emitters run over all boxes
// write records 0 ... boxCount (both included, bounded by the table). Never fails.
void ConfigureScene(const char* sceneKey, std::uint32_t time, std::uint32_t boxCount, SceneConfig& config);

// The number of the configuration (1 ... 37) that sceneKey selects, 0 for none.
int SceneConfigurationNumber(const char* sceneKey);

// The timing rules the player draws echoes and group copies by; seconds = effect time * 0.001.
// Weights are clamped to [0, 1]; a zero-length window or stagger that leaves no number gives 0.
//
// Whether the echoes of a record are drawn at seconds: a record with a start, end or copies
// above 0, between start and end (both included).
bool EchoActive(const EchoRecord& echo, double seconds);
// The zoom factor applied from one echo copy to the next (copy i is zoomed by it i + 1 times).
double EchoZoom(const EchoRecord& echo, double seconds);
// The alpha of echo copy i (0 ... copies - 1).
double EchoAlpha(const EchoRecord& echo, double seconds, std::uint32_t copy);
// The alpha of group copy g (1 ... group count).
double GroupAlpha(const GroupSettings& groups, std::uint32_t group, double seconds);
