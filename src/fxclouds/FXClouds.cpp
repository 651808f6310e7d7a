#include "fxclouds/FXClouds.h"

#include <FreeImage.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include "base/Error.h"
#include "fxclouds/CloudLayers.h"
#include "fxclouds/Noise.h"

namespace {

constexpr std::uint8_t kKeyKeypadMinus = 0x4A;
constexpr std::uint8_t kKeyKeypadPlus = 0x4E;

}  // namespace

void FXClouds::BitmapUnloader::operator()(FIBITMAP* dib) const {
  if (dib) FreeImage_Unload(dib);
}

FXClouds::FXClouds() {
  SetName("Clouds");
  SetLength(25.0);
  SetModeCount(0);
  SetMode(0);
  FXClouds::Reset();
  noiseImage = CreateNoiseImage();
}

FXClouds::~FXClouds() = default;

void FXClouds::Reset() {
  for (Layer& layer : layers) {
    layer.u.clear();
    layer.v.clear();
    layer.grid.reset();
  }
  noiseImage.reset();
  colourTrack.reset();
  // The GL texture itself is left alone: the context may already be gone.
  textureImage.reset();
  texture = 0;
  offsetY = -2.0f;
  offsetZ = -1.0f;
}

FXClouds::BitmapPtr FXClouds::CreateNoiseImage() {
  BitmapPtr image(FreeImage_Allocate(fxclouds::kNoiseImageSize, fxclouds::kNoiseImageSize, 8));
  if (image) {
    RGBQUAD* palette = FreeImage_GetPalette(image.get());
    for (int i = 0; i < 256; ++i) {
      palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
      palette[i].rgbReserved = 0;
    }
  }
  return image;
}

void FXClouds::GenerateNoiseImage(std::int32_t newInterpolation) {
  interpolation = newInterpolation;
  const fxclouds::NoiseImage pixels = fxclouds::GenerateNoiseImage(interpolation);
  if (!noiseImage) noiseImage = CreateNoiseImage();
  if (!noiseImage) return;
  // Row j of the noise is the j-th row FreeImage stores (its bottom row is stored first).
  for (int j = 0; j < fxclouds::kNoiseImageSize; ++j) {
    BYTE* row = FreeImage_GetScanLine(noiseImage.get(), j);
    for (int k = 0; k < fxclouds::kNoiseImageSize; ++k) row[k] = pixels[static_cast<std::size_t>(j * 32 + k)];
  }
}

void FXClouds::UploadTexture() {
  GLuint name = 0;
  glGenTextures(1, &name);
  texture = name;
  if (!textureImage) return;
  // 32 x 32: a power-of-two picture, so a repeating 2D texture, sent up as stored (bottom
  // row first, rows padded to 4 bytes).
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, 3, static_cast<GLsizei>(FreeImage_GetWidth(textureImage.get())),
               static_cast<GLsizei>(FreeImage_GetHeight(textureImage.get())), 0, GL_BGR, GL_UNSIGNED_BYTE,
               FreeImage_GetBits(textureImage.get()));
  glPopClientAttrib();
}

void FXClouds::Load(const char*) {
  GenerateNoiseImage(fxclouds::kCosineInterpolation);

  BitmapPtr converted(noiseImage ? FreeImage_ConvertTo24Bits(noiseImage.get()) : nullptr);
  if (!converted) throw Error("FXClouds: Error converting texture.");
  textureImage = std::move(converted);

  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
  // Linear filters and repeat wrapping are set on the clouds texture itself once it exists
  // (setting them now would change whatever other texture happens to be bound). The upload
  // then sets the environment to GL_MODULATE, as every texture upload does: the layers are
  // drawn as the texture's grey times the track colour.
  UploadTexture();

  for (std::uint32_t b = 0; b < fxclouds::kLayerCount; ++b) {
    const fxclouds::LayerShape& shape = fxclouds::kLayerShapes[b];
    Layer& layer = layers[b];
    layer.grid = std::make_unique<HeightGrid>(shape.cells, shape.cells, shape.x0, shape.x1, shape.y0, shape.y1);
    fxclouds::FillLayerCoordinates(shape.cells, layer.u, layer.v);
  }

  colourTrack = fxclouds::CreateColourTrack();
}

void FXClouds::SetStates() {
  glPolygonMode(GL_FRONT, GL_FILL);
  glEnable(GL_DEPTH_TEST);
  glClearDepth(1.0);
  glEnable(GL_CULL_FACE);
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
}

void FXClouds::SetProjection(std::uint32_t width, std::uint32_t height) {
  // Vertical field of view 70 degrees divided by the aspect ratio.
  const double aspect = static_cast<double>(width) / static_cast<double>(height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(1.2217304763960306 / aspect * 57.29577951308232, aspect, 1.0, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void FXClouds::Render(std::uint32_t time) {
  if (!colourTrack) return;  // nothing to draw before Load

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  gluLookAt(0, 0, 0, 0, 0, -1, 0, 1, 0);
  glBindTexture(GL_TEXTURE_2D, texture);

  const TrackFrame& colour = colourTrack->GetFrame(fxclouds::ColourFrame(time, colourTrack->GetFrameCount()));
  // Farthest layer first.
  for (std::uint32_t b = fxclouds::kLayerCount; b-- > 0;) {
    Layer& layer = layers[b];
    if (!layer.grid) continue;
    glPushMatrix();
    const fxclouds::LayerPosition p = fxclouds::LayerTranslation(time, b, offsetY, offsetZ);
    glTranslated(p.x, p.y, p.z);
    glColor4f(colour.value.x, colour.value.y, colour.value.z, fxclouds::LayerAlpha(alpha, b));
    layer.grid->DrawGrid(static_cast<double>(time), layer.u.data(), layer.v.data(), false);
    glPopMatrix();
  }

  glPopMatrix();
}

void FXClouds::OnKey(std::uint8_t key) {
  if (key == kKeyKeypadMinus)
    offsetZ -= 0.5f;
  else if (key == kKeyKeypadPlus)
    offsetZ += 0.5f;
}

const HeightGrid* FXClouds::GetLayerGrid(std::uint32_t b) const { return layers.at(b).grid.get(); }
