#include "glext/GLExtension.h"

#include <GL/gl.h>

#include <cstring>

namespace {

// Zero before any start-up code runs, whichever registration comes first.
ExtensionRegistry* g_registry = nullptr;

// The program's descriptors. Programs refer to the registry, which keeps this file, and so the
// registrations below, in them.
TextureRectangleExtension g_textureRectangle(true);
VertexProgramExtension g_vertexProgram(true);

GLExtension* Named(GLExtension& descriptor, const char* name) {
  descriptor.name = name;
  return &descriptor;
}

const bool g_registered = [] {
  RegisterExtension(Named(g_textureRectangle, "GL_NV_texture_rectangle"));
  RegisterExtension(Named(g_vertexProgram, "GL_ARB_vertex_program"));
  return true;
}();

}  // namespace

void RegisterExtension(GLExtension* descriptor) {
  // Lives until the program ends, like the descriptors it points to.
  if (!g_registry) g_registry = new ExtensionRegistry;
  auto inserted = g_registry->emplace(descriptor->name, descriptor);
  if (inserted.second) return;
  GLExtension* earlier = inserted.first->second;
  descriptor->link = earlier;
  descriptor->requested = descriptor->requested || earlier->requested;
}

const ExtensionRegistry* RegisteredExtensions() { return g_registry; }

GLExtension* FindExtension(const std::string& name) {
  if (!g_registry) return nullptr;
  auto it = g_registry->find(name);
  return it == g_registry->end() ? nullptr : it->second;
}

bool TextureRectangleExtension::Init() {
  // No context current: no extension string, and nothing is available.
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  return extensions && std::strstr(extensions, "GL_NV_texture_rectangle");
}
