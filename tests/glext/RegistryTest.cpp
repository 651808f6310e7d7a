// The extension registry: what the program registers at start-up and in which order, a
// descriptor of this test program's own registered the same way, a second descriptor under a
// name already present, and the descriptors really being part of the programs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "glext/GLExtension.h"
#include "support/ScratchFiles.h"

namespace {

// Registered during this program's start-up too, from another file than the engine's own: the
// registry is there whichever registration runs first. Its name sorts between the engine's two.
GLExtension g_ownDescriptor(false);
const bool g_ownRegistered = [] {
  g_ownDescriptor.name = "GL_EXT_zeph_test";
  RegisterExtension(&g_ownDescriptor);
  return true;
}();

std::vector<std::string> Names() {
  std::vector<std::string> names;
  if (const ExtensionRegistry* registry = RegisteredExtensions())
    for (const auto& entry : *registry) names.push_back(entry.first);
  return names;
}

TEST(ExtensionRegistry, HoldsTheStartUpRegistrationsInNameOrder) {
  ASSERT_TRUE(g_ownRegistered);
  ASSERT_NE(RegisteredExtensions(), nullptr);
  EXPECT_EQ(Names(), (std::vector<std::string>{"GL_ARB_vertex_program", "GL_EXT_zeph_test", "GL_NV_texture_rectangle"}));
  for (const auto& entry : *RegisteredExtensions()) {
    SCOPED_TRACE(entry.first);
    EXPECT_EQ(entry.second->name, entry.first);
    EXPECT_EQ(entry.second->link, nullptr);
    EXPECT_FALSE(entry.second->unavailable);  // nothing ran Init in this process
  }
  EXPECT_TRUE(FindExtension("GL_NV_texture_rectangle")->requested);
  EXPECT_TRUE(FindExtension("GL_ARB_vertex_program")->requested);
  EXPECT_EQ(FindExtension("GL_EXT_zeph_test"), &g_ownDescriptor);
  EXPECT_FALSE(g_ownDescriptor.requested);
  EXPECT_EQ(FindExtension("GL_ARB_vertex_program_extra"), nullptr);
  EXPECT_EQ(FindExtension("gl_arb_vertex_program"), nullptr);  // names are exact
  // The engine's descriptors are of their own kinds.
  EXPECT_NE(dynamic_cast<VertexProgramExtension*>(FindExtension("GL_ARB_vertex_program")), nullptr);
  EXPECT_NE(dynamic_cast<TextureRectangleExtension*>(FindExtension("GL_NV_texture_rectangle")), nullptr);
}

TEST(ExtensionRegistry, ASecondDescriptorUnderAPresentNameIsLinkedAndLeftOut) {
  GLExtension* const first = FindExtension("GL_ARB_vertex_program");
  ASSERT_NE(first, nullptr);
  const std::vector<std::string> before = Names();

  // Static storage, as descriptors are: a registry that wrongly kept it would not point at a
  // dead object.
  static VertexProgramExtension second(false);
  second.name = "GL_ARB_vertex_program";
  RegisterExtension(&second);
  EXPECT_EQ(FindExtension("GL_ARB_vertex_program"), first);
  EXPECT_EQ(second.link, first);
  EXPECT_TRUE(second.requested);  // the first one's true ORed in
  EXPECT_TRUE(first->requested);
  EXPECT_EQ(first->link, nullptr);

  // A third links to the one in the registry too; an earlier false leaves a true alone.
  static GLExtension third(true);
  third.name = "GL_EXT_zeph_test";
  RegisterExtension(&third);
  EXPECT_EQ(third.link, &g_ownDescriptor);
  EXPECT_TRUE(third.requested);
  EXPECT_FALSE(g_ownDescriptor.requested);

  EXPECT_EQ(Names(), before);
}

TEST(GLExtension, StartsUnnamedAndTheBaseInitOnlyAnswersTrue) {
  GLExtension plain(false);
  EXPECT_EQ(plain.name, "[unknown]");
  EXPECT_FALSE(plain.unavailable);
  EXPECT_EQ(plain.link, nullptr);
  EXPECT_TRUE(plain.Init());
  EXPECT_EQ(plain.name, "[unknown]");
  EXPECT_FALSE(plain.unavailable);
  EXPECT_FALSE(plain.requested);
}

// A static library member that nothing refers to is left out of a program, and its start-up
// registrations with it: the players and the tool must carry the descriptors.
TEST(ExtensionRegistry, ThePlayersAndTheToolCarryTheDescriptors) {
  for (const char* program : {"zephview", "zephview-dev", "zephkit"}) {
    SCOPED_TRACE(program);
    const std::string image = zephtest::ReadText(std::string(ZEPH_BIN_DIR) + "/" + program);
    ASSERT_FALSE(image.empty());
    EXPECT_NE(image.find(std::string("GL_NV_texture_rectangle", sizeof "GL_NV_texture_rectangle")), std::string::npos);
  }
}

}  // namespace
