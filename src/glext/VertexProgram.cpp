#include "glext/VertexProgram.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "glext/GLExtension.h"
#include "platform/Platform.h"

namespace {

using Proc = VertexProgramEntryPoints::Proc;

[[noreturn]] void CannotUse(const char* name) {
  std::fputs("FATAL: Extension GL_ARB_vertex_program was not loaded or is not available.\n", stdout);
  std::fflush(stdout);
  std::printf("=> cannot use %s.\n", name);
  std::fflush(stdout);
  std::exit(-1);
}

// One stub per entry point, each naming its own.
#define ZEPH_ENTRY_POINT_STUB(result, name, parameters) \
  result APIENTRY name##Stub parameters { CannotUse(#name); }
ZEPH_VERTEX_PROGRAM_ENTRY_POINTS(ZEPH_ENTRY_POINT_STUB)
#undef ZEPH_ENTRY_POINT_STUB

// Constant-initialised: the entries hold their stubs before any start-up code runs.
VertexProgramEntryPoints g_entryPoints = {
#define ZEPH_ENTRY_POINT_INIT(result, name, parameters) &name##Stub,
    ZEPH_VERTEX_PROGRAM_ENTRY_POINTS(ZEPH_ENTRY_POINT_INIT)
#undef ZEPH_ENTRY_POINT_INIT
};

// How to reach an entry by its position.
struct EntryPoint {
  const char* name;
  Proc stub;
  Proc (*get)(const VertexProgramEntryPoints& table);
  void (*set)(VertexProgramEntryPoints& table, Proc function);
};

const EntryPoint kEntryPoints[] = {
#define ZEPH_ENTRY_POINT_ROW(result, name, parameters)                                           \
  {#name, reinterpret_cast<Proc>(&name##Stub),                                                 \
   [](const VertexProgramEntryPoints& table) { return reinterpret_cast<Proc>(table.name); },   \
   [](VertexProgramEntryPoints& table, Proc function) {                                        \
     table.name = reinterpret_cast<decltype(VertexProgramEntryPoints::name)>(function);       \
   }},
    ZEPH_VERTEX_PROGRAM_ENTRY_POINTS(ZEPH_ENTRY_POINT_ROW)
#undef ZEPH_ENTRY_POINT_ROW
};
static_assert(sizeof(kEntryPoints) / sizeof(kEntryPoints[0]) == VertexProgramEntryPoints::kCount,
              "one row per entry point");

const EntryPoint* At(int index) {
  return index >= 0 && index < VertexProgramEntryPoints::kCount ? &kEntryPoints[index] : nullptr;
}

}  // namespace

const char* VertexProgramEntryPoints::Name(int index) {
  const EntryPoint* e = At(index);
  return e ? e->name : nullptr;
}

Proc VertexProgramEntryPoints::Stub(int index) {
  const EntryPoint* e = At(index);
  return e ? e->stub : nullptr;
}

Proc VertexProgramEntryPoints::Get(int index) const {
  const EntryPoint* e = At(index);
  return e ? e->get(*this) : nullptr;
}

const VertexProgramEntryPoints& VertexProgram() { return g_entryPoints; }

bool VertexProgramExtension::Init() {
  // Not listed (or no context current, so no list at all): noted, and the functions are
  // fetched all the same; the caller decides what to make of it.
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!extensions || !std::strstr(extensions, "GL_ARB_vertex_program")) unavailable = true;
  for (const EntryPoint& e : kEntryPoints) {
    void* function = Sys().GetGLProcAddress(e.name);
    if (!function) {
      // The entries after this one keep what they held.
      e.set(g_entryPoints, e.stub);
      return false;
    }
    e.set(g_entryPoints, reinterpret_cast<Proc>(function));
  }
  return true;
}
