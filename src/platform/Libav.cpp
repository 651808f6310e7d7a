/*
 * Fills a table of FFmpeg function pointers through dlopen and dlsym. Av() runs Load() on its
 * first call and hands out the same table afterwards; Load() opens the four libraries, then
 * resolves every listed name in them. A failure throws and leaves the table unset, so the next
 * call to Av() runs Load() again.
 */
#include "platform/Libav.h"

#include <dlfcn.h>

#include <string>

#include "base/Error.h"

namespace {

#define ZEPH_STRING(x) #x
// Going through ZEPH_STRING expands major first: 58 gives "libavutil.so.58", where #major here
// would give the macro's name.
#define ZEPH_SONAME(name, major) "lib" name ".so." ZEPH_STRING(major)

struct Library {
  const char* soname;
  void* handle = nullptr;
};

// In the order they need each other.
struct Libraries {
  Library avutil{ZEPH_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR)};
  Library swscale{ZEPH_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR)};
  Library avcodec{ZEPH_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR)};
  Library avformat{ZEPH_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR)};
};

[[noreturn]] void CannotLoad(const char* soname) {
  const char* reason = dlerror();
  throw Error("VideoWriter: FFmpeg cannot be loaded.", soname, reason ? reason : "");
}

void Open(Library& library) {
  // A retry after a failure keeps the handles already opened.
  if (library.handle) return;
  library.handle = dlopen(library.soname, RTLD_NOW | RTLD_LOCAL);
  if (!library.handle) CannotLoad(library.soname);
}

LibavFunctions Load() {
  // The libraries stay loaded once opened (the functions are kept for the process's life).
  static Libraries libraries;
  Open(libraries.avutil);
  Open(libraries.swscale);
  Open(libraries.avcodec);
  Open(libraries.avformat);
  LibavFunctions f;
#define ZEPH_LIBAV_RESOLVE(library, name)                                   \
  f.name = reinterpret_cast<decltype(f.name)>(dlsym(libraries.library.handle, #name)); \
  if (!f.name) CannotLoad(libraries.library.soname);
  ZEPH_LIBAV_FUNCTIONS(ZEPH_LIBAV_RESOLVE)
#undef ZEPH_LIBAV_RESOLVE
  return f;
}

}  // namespace

const LibavFunctions& Av() {
  static const LibavFunctions functions = Load();
  return functions;
}
