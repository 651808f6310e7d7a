// The production scene configuration: every scene key at an early time and at a time inside its
// echo or group windows against tests/fixtures/fxplayer/sceneconfig_expected.txt (written by an
// independent script from the configurations' description), the per-frame defaults, values a
// configuration leaves alone, key matching, the emitter bound, and the echo and group timing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fxplayer/SceneConfig.h"

namespace {

constexpr double kTolerance = 1e-12;

struct ExpectedCase {
  std::string key;
  std::uint32_t time = 0;
  std::uint32_t boxCount = 0;
  int configuration = 0;
  SceneConfig config;  // every value the fixture does not list is zero or false
};

std::vector<ExpectedCase> LoadCases() {
  std::vector<ExpectedCase> cases;
  std::ifstream in(std::string(ZEPH_TEST_FIXTURES) + "/fxplayer/sceneconfig_expected.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string tag;
    row >> tag;
    if (tag == "case") {
      cases.emplace_back();
      ExpectedCase& c = cases.back();
      row >> c.key >> c.time >> c.boxCount >> c.configuration;
      continue;
    }
    if (cases.empty() || tag == "end") continue;
    SceneConfig& s = cases.back().config;
    std::size_t i = 0;
    if (tag == "flags") {
      row >> s.passFlags;
    } else if (tag == "sprite") {
      row >> s.spriteSize;
    } else if (tag == "glow") {
      row >> s.glowLayers >> s.glowStep >> s.glowFirstAlpha;
    } else if (tag == "emitter") {
      row >> i;
      EmitterRecord& e = s.emitters.at(i);
      row >> e.kind >> e.phase >> e.height;
    } else if (tag == "echo") {
      row >> i;
      EchoRecord& e = s.echoes.at(i);
      row >> e.start >> e.end >> e.speed >> e.copies;
    } else if (tag == "groups") {
      GroupSettings& g = s.groups;
      row >> g.firstLine >> g.lastLine >> g.groupCount >> g.start >> g.end >> g.stagger;
    } else if (tag == "direction") {
      row >> i;
      s.groupDirections.at(i) = true;
    } else if (tag == "angle") {
      row >> i;
      row >> s.groupAngles.at(i - 1);
    } else if (tag == "scale") {
      row >> i;
      row >> s.groupScales.at(i - 1);
    } else {
      ADD_FAILURE() << "unknown fixture line: " << line;
    }
    if (row.fail()) ADD_FAILURE() << "unreadable fixture line: " << line;
  }
  return cases;
}

const std::vector<ExpectedCase>& Cases() {
  static const std::vector<ExpectedCase> cases = LoadCases();
  return cases;
}

// Compares every field of two configurations, naming the first differences.
void ExpectSameConfig(const SceneConfig& expected, const SceneConfig& actual) {
  EXPECT_EQ(expected.passFlags, actual.passFlags);
  EXPECT_NEAR(expected.spriteSize, actual.spriteSize, kTolerance);
  EXPECT_EQ(expected.glowLayers, actual.glowLayers);
  EXPECT_NEAR(expected.glowStep, actual.glowStep, kTolerance);
  EXPECT_NEAR(expected.glowFirstAlpha, actual.glowFirstAlpha, kTolerance);
  for (std::size_t n = 0; n < expected.emitters.size(); ++n) {
    SCOPED_TRACE("emitter " + std::to_string(n));
    EXPECT_EQ(expected.emitters[n].kind, actual.emitters[n].kind);
    EXPECT_NEAR(expected.emitters[n].phase, actual.emitters[n].phase, kTolerance);
    EXPECT_NEAR(expected.emitters[n].height, actual.emitters[n].height, kTolerance);
  }
  for (std::size_t l = 0; l < expected.echoes.size(); ++l) {
    SCOPED_TRACE("echo " + std::to_string(l));
    EXPECT_NEAR(expected.echoes[l].start, actual.echoes[l].start, kTolerance);
    EXPECT_NEAR(expected.echoes[l].end, actual.echoes[l].end, kTolerance);
    EXPECT_NEAR(expected.echoes[l].speed, actual.echoes[l].speed, kTolerance);
    EXPECT_EQ(expected.echoes[l].copies, actual.echoes[l].copies);
  }
  EXPECT_EQ(expected.groups.firstLine, actual.groups.firstLine);
  EXPECT_EQ(expected.groups.lastLine, actual.groups.lastLine);
  EXPECT_EQ(expected.groups.groupCount, actual.groups.groupCount);
  EXPECT_NEAR(expected.groups.start, actual.groups.start, kTolerance);
  EXPECT_NEAR(expected.groups.end, actual.groups.end, kTolerance);
  EXPECT_NEAR(expected.groups.stagger, actual.groups.stagger, kTolerance);
  for (std::size_t g = 0; g < expected.groupDirections.size(); ++g) {
    EXPECT_EQ(expected.groupDirections[g], actual.groupDirections[g]) << "direction of group " << g;
  }
  for (std::size_t g = 0; g < expected.groupAngles.size(); ++g) {
    EXPECT_NEAR(expected.groupAngles[g], actual.groupAngles[g], kTolerance) << "angle of group " << g + 1;
  }
  for (std::size_t g = 0; g < expected.groupScales.size(); ++g) {
    EXPECT_NEAR(expected.groupScales[g], actual.groupScales[g], kTolerance) << "scale of group " << g + 1;
  }
}

SceneConfig Configured(const char* key, std::uint32_t time, std::uint32_t boxCount) {
  SceneConfig config;
  ConfigureScene(key, time, boxCount, config);
  return config;
}

const char* const kKeys[] = {
    "amsterdam_ANIM",     "apple_ANIM",         "arvore_ANIM",     "assembly_ANIM_1", "assembly_ANIM_2",
    "assembly_ANIM_3",    "assembly_ANIM_4",    "bairro_ANIM",     "cemiterio_ANIM",  "ceu_ANIM",
    "cratera_ANIM",       "demo_ANIM",          "estatua_ANIM",    "estrada_ANIM",    "everest_ANIM",
    "headphones_ANIM",    "inca_ANIM",          "limbic_ANIM",     "loop_ANIM",       "m_ANIM",
    "maestro_ANIM",       "man_ANIM",           "quilby_ANIM",     "mistico_ANIM",    "norton_ANIM",
    "pagemaker_ANIM",     "palacio_ANIM",       "piano_ANIM",      "pikatchoina_ANIM_1", "pikatchoina_ANIM_2",
    "postes_ANIM",        "praia_ANIM",         "pynho_ANIM",      "sala_ANIM",       "shoppings_ANIM",
    "shrooms_ANIM",       "smoking_ANIM",       "smoking_ANIM_1",  "smoking_ANIM_2",  "smoking_ANIM_3",
    "smoking_ANIM_4",     "smoking_ANIM_5",     "smoking_ANIM_6",  "smoking_ANIM_7",  "smoking_ANIM_8",
    "smoking_ANIM_9",     "smoking_ANIM_10",    "smoking_ANIM_11", "teclas_ANIM",     "vale_de_salgueiro_ANIM"};

// ---- every key against the independent table ----

class SceneConfigTable : public testing::TestWithParam<std::size_t> {};

TEST_P(SceneConfigTable, MatchesTheIndependentTable) {
  const ExpectedCase& expected = Cases().at(GetParam());
  SCOPED_TRACE(expected.key + " at " + std::to_string(expected.time) + " ms with " +
               std::to_string(expected.boxCount) + " boxes");
  EXPECT_EQ(expected.configuration, SceneConfigurationNumber(expected.key.c_str()));
  ExpectSameConfig(expected.config, Configured(expected.key.c_str(), expected.time, expected.boxCount));
}

std::string CaseName(const testing::TestParamInfo<std::size_t>& info) {
  const ExpectedCase& c = Cases().at(info.param);
  return c.key + "_" + std::to_string(c.time) + "ms";
}

std::vector<std::size_t> CaseIndices() {
  std::vector<std::size_t> indices;
  for (std::size_t i = 0; i < Cases().size(); ++i) indices.push_back(i);
  return indices;
}

INSTANTIATE_TEST_SUITE_P(EveryKey, SceneConfigTable, testing::ValuesIn(CaseIndices()), CaseName);

// The fixture covers every key of the table at two times, and the keys select 37 configurations
// with the shared ones where they belong.
TEST(SceneConfigKeys, FixtureCoversEveryKeyAndConfiguration) {
  std::set<std::string> keysInFixture;
  std::set<int> configurations;
  for (const ExpectedCase& c : Cases()) {
    keysInFixture.insert(c.key);
    configurations.insert(c.configuration);
  }
  for (const char* key : kKeys) EXPECT_EQ(1u, keysInFixture.count(key)) << key;
  EXPECT_EQ(std::size(kKeys), keysInFixture.size());
  EXPECT_EQ(37u, configurations.size());
  EXPECT_EQ(SceneConfigurationNumber("assembly_ANIM_1"), SceneConfigurationNumber("assembly_ANIM_4"));
  EXPECT_EQ(SceneConfigurationNumber("smoking_ANIM_1"), SceneConfigurationNumber("smoking_ANIM_11"));
  EXPECT_NE(SceneConfigurationNumber("smoking_ANIM"), SceneConfigurationNumber("smoking_ANIM_1"));
}

// Whole-text, case-sensitive matching: near misses select nothing.
TEST(SceneConfigKeys, OnlyExactKeysMatch) {
  for (const char* key : {"", "Amsterdam_ANIM", "amsterdam_anim", "amsterdam_ANIM ", " amsterdam_ANIM",
                          "amsterdam", "amsterdam_ANIM.ase", "smoking_ANIM_12", "smoking_ANIM_0", "assembly_ANIM"}) {
    EXPECT_EQ(0, SceneConfigurationNumber(key)) << '"' << key << '"';
  }
  EXPECT_EQ(0, SceneConfigurationNumber(nullptr));
  EXPECT_EQ(1, SceneConfigurationNumber("amsterdam_ANIM"));
  EXPECT_EQ(37, SceneConfigurationNumber("vale_de_salgueiro_ANIM"));
}

// ---- defaults and values left alone ----

// Without a key, or with one no row holds, a fresh configuration gets the per-frame defaults
// and nothing else.
TEST(SceneConfigDefaults, NoKeyOrUnknownKeyWritesOnlyTheDefaults) {
  SceneConfig expected;
  expected.spriteSize = 4.0;
  expected.glowLayers = 10;
  expected.glowStep = 0.035;
  expected.glowFirstAlpha = 0.25;
  for (const char* key : {static_cast<const char*>(nullptr), "", "nowhere_ANIM", "SMOKING_ANIM"}) {
    SCOPED_TRACE(key ? key : "(none)");
    const SceneConfig config = Configured(key, 2500, 20);
    ExpectSameConfig(expected, config);
    EXPECT_FALSE(config.GlowOn());
  }
}

// The defaults are reset every call; everything else a later call does not write keeps the
// value an earlier configuration gave it.
TEST(SceneConfigDefaults, DefaultsResetEveryFrameRecordsKept) {
  SceneConfig config;
  ConfigureScene("bairro_ANIM", 1000, 4, config);
  const SceneConfig bairro = config;
  ASSERT_EQ(0x12u, config.passFlags);
  ASSERT_EQ(5.0, config.spriteSize);

  ConfigureScene("nowhere_ANIM", 1000, 4, config);
  EXPECT_EQ(0u, config.passFlags);
  EXPECT_EQ(4.0, config.spriteSize);
  EXPECT_EQ(10u, config.glowLayers);
  EXPECT_EQ(0.035, config.glowStep);
  EXPECT_EQ(0.25, config.glowFirstAlpha);
  SceneConfig kept = bairro;
  kept.passFlags = 0;
  kept.spriteSize = 4.0;
  kept.glowLayers = 10;
  kept.glowStep = 0.035;
  kept.glowFirstAlpha = 0.25;
  ExpectSameConfig(kept, config);

  // A configuration that writes no glow or sprite size leaves them at the defaults, not at the
  // values of the previous frame.
  ConfigureScene("bairro_ANIM", 1000, 4, config);
  ConfigureScene("amsterdam_ANIM", 1000, 4, config);
  EXPECT_EQ(0x10u, config.passFlags);
  EXPECT_EQ(4.0, config.spriteSize);
  EXPECT_EQ(0.035, config.glowStep);
  EXPECT_EQ(0.25, config.glowFirstAlpha);
  EXPECT_EQ(bairro.emitters[2].height, config.emitters[2].height);
  EXPECT_EQ(bairro.emitters[1].kind, config.emitters[1].kind);
  EXPECT_EQ(7u, config.echoes[5].copies);  // amsterdam's own
}

// Fields a configuration marks with a dash keep their values: maestro writes kind and phase,
// pagemaker kind and height, praia's emitters 0 ... 11 kind and phase; inca groups 1 to 4 no
// direction.
TEST(SceneConfigDefaults, UnwrittenFieldsKeepTheirValues) {
  SceneConfig config;
  ConfigureScene("loop_ANIM", 4000, 5, config);  // kind 2, phase 0.1 n + 10, height 70
  ConfigureScene("maestro_ANIM", 4000, 5, config);
  for (std::uint32_t n = 0; n <= 5; ++n) {
    EXPECT_EQ(3, config.emitters[n].kind);
    EXPECT_EQ(15.5, config.emitters[n].phase);
    EXPECT_NEAR(70.0, config.emitters[n].height, kTolerance);
  }
  ConfigureScene("pagemaker_ANIM", 4000, 5, config);
  for (std::uint32_t n = 0; n <= 5; ++n) {
    EXPECT_EQ(4, config.emitters[n].kind);
    EXPECT_EQ(15.5, config.emitters[n].phase);
    EXPECT_EQ(-5.0, config.emitters[n].height);
  }
  ConfigureScene("praia_ANIM", 4000, 14, config);
  EXPECT_EQ(3, config.emitters[3].kind);
  EXPECT_EQ(5.0, config.emitters[3].phase);
  EXPECT_EQ(-5.0, config.emitters[3].height);  // pagemaker's
  EXPECT_EQ(0.0, config.emitters[7].height);   // never written
  EXPECT_EQ(20.0, config.emitters[13].height);

  ConfigureScene("vale_de_salgueiro_ANIM", 0, 0, config);  // odd groups true, even false
  ConfigureScene("inca_ANIM", 0, 0, config);
  EXPECT_TRUE(config.groupDirections[1]);
  EXPECT_FALSE(config.groupDirections[2]);
  EXPECT_TRUE(config.groupDirections[3]);
  EXPECT_FALSE(config.groupDirections[4]);
  EXPECT_TRUE(config.groupDirections[5]);
  EXPECT_TRUE(config.groupDirections[6]);
  EXPECT_EQ(1.7, config.groupScales[3]);
}

// "Every scale" of mistico: all 63 scale slots, not only its four groups.
TEST(SceneConfigDefaults, MisticoWritesEveryScale) {
  const SceneConfig config = Configured("mistico_ANIM", 5000, 0);
  for (double scale : config.groupScales) EXPECT_NEAR(0.4, scale, kTolerance);
}

// ---- examples of the configurations ----

TEST(SceneConfigExamples, FlagsZeroYetEmittersSet) {
  for (const char* key : {"pikatchoina_ANIM_2", "pagemaker_ANIM", "smoking_ANIM"}) {
    const SceneConfig config = Configured(key, 1500, 3);
    EXPECT_EQ(0u, config.passFlags) << key;
    EXPECT_FALSE(config.GlowOn()) << key;
  }
  EXPECT_EQ(0, Configured("pikatchoina_ANIM_2", 1500, 3).emitters[1].kind);
  EXPECT_EQ(4, Configured("pagemaker_ANIM", 1500, 3).emitters[1].kind);
  const SceneConfig smoking = Configured("smoking_ANIM", 1500, 3);
  EXPECT_EQ(3, smoking.emitters[1].kind);
  EXPECT_EQ(130.0, smoking.emitters[2].height);
  EXPECT_EQ(0, smoking.emitters[0].kind);
  EXPECT_EQ(0, smoking.emitters[3].kind);
  const SceneConfig shot = Configured("smoking_ANIM_1", 1500, 3);
  EXPECT_EQ(SceneConfig::kGlowEmitters, shot.passFlags);
  EXPECT_EQ(4, shot.emitters[3].kind);
  EXPECT_EQ(3.0, shot.emitters[3].phase);
}

TEST(SceneConfigExamples, CeuEverySixthEmitterMovesNothing) {
  const SceneConfig config = Configured("ceu_ANIM", 500, 20);
  for (std::uint32_t n = 0; n <= 20; ++n) {
    EXPECT_EQ(static_cast<std::int32_t>(n % 6), config.emitters[n].kind) << n;
    EXPECT_EQ(n == 10 ? 80.0 : 30.0, config.emitters[n].height) << n;
  }
  EXPECT_EQ(0, config.emitters[0].kind);
  EXPECT_EQ(0, config.emitters[6].kind);
  EXPECT_EQ(0, config.emitters[12].kind);
  EXPECT_EQ(0.0, config.emitters[21].height);
}

TEST(SceneConfigExamples, PynhoEchoStartsFollowTheWholeSecond) {
  const SceneConfig config = Configured("pynho_ANIM", 2500, 0);
  EXPECT_NEAR(2.2, config.echoes[1].start, kTolerance);
  EXPECT_NEAR(3.2, config.echoes[1].end, kTolerance);
  EXPECT_NEAR(2.25, config.echoes[2].start, kTolerance);
  EXPECT_NEAR(3.25, config.echoes[2].end, kTolerance);
  EXPECT_NEAR(2.56, config.echoes[3].start, kTolerance);
  EXPECT_TRUE(EchoActive(config.echoes[1], 2.5));
  EXPECT_TRUE(EchoActive(config.echoes[2], 2.5));
  EXPECT_FALSE(EchoActive(config.echoes[3], 2.5));
  // 2999 ms still reads second 2; 3000 ms moves the windows on.
  EXPECT_NEAR(2.2, Configured("pynho_ANIM", 2999, 0).echoes[1].start, kTolerance);
  EXPECT_NEAR(3.3, Configured("pynho_ANIM", 3000, 0).echoes[1].start, kTolerance);
}

TEST(SceneConfigExamples, PianoGlowStepStartsAtZero) {
  EXPECT_NEAR(0.0, Configured("piano_ANIM", 0, 0).glowStep, 1e-15);
  // Half a turn later (t / 15 = 180) the step is at its largest, 2 / 180.
  EXPECT_NEAR(2.0 / 180.0, Configured("piano_ANIM", 2700, 0).glowStep, kTolerance);
}

TEST(SceneConfigExamples, MAnimGroupAnglesAtTimeZero) {
  const SceneConfig config = Configured("m_ANIM", 0, 0);
  EXPECT_NEAR(28.5, config.groupAngles[0], kTolerance);
  EXPECT_NEAR(12.0, config.groupAngles[11], kTolerance);
  EXPECT_NEAR(30.0, config.groupAngles[14], kTolerance);
  EXPECT_NEAR(37.5, config.groupAngles[19], kTolerance);
  EXPECT_TRUE(config.groupDirections[12]);
  EXPECT_FALSE(config.groupDirections[13]);
  EXPECT_EQ(25u, config.groups.groupCount);
}

TEST(SceneConfigExamples, ArvoreFixedRangesWhateverTheBoxCount) {
  const SceneConfig ten = Configured("arvore_ANIM", 0, 10);
  for (std::uint32_t n = 0; n <= 24; ++n) EXPECT_EQ(2, ten.emitters[n].kind) << n;
  for (std::uint32_t n = 25; n < SceneConfig::kEmitterCount; ++n) EXPECT_EQ(0, ten.emitters[n].kind) << n;
  EXPECT_EQ(13.0, ten.emitters[12].phase);
  EXPECT_EQ(-80.0, ten.emitters[24].height);

  const SceneConfig thirty = Configured("arvore_ANIM", 0, 30);
  EXPECT_EQ(3, thirty.emitters[25].kind);
  EXPECT_EQ(3, thirty.emitters[30].kind);
  EXPECT_EQ(0, thirty.emitters[31].kind);
}

// Runs over every box stop at the last record, whatever box count the player passes.
TEST(SceneConfigExamples, EmitterRunsStayInsideTheTable) {
  for (std::uint32_t boxes : {255u, 256u, 1000u, std::numeric_limits<std::uint32_t>::max()}) {
    const SceneConfig config = Configured("smoking_ANIM_5", 0, boxes);
    EXPECT_EQ(4, config.emitters[255].kind) << boxes;
    EXPECT_EQ(255.0, config.emitters[255].phase) << boxes;
  }
  // Box count 0 still writes record 0.
  const SceneConfig none = Configured("loop_ANIM", 0, 0);
  EXPECT_EQ(2, none.emitters[0].kind);
  EXPECT_EQ(0, none.emitters[1].kind);
}

// ---- echo and group timing ----

TEST(SceneConfigTiming, EchoExample) {
  const EchoRecord echo{1.0, 2.0, 0.5, 4};
  EXPECT_TRUE(EchoActive(echo, 1.5));
  EXPECT_NEAR(1.05, EchoZoom(echo, 1.5), kTolerance);
  const double alphas[] = {0.5, 0.375, 0.25, 0.125};
  for (std::uint32_t i = 0; i < 4; ++i) EXPECT_NEAR(alphas[i], EchoAlpha(echo, 1.5, i), kTolerance) << i;
}

TEST(SceneConfigTiming, EchoWindow) {
  const EchoRecord echo{1.0, 2.0, 0.5, 4};
  EXPECT_FALSE(EchoActive(echo, 0.999));
  EXPECT_TRUE(EchoActive(echo, 1.0));
  EXPECT_TRUE(EchoActive(echo, 2.0));
  EXPECT_FALSE(EchoActive(echo, 2.001));
  EXPECT_NEAR(1.0, EchoZoom(echo, 1.0), kTolerance);
  EXPECT_NEAR(1.0, EchoAlpha(echo, 1.0, 0), kTolerance);
  EXPECT_NEAR(0.0, EchoAlpha(echo, 2.0, 0), kTolerance);
  // An unset record is never drawn, not even at time 0 where its window [0, 0] would hold.
  EXPECT_FALSE(EchoActive(EchoRecord{}, 0.0));
  // A window starting at 0 is drawn from time 0 on (amsterdam's lines 1 to 7).
  EXPECT_TRUE(EchoActive(Configured("amsterdam_ANIM", 0, 0).echoes[1], 0.0));
  // A zero-length window gives weight 0, not a number.
  EXPECT_EQ(0.0, EchoAlpha(EchoRecord{1.0, 1.0, 1.0, 2}, 1.0, 0));
}

TEST(SceneConfigTiming, GroupExample) {
  const GroupSettings groups{1, 5, 3, 0.0, 2.0, 0.45};
  EXPECT_NEAR(0.775, GroupAlpha(groups, 1, 0.9), kTolerance);
  // Group 2 has not started fading in yet at 0.9 s; group 1 fades in over one stagger.
  EXPECT_EQ(0.0, GroupAlpha(groups, 2, 0.9));
  EXPECT_NEAR((1.0 - 0.1 / 2.0) * (0.1 / 0.45), GroupAlpha(groups, 1, 0.55), kTolerance);
  // Past the end the weight is clamped to 0; a zero stagger gives a number.
  EXPECT_EQ(0.0, GroupAlpha(groups, 1, 3.0));
  EXPECT_EQ(0.0, GroupAlpha(GroupSettings{}, 1, 0.0));
}

}  // namespace
