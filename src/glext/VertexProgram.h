// The functions of GL_ARB_vertex_program, as one table filled from the driver.
//
// Every entry starts as a stub of its own: called before the "GL_ARB_vertex_program"
// descriptor's Init has fetched it, it prints
//   FATAL: Extension GL_ARB_vertex_program was not loaded or is not available.
//   => cannot use <name>.
// on standard output and ends the program with exit code -1. Init (glext/GLExtension.h) fetches
// the entries in the order of the list below through the platform's GL procedure lookup.
//
//   VertexProgram().glBindProgramARB(GL_VERTEX_PROGRAM_ARB, program);
#pragma once

#include <GL/gl.h>

// Return type, name and parameter types of every entry point, in the order Init fetches them.
#define ZEPH_VERTEX_PROGRAM_ENTRY_POINTS(X)                                                      \
  X(void, glVertexAttrib1dARB, (GLuint, GLdouble))                                               \
  X(void, glVertexAttrib1dvARB, (GLuint, const GLdouble*))                                       \
  X(void, glVertexAttrib1fARB, (GLuint, GLfloat))                                                \
  X(void, glVertexAttrib1fvARB, (GLuint, const GLfloat*))                                        \
  X(void, glVertexAttrib1sARB, (GLuint, GLshort))                                                \
  X(void, glVertexAttrib1svARB, (GLuint, const GLshort*))                                        \
  X(void, glVertexAttrib2dARB, (GLuint, GLdouble, GLdouble))                                     \
  X(void, glVertexAttrib2dvARB, (GLuint, const GLdouble*))                                       \
  X(void, glVertexAttrib2fARB, (GLuint, GLfloat, GLfloat))                                       \
  X(void, glVertexAttrib2fvARB, (GLuint, const GLfloat*))                                        \
  X(void, glVertexAttrib2sARB, (GLuint, GLshort, GLshort))                                       \
  X(void, glVertexAttrib2svARB, (GLuint, const GLshort*))                                        \
  X(void, glVertexAttrib3dARB, (GLuint, GLdouble, GLdouble, GLdouble))                           \
  X(void, glVertexAttrib3dvARB, (GLuint, const GLdouble*))                                       \
  X(void, glVertexAttrib3fARB, (GLuint, GLfloat, GLfloat, GLfloat))                              \
  X(void, glVertexAttrib3fvARB, (GLuint, const GLfloat*))                                        \
  X(void, glVertexAttrib3sARB, (GLuint, GLshort, GLshort, GLshort))                              \
  X(void, glVertexAttrib3svARB, (GLuint, const GLshort*))                                        \
  X(void, glVertexAttrib4NbvARB, (GLuint, const GLbyte*))                                        \
  X(void, glVertexAttrib4NivARB, (GLuint, const GLint*))                                         \
  X(void, glVertexAttrib4NsvARB, (GLuint, const GLshort*))                                       \
  X(void, glVertexAttrib4NubARB, (GLuint, GLubyte, GLubyte, GLubyte, GLubyte))                   \
  X(void, glVertexAttrib4NubvARB, (GLuint, const GLubyte*))                                      \
  X(void, glVertexAttrib4NuivARB, (GLuint, const GLuint*))                                       \
  X(void, glVertexAttrib4NusvARB, (GLuint, const GLushort*))                                     \
  X(void, glVertexAttrib4bvARB, (GLuint, const GLbyte*))                                         \
  X(void, glVertexAttrib4dARB, (GLuint, GLdouble, GLdouble, GLdouble, GLdouble))                 \
  X(void, glVertexAttrib4dvARB, (GLuint, const GLdouble*))                                       \
  X(void, glVertexAttrib4fARB, (GLuint, GLfloat, GLfloat, GLfloat, GLfloat))                     \
  X(void, glVertexAttrib4fvARB, (GLuint, const GLfloat*))                                        \
  X(void, glVertexAttrib4ivARB, (GLuint, const GLint*))                                          \
  X(void, glVertexAttrib4sARB, (GLuint, GLshort, GLshort, GLshort, GLshort))                     \
  X(void, glVertexAttrib4svARB, (GLuint, const GLshort*))                                        \
  X(void, glVertexAttrib4ubvARB, (GLuint, const GLubyte*))                                       \
  X(void, glVertexAttrib4uivARB, (GLuint, const GLuint*))                                        \
  X(void, glVertexAttrib4usvARB, (GLuint, const GLushort*))                                      \
  X(void, glVertexAttribPointerARB, (GLuint, GLint, GLenum, GLboolean, GLsizei, const void*))    \
  X(void, glEnableVertexAttribArrayARB, (GLuint))                                                \
  X(void, glDisableVertexAttribArrayARB, (GLuint))                                               \
  X(void, glProgramStringARB, (GLenum, GLenum, GLsizei, const void*))                            \
  X(void, glBindProgramARB, (GLenum, GLuint))                                                    \
  X(void, glDeleteProgramsARB, (GLsizei, const GLuint*))                                         \
  X(void, glGenProgramsARB, (GLsizei, GLuint*))                                                  \
  X(void, glProgramEnvParameter4dARB, (GLenum, GLuint, GLdouble, GLdouble, GLdouble, GLdouble))  \
  X(void, glProgramEnvParameter4dvARB, (GLenum, GLuint, const GLdouble*))                        \
  X(void, glProgramEnvParameter4fARB, (GLenum, GLuint, GLfloat, GLfloat, GLfloat, GLfloat))      \
  X(void, glProgramEnvParameter4fvARB, (GLenum, GLuint, const GLfloat*))                         \
  X(void, glProgramLocalParameter4dARB, (GLenum, GLuint, GLdouble, GLdouble, GLdouble, GLdouble)) \
  X(void, glProgramLocalParameter4dvARB, (GLenum, GLuint, const GLdouble*))                      \
  X(void, glProgramLocalParameter4fARB, (GLenum, GLuint, GLfloat, GLfloat, GLfloat, GLfloat))    \
  X(void, glProgramLocalParameter4fvARB, (GLenum, GLuint, const GLfloat*))                       \
  X(void, glGetProgramEnvParameterdvARB, (GLenum, GLuint, GLdouble*))                            \
  X(void, glGetProgramEnvParameterfvARB, (GLenum, GLuint, GLfloat*))                             \
  X(void, glGetProgramLocalParameterdvARB, (GLenum, GLuint, GLdouble*))                          \
  X(void, glGetProgramLocalParameterfvARB, (GLenum, GLuint, GLfloat*))                           \
  X(void, glGetProgramivARB, (GLenum, GLenum, GLint*))                                           \
  X(void, glGetProgramStringARB, (GLenum, GLenum, void*))                                        \
  X(void, glGetVertexAttribdvARB, (GLuint, GLenum, GLdouble*))                                   \
  X(void, glGetVertexAttribfvARB, (GLuint, GLenum, GLfloat*))                                    \
  X(void, glGetVertexAttribivARB, (GLuint, GLenum, GLint*))                                      \
  X(void, glGetVertexAttribPointervARB, (GLuint, GLenum, void**))                                \
  X(GLboolean, glIsProgramARB, (GLuint))

// The struct has data members for the entries and no constructor, so VertexProgram.cpp can fill it
// from a plain list of stub addresses before start-up code runs. That list, the stubs and the rows
// used for access by position are expanded from the same macro as the members here, which keeps
// their order identical. A new entry point therefore needs one line in the macro and a new kCount;
// a constructor added here would break the initialiser.
struct VertexProgramEntryPoints {
// Makes one typed function pointer per entry: X(void, glBindProgramARB, (GLenum, GLuint)) becomes
// void (APIENTRY* glBindProgramARB)(GLenum, GLuint). APIENTRY sits inside the parentheses because
// the calling convention belongs to the pointed-to function, and it must match that of the stubs
// and the driver. The parameter list brings its own parentheses, so its commas do not split the
// macro argument. The semicolon is part of this macro since the list puts nothing between its
// entries.
#define ZEPH_ENTRY_POINT_FIELD(result, name, parameters) result(APIENTRY* name) parameters;
  // Members come out in list order, so position 0 is glVertexAttrib1dARB, 40 is glBindProgramARB
  // and 61 is glIsProgramARB. Moving a line in the list changes these positions and the order of
  // fetching together.
  ZEPH_VERTEX_PROGRAM_ENTRY_POINTS(ZEPH_ENTRY_POINT_FIELD)
#undef ZEPH_ENTRY_POINT_FIELD

  // The entries by position, in fetch order, as untyped function pointers.
  using Proc = void (*)();
  // Must equal the number of lines in the list; a static_assert in VertexProgram.cpp compares it
  // with the row table and stops the build if they differ. It is also the bound for the three
  // functions below, so the valid positions are 0 to 61.
  static constexpr int kCount = 62;
  // The name is the macro argument turned into text, the same string that Init hands to the
  // platform's lookup, so the spelling in the list has to be the driver's exactly. A negative
  // position, or one from kCount up, gives nullptr.
  static const char* Name(int index);
  // Needs no table, as the stubs are fixed functions. An entry for which Get and Stub agree holds
  // no driver function, and calling it ends the program. Init also puts the stub back into the
  // entry it fails on: if position 10 is missing, 0 to 9 hold driver functions, 10 holds its stub,
  // and 11 onwards keep what they had. Out of range gives nullptr.
  static Proc Stub(int index);  // the stub the entry starts with
  // Reads what this table holds at the moment, stub or driver function, or nullptr out of range.
  // The result has lost its parameter types and is fit for comparing or storing; cast it back to
  // the member's own type before calling it, since a call through Proc has undefined behaviour.
  // Code that knows the entry by name should use the typed member instead.
  Proc Get(int index) const;
};

// The program's table. Only the "GL_ARB_vertex_program" descriptor's Init writes it.
const VertexProgramEntryPoints& VertexProgram();
