// F4 and the menu: the scope of the current frame saved as "<window name>-NN.jpg" in the
// current folder (where the player also finds its pack), under the first free number. The
// picture is written through the safe writer: a failed save leaves no file and says why in the
// status message (and on standard error) instead of naming a file that is not there.
#include <FreeImage.h>
#include <GL/gl.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "base/Error.h"
#include "host/Screenshot.h"
#include "host/System.h"
#include "resources/PictureFile.h"
#include "timeline/Timeline.h"

#ifndef GL_BGR_EXT
#define GL_BGR_EXT 0x80E0
#endif

namespace {

// Anything under the name takes it: a file, a folder, a link (even to nothing) or a FIFO, which
// opening to read would wait on.
bool Taken(const std::string& name) {
  struct stat info {};
  return ::lstat(name.c_str(), &info) == 0;
}

}  // namespace

std::string ScreenshotName(const std::string& base) {
  for (unsigned n = 1;; ++n) {
    char number[16];
    std::snprintf(number, sizeof number, "-%02u.jpg", n);
    const std::string name = base + number;
    if (!Taken(name)) return name;
  }
}

void System::TakeScreenshot() {
  const std::uint32_t w = timeline->GetScopeWidth();
  const std::uint32_t h = timeline->GetScopeHeight();
  FIBITMAP* image = FreeImage_Allocate(static_cast<int>(w), static_cast<int>(h), 24);

  // The frame once more, without the console and the status message, into the back buffer
  // (over a scaled full screen that is the program's own picture, not the screen).
  timeline->Frame(kFrameRender);

  // The scope is centred in the height it was last set for (the display mode's height unless
  // the window was given another size since).
  const std::uint32_t hostHeight = timeline->GetWindowHeight() ? timeline->GetWindowHeight()
                                                               : static_cast<std::uint32_t>(height);
  const std::uint32_t y = hostHeight >= h ? (hostHeight - h) >> 1 : 0;
  if (image) {
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, static_cast<GLint>(y), static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_BGR_EXT,
                 GL_UNSIGNED_BYTE, FreeImage_GetBits(image));
  }

  const std::string file = ScreenshotName(name);
  std::string failure;
  try {
    if (!image) throw Error("PictureFile: Cannot encode the picture.", file, "");
    SavePicture(file, image, FreeImage_GetFIFFromFilename(file.c_str()), JPEG_QUALITYSUPERB);
  } catch (const Error& e) {
    failure = Describe(e);
  }
  if (image) FreeImage_Unload(image);
  if (failure.empty()) {
    timeline->ShowMessageFormatted("Screenshot: %s", file.c_str());
  } else {
    timeline->ShowMessageFormatted("Screenshot failed: %s", failure.c_str());
    std::fprintf(stderr, "Screenshot failed: %s\n", failure.c_str());
  }
}
