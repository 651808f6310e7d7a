// Descriptors of the OpenGL extensions effects may use, and the registry that holds them.
//
// Every descriptor is an object of static storage, registered by name during the program's
// start-up (before main): "GL_NV_texture_rectangle" and "GL_ARB_vertex_program". The registry
// is made by the first registration, so it does not matter which start-up code runs first.
// `Init` needs a current OpenGL context; the program itself never calls it.
#pragma once

#include <map>
#include <string>

class GLExtension {
 public:
  explicit GLExtension(bool requested) : requested(requested) {}
  virtual ~GLExtension() = default;
  GLExtension(const GLExtension&) = delete;
  GLExtension& operator=(const GLExtension&) = delete;

  // Whether the extension can be used with the current context; the base form has nothing to
  // check and answers true.
  virtual bool Init() { return true; }

  std::string name = "[unknown]";  // set by the code that registers the descriptor
  bool requested;                  // given at construction; a later descriptor of the name inherits it
  bool unavailable = false;        // set by Init when the driver does not list the extension
  GLExtension* link = nullptr;     // the descriptor registered earlier under the same name
};

// Extension name -> descriptor, in name order.
using ExtensionRegistry = std::map<std::string, GLExtension*>;

// Adds a descriptor under its name, making the registry first if there is none. A descriptor
// whose name is taken stays out: it is linked to the registered one and ORs that one's
// `requested` into its own.
void RegisterExtension(GLExtension* descriptor);
// The program's registry; nullptr while nothing has been registered.
const ExtensionRegistry* RegisteredExtensions();
// The descriptor registered under name, or nullptr.
GLExtension* FindExtension(const std::string& name);

// "GL_NV_texture_rectangle": Init answers whether the driver's extension string lists it.
class TextureRectangleExtension : public GLExtension {
 public:
  using GLExtension::GLExtension;
  bool Init() override;
};

// "GL_ARB_vertex_program": Init fills VertexProgramEntryPoints (glext/VertexProgram.h) from the
// driver. It sets `unavailable` when the extension string does not list the extension and goes
// on all the same; it answers false at the first function the driver does not have.
class VertexProgramExtension : public GLExtension {
 public:
  using GLExtension::GLExtension;
  bool Init() override;
};
