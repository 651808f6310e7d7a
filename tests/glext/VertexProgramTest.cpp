// The vertex-program entry points: every stub named after its entry and ending the program with
// -1, Init against lookups that lack one function (the first, the eleventh, the last) or none,
// a second Init over a filled table, Init with no context current, and Init on the real driver
// under the display, proven by drawing with a vertex program and reading the colour back.
//
// Everything that calls a stub or runs Init does so in a forked child, so the table of this
// process keeps its stubs and no test sees another's fetches.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "glext/ChildRun.h"
#include "glext/GLExtension.h"
#include "glext/VertexProgram.h"
#include "support/FakePlatform.h"
#include "support/GlContext.h"

namespace {

using glexttest::RunInChild;
using Proc = VertexProgramEntryPoints::Proc;
constexpr int kCount = VertexProgramEntryPoints::kCount;

// The published order in which Init fetches them.
const char* const kNames[kCount] = {
    "glVertexAttrib1dARB",           "glVertexAttrib1dvARB",           "glVertexAttrib1fARB",
    "glVertexAttrib1fvARB",          "glVertexAttrib1sARB",            "glVertexAttrib1svARB",
    "glVertexAttrib2dARB",           "glVertexAttrib2dvARB",           "glVertexAttrib2fARB",
    "glVertexAttrib2fvARB",          "glVertexAttrib2sARB",            "glVertexAttrib2svARB",
    "glVertexAttrib3dARB",           "glVertexAttrib3dvARB",           "glVertexAttrib3fARB",
    "glVertexAttrib3fvARB",          "glVertexAttrib3sARB",            "glVertexAttrib3svARB",
    "glVertexAttrib4NbvARB",         "glVertexAttrib4NivARB",          "glVertexAttrib4NsvARB",
    "glVertexAttrib4NubARB",         "glVertexAttrib4NubvARB",         "glVertexAttrib4NuivARB",
    "glVertexAttrib4NusvARB",        "glVertexAttrib4bvARB",           "glVertexAttrib4dARB",
    "glVertexAttrib4dvARB",          "glVertexAttrib4fARB",            "glVertexAttrib4fvARB",
    "glVertexAttrib4ivARB",          "glVertexAttrib4sARB",            "glVertexAttrib4svARB",
    "glVertexAttrib4ubvARB",         "glVertexAttrib4uivARB",          "glVertexAttrib4usvARB",
    "glVertexAttribPointerARB",      "glEnableVertexAttribArrayARB",   "glDisableVertexAttribArrayARB",
    "glProgramStringARB",            "glBindProgramARB",               "glDeleteProgramsARB",
    "glGenProgramsARB",              "glProgramEnvParameter4dARB",     "glProgramEnvParameter4dvARB",
    "glProgramEnvParameter4fARB",    "glProgramEnvParameter4fvARB",    "glProgramLocalParameter4dARB",
    "glProgramLocalParameter4dvARB", "glProgramLocalParameter4fARB",   "glProgramLocalParameter4fvARB",
    "glGetProgramEnvParameterdvARB", "glGetProgramEnvParameterfvARB",  "glGetProgramLocalParameterdvARB",
    "glGetProgramLocalParameterfvARB", "glGetProgramivARB",            "glGetProgramStringARB",
    "glGetVertexAttribdvARB",        "glGetVertexAttribfvARB",         "glGetVertexAttribivARB",
    "glGetVertexAttribPointervARB",  "glIsProgramARB",
};

std::string Fatal(const std::string& name) {
  return "FATAL: Extension GL_ARB_vertex_program was not loaded or is not available.\n=> cannot use " + name + ".\n";
}

// Calls a typed entry with zero / null arguments.
template <typename R, typename... A>
void CallWithZeros(R(APIENTRY* function)(A...)) {
  function(A{}...);
}

// Entry i called through its own typed field of the table, in the header's order.
const std::vector<void (*)()>& Callers() {
#define ZEPH_TEST_CALLER(result, name, parameters) [] { CallWithZeros(VertexProgram().name); },
  static const std::vector<void (*)()> callers = {ZEPH_VERTEX_PROGRAM_ENTRY_POINTS(ZEPH_TEST_CALLER)};
#undef ZEPH_TEST_CALLER
  return callers;
}

int IndexOf(const char* name) {
  for (int i = 0; i < kCount; ++i)
    if (std::strcmp(kNames[i], name) == 0) return i;
  return -1;
}

// Distinct fake addresses a lookup hands out (never called).
char g_driverA[kCount], g_driverB[kCount];

// What each entry of the table holds, one letter each: A or B a fake driver's function, S its
// own stub, ? anything else.
std::string States() {
  std::string s;
  for (int i = 0; i < kCount; ++i) {
    const Proc p = VertexProgram().Get(i);
    s += p == reinterpret_cast<Proc>(&g_driverA[i])   ? 'A'
         : p == reinterpret_cast<Proc>(&g_driverB[i]) ? 'B'
         : p == VertexProgramEntryPoints::Stub(i)     ? 'S'
                                                      : '?';
  }
  return s;
}

// A lookup with every function of one fake driver but `missing`; it records what was asked.
auto Lookup(char* driver, const char* missing, std::string* asked) {
  return [driver, missing, asked](const char* name) -> void* {
    *asked += std::string(name) + " ";
    const int i = IndexOf(name);
    if (i < 0 || (missing && std::strcmp(name, missing) == 0)) return nullptr;
    return &driver[i];
  };
}

GLExtension& VertexProgramDescriptor() { return *FindExtension("GL_ARB_vertex_program"); }

TEST(VertexProgramEntryPoints, NamesInFetchOrderAndAStubOfItsOwnEach) {
  for (int i = 0; i < kCount; ++i) {
    EXPECT_STREQ(VertexProgramEntryPoints::Name(i), kNames[i]) << i;
    // This process never ran Init: the table still holds the stubs.
    EXPECT_EQ(VertexProgram().Get(i), VertexProgramEntryPoints::Stub(i)) << kNames[i];
    for (int j = 0; j < i; ++j) EXPECT_NE(VertexProgramEntryPoints::Stub(i), VertexProgramEntryPoints::Stub(j));
  }
  EXPECT_EQ(VertexProgramEntryPoints::Name(kCount), nullptr);
  EXPECT_EQ(VertexProgramEntryPoints::Name(-1), nullptr);
  EXPECT_EQ(VertexProgramEntryPoints::Stub(kCount), nullptr);
  EXPECT_EQ(VertexProgram().Get(-1), nullptr);
}

TEST(VertexProgramEntryPoints, EveryEntryCalledBeforeInitNamesItselfAndEndsTheProgramWithMinusOne) {
  ASSERT_EQ(Callers().size(), static_cast<std::size_t>(kCount));
  for (int i = 0; i < kCount; ++i) {
    const glexttest::ChildRun run = RunInChild([i] {
      Callers()[i]();
      std::puts("returned");  // a stub never gets here
    });
    EXPECT_EQ(run.status, 255) << kNames[i];
    EXPECT_EQ(run.out, Fatal(kNames[i]));
    EXPECT_EQ(run.err, "");
  }
}

TEST(VertexProgramInit, StopsAtTheFirstFunctionTheDriverLacks) {
  const struct {
    const char* missing;  // nullptr: the driver has every function
    bool result;
    std::string states;
  } cases[] = {
      {nullptr, true, std::string(62, 'A')},
      {"glVertexAttrib1dARB", false, std::string(62, 'S')},
      // The eleventh: the first ten are the driver's, it and everything after still stubs.
      {"glVertexAttrib2sARB", false, std::string(10, 'A') + std::string(52, 'S')},
      {"glIsProgramARB", false, std::string(61, 'A') + "S"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing ? c.missing : "(none missing)");
    const glexttest::ChildRun run = RunInChild([&c] {
      FakePlatform fake;
      std::string asked;
      fake.glProcAddress = Lookup(g_driverA, c.missing, &asked);
      const bool result = VertexProgramDescriptor().Init();
      std::printf("result %d\nunavailable %d\nstates %s\nasked %s\n", result, VertexProgramDescriptor().unavailable,
                  States().c_str(), asked.c_str());
      // Calling the missing function afterwards ends the program with its own two lines.
      if (c.missing) Callers()[IndexOf(c.missing)]();
    });
    std::string asked;
    const int last = c.missing ? IndexOf(c.missing) : kCount - 1;
    for (int i = 0; i <= last; ++i) asked += std::string(kNames[i]) + " ";
    // No context is current in the child: there is no extension string, so the extension is
    // noted as unavailable and the functions are fetched all the same.
    const std::string report = "result " + std::to_string(c.result) + "\nunavailable 1\nstates " + c.states +
                               "\nasked " + asked + "\n";
    EXPECT_EQ(run.out, report + (c.missing ? Fatal(c.missing) : ""));
    EXPECT_EQ(run.status, c.missing ? 255 : 0);
  }
}

TEST(VertexProgramInit, ASecondInitThatFailsLeavesTheLaterEntriesAsTheyWere) {
  const glexttest::ChildRun run = RunInChild([] {
    FakePlatform fake;
    std::string asked;
    fake.glProcAddress = Lookup(g_driverA, nullptr, &asked);
    const bool first = VertexProgramDescriptor().Init();
    fake.glProcAddress = Lookup(g_driverB, "glVertexAttrib2sARB", &asked);
    const bool second = VertexProgramDescriptor().Init();
    std::printf("%d %d %s\n", first, second, States().c_str());
    Callers()[IndexOf("glVertexAttrib2sARB")]();
  });
  EXPECT_EQ(run.out, "1 0 " + std::string(10, 'B') + "S" + std::string(51, 'A') + "\n" + Fatal("glVertexAttrib2sARB"));
  EXPECT_EQ(run.status, 255);
}

// The real platform with no context current (as before the window exists): no function is
// handed out, nothing is read from a missing extension string, both descriptors answer false.
TEST(VertexProgramInit, WithNoContextCurrentEveryDescriptorFailsSafely) {
  const glexttest::ChildRun run = RunInChild([] {
    const bool vertexProgram = VertexProgramDescriptor().Init();
    const bool rectangle = FindExtension("GL_NV_texture_rectangle")->Init();
    std::printf("%d %d %d %s\n", vertexProgram, rectangle, VertexProgramDescriptor().unavailable, States().c_str());
  });
  EXPECT_EQ(run.out, "0 0 1 " + std::string(62, 'S') + "\n");
  EXPECT_EQ(run.status, 0);
}

// Draws a quad through a vertex program that colours it with program environment parameter 0.
const char kProgram[] =
    "!!ARBvp1.0\n"
    "PARAM mvp[4] = { state.matrix.mvp };\n"
    "DP4 result.position.x, mvp[0], vertex.position;\n"
    "DP4 result.position.y, mvp[1], vertex.position;\n"
    "DP4 result.position.z, mvp[2], vertex.position;\n"
    "DP4 result.position.w, mvp[3], vertex.position;\n"
    "MOV result.color, program.env[0];\n"
    "END\n";

constexpr GLenum kVertexProgram = 0x8620;       // GL_VERTEX_PROGRAM_ARB
constexpr GLenum kProgramFormatAscii = 0x8875;  // GL_PROGRAM_FORMAT_ASCII_ARB
constexpr GLenum kProgramLength = 0x8627;       // GL_PROGRAM_LENGTH_ARB

TEST(VertexProgramInit, OnTheRealDriverFillsEveryEntryWithWorkingFunctions) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X display (DISPLAY is not set)";
  const glexttest::ChildRun run = RunInChild([] {
    gltest::GlContext gl(64, 64);
    if (!gl.Ok()) {
      std::printf("no context: %s\n", gl.Why().c_str());
      return;
    }
    const bool rectangle = FindExtension("GL_NV_texture_rectangle")->Init();
    const bool vertexProgram = VertexProgramDescriptor().Init();
    std::printf("init %d %d unavailable %d states %s\n", rectangle, vertexProgram,
                VertexProgramDescriptor().unavailable, States().c_str());
    const VertexProgramEntryPoints& vp = VertexProgram();
    GLuint program = 0;
    vp.glGenProgramsARB(1, &program);
    vp.glBindProgramARB(kVertexProgram, program);
    vp.glProgramStringARB(kVertexProgram, kProgramFormatAscii, static_cast<GLsizei>(std::strlen(kProgram)), kProgram);
    GLint length = 0;
    vp.glGetProgramivARB(kVertexProgram, kProgramLength, &length);
    vp.glProgramEnvParameter4fARB(kVertexProgram, 0, 0.2f, 0.6f, 1.0f, 1.0f);
    GLfloat env[4] = {};
    vp.glGetProgramEnvParameterfvARB(kVertexProgram, 0, env);
    std::printf("program %d length %d env %.1f %.1f %.1f errors %u\n", vp.glIsProgramARB(program) == GL_TRUE,
                length, env[0], env[1], env[2], glGetError());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(kVertexProgram);
    glColor3f(1, 0, 0);  // the program's colour wins over this one
    glBegin(GL_QUADS);
    glVertex2f(-0.5f, -0.5f);
    glVertex2f(0.5f, -0.5f);
    glVertex2f(0.5f, 0.5f);
    glVertex2f(-0.5f, 0.5f);
    glEnd();
    glDisable(kVertexProgram);
    vp.glDeleteProgramsARB(1, &program);
    const gltest::Rgb inside = gl.Pixel(32, 32), outside = gl.Pixel(4, 4);
    std::printf("inside %s outside %s deleted %d\n", gltest::ToString(inside).c_str(),
                gltest::ToString(outside).c_str(), vp.glIsProgramARB(program) == GL_TRUE);
  });
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  if (run.out.rfind("no context", 0) == 0) GTEST_SKIP() << run.out;
  const std::string states(62, '?');  // every entry the driver's own, none a stub or a fake
  EXPECT_EQ(run.out, "init 1 1 unavailable 0 states " + states + "\nprogram 1 length " +
                         std::to_string(std::strlen(kProgram)) +
                         " env 0.2 0.6 1.0 errors 0\ninside (51,153,255) outside (0,0,0) deleted 0\n");
}

}  // namespace
