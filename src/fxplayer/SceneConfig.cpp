/*
 * Turns a scene key and an effect time into the numbers of a SceneConfig, and works out from those
 * numbers how strongly echoes and group copies show. ConfigureScene writes the defaults, looks up
 * the key in kSceneTable and calls the matching function through kConfigurations. That function
 * fills records through the Set helpers, which index the arrays directly, so line, box and group
 * numbers must fit their sizes. The only state is the caller's SceneConfig: a record one function
 * leaves alone keeps what an earlier call wrote, even for another key.
 */
#include "fxplayer/SceneConfig.h"

#include <cmath>
#include <cstring>

namespace {

// Pi / 180: std::cos takes radians, so 180 degrees times this gives pi.
constexpr double kDegree = 0.017453292519943295;
// With base 3 the cosine sum runs from 2 to 4, so the glow step swings between 0.0111 and 0.0222;
// with base 1 it swings between 0 and 0.0111.
constexpr double kOver180 = 0.005555555555555556;
constexpr double kOver600 = 0.0016666666666666668;

// The time a configuration is evaluated at, and the box count its "every box" emitter runs
// reach (records 0 ... lastBox).
struct Moment {
  // Held as a double so that formulas such as t / 150.0 keep their fractions. A cosine with k =
  // 0.2 repeats every 360 / 0.2 = 1800 ms.
  double t;  // effect time in milliseconds
  // At most 255, the last emitter index, because the loops include it.
  std::uint32_t lastBox;
};

// ---- formulas of the time ----

// cos(k t) with t read as degrees.
double CosDeg(double k, double t) { return std::cos(k * t * kDegree); }
// The glow step of most glowing scenes: (cos(k t) + base) / 180.
double GlowStep(double k, double base, double t) { return (CosDeg(k, t) + base) * kOver180; }

// ---- writers of one record ----

void SetPass(SceneConfig& c, std::uint32_t flags) { c.passFlags = flags; }

void SetGlow(SceneConfig& c, std::uint32_t layers, double step, double firstAlpha) {
  c.glowLayers = layers;
  c.glowStep = step;
  c.glowFirstAlpha = firstAlpha;
}

// Replaces the whole record, so no field of an earlier scene's echo on this line survives.
void SetEcho(SceneConfig& c, std::uint32_t line, double start, double end, double speed, std::uint32_t copies) {
  c.echoes[line] = {start, end, speed, copies};
}

// The same echo for lines first ... last.
void SetEchoes(SceneConfig& c, std::uint32_t first, std::uint32_t last, double start, double end, double speed,
               std::uint32_t copies) {
  for (std::uint32_t l = first; l <= last; ++l) SetEcho(c, l, start, end, speed, copies);
}

void SetEmitter(SceneConfig& c, std::uint32_t n, std::int32_t kind, double phase, double height) {
  c.emitters[n] = {kind, phase, height};
}

// Emitters whose phase the configuration leaves as it was.
void SetEmitterKindHeight(SceneConfig& c, std::uint32_t n, std::int32_t kind, double height) {
  c.emitters[n].kind = kind;
  c.emitters[n].height = height;
}

// Emitters whose height the configuration leaves as it was.
void SetEmitterKindPhase(SceneConfig& c, std::uint32_t n, std::int32_t kind, double phase) {
  c.emitters[n].kind = kind;
  c.emitters[n].phase = phase;
}

void SetGroups(SceneConfig& c, std::uint32_t firstLine, std::uint32_t lastLine, std::uint32_t count, double start,
               double end, double stagger) {
  // The values are positional and must follow the field order of GroupSettings: the line range,
  // the count, then the three times.
  c.groups = {firstLine, lastLine, count, start, end, stagger};
}

// Groups count from 1 while these arrays start at 0, so g = 0 would wrap to a huge index.
// groupScales has 63 entries, which makes 63 the highest group.
void SetGroupAngleScale(SceneConfig& c, std::uint32_t g, double angle, double scale) {
  c.groupAngles[g - 1] = angle;
  c.groupScales[g - 1] = scale;
}

void SetGroupDirectionAngle(SceneConfig& c, std::uint32_t g, bool direction, double angle) {
  // The direction sits at g itself, unlike the angle and scale at g - 1. Using one index for all
  // three would give a group its neighbour's direction.
  c.groupDirections[g] = direction;
  c.groupAngles[g - 1] = angle;
}

void SetGroup(SceneConfig& c, std::uint32_t g, bool direction, double angle, double scale) {
  c.groupDirections[g] = direction;
  SetGroupAngleScale(c, g, angle, scale);
}

// ---- the configurations, numbered as the table names them ----

void Amsterdam(const Moment&, SceneConfig& c) {
  SetPass(c, 0x10);
  // Speed is a slow growth here: at 4.2 seconds EchoZoom gives 1 + 4.2 x 0.17 / 5, about 1.143.
  SetEchoes(c, 1, 7, 0.0, 4.2, 0.17, 7);
  SetEcho(c, 8, 2.2, 3.8, 0.6, 7);
}

void Apple(const Moment&, SceneConfig& c) {
  SetPass(c, 0x30);
  for (std::uint32_t l = 1; l <= 6; ++l) {
    const double start = (l - 1) / 3.0;
    SetEcho(c, l, start, start + 0.6, 2.4, 6);
  }
  // Even a single group waits one stagger, since GroupAlpha subtracts group x stagger: group 1
  // begins to show at 0.45 seconds, not at 0.
  SetGroups(c, 11, 13, 1, 0.0, 2.0, 0.45);
  SetGroup(c, 1, false, -5.0, 1.8);
}

void Arvore(const Moment& m, SceneConfig& c) {
  SetPass(c, 0x02);
  SetGlow(c, 6, GlowStep(0.2, 3.0, m.t), 0.65);
  // The phase climbs from 7.0 at box 0 to 13.0 at box 12. Records 0 to 24 are written however few
  // boxes the scene has.
  for (std::uint32_t n = 0; n <= 12; ++n) SetEmitter(c, n, 2, 7.0 + 0.5 * n, -40.0);
  for (std::uint32_t n = 13; n <= 20; ++n) SetEmitter(c, n, 2, 7.0, -40.0);
  for (std::uint32_t n = 21; n <= 24; ++n) SetEmitter(c, n, 2, 7.0, -80.0);
  // Runs only when lastBox is at least 25; with fewer boxes these records keep their earlier
  // values.
  for (std::uint32_t n = 25; n <= m.lastBox; ++n) SetEmitter(c, n, 3, 16.0, 120.0);
}

void Assembly(const Moment&, SceneConfig& c) {
  SetPass(c, 0x10);
  c.spriteSize = 6.0;
  SetEchoes(c, 1, 21, 0.0, 4.8, 0.18, 12);
  SetEcho(c, 30, 3.5, 3.9, 0.4, 4);
}

void Bairro(const Moment& m, SceneConfig& c) {
  SetPass(c, 0x12);
  c.spriteSize = 5.0;
  // Dividing by 600 instead of 180 keeps this glow narrow: the step is 2 / 600 = 0.0033 at t = 0
  // and falls to 0 at 900 ms, where the cosine is -1.
  SetGlow(c, 10, (CosDeg(0.2, m.t) + 1.0) * kOver600, 0.7);
  SetEmitter(c, 1, 5, 0.0, 90.0);
  SetEmitter(c, 2, 5, 0.0, 100.0);
  SetEcho(c, 1, 0.2, 3.0, 1.0, 2);
  SetEcho(c, 2, 0.4, 3.2, 1.0, 2);
  SetEcho(c, 3, 0.6, 3.4, 1.0, 2);
  SetEcho(c, 4, 0.5, 3.0, 0.7, 3);
  SetEcho(c, 5, 0.5, 3.5, 1.5, 4);
}

void Cemiterio(const Moment&, SceneConfig& c) {
  SetPass(c, 0x10);
  SetEchoes(c, 2, 3, 0.2, 3.1, 0.25, 8);
  SetEchoes(c, 4, 5, 0.8, 3.5, 0.25, 5);
  SetEcho(c, 6, 0.0, 1.2, 0.4, 12);
  SetEcho(c, 7, 2.0, 5.3, 0.7, 2);
  SetEcho(c, 8, 1.8, 3.2, 0.4, 7);
  SetEcho(c, 9, 2.7, 4.8, 0.3, 9);
  SetEcho(c, 10, 0.8, 2.3, 0.4, 7);
  SetEcho(c, 11, 3.3, 5.5, 0.35, 6);
}

void Ceu(const Moment& m, SceneConfig& c) {
  SetPass(c, 0x12);
  c.spriteSize = 5.0;
  SetGlow(c, 10, GlowStep(0.2, 1.0, m.t), 0.25);
  for (std::uint32_t l = 1; l <= 5; ++l) {
    const double start = 0.16 * (l - 1);
    SetEcho(c, l, start, start + 1.2, 1.5, 4);
  }
  for (std::uint32_t l = 6; l <= 10; ++l) {
    const double start = 0.7 + 0.16 * (l - 6);
    SetEcho(c, l, start, start + 1.3, 1.4, 3);
  }
  // Kinds cycle through 0 to 5 by box number, so boxes 0, 6, 12 and so on get kind 0 and their
  // particles stay still.
  for (std::uint32_t n = 0; n <= m.lastBox; ++n) SetEmitter(c, n, static_cast<std::int32_t>(n % 6), 0.0, 30.0);
  // Must come after the loop, which would set this height back to 30. When the loop reaches box
  // 10, that box keeps kind 10 % 6 = 4.
  c.emitters[10].height = 80.0;
}

void Cratera(const Moment&, SceneConfig& c) {
  SetPass(c, 0x10);
  SetEcho(c, 4, 1.3, 1.3 + 1.5, 1.7, 4);
  SetEcho(c, 5, 1.5, 1.5 + 1.5, 1.7, 4);
  SetEcho(c, 6, 1.7, 1.7 + 1.5, 1.7, 4);
}

void Demo(const Moment&, SceneConfig& c) {
  SetPass(c, 0x10);
  SetEcho(c, 1, 0.0, 1.4, 0.3, 5);
  SetEcho(c, 2, 0.5, 2.0, 0.5, 4);
  SetEcho(c, 3, 0.9, 2.2, 0.3, 5);
  SetEcho(c, 4, 1.2, 3.8, 0.12, 7);
  SetEcho(c, 5, 2.25, 3.5, 0.3, 5);
  SetEcho(c, 6, 3.0, 3.8, 0.5, 6);
  SetEcho(c, 7, 1.4, 3.5, 0.35, 6);
}

void Estatua(const Moment& m, SceneConfig& c) {
  const double t = m.t;
  SetPass(c, 0x30);
  c.spriteSize = 5.0;
  SetEcho(c, 13, 0.0, 4.2, 0.25, 8);
  SetGroups(c, 2, 2, 7, 1.8, 3.5, 0.25);
  SetGroup(c, 1, true, 0.005 * t - 25.0, 0.7);
  // At t = 3000 the angle is 20 - 20 = 0 degrees and the scale 0.3 + 0.3 = 0.6, so the copy grows
  // while it turns.
  SetGroup(c, 2, false, t / 150.0 - 20.0, 0.0001 * t + 0.3);
  SetGroup(c, 3, true, t / 150.0 - 20.0, 0.0001 * t + 0.3);
  SetGroup(c, 4, true, t / 280.0 - 20.0, 0.0001 * t + 0.15);
  SetGroup(c, 5, false, 0.005 * t - 15.0, 0.0001 * t + 0.3);
  SetGroup(c, 6, false, 0.005 * t - 15.0, 0.0001 * t + 0.3);
  SetGroup(c, 7, true, 0.005 * t - 25.0, 0.6);
}

void Estrada(const Moment&, SceneConfig& c) {
  SetPass(c, 0x10);
  c.spriteSize = 3.0;
  for (std::uint32_t l = 1; l <= 6; ++l) {
    const double start = 0.2 * l;
    SetEcho(c, l, start, start + 3.0, 0.5, 3);
  }
  for (std::uint32_t l = 7; l <= 11; ++l) {
    const double start = 2.4 + 0.2 * (l - 7);
    SetEcho(c, l, start, start + 2.0, 1.5, 3);
  }
  SetEcho(c, 12, 3.0, 3.8, 1.7, 5);
}

void Everest(const Moment&, SceneConfig& c) {
  SetPass(c, 0x10);
  c.spriteSize = 4.5;
  SetEchoes(c, 8, 9, 1.0, 3.0, 2.0, 3);
  SetEchoes(c, 10, 13, 0.8, 2.8, 1.5, 3);
}

void Headphones(const Moment& m, SceneConfig& c) {
  SetPass(c, 0x30);
  c.spriteSize = 5.0;
  SetEcho(c, 10, 0.0, 2.5, 0.3, 2);
  SetEcho(c, 11, 1.0, 3.5, 0.4, 4);
  SetEcho(c, 12, 2.0, 3.8, 1.0, 3);
  SetGroups(c, 1, 6, 6, 0.2, 2.9, 0.25);
  // These three groups share direction, angle and scale, so they differ only by their box and by
  // the fade that the stagger delays.
  for (std::uint32_t g = 1; g <= 3; ++g) SetGroup(c, g, true, m.t / 70.0 + 10.0, 0.25);
  for (std::uint32_t g = 4; g <= 6; ++g) SetGroup(c, g, false, m.t / 70.0, 0.4);
}

// Since SceneConfig outlives a scene, the kept directions depend on what ran before: false in a
// fresh one, but group 1 turns the other way after Estatua, which sets it to true.
void Inca(const Moment& m, SceneConfig& c) {
  const double t = m.t;
  SetPass(c, 0x30);
  SetEcho(c, 6, 0.3, 3.0, 0.6, 5);
  SetGroups(c, 2, 5, 6, 0.0, 1.7, 0.2);
  // Groups 1 to 4 keep the direction they had.
  SetGroupAngleScale(c, 1, 0.0125 * t + 90.0, 0.0002 * t + 0.5);
  SetGroupAngleScale(c, 2, 0.0125 * t + 180.0, 0.5);
  SetGroupAngleScale(c, 3, 0.025 * t, 0.9);
  SetGroupAngleScale(c, 4, t / 60.0 + 90.0, 1.7);
  SetGroup(c, 5, true, t / 60.0 - 60.0, 2.0);
  SetGroup(c, 6, true, 0.025 * t - 30.0, 2.0);
}

void Limbic(const Moment& m, SceneConfig& c) {
  const double t = m.t;
  // 0x26 combines group copies (0x20) with glowing lines (0x04) and glowing emitters (0x02), so
  // GlowOn is true.
  SetPass(c, 0x26);
  SetGlow(c, 8, GlowStep(0.5, 3.0, t), 0.15);
  SetEmitter(c, 1, 1, 18.0, 60.0);
  SetGroups(c, 1, 22, 3, 0.0, 2.3, 0.65);
  SetGroup(c, 1, false, 0.0125 * t - 90.0, 0.35);
  SetGroup(c, 2, false, 0.0125 * t + 40.0, 0.35);
  SetGroup(c, 3, false, 0.0125 * t + 15.0, 0.4);
}

void Loop(const Moment& m, SceneConfig& c) {
  const double t = m.t;
  SetPass(c, 0x02);
  SetGlow(c, 4, GlowStep(0.125, 3.0, t), 0.4);
  // Phase and height both move by 2.5 a second. At t = 2000 box 3 has phase 0.3 + 5 = 5.3 and
  // height 65.
  for (std::uint32_t n = 0; n <= m.lastBox; ++n) SetEmitter(c, n, 2, 0.1 * n + 0.0025 * t, 0.0025 * t + 60.0);
}

void M(const Moment& m, SceneConfig& c) {
  const double t = m.t;
  // 0x28 is group copies plus kGlowScene, the one use of that bit among these configurations.
  SetPass(c, 0x28);
  SetGlow(c, 4, GlowStep(0.125, 3.0, t), 0.8);
  for (std::uint32_t n = 0; n <= m.lastBox; ++n) SetEmitter(c, n, 2, n, 90.0);
  SetGroups(c, 2, 5, 25, 0.0, 3.8, 0.05);
  // The four runs 1 to 12, 13 to 14, 15 to 20 and 21 to 25 together cover the 25 groups declared
  // above. A gap would leave a drawn group with an older angle and scale.
  for (std::uint32_t g = 1; g <= 12; ++g) SetGroup(c, g, true, 0.0125 * t + 30.0 - 1.5 * g, 0.0004 * t + 0.9);
  for (std::uint32_t g = 13; g <= 14; ++g) SetGroup(c, g, false, 0.0125 * t, 0.0004 * t + 0.8);
  for (std::uint32_t g = 15; g <= 20; ++g) {
    // Offsets restart at the run's first group: group 15 adds 30 degrees and group 20 adds 30 +
    // 7.5 = 37.5.
    SetGroup(c, g, false, 0.0125 * t + 30.0 + 1.5 * (g - 15), t / 3000.0 + 0.7);
  }
  for (std::uint32_t g = 21; g <= 25; ++g) SetGroup(c, g, false, 0.0125 * t + 45.0, 0.00025 * t + 0.5);
}

void Maestro(const Moment& m, SceneConfig& c) {
  SetPass(c, 0x02);
  SetGlow(c, 6, GlowStep(0.2, 3.0, m.t), 0.65);
  // Leaves the height alone, so it is 0 in a fresh SceneConfig and otherwise whatever the last
  // scene wrote for that box.
  for (std::uint32_t n = 0; n <= m.lastBox; ++n) SetEmitterKindPhase(c, n, 3, 15.5);
}

void Man(const Moment& m, SceneConfig& c) {
  const double t = m.t;
  SetPass(c, 0x30);
  SetEcho(c, 15, 0.0, 3.9, 0.13, 8);
  SetGroups(c, 1, 10, 4, 1.5, 3.6, 0.25);
  // Groups 1 and 2 have the same angle with opposite directions, so they turn as mirror images.
  SetGroup(c, 1, true, t / 150.0 + 30.0, 0.35);
  SetGroup(c, 2, false, t / 150.0 + 30.0, 0.35);
  SetGroup(c, 3, true, t / 150.0 + 60.0, 0.35);
  SetGroup(c, 4, false, t / 150.0 - 30.0, 0.35);
}

void Quilby(const Moment& m, SceneConfig& c) {
  const double t = m.t;
  SetPass(c, 0x30);
  c.spriteSize = 5.0;
  SetEcho(c, 10, 0.0, 1.3, 1.5, 4);
  SetEcho(c, 11, 0.8, 4.0, 0.5, 4);
  SetGroups(c, 1, 9, 3, 1.5, 2.9, 0.3);
  SetGroup(c, 1, true, t / 60.0, 0.4);
  SetGroup(c, 2, true, t / 60.0 + 30.0, 0.4);
  SetGroup(c, 3, true, t / 60.0 + 140.0, 0.4);
}

void Mistico(const Moment& m, SceneConfig& c) {
  const double t = m.t;
  SetPass(c, 0x30);
  c.spriteSize = 4.0;
  SetEcho(c, 1, 0.0, 0.5, 2.0, 3);
  SetEcho(c, 2, 0.5, 1.0, 2.0, 3);
  SetEcho(c, 6, 1.0, 1.5, 2.0, 3);
  SetEchoes(c, 3, 4, 1.4, 2.9, 1.0, 2);
  SetEcho(c, 5, 0.6, 3.5, 0.25, 6);
  SetGroups(c, 8, 13, 4, 0.5, 2.3, 0.3);
  // One scale for every group slot.
  const double scale = 0.00002 * t + 0.3;
  // Fills all 63 slots although only four groups are drawn, so scales written by earlier scenes
  // are lost too. At t = 5000 the scale is 0.1 + 0.3 = 0.4.
  for (double& s : c.groupScales) s = scale;
  SetGroupDirectionAngle(c, 1, false, 0.01 * t + 5.0);
  SetGroupDirectionAngle(c, 2, true, 0.01 * t + 5.0);
  SetGroupDirectionAngle(c, 3, false, 0.01 * t + 210.0);
  SetGroupDirectionAngle(c, 4, true, 0.01 * t + 210.0);
}

void Norton(const Moment&, SceneConfig& c) {
  SetPass(c, 0x10);
  SetEcho(c, 1, 0.0, 2.5, 0.7, 5);
  SetEcho(c, 8, 1.0, 3.0, 0.6, 3);
  SetEchoes(c, 2, 3, 1.5, 2.5, 3.0, 4);
  SetEchoes(c, 4, 7, 2.0, 4.0, 0.7, 3);
}

void Pagemaker(const Moment& m, SceneConfig& c) {
  // With no bits set, neither glow, echoes nor group copies are drawn; the scene's own choices are
  // the sprite size and the emitters.
  SetPass(c, 0);
  c.spriteSize = 5.0;
  for (std::uint32_t n = 0; n <= m.lastBox; ++n) SetEmitterKindHeight(c, n, 4, -5.0);
}

void Palacio(const Moment&, SceneConfig& c) {
  SetPass(c, 0x10);
  c.spriteSize = 4.0;
  SetEcho(c, 15, 1.0, 2.8, 0.7, 5);
}

void Piano(const Moment& m, SceneConfig& c) {
  SetPass(c, 0x12);
  c.spriteSize = 5.0;
  // Written out because CosDeg takes no offset. The half turn makes the glow begin at step 0 and
  // reach 2 / 180 = 0.0111 at 2700 ms, while scenes using GlowStep begin at their peak.
  SetGlow(c, 10, (std::cos((m.t / 15.0 + 180.0) * kDegree) + 1.0) * kOver180, 0.25);
  for (std::uint32_t n = 0; n <= m.lastBox; ++n) SetEmitter(c, n, 4, 0.5, 0.0);
  SetEcho(c, 1, 0.5, 3.0, 0.65, 5);
  SetEcho(c, 2, 0.7, 3.5, 1.3, 4);
  SetEcho(c, 3, 0.5, 2.7, 1.3, 3);
}

void Pikatchoina1(const Moment&, SceneConfig& c) {
  SetPass(c, 0x10);
  for (std::uint32_t l = 1; l <= 3; ++l) SetEcho(c, l, 1.0 + 0.25 * (l - 1), 2.0, 0.9, 6);
}

// Echo, group and emitter records from earlier scenes remain in config, but the echoes and groups
// are not drawn without their bits.
void Pikatchoina2(const Moment&, SceneConfig& c) { SetPass(c, 0); }

void Postes(const Moment& m, SceneConfig& c) {
  const double t = m.t;
  SetPass(c, 0x30);
  SetEcho(c, 11, 0.0, 1.5, 0.25, 3);
  SetEcho(c, 12, 1.9, 3.6, 0.35, 3);
  SetEcho(c, 13, 1.0, 1.8, 0.6, 6);
  SetEcho(c, 14, 1.1, 1.9, 0.6, 6);
  for (std::uint32_t l = 15; l <= 17; ++l) SetEcho(c, l, 2.8 + 0.1 * (17 - l), 3.6 + 0.1 * (17 - l), 0.6, 6);
  SetGroups(c, 1, 9, 18, 0.3, 1.8, 0.15);
  for (std::uint32_t g = 1; g <= 18; ++g) {
    // Groups come in threes by remainder: 1, 4, 7 take the first case, 2, 5, 8 the second, and
    // multiples of 3 such as 18 the default.
    switch (g % 3) {
      case 1: SetGroup(c, g, true, t / 60.0 - 120.0, 0.05); break;
      case 2: SetGroup(c, g, true, t / 60.0 + 45.0, 0.08); break;
      default: SetGroup(c, g, false, t / 60.0 - 110.0, 0.06); break;
    }
  }
}

void Praia(const Moment& m, SceneConfig& c) {
  SetPass(c, 0x12);
  SetGlow(c, 10, GlowStep(0.2, 1.0, m.t), 0.25);
  for (std::uint32_t l = 1; l <= 12; ++l) {
    const double start = 0.31 * (l - 1);
    SetEcho(c, l, start, start + 0.4, 1.6, 8);
  }
  // Boxes 0 to 11 keep their height, while the next loop sets it to 20; the phase formula is the
  // same in both.
  for (std::uint32_t n = 0; n <= 11; ++n) SetEmitterKindPhase(c, n, 3, n + 2.0);
  for (std::uint32_t n = 12; n <= m.lastBox; ++n) SetEmitter(c, n, 3, n + 2.0, 20.0);
}

void Pynho(const Moment& m, SceneConfig& c) {
  SetPass(c, 0x10);
  const double s = std::trunc(m.t * 0.001);
  const double starts[3] = {s * 1.1, s * 1.125, s * 1.28};
  for (std::uint32_t l = 1; l <= 3; ++l) SetEcho(c, l, starts[l - 1], starts[l - 1] + 1.0, 0.8, 7);
  for (std::uint32_t l = 4; l <= 9; ++l) {
    const double start = 2.1 + (l - 4) / 6.0;
    SetEcho(c, l, start, start + 1.9, 0.5, 7);
  }
  // Even boxes get kind 4 and odd boxes kind 5; the height is kept from before.
  for (std::uint32_t n = 0; n <= m.lastBox; ++n) SetEmitterKindPhase(c, n, n % 2 == 0 ? 4 : 5, n + 2.0);
}

void Sala(const Moment&, SceneConfig& c) {
  SetPass(c, 0x30);
  c.spriteSize = 4.5;
  SetEcho(c, 37, 0.0, 1.5, 0.4, 6);
  SetEcho(c, 36, 3.0, 5.5, 0.4, 6);
  SetEchoes(c, 31, 33, 1.4, 3.5, 0.3, 4);
  SetEchoes(c, 34, 35, 2.2, 4.5, 0.7, 4);
  SetGroups(c, 1, 22, 2, 0.0, 3.2, 0.2);
  SetGroup(c, 1, false, 0.0, 1.0);
  // Neither angle depends on the time, so the two copies stand still, half a turn apart.
  SetGroup(c, 2, false, 180.0, 1.0);
}

void Shoppings(const Moment&, SceneConfig& c) {
  SetPass(c, 0x10);
  for (std::uint32_t l = 2; l <= 10; ++l) {
    const double start = (l - 2) * 10.0 / 29.0;
    SetEcho(c, l, start, start + 2.8, 0.25, 4);
  }
  SetEcho(c, 1, 4.0, 5.0, 0.4, 8);
}

void Shrooms(const Moment& m, SceneConfig& c) {
  SetPass(c, 0x04);
  c.spriteSize = 5.0;
  SetGlow(c, 6, GlowStep(0.5, 3.0, m.t), 0.35);
}

void Smoking(const Moment&, SceneConfig& c) {
  SetPass(c, 0);
  // Only boxes 1 and 2 are set, whatever the box count, and the other emitter records keep their
  // values.
  SetEmitter(c, 1, 3, 4.0, 130.0);
  SetEmitter(c, 2, 3, 4.0, 130.0);
}

void SmokingShots(const Moment& m, SceneConfig& c) {
  SetPass(c, 0x02);
  SetGlow(c, 10, GlowStep(0.2, 1.0, m.t), 0.25);
  for (std::uint32_t n = 0; n <= m.lastBox; ++n) SetEmitter(c, n, 4, n, 10.0);
}

void Teclas(const Moment& m, SceneConfig& c) {
  SetPass(c, 0x12);
  c.spriteSize = 5.0;
  SetGlow(c, 9, GlowStep(0.2, 3.0, m.t), 0.65);
  // The phase is left as it was, so it starts from 0 only if no earlier scene wrote it.
  for (std::uint32_t n = 0; n <= m.lastBox; ++n) SetEmitterKindHeight(c, n, 5, -25.0);
  SetEcho(c, 20, 0.4, 0.9, 1.6, 5);
  SetEcho(c, 23, 1.0, 1.7, 1.1, 4);
  SetEcho(c, 21, 1.7, 2.3, 1.5, 5);
  SetEcho(c, 22, 2.0, 2.6, 1.5, 5);
  SetEcho(c, 24, 2.4, 3.0, 1.5, 5);
  SetEcho(c, 25, 2.9, 3.4, 1.3, 3);
  SetEcho(c, 26, 3.2, 3.6, 1.3, 4);
}

void ValeDeSalgueiro(const Moment& m, SceneConfig& c) {
  SetPass(c, 0x30);
  for (std::uint32_t l = 1; l <= 7; ++l) {
    const double start = 0.3125 * (l - 1);
    SetEcho(c, l, start, start + 0.8, 0.8, 6);
  }
  for (std::uint32_t l = 18; l <= 20; ++l) {
    const double start = 2.1 + (l - 18) / 3.0;
    SetEcho(c, l, start, start + 0.4, 0.8, 6);
  }
  SetGroups(c, 8, 13, 9, 0.0, 2.5, 0.15);
  // Odd groups turn one way and even groups the other, at the same angle. Groups 6 and 7 are
  // slightly larger, at 0.18 instead of 0.15.
  for (std::uint32_t g = 1; g <= 9; ++g) SetGroup(c, g, g % 2 == 1, m.t / 60.0 + 40.0, g == 6 || g == 7 ? 0.18 : 0.15);
}

using Configuration = void (*)(const Moment&, SceneConfig&);

// Configuration n of the table is entry n - 1.
constexpr Configuration kConfigurations[] = {
    Amsterdam, Apple, Arvore, Assembly, Bairro,                      // 1 - 5
    Cemiterio, Ceu, Cratera, Demo, Estatua,                          // 6 - 10
    Estrada, Everest, Headphones, Inca, Limbic,                      // 11 - 15
    Loop, M, Maestro, Man, Quilby,                                   // 16 - 20
    Mistico, Norton, Pagemaker, Palacio, Piano,                      // 21 - 25
    Pikatchoina1, Pikatchoina2, Postes, Praia, Pynho,                // 26 - 30
    Sala, Shoppings, Shrooms, Smoking, SmokingShots,                 // 31 - 35
    Teclas, ValeDeSalgueiro};                                        // 36 - 37
// Taken from the array itself, so the assertion below notices a dropped or added entry. It cannot
// notice two swapped entries, which would give scenes each other's configuration.
constexpr int kConfigurationCount = sizeof(kConfigurations) / sizeof(kConfigurations[0]);
static_assert(kConfigurationCount == 37, "the production has 37 scene configurations");

struct SceneRow {
  const char* key;
  // Must not be 0, which SceneConfigurationNumber returns for no match and ConfigureScene treats
  // as nothing to do.
  int configuration;  // 1 ... 37
};

// One row per scene key, in the production's order.
constexpr SceneRow kSceneTable[] = {
    {"amsterdam_ANIM", 1},      {"apple_ANIM", 2},          {"arvore_ANIM", 3},         {"assembly_ANIM_1", 4},
    {"assembly_ANIM_2", 4},     {"assembly_ANIM_3", 4},     {"assembly_ANIM_4", 4},     {"bairro_ANIM", 5},
    {"cemiterio_ANIM", 6},      {"ceu_ANIM", 7},            {"cratera_ANIM", 8},        {"demo_ANIM", 9},
    {"estatua_ANIM", 10},       {"estrada_ANIM", 11},       {"everest_ANIM", 12},       {"headphones_ANIM", 13},
    {"inca_ANIM", 14},          {"limbic_ANIM", 15},        {"loop_ANIM", 16},          {"m_ANIM", 17},
    {"maestro_ANIM", 18},       {"man_ANIM", 19},           {"quilby_ANIM", 20},        {"mistico_ANIM", 21},
    {"norton_ANIM", 22},        {"pagemaker_ANIM", 23},     {"palacio_ANIM", 24},       {"piano_ANIM", 25},
    {"pikatchoina_ANIM_1", 26}, {"pikatchoina_ANIM_2", 27}, {"postes_ANIM", 28},        {"praia_ANIM", 29},
    {"pynho_ANIM", 30},         {"sala_ANIM", 31},          {"shoppings_ANIM", 32},     {"shrooms_ANIM", 33},
    {"smoking_ANIM", 34},       {"smoking_ANIM_1", 35},     {"smoking_ANIM_2", 35},     {"smoking_ANIM_3", 35},
    {"smoking_ANIM_4", 35},     {"smoking_ANIM_5", 35},     {"smoking_ANIM_6", 35},     {"smoking_ANIM_7", 35},
    {"smoking_ANIM_8", 35},     {"smoking_ANIM_9", 35},     {"smoking_ANIM_10", 35},    {"smoking_ANIM_11", 35},
    {"teclas_ANIM", 36},        {"vale_de_salgueiro_ANIM", 37}};
static_assert(sizeof(kSceneTable) / sizeof(kSceneTable[0]) == 50, "the production has 50 scene keys");

}  // namespace

// Scans the rows from the top and compares whole keys, case included, so "smoking_ANIM",
// "smoking_ANIM_1" and "smoking_ANIM_10" stay distinct.
int SceneConfigurationNumber(const char* sceneKey) {
  // strcmp needs a real string, so null is answered before the loop.
  if (!sceneKey) return 0;
  for (const SceneRow& row : kSceneTable) {
    if (std::strcmp(row.key, sceneKey) == 0) return row.configuration;
  }
  return 0;
}

namespace {

// Clamps a weight to [0, 1]; a weight that is not a number (0 / 0) counts as 0.
double Weight(double w) {
  // The negated test matters: comparing NaN with anything is false, so !(w > 0.0) catches it,
  // while w <= 0.0 would let it through and the next line would return 1.
  if (!(w > 0.0)) return 0.0;
  return w < 1.0 ? w : 1.0;
}

}  // namespace

bool EchoActive(const EchoRecord& echo, double seconds) {
  // An unwritten record has start and end 0, so without this test it would count as active at
  // exactly 0 seconds.
  if (!(echo.start > 0.0 || echo.end > 0.0 || echo.copies > 0)) return false;
  return seconds >= echo.start && seconds <= echo.end;
}

double EchoZoom(const EchoRecord& echo, double seconds) { return 1.0 + (seconds - echo.start) / (5.0 / echo.speed); }

double EchoAlpha(const EchoRecord& echo, double seconds, std::uint32_t copy) {
  // As a double it makes copy / copies below a real division; between integers it would be 0 for
  // each drawn copy.
  const double copies = echo.copies;
  // The first factor fades the line over its window, the second dims later copies. Halfway
  // through, copy 1 of 4 gets 0.5 x 0.75 = 0.375. Before the start the first factor exceeds 1, so
  // EchoActive has to decide whether to draw.
  return Weight((1.0 - (seconds - echo.start) / (echo.end - echo.start)) * (1.0 - copy / copies));
}

double GroupAlpha(const GroupSettings& groups, std::uint32_t group, double seconds) {
  // Time since this group's own start, negative while it still waits.
  const double f = seconds - groups.start - group * groups.stagger;
  // A rise over one stagger times a fall over the window, cut at 1. For start 1.8, end 3.5 and
  // stagger 0.25, group 1 at 2.3 seconds has f = 0.25 and weight 1 - 0.25 / 1.7 = 0.853; at f = 1
  // the product is 1.65 and becomes 1. Before its start or after its end the product is negative
  // and gives 0.
  return Weight((1.0 - f / (groups.end - groups.start)) * (f / groups.stagger));
}

void ConfigureScene(const char* sceneKey, std::uint32_t time, std::uint32_t boxCount, SceneConfig& config) {
  // Defaults come before the lookup, so an unknown key still gets them and a configuration can
  // override them afterwards.
  config.passFlags = 0;
  config.spriteSize = 4.0;
  SetGlow(config, 10, 0.035, 0.25);

  const int configuration = SceneConfigurationNumber(sceneKey);
  // Returning here also keeps 0 from becoming index -1 in the call below.
  if (configuration == 0) return;
  // Emitter runs over every box stop at the last record of the table.
  const std::uint32_t lastBox = boxCount < SceneConfig::kEmitterCount ? boxCount : SceneConfig::kEmitterCount - 1;
  // Table numbers start at 1, hence the - 1. A box count of 10 gives lastBox 10, while 256 or more
  // gives 255.
  kConfigurations[configuration - 1](Moment{static_cast<double>(time), lastBox}, config);
}
