/*
 * Plays a wavelet-coded video as a textured square filling the view. Load reads all the coded
 * frames and builds a decoder and a bitmap of the video's size; Render picks a frame by time,
 * decodes it into the bitmap and uploads that. The texture name and the console are shared by all
 * instances, whereas video, decoder and bitmap belong to each one.
 */
#include "fxwavelet/FXWavelet.h"

#include <FreeImage.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include "base/Error.h"

namespace {

// The one texture name every Wavelet effect shows its frames with; each Load makes a new one.
GLuint g_texture = 0;
// Where the decoders write their size line.
std::FILE* g_console = stdout;

}  // namespace

namespace fxwavelet {

std::uint32_t FrameAt(std::uint32_t t, std::uint32_t frameCount) {
  // Guards the remainder below against a division by zero.
  if (frameCount == 0) return 0;
  // Extended precision, truncated toward zero, taken modulo 2^32.
  const long double frames = static_cast<long double>(t) * 0.001 * 29.95;
  const auto whole = static_cast<std::uint32_t>(static_cast<std::uint64_t>(frames));
  // At t = 1000, 29.95 frames have passed, cut to 29; a video of 10 frames then shows frame 9.
  return whole % frameCount;
}

double VideoSeconds(std::uint32_t frameCount) {
  // Multiplied as float and only then widened; 300 frames give about 10.017 seconds.
  return static_cast<double>(static_cast<float>(frameCount) * 0.033388983f);
}

}  // namespace fxwavelet

void FXWavelet::BitmapUnloader::operator()(FIBITMAP* dib) const {
  if (dib) FreeImage_Unload(dib);
}

FXWavelet::FXWavelet(const char* name, const char* parameter, Slacker* pack) : pack(pack) {
  SetName(name);
  SetModeCount(1);
  SetMode(1);
  // Stands only until Load sets the length from the video's frame count.
  SetLength(5.0);
  SetParameter(parameter);
}

FXWavelet::~FXWavelet() = default;

std::uint32_t FXWavelet::SharedTexture() { return g_texture; }

void FXWavelet::SetConsole(std::FILE* out) { g_console = out; }

// Render draws nothing after this until the next Load. The texture name is left alone, as it is
// shared.
void FXWavelet::Reset() {
  decoder.reset();
  frameImage.reset();
  video = DawVideo();
}

void FXWavelet::Load(const char* file) {
  const char* path = file ? file : GetParameter();
  // Read into a local, so that an error from the reader or the size check leaves the present
  // video, decoder and bitmap in place.
  DawVideo loaded = LoadDAW(path, pack);
  SetLength(fxwavelet::VideoSeconds(loaded.frameCount));

  GLint maxSide = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
  // If GL gives no answer maxSide stays 0 and the check is left out.
  if (maxSide > 0 && (loaded.width > static_cast<std::uint32_t>(maxSide) ||
                      loaded.height > static_cast<std::uint32_t>(maxSide)))
    throw Error("FXWavelet: Video larger than a texture.");

  video = std::move(loaded);
  frameImage.reset();
  decoder.reset();
  frameImage.reset(FreeImage_Allocate(static_cast<int>(video.width), static_cast<int>(video.height), 32));
  decoder = std::make_unique<Wavelet>(video.width, video.height);

  // Replaces the name for all instances; those loaded earlier bind the new one at their next
  // frame.
  glGenTextures(1, &g_texture);
  glBindTexture(GL_TEXTURE_2D, g_texture);
  // Null data only reserves the storage; the pixels come with Render.
  glTexImage2D(GL_TEXTURE_2D, 0, 4, static_cast<GLsizei>(video.width), static_cast<GLsizei>(video.height), 0,
               GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
}

void FXWavelet::SetStates() {
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
}

void FXWavelet::SetProjection(std::uint32_t, std::uint32_t) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void FXWavelet::Render(std::uint32_t time) {
  if (!decoder || video.frames.empty()) return;  // nothing to show before Load
  // Wraps at the number of frames really held, which keeps the index in bounds.
  const DawFrame& frame = video.frames[fxwavelet::FrameAt(time, static_cast<std::uint32_t>(video.frames.size()))];
  decoder->DecompressFrame(frame);
  // Passed on at every frame, so a later SetConsole also reaches decoders that already exist.
  decoder->SetConsole(g_console);
  decoder->InverseTransform();
  decoder->ToBitmap(frameImage.get());

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glBindTexture(GL_TEXTURE_2D, g_texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // The whole image is defined again with this video's size: the name is shared, and another
  // Wavelet effect may have loaded a video of another size into it since.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  // Rows of 32-bit pixels are whole multiples of 4 bytes. The other settings are zeroed so that
  // values left by other code cannot shift the upload, and the pop restores them.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, 4, static_cast<GLsizei>(video.width), static_cast<GLsizei>(video.height), 0,
               GL_BGRA, GL_UNSIGNED_BYTE, FreeImage_GetBits(frameImage.get()));
  glPopClientAttrib();

  glColor4f(1.0f, 1.0f, 1.0f, alpha);
  glBegin(GL_QUADS);
  // FreeImage stores the bottom row first, as GL expects, so the picture needs no flip.
  glTexCoord2f(0, 0);
  glVertex2f(0, 0);
  glTexCoord2f(1, 0);
  glVertex2f(1, 0);
  glTexCoord2f(1, 1);
  glVertex2f(1, 1);
  glTexCoord2f(0, 1);
  glVertex2f(0, 1);
  glEnd();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}
