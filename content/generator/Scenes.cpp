/*
 * Builds a set of animated 3D scenes in code, paints the pictures their materials use, and writes
 * both to an output folder. A table pairs each scene's name with a builder function; the builder
 * fills an ase::Scene with materials, meshes, lights, cameras and key tracks, and ase::WriteAse
 * turns that into the text of a scene file. Materials name a picture by its design, and the same
 * name later selects the paint function that draws the JPEG, so scenes and textures meet through
 * that string alone. Builders set the scene's last frame first, because the track helpers read it.
 * The tables never change after their first use, and noise comes from hashes of fixed seeds, so a
 * builder gives the same scene on each call.
 */
#include "Scenes.h"

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

#include "base/Error.h"
#include "platform/SafeWriter.h"
#include "resources/PictureFile.h"

namespace content {

// This folder and the next serve as name prefixes only; nothing here opens a file under them. They
// are joined to a name by plain concatenation, so the trailing backslash has to stay.
const char kSceneFolder[] = "C:\\Trabalho\\democode\\zephkit\\fxplayer\\qor\\";
const char kSceneMapFolder[] = "C:\\Trabalho\\democode\\zephkit\\fxplayer\\qor\\maps\\";

namespace {

using ase::Vec3;
constexpr double kPi = 3.14159265358979323846;
// Frames uses this rate to turn seconds into frame numbers. SceneCatalogue divides by the scene's
// own frameSpeed instead, so the two have to agree for its lengths in milliseconds to match the
// seconds given to the builders.
constexpr int kFps = 30;

Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(const Vec3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Right-handed: x cross y gives z. MeshBuilder::Triangle depends on this sense to tell which way a
// face looks.
Vec3 Cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A point turned about the x axis by angle radians.
Vec3 TurnX(const Vec3& p, double angle) {
  // A positive angle takes +y toward +z. By a quarter turn a ring lying flat in the x-z plane
  // comes to stand upright in the x-y plane, which is how Torus uses it.
  const double c = std::cos(angle), s = std::sin(angle);
  return {p.x, c * p.y - s * p.z, s * p.y + c * p.z};
}
// A point turned about the z axis.
Vec3 TurnZ(const Vec3& p, double angle) {
  // A positive angle takes +x toward +y, so quarter turns of (1, 0, 0) point right, up, left and
  // down as seen from +z.
  const double c = std::cos(angle), s = std::sin(angle);
  return {c * p.x - s * p.y, s * p.x + c * p.y, p.z};
}

// ---- pictures ----

struct Rgb {
  double r = 0, g = 0, b = 0;
};
// t is not clamped: outside 0 to 1 the result runs past either colour. SaveJpeg clamps the final
// channels, so painters may overshoot.
Rgb Mix(const Rgb& a, const Rgb& b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb Scale(const Rgb& a, double s) { return {a.r * s, a.g * s, a.b * s}; }
Rgb Add(const Rgb& a, const Rgb& b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
double Clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
// The edges may come in falling order, which turns the step round: Smooth(0.15, 0.0, x) is 1 at x
// = 0 and 0 from x = 0.15 on. Equal edges would divide by zero.
double Smooth(double e0, double e1, double x) {
  const double t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

double Hash(int x, int y, std::uint32_t seed) {
  // All arithmetic is on unsigned 32-bit values, where overflow wraps in a defined way. Negative
  // coordinates are therefore fine, and Towers passes them for blocks left of the avenue.
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                    seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  // The low 24 bits divided by 2^24 stay below 1, so a product such as pick * 5 cast to int is at
  // most 4.
  return (h & 0xFFFFFF) / 16777216.0;
}
// Value noise that wraps every `period` cells, so tiled textures have no seam.
double Noise(double x, double y, std::uint32_t seed, int period) {
  // floor, not a plain cast, because a cast rounds toward zero: x = -0.5 belongs to cell -1 with
  // fx = 0.5, where a cast would give cell 0 and a negative fraction.
  const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
  const double fx = x - xi, fy = y - yi;
  // These weights have zero slope at 0 and 1, so the noise passes from cell to cell without a
  // visible crease.
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  // C++ keeps the sign in %, so the period is added and the remainder taken again. With period 4,
  // cell -1 becomes 3 and cell 4 becomes 0, which makes opposite edges read the same lattice
  // values.
  auto h = [&](int i, int j) { return Hash(((i % period) + period) % period, ((j % period) + period) % period, seed); };
  const double a = h(xi, yi), b = h(xi + 1, yi), c = h(xi, yi + 1), d = h(xi + 1, yi + 1);
  const double top = a + (b - a) * sx, bottom = c + (d - c) * sx;
  return top + (bottom - top) * sy;
}
// Octaves of tiling noise over u, v in [0, 1], starting at `cells` cells across.
double Fbm(double u, double v, std::uint32_t seed, int cells, int octaves = 4) {
  double sum = 0, amp = 0.5, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    // Each octave gets its own seed, so the finer layers are not smaller copies of the first. The
    // wrap holds only for a whole run of u and v from 0 to 1; callers that scale one of them down
    // stretch the noise along that axis and give up its seamless join there.
    sum += amp * Noise(u * cells, v * cells, seed + i * 101, cells);
    norm += amp;
    // The cell count also serves as the wrap period, so both double together and each octave still
    // closes at the picture's edge: 4, 8, 16, 32 cells.
    cells *= 2;
    amp *= 0.5;
  }
  // Dividing by the sum of the weights (0.9375 for four octaves) brings the result back to [0, 1)
  // for whatever number of octaves, so thresholds in the painters keep their meaning.
  return sum / norm;
}

void SaveJpeg(const std::string& path, int size, const std::function<Rgb(double, double)>& paint) {
  // The deleter frees the bitmap on every way out, including an exception from paint or
  // SavePicture.
  std::unique_ptr<FIBITMAP, void (*)(FIBITMAP*)> dib(FreeImage_Allocate(size, size, 24), FreeImage_Unload);
  if (!dib) throw Error("generate: cannot allocate a picture");
  for (int y = 0; y < size; ++y) {
    BYTE* line = FreeImage_GetScanLine(dib.get(), size - 1 - y);  // bottom row first
    for (int x = 0; x < size; ++x) {
      // Sampled at pixel centres, so u and v never reach 0 or 1. At size 256 the largest u is
      // 255.5 / 256, and a painter's static_cast<int>(u * 8) is at most 7.
      const Rgb p = paint((x + 0.5) / size, (y + 0.5) / size);
      // Clamped before the cast, as a value over 255 would wrap to a dark byte. The FI_RGBA
      // constants pick the byte order FreeImage uses on the platform; three bytes per pixel match
      // the 24-bit bitmap.
      line[x * 3 + FI_RGBA_RED] = static_cast<BYTE>(std::lround(Clamp01(p.r) * 255));
      line[x * 3 + FI_RGBA_GREEN] = static_cast<BYTE>(std::lround(Clamp01(p.g) * 255));
      line[x * 3 + FI_RGBA_BLUE] = static_cast<BYTE>(std::lround(Clamp01(p.b) * 255));
    }
  }
  // FreeImage takes the JPEG quality in the low bits of the flags, so 88 is combined with the
  // option by OR.
  SavePicture(path, dib.get(), FIF_JPEG, 88 | JPEG_OPTIMIZE);
}

// The texture designs, by name. u runs left to right, v top to bottom.
struct TextureDesign {
  // The key that joins a design to its users: AddMaterial receives it, MapEntry and
  // TextureFileName build names from it. It has to be unique, since WriteSceneTexture paints the
  // first match.
  const char* name;
  // Width and height in pixels. Designs that scatter stars repeat this number inside their
  // painter, so change both together.
  int size;
  std::function<Rgb(double, double)> paint;
};

const std::vector<TextureDesign>& TextureDesigns() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. A misspelt design name in a scene is not caught here: it would only leave a material
  // pointing at a picture that is not written.
  static const std::vector<TextureDesign> designs = {
      // Farmland: a patchwork of fields in greens and golds, each ploughed in its own direction.
      {"fields", 256,
       [](double u, double v) {
         const int cells = 4;
         // Noise shifts the field borders by up to 0.15 of a cell either way, so they are not
         // straight. The noise itself wraps at the picture's edges, and so do the bent borders.
         const double gx = u * cells + 0.3 * (Fbm(u, v, 3, 4) - 0.5), gy = v * cells + 0.3 * (Fbm(u, v, 4, 4) - 0.5);
         // The shift can push gx below 0 or past 4, so the index is wrapped: floor(-0.1) = -1
         // becomes 3, the field on the opposite edge.
         const int cx = ((static_cast<int>(std::floor(gx)) % cells) + cells) % cells;
         const int cy = ((static_cast<int>(std::floor(gy)) % cells) + cells) % cells;
         const double pick = Hash(cx, cy, 11), angle = Hash(cx, cy, 12) * kPi;
         static const Rgb palette[] = {{0.36, 0.50, 0.16}, {0.70, 0.60, 0.25}, {0.45, 0.58, 0.22},
                                       {0.55, 0.40, 0.20}, {0.80, 0.70, 0.35}};
         // A pick of 0.62 gives 3.1 and so the fourth colour.
         const Rgb base = palette[static_cast<int>(pick * 5) % 5];
         const double furrow = 0.5 + 0.5 * std::sin((u * std::cos(angle) + v * std::sin(angle)) * 2 * kPi * 24);
         // The distance to the nearest field border, in cells. The blend below paints a dark
         // boundary that fades out over 0.04 of a cell, about 2.5 pixels.
         const double edge = std::min({gx - std::floor(gx), std::ceil(gx) - gx, gy - std::floor(gy), std::ceil(gy) - gy});
         Rgb p = Scale(base, 0.8 + 0.2 * furrow + 0.2 * (Fbm(u, v, 7, 16) - 0.5));
         return Mix(Rgb{0.20, 0.28, 0.10}, p, Smooth(0.0, 0.04, edge));
       }},
      // Silo walls: pale concrete in vertical ribs, streaked by rain, rust low down.
      {"concrete", 256,
       [](double u, double v) {
         // Sixteen whole waves across the width, so the ribs join up where the picture repeats.
         const double rib = 0.5 + 0.5 * std::cos(u * 2 * kPi * 16);
         // v is squeezed to a tenth: the noise has 32 cells across but only 3.2 down at its first
         // octave, which draws it out into long vertical streaks.
         const double streak = Fbm(u, v * 0.1, 21, 32, 3);
         Rgb p = Mix(Rgb{0.62, 0.60, 0.56}, Rgb{0.86, 0.84, 0.80}, rib * 0.5 + 0.3 * Fbm(u, v, 22, 8));
         p = Mix(p, Rgb{0.40, 0.38, 0.36}, Smooth(0.55, 0.8, streak) * 0.5);
         p = Mix(p, Rgb{0.55, 0.30, 0.15}, Smooth(0.7, 1.0, v) * 0.5 * Fbm(u, v, 23, 16));
         // v * 8 advances by 1/32 per pixel row, so the test holds for exactly one row in every
         // 32.
         if (std::fmod(v * 8, 1.0) < 0.03) p = Scale(p, 0.7);  // the rings of the pours
         return p;
       }},
      // Galvanised roof sheets: bluish metal with radial seams.
      {"roof", 256,
       [](double u, double v) {
         // The sine passes zero 24 times across the width; those places become the dark seams, at
         // three quarters of the sheet's brightness.
         const double seam = std::fabs(std::sin(u * kPi * 24));
         Rgb p = Mix(Rgb{0.45, 0.50, 0.56}, Rgb{0.80, 0.84, 0.88}, 0.4 + 0.4 * Fbm(u, v, 31, 8));
         return Scale(p, 0.75 + 0.25 * Smooth(0.0, 0.3, seam));
       }},
      // Office fronts: a dark grid of windows, some of them lit.
      {"facade", 256,
       [](double u, double v) {
         const int cols = 8, rows = 16;
         const double fx = u * cols, fy = v * rows;
         const int cx = static_cast<int>(fx), cy = static_cast<int>(fy);
         const double ex = fx - cx, ey = fy - cy;
         // The pane fills the middle 70 % of the cell's width and 60 % of its height; the rest is
         // wall.
         const bool glass = ex > 0.15 && ex < 0.85 && ey > 0.2 && ey < 0.8;
         if (!glass) return Mix(Rgb{0.22, 0.22, 0.26}, Rgb{0.35, 0.34, 0.38}, Fbm(u, v, 41, 16));
         // Hashed by cell and not by pixel, so a window is lit or dark as a whole. The threshold
         // leaves about 38 % of them lit, and a second seed gives each its own warmth.
         const double lit = Hash(cx, cy, 42);
         if (lit > 0.62) return Mix(Rgb{0.95, 0.75, 0.35}, Rgb{1.0, 0.95, 0.70}, Hash(cx, cy, 43));
         return Mix(Rgb{0.06, 0.10, 0.18}, Rgb{0.20, 0.30, 0.45}, 1 - ey);
       }},
      // Asphalt with lane marks on a square grid.
      {"asphalt", 256,
       [](double u, double v) {
         Rgb p = Scale(Rgb{0.20, 0.20, 0.22}, 0.8 + 0.4 * Fbm(u, v, 51, 32, 3));
         // Distance from the middle of one of four squares along each axis, so the marks run
         // through the middle of the squares and not along the picture's edge.
         const double du = std::fabs(std::fmod(u * 4, 1.0) - 0.5), dv = std::fabs(std::fmod(v * 4, 1.0) - 0.5);
         // A mark is two pixels wide. The second test cuts it into dashes: 32 periods in 256
         // pixels, four pixels on and four off.
         if ((du < 0.01 && std::fmod(v * 32, 1.0) < 0.5) || (dv < 0.01 && std::fmod(u * 32, 1.0) < 0.5))
           p = Rgb{0.85, 0.80, 0.50};
         return p;
       }},
      // Polished brass with fine brushing.
      {"brass", 256,
       [](double u, double v) {
         // u is squeezed to a twentieth, which leaves 3.2 cells across against 64 down: fine
         // horizontal streaks like brush marks.
         const double brush = Fbm(u * 0.05, v, 61, 64, 2);
         return Mix(Rgb{0.55, 0.38, 0.12}, Rgb{1.0, 0.85, 0.45}, 0.35 + 0.5 * brush + 0.15 * std::sin(v * kPi * 6));
       }},
      // A marble chequer floor.
      {"marble", 256,
       [](double u, double v) {
         // Eight squares each way is an even number, so the chequer also alternates correctly
         // across the edge when the picture is tiled.
         const bool dark = (static_cast<int>(u * 8) + static_cast<int>(v * 8)) % 2 == 1;
         // Veins lie where the sine crosses zero; the noise inside it bends what would otherwise
         // be straight diagonals.
         const double vein = std::fabs(std::sin((u + v) * 10 + Fbm(u, v, 71, 4) * 9));
         const Rgb base = dark ? Rgb{0.12, 0.10, 0.14} : Rgb{0.85, 0.82, 0.78};
         return Mix(base, dark ? Rgb{0.35, 0.30, 0.40} : Rgb{0.55, 0.52, 0.50}, Smooth(0.15, 0.0, vein) * 0.7);
       }},
      // A swirling hot plasma for the core of the gyroscope.
      {"plasma", 256,
       [](double u, double v) {
         // Three waves across and two down are whole numbers and the noise wraps, so the plasma
         // tiles. p lies within -2 to 2, and the blend factor 0.5 + 0.25 * p within 0 to 1.
         const double p = std::sin(u * 2 * kPi * 3 + Fbm(u, v, 81, 4) * 6) + std::sin(v * 2 * kPi * 2 + Fbm(u, v, 82, 4) * 5);
         return Mix(Rgb{0.9, 0.2, 0.05}, Rgb{1.0, 0.9, 0.4}, 0.5 + 0.25 * p);
       }},
      // A sky for the domes over the 3D scenes: blue above, hazy toward the horizon, clouds.
      {"sky", 256,
       [](double u, double v) {
         // The horizon is at v = 0 in this picture, since SkyDome gives its lowest ring v = 0.
         // Haze turns to full blue at v = 0.8.
         Rgb p = Mix(Rgb{0.85, 0.80, 0.75}, Rgb{0.25, 0.45, 0.80}, Smooth(0.0, 0.8, v));
         const double cloud = Fbm(u, v, 151, 4, 5);
         // Clouds cover at most 0.4 at the horizon and 0.9 at the far end, so they thin out into
         // the haze.
         return Mix(p, Rgb{1.0, 0.97, 0.95}, Smooth(0.5, 0.75, cloud) * (0.4 + 0.5 * v));
       }},
      // Night sky for the city: deep blue with a glow low down.
      {"nightsky", 256,
       [](double u, double v) {
         Rgb p = Mix(Rgb{0.45, 0.25, 0.35}, Rgb{0.03, 0.04, 0.12}, Smooth(0.0, 0.5, v));
         // Multiplying by the picture's size gives the pixel's own column and row, so a star is a
         // single pixel. About 0.6 % of the pixels pass, and the limit on v keeps them out of the
         // glow near the horizon.
         if (Hash(static_cast<int>(u * 256), static_cast<int>(v * 256), 161) > 0.994 && v > 0.3) p = Rgb{0.9, 0.9, 1};
         return p;
       }},
      // Backdrops of the production player's scenes (512 x 512, v = 0 at the top).
      // Night over a canal: gabled houses against a violet sky, their lights in the water.
      {"canal", 512,
       [](double u, double v) {
         Rgb p = Mix(Rgb{0.05, 0.03, 0.15}, Rgb{0.55, 0.25, 0.40}, Smooth(0.0, 0.6, v));
         if (Hash(static_cast<int>(u * 512), static_cast<int>(v * 512), 91) > 0.997 && v < 0.4) p = Rgb{1, 1, 0.9};
         // Nine houses across; the index seeds each one's height, wall tone and windows. hu is the
         // place within the house, from 0 to 1.
         const int house = static_cast<int>(u * 9);
         const double hu = u * 9 - house, top = 0.30 + 0.12 * Hash(house, 0, 92);
         // v grows downward, so the smallest value is the peak: the roof line is at top in the
         // middle of a house and 0.08 lower at both sides.
         const double gable = top + 0.08 * std::fabs(hu - 0.5) * 2;
         if (v > gable && v < 0.66) {
           p = Mix(Rgb{0.06, 0.04, 0.08}, Rgb{0.14, 0.08, 0.12}, Hash(house, 1, 93));
           const int wx = static_cast<int>(hu * 3), wy = static_cast<int>((v - top) * 30);
           // Three columns of windows a house. Multiplying the house by 7 leaves room for wx = 0
           // to 2, so no two columns share a hash. Inside the wall v is always greater than top,
           // hence the row number is never negative.
           if (std::fmod(hu * 3, 1.0) > 0.3 && std::fmod((v - top) * 30, 1.0) > 0.4 && Hash(house * 7 + wx, wy, 94) > 0.5)
             p = Rgb{1.0, 0.80, 0.40};
         }
         if (v >= 0.66) {
           // The inner sine bends the horizontal ripples along u; the noise below breaks them into
           // patches, so the reflection is uneven.
           const double ripple = 0.5 + 0.5 * std::sin(v * 260 + std::sin(u * 40) * 2);
           p = Mix(Rgb{0.04, 0.04, 0.10}, Rgb{0.60, 0.40, 0.30}, ripple * Fbm(u, v, 95, 8) * 0.5);
         }
         return p;
       }},
      // An orchard at sunset: warm sky, rows of round trees.
      {"orchard", 512,
       [](double u, double v) {
         Rgb p = Mix(Rgb{0.95, 0.55, 0.25}, Rgb{0.35, 0.10, 0.25}, Smooth(0.7, 0.0, v));
         const double sun = std::hypot(u - 0.3, (v - 0.5) * 1.2);
         p = Add(p, Scale(Rgb{1.0, 0.8, 0.4}, std::exp(-sun * 10)));
         for (int row = 0; row < 3; ++row) {
           // Later rows sit lower, have larger crowns and fewer trees (8, 6, then 4), and are
           // painted over the earlier ones, which reads as coming nearer.
           const double base = 0.62 + row * 0.12, r = 0.045 + row * 0.02;
           const double cu = u * (8 - row * 2);
           // The offset from the tree's middle is divided by the number of trees to bring it back
           // to picture widths; without this the crowns would not be round and the radius r would
           // mean something else in each row.
           const double du = (cu - std::floor(cu) - 0.5) / (8 - row * 2), dv = v - base;
           if (std::hypot(du, dv) < r || (v > base && v < 1.0 && std::fabs(du) < 0.006))
             p = Mix(Rgb{0.10, 0.12, 0.05}, Rgb{0.25, 0.18, 0.08}, row / 3.0);
         }
         return p;
       }},
      // A deep nebula, blue and magenta, for the limbic scene.
      {"nebula", 512,
       [](double u, double v) {
         const double n = Fbm(u, v, 101, 4, 5), m = Fbm(u, v, 102, 8, 4);
         Rgb p = Mix(Rgb{0.01, 0.01, 0.05}, Rgb{0.20, 0.05, 0.35}, Smooth(0.4, 0.8, n));
         p = Add(p, Scale(Rgb{0.05, 0.25, 0.45}, Smooth(0.5, 0.9, m)));
         // One hash per pixel again, here for a 512-pixel picture; about 0.4 % of the pixels
         // become stars.
         if (Hash(static_cast<int>(u * 512), static_cast<int>(v * 512), 103) > 0.996) p = Rgb{0.9, 0.9, 1.0};
         return p;
       }},
      // Silos at dusk: tall dark cylinders against an amber sky.
      {"dusk", 512,
       [](double u, double v) {
         // The power holds the violet longer and gathers the amber close to the horizon at v =
         // 0.75. Only sky and ground are painted here; QorSmoking adds the silos as panels in
         // front.
         Rgb p = Mix(Rgb{0.12, 0.06, 0.20}, Rgb{0.95, 0.50, 0.15}, std::pow(Clamp01(v / 0.75), 1.8));
         // Three times as many cells down as across flattens the clouds into bands. The factor is
         // a whole number, so the noise still wraps.
         p = Mix(p, Rgb{0.6, 0.3, 0.3}, Smooth(0.55, 0.8, Fbm(u, v * 3, 111, 4)) * 0.4 * (1 - v));
         if (v > 0.75) p = Mix(Rgb{0.10, 0.05, 0.03}, Rgb{0.22, 0.12, 0.05}, Fbm(u, v, 112, 16));
         return p;
       }},
      // A street at night: lamp-lit house fronts and a wet road.
      {"street", 512,
       [](double u, double v) {
         Rgb p = Mix(Rgb{0.02, 0.03, 0.08}, Rgb{0.10, 0.12, 0.25}, v);
         const int house = static_cast<int>(u * 5);
         const double top = 0.35 + 0.1 * Hash(house, 0, 121);
         if (v > top && v < 0.8) {
           p = Mix(Rgb{0.18, 0.12, 0.10}, Rgb{0.30, 0.22, 0.18}, Hash(house, 2, 122));
           // Fifteen columns over five houses make three a house. Rows are counted from the roof
           // line of the house, so windows keep the same distance from each roof.
           const double wu = std::fmod(u * 15, 1.0), wv = std::fmod((v - top) * 12, 1.0);
           if (wu > 0.3 && wu < 0.7 && wv > 0.3 && wv < 0.8)
             p = Hash(static_cast<int>(u * 15), static_cast<int>((v - top) * 12), 123) > 0.45 ? Rgb{0.95, 0.70, 0.35}
                                                                                        : Rgb{0.05, 0.05, 0.08};
         }
         // With u squeezed to a fifth the noise smears sideways, which gives the road its wet
         // streaks.
         if (v >= 0.8) p = Mix(Rgb{0.05, 0.05, 0.07}, Rgb{0.5, 0.35, 0.2}, Fbm(u * 0.2, v, 124, 32, 3) * 0.4);
         return p;
       }},
      // A studio: a spotlight cone on a dark curtain, for the headphones.
      {"studio", 512,
       [](double u, double v) {
         const double fold = 0.5 + 0.5 * std::sin(u * 2 * kPi * 14 + Fbm(u, v, 131, 4) * 3);
         Rgb p = Mix(Rgb{0.08, 0.02, 0.04}, Rgb{0.30, 0.06, 0.10}, fold);
         // Full light wherever u is within v * 0.25 of the middle, fading to none 0.35 further
         // out. The lit half width grows from 0 at the top to 0.25 at the bottom, which makes the
         // cone.
         const double cone = Smooth(0.35, 0.0, std::fabs(u - 0.5) - v * 0.25);
         return Add(Scale(p, 0.6), Scale(Rgb{0.9, 0.8, 0.6}, cone * 0.5));
       }},
      // A dark floor of faint blue lines running to the horizon: the scene the glow keeps.
      {"void", 512,
       [](double u, double v) {
         if (v < 0.55) return Rgb{0.01, 0.01, 0.03 + 0.04 * v};
         // depth runs from 0 at the horizon to 1 at the lower edge. Dividing by it draws the lines
         // together toward the horizon, and the added 0.05 avoids a division by zero there.
         const double depth = (v - 0.55) / 0.45, x = (u - 0.5) / (0.05 + depth);
         // The first term draws lines running away from the viewer, at whole values of x * 4; the
         // second draws cross lines from the reciprocal of depth, which crowd toward the horizon.
         // The stronger of the two wins, so crossings are not brighter.
         const double line = std::max(Smooth(0.06, 0.0, std::fabs(x * 4 - std::round(x * 4))),
                                      Smooth(0.08, 0.0, std::fabs(std::fmod(1 / (depth + 0.05), 1.0) - 0.5) * depth));
         return Mix(Rgb{0.01, 0.01, 0.04}, Rgb{0.10, 0.12, 0.35}, line * depth);
       }},
      // The picture the echoes grow about: a polaroid-like frame around a sunny field.
      {"photo", 256,
       [](double u, double v) {
         // The lower margin is 0.20 against 0.06 on the other sides, as on an instant photograph.
         if (u < 0.06 || u > 0.94 || v < 0.06 || v > 0.80) return Rgb{0.92, 0.90, 0.85};
         Rgb p = Mix(Rgb{0.35, 0.60, 0.95}, Rgb{0.85, 0.90, 1.0}, Clamp01(v / 0.45));
         if (v > 0.45 + 0.05 * std::sin(u * 9)) p = Mix(Rgb{0.30, 0.55, 0.15}, Rgb{0.75, 0.70, 0.25}, Fbm(u, v, 141, 8));
         const double sun = std::hypot(u - 0.7, v - 0.2);
         if (sun < 0.08) p = Rgb{1.0, 0.95, 0.7};
         return p;
       }},
  };
  return designs;
}

// The one place that spells a picture's name inside a scene. AddMaterial and SceneTextures both go
// through it, so the names always match.
std::string MapEntry(const std::string& design) { return std::string(kSceneMapFolder) + design + ".jpg"; }

// ---- meshes ----

// Triangles with texture corners; each face is turned to face away from a reference point
// (its outward side) so that culled scenes show the outside.
class MeshBuilder {
 public:
  // Returns the index that Triangle expects, counted from 0. Equal points are not merged: every
  // call adds a new vertex.
  int Vertex(const Vec3& p) {
    data.vertices.push_back(p);
    return static_cast<int>(data.vertices.size() - 1);
  }
  int Uv(double u, double v) {
    data.uvs.push_back({u, v});
    return static_cast<int>(data.uvs.size() - 1);
  }
  // A triangle of vertex and uv indices, flipped when its normal points toward `inside`.
  void Triangle(int a, int b, int c, int ta, int tb, int tc, const Vec3& inside) {
    // This reference points into the vector, so no vertex may be added while it is in use;
    // Triangle only appends to the face lists.
    const Vec3& A = data.vertices[a];
    const Vec3 n = Cross(data.vertices[b] - A, data.vertices[c] - A);
    const Vec3 centre = (A + data.vertices[b] + data.vertices[c]) * (1.0 / 3);
    // Only the sign counts. With inside at the origin, the corners (0,0,1), (0,1,1), (1,0,1) give
    // the normal (0,0,-1), which looks back at it, so two corners are exchanged and the normal
    // becomes +z. A result of 0 (a face without area, or inside lying in its plane) leaves the
    // order as given.
    if (Dot(n, centre - inside) < 0) {
      std::swap(b, c);
      // The texture corners have to follow their vertices, otherwise the picture would be twisted
      // on each flipped face.
      std::swap(tb, tc);
    }
    // faces and uvFaces run in parallel: entry i of one belongs to entry i of the other. Whoever
    // reorders corners later, as SkyDome does, has to treat both alike.
    data.faces.push_back({a, b, c});
    data.uvFaces.push_back({ta, tb, tc});
  }
  // A quad p0 p1 p2 p3 (around its edge) with uvs, as two triangles.
  void Quad(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, std::array<double, 8> uv,
            const Vec3& inside) {
    // Each quad adds four vertices of its own and shares none with its neighbours.
    const int a = Vertex(p0), b = Vertex(p1), c = Vertex(p2), d = Vertex(p3);
    const int ta = Uv(uv[0], uv[1]), tb = Uv(uv[2], uv[3]), tc = Uv(uv[4], uv[5]), td = Uv(uv[6], uv[7]);
    // The quad is split along p0 to p2, and each half decides its direction by itself, so callers
    // may list the corners either way round.
    Triangle(a, b, c, ta, tb, tc, inside);
    Triangle(a, c, d, ta, tc, td, inside);
  }
  // Open to callers, who adjust it after building: SkyDome turns the faces and Towers stretches
  // the uvs.
  ase::MeshData data;
};

// A grid of quads over a parametric surface: point(i / nu, j / nv) with uv (i / nu, j / nv)
// scaled, each face turned away from inside(u, v).
void Surface(MeshBuilder& m, int nu, int nv, const std::function<Vec3(double, double)>& point,
             const std::function<Vec3(double, double)>& inside, double uScale = 1, double vScale = 1) {
  // These hold the indices MeshBuilder handed out. They are not simply 0, 1, 2, because the mesh
  // may already contain other shapes.
  std::vector<int> verts, uvs;
  // Both ends are included, so a grid of nu by nv quads has (nu + 1) * (nv + 1) points. On a
  // closed shape the last column repeats the first one's position, which lets the texture run on
  // to uScale instead of jumping back to 0.
  for (int j = 0; j <= nv; ++j)
    for (int i = 0; i <= nu; ++i) {
      const double u = static_cast<double>(i) / nu, v = static_cast<double>(j) / nv;
      verts.push_back(m.Vertex(point(u, v)));
      uvs.push_back(m.Uv(u * uScale, v * vScale));
    }
  // A row is nu + 1 points long, not nu.
  auto at = [&](int i, int j) { return j * (nu + 1) + i; };
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      // The reference point is asked for at the middle of the quad, so it can follow a curved
      // shape such as a torus.
      const double u = (i + 0.5) / nu, v = (j + 0.5) / nv;
      const Vec3 in = inside(u, v);
      const int a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      m.Triangle(verts[a], verts[b], verts[c], uvs[a], uvs[b], uvs[c], in);
      m.Triangle(verts[a], verts[c], verts[d], uvs[a], uvs[c], uvs[d], in);
    }
}

// An upright cylinder (or cone when the radii differ) from base to base + height, with a top cap.
void Cylinder(MeshBuilder& m, const Vec3& base, double r0, double r1, double height, int segments,
              double uWrap = 1, bool cap = true) {
  // The middle of the axis lies below the cap, so the cap's triangles turn upward.
  const Vec3 axisMid = base + Vec3{0, height / 2, 0};
  Surface(
      m, segments, 1,
      [&](double u, double v) {
        // The radius goes linearly from r0 at the base to r1 at the top. The reference point is on
        // the axis at the same height, so the sides look outward.
        const double a = u * 2 * kPi, r = r0 + (r1 - r0) * v;
        return base + Vec3{r * std::cos(a), height * v, r * std::sin(a)};
      },
      [&](double, double v) { return base + Vec3{0, height * v, 0}; }, uWrap, 1);
  // A cone that ends in a point has nothing to close. The base is always left open.
  if (!cap || r1 <= 0) return;
  const Vec3 top = base + Vec3{0, height, 0};
  // The cap has its own vertices and shows a disc cut from the middle of the picture, apart from
  // the picture wrapped round the side.
  const int centre = m.Vertex(top), tc = m.Uv(0.5, 0.5);
  for (int i = 0; i < segments; ++i) {
    const double a0 = 2 * kPi * i / segments, a1 = 2 * kPi * (i + 1) / segments;
    const int p0 = m.Vertex(top + Vec3{r1 * std::cos(a0), 0, r1 * std::sin(a0)});
    const int p1 = m.Vertex(top + Vec3{r1 * std::cos(a1), 0, r1 * std::sin(a1)});
    const int t0 = m.Uv(0.5 + 0.5 * std::cos(a0), 0.5 + 0.5 * std::sin(a0));
    const int t1 = m.Uv(0.5 + 0.5 * std::cos(a1), 0.5 + 0.5 * std::sin(a1));
    m.Triangle(centre, p0, p1, tc, t0, t1, axisMid);
  }
}

// A sphere (latitudes from lat0 to lat1 radians, -pi/2 ... pi/2) about centre.
void Sphere(MeshBuilder& m, const Vec3& centre, double r, int segments, int rings, double lat0 = -kPi / 2,
            double lat1 = kPi / 2) {
  Surface(
      m, segments, rings,
      [&](double u, double v) {
        // Latitudes 0 to pi/2 give the upper half, open below, as used for the silo domes. At a
        // pole one row of points falls together, so one triangle of each quad there has
        // practically no area. The picture goes round twice.
        const double a = u * 2 * kPi, lat = lat0 + (lat1 - lat0) * v;
        return centre + Vec3{r * std::cos(lat) * std::cos(a), r * std::sin(lat), r * std::cos(lat) * std::sin(a)};
      },
      [&](double, double) { return centre; }, 2, 1);
}

// A torus about the y axis through centre, then turned by tiltX about x.
void Torus(MeshBuilder& m, const Vec3& centre, double major, double minor, int nu, int nv, double tiltX = 0) {
  Surface(
      m, nu, nv,
      [&](double u, double v) {
        const double a = u * 2 * kPi, b = v * 2 * kPi;
        // b runs round the tube and a round the ring. The tilt is applied before the shift to
        // centre, so the torus turns about its own middle.
        const Vec3 p{(major + minor * std::cos(b)) * std::cos(a), minor * std::sin(b),
                     (major + minor * std::cos(b)) * std::sin(a)};
        return centre + TurnX(p, tiltX);
      },
      [&](double u, double) {
        // The reference is the nearest point on the line inside the tube, tilted like the surface.
        // The torus's centre would not do: faces on the inner side of the ring would be turned the
        // wrong way.
        const double a = u * 2 * kPi;
        return centre + TurnX(Vec3{major * std::cos(a), 0, major * std::sin(a)}, tiltX);
      },
      4, 1);
}

// A box from its centre and half sizes, each side textured whole.
void Box(MeshBuilder& m, const Vec3& c, const Vec3& h, double tile = 1) {
  // Corners 0 to 3 lie at -z and 4 to 7 at +z, in the same order round.
  const Vec3 p[8] = {c + Vec3{-h.x, -h.y, -h.z}, c + Vec3{h.x, -h.y, -h.z}, c + Vec3{h.x, h.y, -h.z},
                     c + Vec3{-h.x, h.y, -h.z}, c + Vec3{-h.x, -h.y, h.z}, c + Vec3{h.x, -h.y, h.z},
                     c + Vec3{h.x, h.y, h.z},   c + Vec3{-h.x, h.y, h.z}};
  // Each row goes round the edge of one side; which way does not matter, since Triangle sorts that
  // out. The first two corners get v = tile and the last two v = 0, so the upright sides list
  // their lower edge first.
  const int sides[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7}, {1, 5, 6, 2}, {3, 2, 6, 7}, {4, 5, 1, 0}};
  for (const auto& s : sides)
    m.Quad(p[s[0]], p[s[1]], p[s[2]], p[s[3]], {0, tile, tile, tile, tile, 0, 0, 0}, c);
}

// A prism: the polygon outline (x, z about the centre, star-shaped) raised from base by height,
// with a roof.
void Prism(MeshBuilder& m, const Vec3& base, const std::vector<std::array<double, 2>>& outline, double height,
           double uWrap) {
  const std::size_t n = outline.size();
  const Vec3 mid = base + Vec3{0, height / 2, 0};
  // The length round the outline is needed before the first wall, so that each wall gets a share
  // of the picture in proportion to its width. For a square of side 10 and uWrap 2, the first wall
  // spans u = 0 to 0.5.
  double perimeter = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& a = outline[i];
    const auto& b = outline[(i + 1) % n];
    perimeter += std::hypot(b[0] - a[0], b[1] - a[1]);
  }
  double along = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& a = outline[i];
    const auto& b = outline[(i + 1) % n];
    const double next = along + std::hypot(b[0] - a[0], b[1] - a[1]);
    const double u0 = along / perimeter * uWrap, u1 = next / perimeter * uWrap;
    along = next;
    const Vec3 a0 = base + Vec3{a[0], 0, a[1]}, b0 = base + Vec3{b[0], 0, b[1]};
    const Vec3 up{0, height, 0};
    // Here v is 1 at the foot and 0 at the roof edge, the opposite of Panel.
    m.Quad(a0, b0, b0 + up, a0 + up, {u0, 1, u1, 1, u1, 0, u0, 0}, mid);
  }
  const Vec3 top = base + Vec3{0, height, 0};
  const int centre = m.Vertex(top), tc = m.Uv(0.5, 0.5);
  // A fan from the centre covers the roof, which works only while the centre sees every edge of
  // the outline; this is why it has to be star-shaped.
  for (std::size_t i = 0; i < n; ++i) {
    const auto& a = outline[i];
    const auto& b = outline[(i + 1) % n];
    const int pa = m.Vertex(top + Vec3{a[0], 0, a[1]}), pb = m.Vertex(top + Vec3{b[0], 0, b[1]});
    // Each slice of the roof shows the same small patch, 0.05 of the picture each way, instead of
    // a picture stretched over the whole roof.
    const int ta = m.Uv(0.5, 0.45), tb = m.Uv(0.55, 0.45);
    m.Triangle(centre, pa, pb, tc, ta, tb, mid);
  }
}

// A flat rectangle facing +z (toward a camera looking down -z), the whole picture on it.
void Panel(MeshBuilder& m, const Vec3& centre, double width, double height) {
  const double w = width / 2, h = height / 2;
  // The reference point behind the panel turns both triangles toward +z. v is 0 along the lower
  // edge and 1 along the upper.
  m.Quad(centre + Vec3{-w, -h, 0}, centre + Vec3{w, -h, 0}, centre + Vec3{w, h, 0}, centre + Vec3{-w, h, 0},
         {0, 0, 1, 0, 1, 1, 0, 1}, centre - Vec3{0, 0, 1});
}

// A small tetrahedron: the body of a marker object.
ase::MeshData Marker(const Vec3& c, double size = 0.5) {
  MeshBuilder m;
  // Four corners of a cube, no two of them joined by a cube edge, form a regular tetrahedron whose
  // middle is exactly c.
  const Vec3 p[4] = {c + Vec3{size, size, size}, c + Vec3{-size, -size, size}, c + Vec3{-size, size, -size},
                     c + Vec3{size, -size, -size}};
  // One texture corner serves all vertices, since markers are made without a material.
  const int t = m.Uv(0, 0);
  int v[4];
  for (int i = 0; i < 4; ++i) v[i] = m.Vertex(p[i]);
  const int faces[4][3] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
  for (const auto& f : faces) m.Triangle(v[f[0]], v[f[1]], v[f[2]], t, t, t, c);
  return m.data;
}

// ---- scene building helpers ----

// A dome over the scene, its faces turned inward, the sky picture wrapped round it (v = 0 at
// the horizon).
ase::MeshData SkyDome(double radius) {
  MeshBuilder m;
  // The centre is lowered by 0.15 of the radius and the dome begins 0.1 radians below its equator,
  // so the rim ends about a quarter of the radius below y = 0. For a radius of 500 that is y =
  // -125, well under the ground meshes.
  Sphere(m, {0, -radius * 0.15, 0}, radius, 24, 8, -0.1, kPi / 2);
  // Sphere has turned the faces outward; exchanging two corners turns them toward the viewer
  // inside. The uv faces get the same exchange, so the sky stays in place on them.
  for (auto& f : m.data.faces) std::swap(f[1], f[2]);
  for (auto& f : m.data.uvFaces) std::swap(f[1], f[2]);
  return m.data;
}


// Puts a mesh and its pivot together. The vertices are in world coordinates and not relative to
// pivot, so a caller builds the shape where it stands and passes the same place as pivot. A
// material of -1 means none; other values are indices returned by AddMaterial.
ase::Geometry MakeGeometry(const std::string& name, const Vec3& pivot, ase::MeshData mesh, int material,
                           ase::Colour wire = {0.6, 0.6, 0.6}) {
  ase::Geometry g;
  g.node.name = name;
  g.node.position = pivot;
  g.mesh = std::move(mesh);
  g.material = material;
  g.wire = wire;
  return g;
}

// Adds a material and returns its index, which the geometries store; materials must therefore not
// be removed or reordered afterwards. An empty design leaves the bitmap unset and the plain
// diffuse colour alone. Ambient is 0.3 of diffuse, so 0.8 gives 0.24.
int AddMaterial(ase::Scene& s, const std::string& name, const std::string& design, double tile = 1,
                ase::Colour diffuse = {0.8, 0.8, 0.8}) {
  ase::Material m;
  m.name = name;
  m.diffuse = diffuse;
  m.ambient = {diffuse.r * 0.3, diffuse.g * 0.3, diffuse.b * 0.3};
  if (!design.empty()) m.bitmap = MapEntry(design);
  m.uTiling = m.vTiling = tile;
  s.materials.push_back(m);
  return static_cast<int>(s.materials.size() - 1);
}

ase::Light MakeLight(const std::string& name, const Vec3& at, ase::Colour colour) {
  ase::Light l;
  l.node.name = name;
  l.node.position = at;
  l.colour = colour;
  return l;
}

// Makes a still camera; builders attach tracks to its eye and target afterwards. SceneCatalogue
// lists the name given here.
ase::Camera MakeCamera(const std::string& name, const Vec3& eye, const Vec3& target, double fov = 0.8) {
  ase::Camera c;
  c.name = name;
  c.eye.name = name;
  c.eye.position = eye;
  c.target.name = name + ".Target";
  c.target.position = target;
  c.fov = fov;
  return c;
}

// An animated camera orbits from its file position only for the viewer's mouse; placed level
// with its target, its base elevation is 0 and its up vector stays straight up while its
// tracks move it anywhere.
void Level(ase::Camera& c) { c.eye.position.y = c.target.position.y; }

// Takes the keys in the order given and does not sort them, so list the frames rising.
ase::VectorTrack Keys(ase::Controller controller, const std::vector<std::pair<int, Vec3>>& keys) {
  ase::VectorTrack t;
  t.controller = controller;
  for (const auto& [frame, value] : keys) {
    ase::VectorKey k;
    k.frame = frame;
    k.value = value;
    t.keys.push_back(k);
  }
  return t;
}

ase::VectorKey VectorKeyAt(int frame, const Vec3& value) {
  ase::VectorKey k;
  k.frame = frame;
  k.value = value;
  return k;
}

// A sampled track: one sample every `step` frames of f(frame) over the scene, the last frame
// included.
ase::VectorTrack Sampled(int lastFrame, int step, const std::function<Vec3(double)>& f) {
  ase::VectorTrack t;
  t.controller = ase::Controller::Sampled;
  for (int frame = 0;; frame += step) {
    // The last step is shortened to land on the final frame. With 360 frames and a step of 25 the
    // keys run 0, 25, ... 350, 359. The step has to be positive, or the loop never gets there.
    if (frame > lastFrame - 1) frame = lastFrame - 1;
    ase::VectorKey k;
    k.frame = frame;
    k.value = f(frame);
    t.keys.push_back(k);
    if (frame == lastFrame - 1) break;
  }
  return t;
}

// A steady spin about axis: a TCB key every `step` frames turning by the same angle.
ase::RotationTrack Spin(int lastFrame, int step, const Vec3& axis, double radiansPerFrame,
                        ase::Controller controller = ase::Controller::Tcb) {
  ase::RotationTrack t;
  t.controller = controller;
  int previous = 0;
  for (int frame = 0;; frame += step) {
    if (frame > lastFrame - 1) frame = lastFrame - 1;
    ase::RotationKey k;
    k.frame = frame;
    k.axis = axis;
    // The angle is the turn since the previous key and not the total, so the short last step must
    // turn less. The mill sails turn 3 degrees a frame: 45 degrees for each 15 frames, and 42 for
    // the last 14. The first key is the rest position.
    k.angle = frame == 0 ? 0.0 : radiansPerFrame * (frame - previous);
    previous = frame;
    t.keys.push_back(k);
    if (frame == lastFrame - 1) break;
  }
  return t;
}

// Rounds to the nearest frame, so a product a hair under a whole number does not lose one: 12
// seconds are 360 frames, numbered 0 to 359.
int Frames(double seconds) { return static_cast<int>(std::lround(seconds * kFps)); }

// ---- the Player scenes ----

// Farmland with three silos, a windmill (a group) turning its blades, a balloon drifting over.
ase::Scene SiloFields() {
  ase::Scene s;
  s.lastFrame = Frames(12);
  const int fields = AddMaterial(s, "Fields", "fields", 4);
  const int concrete = AddMaterial(s, "Concrete", "concrete", 1);
  const int roof = AddMaterial(s, "Roof", "roof", 1);
  const int brass = AddMaterial(s, "Brass", "brass", 1);
  const int white = AddMaterial(s, "Sailcloth", "", 1, {0.92, 0.90, 0.85});
  const int red = AddMaterial(s, "Balloon", "", 1, {0.85, 0.20, 0.12});

  // The ground's height at a point. The mesh and everything standing on it ask this same function,
  // so a change here moves the buildings along. The last term lets the land fall away from the
  // middle.
  auto height = [](double x, double z) {
    return 4.0 * std::sin(x * 0.035) * std::cos(z * 0.03) + 2.0 * std::sin((x + z) * 0.06) - 0.02 * std::hypot(x, z);
  };
  {
    MeshBuilder m;
    const double size = 240;
    Surface(
        m, 30, 30,
        [&](double u, double v) {
          const double x = (u - 0.5) * size, z = (v - 0.5) * size;
          return Vec3{x, height(x, z), z};
        },
        [&](double u, double v) {
          // Ten units under the surface, which makes the ground face upward.
          const double x = (u - 0.5) * size, z = (v - 0.5) * size;
          return Vec3{x, height(x, z) - 10, z};
        });
    s.meshes.push_back(MakeGeometry("Ground", {0, 0, 0}, m.data, fields, {0.4, 0.5, 0.2}));
  }
  const Vec3 siloAt[3] = {{-20, 0, -10}, {-4, 0, -16}, {10, 0, -8}};
  const double siloRadius[3] = {7, 8, 6}, siloHeight[3] = {34, 42, 28};
  for (int i = 0; i < 3; ++i) {
    // One unit below the ground at the silo's middle, so that no gap shows under the wall where
    // the land slopes.
    const Vec3 base = siloAt[i] + Vec3{0, height(siloAt[i].x, siloAt[i].z) - 1, 0};
    MeshBuilder wall, dome;
    // No cap, because the dome of the same radius and the same 24 segments closes the top and
    // meets the wall point for point.
    Cylinder(wall, base, siloRadius[i], siloRadius[i], siloHeight[i], 24, 2, false);
    Sphere(dome, base + Vec3{0, siloHeight[i], 0}, siloRadius[i], 24, 6, 0, kPi / 2);
    s.meshes.push_back(MakeGeometry("Silo0" + std::to_string(i + 1), base, wall.data, concrete));
    s.meshes.push_back(MakeGeometry("Dome0" + std::to_string(i + 1), base + Vec3{0, siloHeight[i], 0}, dome.data, roof));
  }
  // A beacon on the tallest silo, pulsing (a sampled scale track).
  {
    // Adds up the silo's sunken base, its wall, the dome's radius and the beacon's own radius of
    // 1.2, so the ball just rests on the dome. Index 1 is the tallest silo; choose another index
    // in all these terms together.
    const Vec3 at = siloAt[1] + Vec3{0, height(siloAt[1].x, siloAt[1].z) - 1 + siloHeight[1] + siloRadius[1] + 1.2, 0};
    MeshBuilder m;
    Sphere(m, at, 1.2, 12, 6);
    ase::Geometry g = MakeGeometry("Beacon", at, m.data, red, {1, 0.2, 0.1});
    g.node.scaleTrack = Sampled(s.lastFrame, 5, [](double f) {
      // The squared sine repeats every 30 frames, so the beacon swells once a second: factor 1 at
      // frame 0, 1.5 at frame 15, 1 again at frame 30.
      const double k = 1.0 + 0.5 * std::pow(std::sin(f / kFps * kPi), 2);
      return Vec3{k, k, k};
    });
    s.meshes.push_back(g);
  }
  // The windmill: a tapered tower and a hub with four sails, grouped; the sails turn (TCB).
  {
    ase::Group windmill;
    windmill.name = "Windmill";
    const Vec3 foot{34, height(34, 6) - 1, 6};
    windmill.helperPosition = foot;
    MeshBuilder tower;
    Cylinder(tower, foot, 4, 2.2, 26, 12, 1);
    windmill.meshes.push_back(MakeGeometry("MillTower", foot, tower.data, concrete));
    // Near the tower's top and moved forward in z, so the sails clear the wall. It is also the
    // pivot of the sails below.
    const Vec3 hub = foot + Vec3{0, 25, 3};
    MeshBuilder sails;
    Box(sails, hub, {1.2, 1.2, 1.2});
    for (int k = 0; k < 4; ++k) {
      const double a = k * kPi / 2;
      const Vec3 along = TurnZ(Vec3{1, 0, 0}, a), across = TurnZ(Vec3{0, 1, 0}, a);
      // A sail reaches from 2 to 16 units from the hub, one unit in front of it, and lies mostly
      // on one side of its arm: from -0.2 to 3.0 across.
      const Vec3 p0 = hub + along * 2 + across * -0.2 + Vec3{0, 0, 1}, p1 = hub + along * 16 + across * -0.2 + Vec3{0, 0, 1};
      const Vec3 q1 = p1 + across * 3.2, q0 = p0 + across * 3.2;
      // The same sheet is laid twice with reference points behind and in front, so one copy faces
      // forward and the other back. Without the second, culling would hide the sails from behind.
      sails.Quad(p0, p1, q1, q0, {0, 0, 1, 0, 1, 1, 0, 1}, hub - Vec3{0, 0, 5});
      sails.Quad(p0, q0, q1, p1, {0, 0, 1, 0, 1, 1, 0, 1}, hub + Vec3{0, 0, 5});
    }
    ase::Geometry g = MakeGeometry("MillSails", hub, sails.data, white);
    // A full turn every four seconds.
    g.node.rotationTrack = Spin(s.lastFrame, 15, {0, 0, 1}, 2 * kPi / (4.0 * kFps));
    windmill.meshes.push_back(g);
    s.groups.push_back(windmill);
  }
  // A balloon drifting across on a Bezier track.
  {
    const Vec3 start{-70, 40, 30};
    MeshBuilder m;
    Sphere(m, start + Vec3{0, 6, 0}, 6, 16, 10);
    Cylinder(m, start + Vec3{0, -3, 0}, 1.2, 1.4, 1.6, 8, 1);
    ase::Geometry g = MakeGeometry("Balloon", start, m.data, red, {0.9, 0.2, 0.1});
    // The first key repeats the pivot, so the balloon does not jump at frame 0. The Chase camera's
    // target below uses these same keys to hold the balloon in view; change both together.
    g.node.positionTrack = Keys(ase::Controller::Bezier, {{0, start},
                                                         {Frames(4), {-30, 52, 10}},
                                                         {Frames(8), {15, 48, 25}},
                                                         {s.lastFrame - 1, {60, 58, 5}}});
    s.meshes.push_back(g);
  }
  // Brass weathervane on the first dome, turning in gusts (sampled rotation).
  {
    const Vec3 at = siloAt[0] + Vec3{0, height(siloAt[0].x, siloAt[0].z) - 1 + siloHeight[0] + siloRadius[0], 0};
    MeshBuilder m;
    Cylinder(m, at, 0.25, 0.25, 4, 6, 1);
    Box(m, at + Vec3{1.5, 3.5, 0}, {2.2, 0.5, 0.12});
    ase::Geometry g = MakeGeometry("Vane", at, m.data, brass);
    g.node.rotationTrack.controller = ase::Controller::Sampled;
    for (int f = 0; f < s.lastFrame; f += 10) {
      ase::RotationKey k;
      k.frame = f;
      k.axis = {0, 1, 0};
      // Turns from key to key as in Spin, so the vane's heading is the running sum of these
      // swings. Being a sine, they cancel out over time and the vane does not wind up.
      k.angle = f == 0 ? 0 : 0.35 * std::sin(f * 0.07);
      g.node.rotationTrack.keys.push_back(k);
    }
    s.meshes.push_back(g);
  }
  s.meshes.push_back(MakeGeometry("Sky", {0, 0, 0}, SkyDome(500), AddMaterial(s, "Sky", "sky", 1, {1, 1, 1})));
  s.lights.push_back(MakeLight("Sun", {-120, 140, 160}, {1.0, 0.88, 0.70}));
  s.lights.push_back(MakeLight("Sky", {150, 80, -120}, {0.35, 0.45, 0.65}));

  // Cameras: a TCB fly-over, a sampled orbit about the silos, a Bezier chase of the balloon.
  ase::Camera fly = MakeCamera("Flyover", {-90, 30, 110}, {0, 18, -10});
  fly.eye.positionTrack = Keys(ase::Controller::Tcb, {{0, {-90, 30, 110}},
                                                     {Frames(4), {-20, 22, 70}},
                                                     {Frames(8), {50, 35, 60}},
                                                     {s.lastFrame - 1, {80, 60, -20}}});
  fly.target.positionTrack = Keys(ase::Controller::Tcb, {{0, {0, 18, -10}},
                                                        {Frames(6), {-5, 22, -12}},
                                                        {s.lastFrame - 1, {10, 15, 0}}});
  ase::Camera orbit = MakeCamera("Orbit", {0, 45, 90}, {-4, 20, -12});
  orbit.eye.positionTrack = Sampled(s.lastFrame, 6, [](double f) {
    // Starts on the +z side and covers 0.6 of a full circle in the 12 seconds. The circle's
    // centre, x = -4 and z = -12, is the camera's target, so the distance on the ground stays 90.
    const double a = kPi / 2 - f / (12.0 * kFps) * 2 * kPi * 0.6;
    return Vec3{-4 + 90 * std::cos(a), 45 + 10 * std::sin(f * 0.02), -12 + 90 * std::sin(a)};
  });
  ase::Camera chase = MakeCamera("Chase", {-100, 45, 70}, {-70, 40, 30});
  chase.eye.positionTrack = Keys(ase::Controller::Bezier, {{0, {-100, 45, 70}},
                                                          {Frames(6), {-40, 50, 60}},
                                                          {s.lastFrame - 1, {30, 55, 70}}});
  chase.target.positionTrack = Keys(ase::Controller::Bezier, {{0, {-70, 40, 30}},
                                                             {Frames(4), {-30, 52, 10}},
                                                             {Frames(8), {15, 48, 25}},
                                                             {s.lastFrame - 1, {60, 58, 5}}});
  // Changes the position stored in the file and leaves the tracks alone: Flyover's eye goes from y
  // = 30 down to 18, while its first key still says 30.
  for (ase::Camera* c : {&fly, &orbit, &chase}) Level(*c);
  s.cameras = {fly, orbit, chase};
  return s;
}

// A brass gyroscope on a marble floor: three rings turning on different axes about a pulsing
// core, three moons (a group) circling it.
ase::Scene Gyroscope() {
  ase::Scene s;
  s.lastFrame = Frames(10);
  const int marble = AddMaterial(s, "Marble", "marble", 2);
  const int brass = AddMaterial(s, "Brass", "brass", 1);
  const int plasma = AddMaterial(s, "Plasma", "plasma", 1, {1, 1, 1});
  const int sky = AddMaterial(s, "Night", "nightsky", 1, {1, 1, 1});
  const int moon = AddMaterial(s, "Moon", "", 1, {0.7, 0.75, 0.9});
  s.meshes.push_back(MakeGeometry("Sky", {0, 0, 0}, SkyDome(400), sky));
  {
    MeshBuilder m;
    Surface(
        m, 32, 6,
        [](double u, double v) {
          // A ring from radius 4 to 100. The hole in the middle is covered by the pedestal, whose
          // foot has a radius of 10, and spares the floor a fan of very thin triangles.
          const double a = u * 2 * kPi, r = 4 + 96 * v;
          return Vec3{r * std::cos(a), 0, r * std::sin(a)};
        },
        [](double, double) { return Vec3{0, -10, 0}; }, 4, 2);
    s.meshes.push_back(MakeGeometry("Floor", {0, 0, 0}, m.data, marble));
  }
  {
    MeshBuilder m;
    Cylinder(m, {0, 0, 0}, 10, 6, 8, 20, 1);
    Cylinder(m, {0, 8, 0}, 2, 2, 14, 10, 1);
    s.meshes.push_back(MakeGeometry("Pedestal", {0, 0, 0}, m.data, brass));
  }
  const Vec3 centre{0, 40, 0};
  {
    MeshBuilder m;
    Sphere(m, centre, 7, 20, 12);
    ase::Geometry g = MakeGeometry("Core", centre, m.data, plasma, {1, 0.5, 0.1});
    g.node.scaleTrack.controller = ase::Controller::Tcb;
    for (int f = 0; f < s.lastFrame; f += 15) {
      // Keys alternate between rest size and 1.35 every half second, so the core beats once a
      // second.
      const double k = f % 30 == 0 ? 1.0 : 1.35;
      g.node.scaleTrack.keys.push_back(VectorKeyAt(f, {k, k, k}));
    }
    s.meshes.push_back(g);
  }
  struct Ring {
    const char* name;
    double radius, tilt;
    Vec3 axis;
    double turnsPerSecond;
    ase::Controller controller;
  };
  // Each turning axis lies in the plane of its ring; a ring turned about its own symmetry axis
  // would seem to stand still. The radii are 7 apart with tubes 1.6 thick, so the rings pass each
  // other freely in any position, and the core at its largest (7 * 1.35) stays inside the inner
  // one.
  const Ring rings[] = {{"RingOuter", 30, kPi / 2, {0, 1, 0}, 0.15, ase::Controller::Tcb},
                        {"RingMiddle", 23, 0, {1, 0, 0}, 0.25, ase::Controller::Sampled},
                        {"RingInner", 16, kPi / 2, {1, 0, 0}, -0.4, ase::Controller::Tcb}};
  for (const Ring& r : rings) {
    MeshBuilder m;
    Torus(m, centre, r.radius, 1.6, 48, 8, r.tilt);
    ase::Geometry g = MakeGeometry(r.name, centre, m.data, brass);
    // TCB keys are interpolated between, so 15 frames apart is enough; the sampled ring gets a key
    // every 3 frames.
    g.node.rotationTrack = Spin(s.lastFrame, r.controller == ase::Controller::Tcb ? 15 : 3, r.axis,
                                r.turnsPerSecond * 2 * kPi / kFps, r.controller);
    s.meshes.push_back(g);
  }
  ase::Group moons;
  moons.name = "Moons";
  moons.helperPosition = centre;
  for (int i = 0; i < 3; ++i) {
    // The moons start a third of a circle apart. Each further one is wider out, slower and larger:
    // radii 44, 52 and 60, speeds 0.6, 0.45 and 0.3 radians a second.
    const double radius = 44 + 8 * i, phase = i * 2 * kPi / 3, speed = 0.6 - 0.15 * i, lift = 6 - 5 * i;
    auto at = [=](double f) {
      const double a = phase + f / kFps * speed;
      // The doubled angle lets a moon rise and sink twice in each round.
      return centre + Vec3{radius * std::cos(a), lift * std::sin(a * 2), radius * std::sin(a)};
    };
    MeshBuilder m;
    // The mesh, the pivot and the first sample all use at(0), so they agree at the start.
    Sphere(m, at(0), 3 + i, 14, 8);
    ase::Geometry g = MakeGeometry("Moon" + std::to_string(i + 1), at(0), m.data, moon, {0.7, 0.75, 0.9});
    g.node.positionTrack = Sampled(s.lastFrame, 3, at);
    moons.meshes.push_back(g);
  }
  s.groups.push_back(moons);
  s.lights.push_back(MakeLight("Key", {80, 120, 100}, {1.0, 0.9, 0.75}));
  s.lights.push_back(MakeLight("Rim", {-120, 60, -80}, {0.4, 0.5, 1.0}));
  s.lights.push_back(MakeLight("Glow", centre, {0.9, 0.5, 0.2}));

  // The last frame with a key. The fractions below are whole-number divisions: for 299 they give
  // 74, 149 and 224.
  const int last = s.lastFrame - 1;
  ase::Camera close = MakeCamera("Close", {0, 45, 95}, centre);
  close.eye.positionTrack = Keys(ase::Controller::Tcb, {{0, {0, 45, 95}},
                                                       {last / 4, {70, 55, 60}},
                                                       {last / 2, {85, 35, -30}},
                                                       {3 * last / 4, {20, 60, -85}},
                                                       {last, {-75, 45, -55}}});
  ase::Camera high = MakeCamera("High", {-60, 140, 120}, centre);
  high.eye.positionTrack = Keys(ase::Controller::Bezier, {{0, {-60, 140, 120}}, {last, {60, 110, 130}}});
  high.target.positionTrack = Keys(ase::Controller::Bezier, {{0, centre}, {last, centre + Vec3{0, -15, 0}}});
  ase::Camera sweep = MakeCamera("Sweep", {-150, 20, 20}, centre);
  sweep.eye.positionTrack = Sampled(s.lastFrame, 5, [](double f) {
    const double t = f / (10.0 * kFps);
    return Vec3{-150 + 260 * t, 15 + 30 * t, 30 + 60 * std::sin(t * kPi)};
  });
  for (ase::Camera* c : {&close, &high, &sweep}) Level(*c);
  s.cameras = {close, high, sweep};
  return s;
}

// A night city: towers of lit windows on a street grid, a tram running down the avenue, a
// halo ring (a group with its plinth) turning and breathing over the plaza.
ase::Scene Towers() {
  ase::Scene s;
  s.lastFrame = Frames(12);
  const int asphalt = AddMaterial(s, "Asphalt", "asphalt", 3);
  const int facade = AddMaterial(s, "Facade", "facade", 1, {1, 1, 1});
  const int concrete = AddMaterial(s, "Plinth", "concrete", 1);
  const int sky = AddMaterial(s, "Night", "nightsky", 1, {1, 1, 1});
  const int brass = AddMaterial(s, "Halo", "brass", 1);
  const int tram = AddMaterial(s, "Tram", "", 1, {0.9, 0.25, 0.2});
  s.meshes.push_back(MakeGeometry("Sky", {0, 0, 0}, SkyDome(600), sky));
  {
    MeshBuilder m;
    const double size = 320;
    Surface(
        m, 16, 16, [&](double u, double v) { return Vec3{(u - 0.5) * size, 0, (v - 0.5) * size}; },
        [](double, double) { return Vec3{0, -10, 0}; }, 1, 1);
    s.meshes.push_back(MakeGeometry("Streets", {0, 0, 0}, m.data, asphalt));
  }
  // Blocks 40 apart; the avenue along z at x = 0 and the plaza in the middle stay free.
  int tower = 0;
  for (int bx = -3; bx <= 3; ++bx)
    for (int bz = -3; bz <= 3; ++bz) {
      // Of the 49 places this drops the 7 on the avenue and 6 more beside the plaza, which leaves
      // 36 towers.
      if (bx == 0 || (std::abs(bx) <= 1 && std::abs(bz) <= 1)) continue;
      // Multiplying two hashes makes low towers common and high ones rare. The last term adds 15
      // in the middle row and nothing at the far ends, so the height lies between 20 and 125.
      const double h = 20 + 90 * Hash(bx + 7, bz + 7, 201) * Hash(bx, bz, 202) + 10 * (3 - std::abs(bz)) * 0.5;
      const int sides = 4 + 2 * static_cast<int>(Hash(bx, bz, 203) * 3);  // 4, 6 or 8
      // At most 14 against a spacing of 40, so at least 12 units of street stay between
      // neighbours.
      const double r = 11 + 3 * Hash(bx, bz, 204);
      std::vector<std::array<double, 2>> outline;
      for (int k = 0; k < sides; ++k) {
        // The half step turns a flat wall and not a corner toward the x axis.
        const double a = kPi / sides + 2 * kPi * k / sides;
        outline.push_back({r * std::cos(a), r * std::sin(a)});
      }
      MeshBuilder m;
      const Vec3 base{bx * 40.0, 0, bz * 40.0};
      // Half a picture per wall whatever the number of sides, so a wall is always four of the
      // facade's eight windows wide.
      Prism(m, base, outline, h, sides / 2.0);
      // Tall towers show more rows of windows: the picture repeats up the side.
      for (auto& uv : m.data.uvs) uv[1] *= h / 40.0;
      s.meshes.push_back(MakeGeometry("Tower" + std::to_string(++tower), base, m.data, facade));
    }
  ase::Group plaza;
  plaza.name = "Plaza";
  plaza.helperPosition = {0, 0, 0};
  {
    MeshBuilder m;
    Cylinder(m, {0, 0, 0}, 16, 14, 3, 24, 2);
    Cylinder(m, {0, 3, 0}, 3, 2, 18, 10, 1);
    plaza.meshes.push_back(MakeGeometry("Plinth", {0, 0, 0}, m.data, concrete));
    MeshBuilder ring;
    const Vec3 at{0, 34, 0};
    Torus(ring, at, 12, 1.5, 40, 8, kPi / 2);
    ase::Geometry halo = MakeGeometry("HaloRing", at, ring.data, brass);
    halo.node.rotationTrack = Spin(s.lastFrame, 15, {0, 1, 0}, 0.25 * 2 * kPi / kFps);
    halo.node.scaleTrack.controller = ase::Controller::Tcb;
    for (int f = 0; f < s.lastFrame; f += 20) {
      // Alternate keys 20 frames apart: one breath takes 40 frames, or 1.33 seconds.
      const double k = f % 40 == 0 ? 1.0 : 1.25;
      halo.node.scaleTrack.keys.push_back(VectorKeyAt(f, {k, k, k}));
    }
    plaza.meshes.push_back(halo);
  }
  s.groups.push_back(plaza);
  {
    const Vec3 start{0, 2.5, 150};
    MeshBuilder m;
    Box(m, start, {3, 2.5, 9});
    ase::Geometry g = MakeGeometry("Tram", start, m.data, tram, {0.9, 0.25, 0.2});
    // Equal time does not mean equal distance: the tram covers 90 units in the first five seconds,
    // 20 in the next two and 190 in the last five, so it slows before the plaza.
    g.node.positionTrack = Keys(ase::Controller::Bezier, {{0, start},
                                                         {Frames(5), {0, 2.5, 60}},
                                                         {Frames(7), {0, 2.5, 40}},
                                                         {s.lastFrame - 1, {0, 2.5, -150}}});
    s.meshes.push_back(g);
  }
  ase::Light moonlight = MakeLight("Moonlight", {-200, 260, 150}, {0.55, 0.6, 0.85});
  ase::Light search = MakeLight("Searchlight", {60, 140, 60}, {1.0, 0.85, 0.6});
  search.node.positionTrack = Keys(ase::Controller::Tcb, {{0, {60, 140, 60}},
                                                         {Frames(4), {-80, 120, 40}},
                                                         {Frames(8), {-40, 150, -90}},
                                                         {s.lastFrame - 1, {70, 130, -40}}});
  s.lights = {moonlight, search, MakeLight("Street", {0, 25, 0}, {0.9, 0.6, 0.3})};

  const int last = s.lastFrame - 1;
  ase::Camera avenue = MakeCamera("Avenue", {0, 12, 170}, {0, 20, 0});
  avenue.eye.positionTrack = Sampled(s.lastFrame, 4, [](double f) {
    const double t = f / (12.0 * kFps);
    return Vec3{4 * std::sin(t * 6), 10 + 40 * t * t, 170 - 150 * t};
  });
  avenue.target.positionTrack = Sampled(s.lastFrame, 4, [](double f) {
    const double t = f / (12.0 * kFps);
    // The target runs ahead of the eye along -z, 130 units at first and 100 at the end, so the
    // camera never overtakes what it looks at.
    return Vec3{0, 18 + 20 * t, 40 - 120 * t};
  });
  ase::Camera crane = MakeCamera("Crane", {60, 8, 60}, {0, 30, 0});
  crane.eye.positionTrack =
      Keys(ase::Controller::Tcb, {{0, {60, 8, 60}}, {last / 2, {45, 60, 30}}, {last, {-20, 140, 70}}});
  crane.target.positionTrack = Keys(ase::Controller::Tcb, {{0, {0, 30, 0}}, {last, {0, 20, -20}}});
  ase::Camera skyline = MakeCamera("Skyline", {-220, 90, 160}, {0, 40, 0});
  skyline.eye.positionTrack =
      Keys(ase::Controller::Bezier, {{0, {-220, 90, 160}}, {last / 2, {-60, 110, 230}}, {last, {170, 80, 190}}});
  for (ase::Camera* c : {&avenue, &crane, &skyline}) Level(*c);
  s.cameras = {avenue, crane, skyline};
  return s;
}

// ---- the production player's scenes ----

// A scene of the production player: flat layers facing a camera that looks down -z (the
// player draws them without depth test, in file order), the picture "Photo" the echoes grow
// about, and the marker objects its configuration decorates.
class QorScene {
 public:
  // Sets the length at once, since builders pass s.lastFrame to Sway while they add lines.
  // distance is how far the cameras stand from the plane z = 0.
  QorScene(double seconds, double distance) : distance(distance) { s.lastFrame = Frames(seconds); }

  // A textured rectangle facing the camera.
  void Layer(const std::string& name, const std::string& design, const Vec3& centre, double width, double height) {
    // Geometries are stored in the order of the calls, and the layers are drawn in that order, so
    // the backdrop has to be added first. The white diffuse leaves the picture's colours as
    // painted.
    MeshBuilder m;
    Panel(m, centre, width, height);
    const int material = AddMaterial(s, name, design, 1, {1, 1, 1});
    s.meshes.push_back(MakeGeometry(name, centre, m.data, material, {1, 1, 1}));
  }
  void Photo(const std::string& design, const Vec3& centre, double width, double height) {
    Layer("Photo", design, centre, width, height);
  }
  // The points of line l, "Line<l>_Box<k>" for k = 1, 2, ...: in the scene or in a group.
  // moving(k) gives the point's own motion (none when it returns an empty track).
  void Line(int l, const std::vector<Vec3>& points, ase::Colour colour, ase::Group* group = nullptr,
            const std::function<ase::VectorTrack(int, const Vec3&)>& moving = nullptr) {
    for (std::size_t k = 0; k < points.size(); ++k) {
      // Names count from 1 while moving receives k from 0: the point called Box1 is k = 0.
      ase::Geometry g = MakeGeometry("Line" + std::to_string(l) + "_Box" + std::to_string(k + 1), points[k],
                                     Marker(points[k]), -1, colour);
      if (moving) g.node.positionTrack = moving(static_cast<int>(k), points[k]);
      (group ? group->meshes : s.meshes).push_back(g);
    }
  }
  void Emitter(int n, const Vec3& at) {
    s.meshes.push_back(MakeGeometry("Box" + std::to_string(n), at, Marker(at), -1, {1, 1, 1}));
  }
  void GroupBox(int g, const Vec3& at) {
    char name[32];
    // Padded to two digits, so 1 becomes Group_Box01 and 25 becomes Group_Box25.
    std::snprintf(name, sizeof name, "Group_Box%02d", g);
    s.meshes.push_back(MakeGeometry(name, at, Marker(at), -1, {1, 1, 1}));
  }
  // Two cameras looking down -z: "Front" drifts and closes in (TCB keys on eye and target,
  // which move together so the view keeps its direction), "Wide" stands back (still).
  ase::Scene Finish(const Vec3& drift) {
    // Called last by each builder: it returns a copy of s, so whatever is added afterwards would
    // be missing from the result. Eye and target both have y = 0 in the file, so the cameras are
    // level already.
    ase::Camera front = MakeCamera("Front", {0, 0, distance}, {0, 0, 0});
    const int last = s.lastFrame - 1;
    // Eye and target carry the same x and y at each key, which keeps the view straight along -z;
    // drift.z is not used. For a distance of 200 the eye moves in from 200 over 188 to 176.
    front.eye.positionTrack = Keys(ase::Controller::Tcb, {{0, {-drift.x, -drift.y, distance}},
                                                         {last / 2, {0, 0, distance * 0.94}},
                                                         {last, {drift.x, drift.y, distance * 0.88}}});
    front.target.positionTrack =
        Keys(ase::Controller::Tcb, {{0, {-drift.x, -drift.y, 0}}, {last / 2, {0, 0, 0}}, {last, {drift.x, drift.y, 0}}});
    for (auto* track : {&front.eye.positionTrack, &front.target.positionTrack}) {
      // Set on the outer ends only, so the move starts and stops softly but does not hesitate at
      // the middle key.
      track->keys.front().easeFrom = 0.5;
      track->keys.back().easeTo = 0.5;
    }
    ase::Camera wide = MakeCamera("Wide", {0, 0, distance * 1.35}, {0, 0, 0});
    s.cameras = {front, wide};
    return s;
  }

  ase::Scene s;
  double distance;
};

// Points of f(t) for t = 0 ... 1 (n points).
std::vector<Vec3> Curve(int n, const std::function<Vec3(double)>& f) {
  std::vector<Vec3> points;
  // The last point falls exactly on t = 1. A single point is placed at t = 0, as n - 1 would be a
  // division by zero.
  for (int i = 0; i < n; ++i) points.push_back(f(n == 1 ? 0.0 : static_cast<double>(i) / (n - 1)));
  return points;
}

// An arc about centre from angle a0 to a1 (radians), radius r, in the picture plane.
std::vector<Vec3> Arc(int n, const Vec3& centre, double r, double a0, double a1) {
  // Both end angles get a point, so an arc of a full circle would put two points in one place;
  // callers stop short of it.
  return Curve(n, [&](double t) {
    const double a = a0 + (a1 - a0) * t;
    return centre + Vec3{r * std::cos(a), r * std::sin(a), 0};
  });
}

// A point swaying up and down: TCB keys every `step` frames.
ase::VectorTrack Sway(int lastFrame, const Vec3& at, double amplitude, double phase, int step = 15) {
  ase::VectorTrack t;
  t.controller = ase::Controller::Tcb;
  for (int frame = 0;; frame += step) {
    if (frame > lastFrame - 1) frame = lastFrame - 1;
    ase::VectorKey k;
    k.frame = frame;
    // A full swing takes about 52 frames. The phase shifts the start, so the first key need not
    // lie at rest height.
    k.value = at + Vec3{0, amplitude * std::sin(frame * 0.12 + phase), 0};
    t.keys.push_back(k);
    if (frame == lastFrame - 1) break;
  }
  return t;
}

// Night on a canal: eight gables of light that echo out from the photograph.
ase::Scene QorAmsterdam() {
  QorScene q(5.0, 200);
  q.Layer("Backdrop", "canal", {0, 0, -80}, 330, 250);
  q.Photo("photo", {0, 8, 0}, 46, 40);
  for (int l = 1; l <= 7; ++l) {
    // Houses start 20 apart and are 16 wide, which leaves a gap of 4. The sine varies the wall
    // height by up to 6 so the row looks uneven.
    const double x0 = -70 + (l - 1) * 20, w = 16, base = -34, top = base + 18 + 6 * std::sin(l * 1.7);
    // The roof rises 8, 11 or 14 above the wall, by turns: the remainder is 2, 0, 1 for the first
    // three houses.
    const double peak = top + 8 + 3 * ((l + 1) % 3);
    q.Line(l, {{x0, base, 4}, {x0, top, 4}, {x0 + w * 0.25, top, 4}, {x0 + w * 0.5, peak, 4},
               {x0 + w * 0.75, top, 4}, {x0 + w, top, 4}, {x0 + w, base, 4}},
           {1.0, 0.75 - 0.05 * l, 0.35});
  }
  // The water line. The phase grows by 0.8 from point to point, so the swaying travels along it as
  // a wave.
  q.Line(8, Curve(16, [](double t) { return Vec3{-90 + 180 * t, -48 + 3 * std::sin(t * 14), 6}; }), {0.35, 0.6, 1.0},
         nullptr, [&](int k, const Vec3& at) { return Sway(q.s.lastFrame, at, 3.0, k * 0.8); });
  return q.Finish({10, 4, 0});
}

// An apple drawn in six arcs that light up in turn, and a leaf (a group) copied large beside it.
ase::Scene QorApple() {
  QorScene q(5.0, 180);
  q.Layer("Backdrop", "orchard", {0, 0, -70}, 300, 225);
  q.Photo("photo", {0, -4, 0}, 34, 30);
  auto apple = [](double a) {
    const double r = 34 * (1 - 0.18 * std::exp(-std::pow(a - kPi / 2, 2) * 6) - 0.08 * std::exp(-std::pow(a + kPi / 2, 2) * 8));
    return Vec3{r * std::cos(a) * 1.05, r * std::sin(a) * 0.95 - 4, 5};
  };
  for (int l = 1; l <= 6; ++l) {
    // Six sixths of a round, beginning at the top. Each arc starts at the angle where the one
    // before ended, so neighbours meet in a shared point.
    const double a0 = kPi / 2 + (l - 1) * kPi / 3, a1 = a0 + kPi / 3;
    q.Line(l, Curve(8, [&](double t) { return apple(a0 + (a1 - a0) * t); }),
           {0.9 + 0.02 * l, 0.25 + 0.05 * l, 0.15});
  }
  ase::Group leaf;
  leaf.name = "Group01";
  leaf.helperPosition = {2, 36, 5};
  // The upper edge of the leaf; the next line is the lower one. Both run from (2, 34) to (18, 38),
  // so together they close the outline.
  q.Line(11, Curve(7, [](double t) { return Vec3{2 + 16 * t, 34 + 10 * std::sin(t * kPi) + 4 * t, 5}; }),
         {0.4, 0.9, 0.3}, &leaf);
  q.Line(12, Curve(7, [](double t) { return Vec3{2 + 16 * t, 34 - 4 * std::sin(t * kPi) + 4 * t, 5}; }),
         {0.3, 0.8, 0.25}, &leaf);
  q.Line(13, {{0, 28, 5}, {1, 33, 5}, {3, 38, 5}, {4, 42, 5}}, {0.6, 0.4, 0.2}, &leaf);
  // The group is copied into the scene here, so its lines have to be complete before this call.
  q.s.groups.push_back(leaf);
  q.GroupBox(1, {58, 20, 6});
  return q.Finish({6, 3, 0});
}

// Neurons: branches of light from a glowing core, a column of sparks, three turning copies.
ase::Scene QorLimbic() {
  QorScene q(5.0, 220);
  q.Layer("Backdrop", "nebula", {0, 0, -90}, 380, 285);
  ase::Group core;
  core.name = "Group01";
  core.helperPosition = {0, 0, 0};
  for (int l = 1; l <= 12; ++l) {
    // The branches stand about 30 degrees apart with a small wobble, and their reach cycles
    // through 65, 85 and 45.
    const double a = l * 2 * kPi / 12 + 0.2 * std::sin(l * 3.1), reach = 45 + 20 * ((l * 7) % 3);
    const double bend = 0.5 * std::sin(l * 1.3);
    auto points = Curve(9, [&](double t) {
      // The bend grows with the square of t, so a branch leaves the core straight and curls toward
      // its tip.
      const double r = 6 + reach * t, b = a + bend * t * t;
      return Vec3{r * std::cos(b), r * std::sin(b), 2};
    });
    const ase::Colour colour{0.5 + 0.4 * std::sin(l), 0.4, 0.9};
    // The first four branches belong to the group. The other eight stay in the scene, and their
    // last four points (k = 5 to 8) sway, more strongly toward the tip; an empty track keeps the
    // rest still.
    if (l <= 4)
      q.Line(l, points, colour, &core);
    else
      q.Line(l, points, colour, nullptr,
             [&](int k, const Vec3& at) { return k >= 5 ? Sway(q.s.lastFrame, at, 2.0 + k * 0.4, l) : ase::VectorTrack{}; });
  }
  q.s.groups.push_back(core);
  q.Emitter(1, {0, -10, 0});
  q.GroupBox(1, {-62, 16, 4});
  q.GroupBox(2, {62, 16, 4});
  q.GroupBox(3, {0, -24, 4});
  return q.Finish({8, 0, 0});
}

// Silos at dusk, their vents breathing glowing smoke.
ase::Scene QorSmoking() {
  QorScene q(6.0, 80);
  q.Layer("Backdrop", "dusk", {0, 0, -60}, 170, 128);
  const double xs[4] = {-36, -14, 10, 32}, hs[4] = {30, 40, 26, 34}, ws[4] = {14, 17, 12, 15};
  for (int i = 0; i < 4; ++i) {
    MeshBuilder m;
    const double base = -40;
    // Each silo stands one unit nearer than the one before, so no two lie in the same plane. The
    // panel's middle is half its height above the common foot at y = -40.
    Panel(m, {xs[i], base + hs[i] / 2, -20.0 + i}, ws[i], hs[i]);
    // The dome: a fan of the upper half disc.
    const Vec3 top{xs[i], base + hs[i], -20.0 + i};
    const int c = m.Vertex(top), tc = m.Uv(0.5, 1);
    for (int k = 0; k < 12; ++k) {
      const double a0 = kPi * k / 12, a1 = kPi * (k + 1) / 12;
      const int p0 = m.Vertex(top + Vec3{ws[i] / 2 * std::cos(a0), ws[i] / 2 * std::sin(a0), 0});
      const int p1 = m.Vertex(top + Vec3{ws[i] / 2 * std::cos(a1), ws[i] / 2 * std::sin(a1), 0});
      // All corners share one texture point, so the dome has a single flat tone. The reference
      // point behind makes it face the camera like the panel.
      m.Triangle(c, p0, p1, tc, tc, tc, top - Vec3{0, 0, 1});
    }
    const int material = AddMaterial(q.s, "Silo" + std::to_string(i + 1), "concrete", 1, {1, 1, 1});
    q.s.meshes.push_back(MakeGeometry("SiloFront" + std::to_string(i + 1), {xs[i], base, -20.0 + i}, m.data, material));
    // Two units below the top of the dome and slightly left, so the smoke starts inside the
    // outline. The numbers begin at 0 here, giving Box0 to Box3.
    q.Emitter(i, {xs[i] - 1, base + hs[i] + ws[i] / 2 - 2, -20.0 + i});
  }
  q.Line(1, Curve(12, [](double t) { return Vec3{-60 + 120 * t, -41 + 1.5 * std::sin(t * 9), -10}; }), {1.0, 0.6, 0.2});
  return q.Finish({4, 2, 0});
}

// A street at night: five roofs of light echoing out, two lamps throwing sparks.
ase::Scene QorBairro() {
  QorScene q(5.0, 260);
  q.Layer("Backdrop", "street", {0, 0, -90}, 420, 315);
  q.Photo("photo", {0, 10, 0}, 50, 44);
  for (int l = 1; l <= 5; ++l) {
    // Places are 44 apart and each house is 36 wide, with its ridge in the middle at x0 + 20.
    const double x0 = -110 + (l - 1) * 44, base = -40, eave = base + 30 + 8 * std::sin(l * 2.3), ridge = eave + 18;
    q.Line(l, {{x0 + 2, base, 3}, {x0 + 2, eave, 3}, {x0 + 20, ridge, 3}, {x0 + 38, eave, 3}, {x0 + 38, base, 3}},
           {1.0, 0.55 + 0.08 * l, 0.25});
  }
  q.Emitter(1, {-62, -22, 0});
  q.Emitter(2, {62, -22, 0});
  return q.Finish({12, 5, 0});
}

// Headphones (a group of six lines) with sound waves echoing from the record between the cups,
// six small copies turning about the picture.
ase::Scene QorHeadphones() {
  QorScene q(4.0, 200);
  q.Layer("Backdrop", "studio", {0, 0, -80}, 330, 250);
  q.Photo("photo", {0, -6, 0}, 30, 26);
  ase::Group phones;
  phones.name = "Group01";
  phones.helperPosition = {0, 0, 4};
  const ase::Colour steel{0.75, 0.8, 1.0}, pad{1.0, 0.35, 0.5};
  q.Line(1, Arc(14, {0, 0, 4}, 34, 0.15, kPi - 0.15), steel, &phones);
  // Stopping 0.3 radians short of a full circle keeps the last point off the first.
  q.Line(2, Arc(12, {-34, -10, 4}, 9, 0, 2 * kPi - 0.3), pad, &phones);
  q.Line(3, Arc(10, {-34, -10, 4}, 5, 0, 2 * kPi - 0.4), steel, &phones);
  // Starting at pi, this cup begins on the side toward the middle, as the left one does at angle
  // 0, so the two are traced from matching places.
  q.Line(4, Arc(12, {34, -10, 4}, 9, kPi, 3 * kPi - 0.3), pad, &phones);
  q.Line(5, Arc(10, {34, -10, 4}, 5, kPi, 3 * kPi - 0.4), steel, &phones);
  // The cable begins at y = -19, the lowest edge of the left cup (-10 - 9), and hangs 30 units
  // with a slight bow outward.
  q.Line(6, Curve(8, [](double t) { return Vec3{-34 - 6 * std::sin(t * kPi), -19 - 30 * t, 4}; }), steel, &phones);
  q.s.groups.push_back(phones);
  // A row of small copies either side, within the wide letterbox's height.
  const double rowX[6] = {-78, -60, -44, 44, 60, 78}, rowY[6] = {14, -16, 18, -18, 16, -14};
  for (int g = 1; g <= 6; ++g) q.GroupBox(g, {rowX[g - 1], rowY[g - 1], 4});
  // The waves share their centre with the photograph: one arc to each side at radius 20 and one
  // below at 24.
  q.Line(10, Arc(7, {0, -6, 4}, 20, -0.6, 0.6), {0.3, 1.0, 0.8});
  q.Line(11, Arc(7, {0, -6, 4}, 20, kPi - 0.6, kPi + 0.6), {0.3, 1.0, 0.8});
  q.Line(12, Arc(9, {0, -6, 4}, 24, -kPi / 2 - 0.7, -kPi / 2 + 0.7), {0.6, 0.9, 1.0});
  return q.Finish({5, 3, 0});
}

// A letter M of four strokes (a group) whose 25 copies open like a flower, the scene itself
// kept in the glow, two columns of sparks.
ase::Scene QorM() {
  QorScene q(5.0, 240);
  q.Layer("Backdrop", "void", {0, 0, -90}, 400, 300);
  ase::Group letter;
  letter.name = "Group01";
  letter.helperPosition = {0, 0, 4};
  const ase::Colour neon{1.0, 0.3, 0.7};
  // The strokes follow the pen: each begins where the last one ended, at (-18, 20), (0, -4) and
  // (18, 20).
  q.Line(2, Curve(6, [](double t) { return Vec3{-18, -20 + 40 * t, 4}; }), neon, &letter);
  q.Line(3, Curve(6, [](double t) { return Vec3{-18 + 18 * t, 20 - 24 * t, 4}; }), neon, &letter);
  q.Line(4, Curve(6, [](double t) { return Vec3{18 * t, -4 + 24 * t, 4}; }), neon, &letter);
  q.Line(5, Curve(6, [](double t) { return Vec3{18, 20 - 40 * t, 4}; }), neon, &letter);
  q.s.groups.push_back(letter);
  q.Line(1, Curve(14, [](double t) { return Vec3{-70 + 140 * t, -30 + 2 * std::sin(t * 12), 2}; }),
         {0.4, 0.6, 1.0});
  for (int g = 1; g <= 25; ++g) {
    // 2.4 radians is close to the golden angle, so successive copies never line up and fill the
    // spiral evenly. The radius grows from 3.2 to 32; the next line widens the figure and flattens
    // it.
    const double a = g * 2.4, r = 2 + 1.2 * g;
    q.GroupBox(g, {r * std::cos(a) * 1.6, r * std::sin(a) * 0.6 - 10, 4});
  }
  q.Emitter(0, {-70, -20, 0});
  q.Emitter(1, {70, -20, 0});
  return q.Finish({6, 2, 0});
}

// Mushrooms in a wood at dusk, their outlines glowing.
ase::Scene QorShrooms() {
  QorScene q(5.0, 200);
  q.Layer("Backdrop", "orchard", {0, 0, -80}, 330, 250);
  const double xs[3] = {-45, 0, 42}, size[3] = {16, 22, 13};
  int l = 1;
  for (int i = 0; i < 3; ++i) {
    const Vec3 foot{xs[i], -32, 4};
    const double r = size[i], stem = size[i] * 1.1;
    const ase::Colour cap{1.0, 0.35 + 0.2 * i, 0.25}, white{0.9, 0.85, 0.7};
    // Four lines a mushroom: the cap's arc, its underside and the two sides of the stem. l runs on
    // across the mushrooms and ends with 12 lines.
    q.Line(l++, Arc(12, foot + Vec3{0, stem, 0}, r, 0, kPi), cap);
    q.Line(l++, {foot + Vec3{-r, stem, 0}, foot + Vec3{r, stem, 0}}, cap);
    // Only the upper point (k = 1) sways; the foot stays on the ground.
    q.Line(l++, {foot + Vec3{-r * 0.25, 0, 0}, foot + Vec3{-r * 0.2, stem, 0}}, white, nullptr,
           [&](int k, const Vec3& at) { return k == 1 ? Sway(q.s.lastFrame, at, 1.5, i) : ase::VectorTrack{}; });
    q.Line(l++, {foot + Vec3{r * 0.25, 0, 0}, foot + Vec3{r * 0.2, stem, 0}}, white);
  }
  return q.Finish({5, 2, 0});
}

struct SceneEntry {
  // The rows leave the length at 0 and the camera list empty; SceneCatalogue fills them in from
  // the built scene, so they cannot go stale.
  SceneInfo info;
  ase::Scene (*build)();
};

const std::vector<SceneEntry>& Entries() {
  // The order here is the order of the catalogue and of writing. Each parameter has to be unique:
  // it names the output file, and BuildScene returns the first match.
  static const std::vector<SceneEntry> entries = {
      {{"silo_fields", "Player", "", 0, {}, "farmland with three silos, a windmill turning its sails, a balloon drifting over"},
       &SiloFields},
      {{"gyroscope", "Player", "", 0, {}, "a brass gyroscope: three rings turning about a pulsing core, three moons circling"},
       &Gyroscope},
      {{"towers", "Player", "", 0, {}, "a night city of lit towers, a tram down the avenue, a halo ring over the plaza"},
       &Towers},
      {{"qor_amsterdam_ANIM", "Player_QOR", "amsterdam_ANIM", 0, {},
        "a canal at night: eight lines of gables and water echoing out from the photograph"},
       &QorAmsterdam},
      {{"qor_apple_ANIM", "Player_QOR", "apple_ANIM", 0, {},
        "an apple outline lit arc by arc with echoes, its leaf copied large beside it"},
       &QorApple},
      {{"qor_limbic_ANIM", "Player_QOR", "limbic_ANIM", 0, {},
        "glowing neurons in a nebula, a column of sparks, three small turning copies"},
       &QorLimbic},
      {{"qor_smoking_ANIM_1", "Player_QOR", "smoking_ANIM_1", 0, {}, "four silos at dusk breathing glowing smoke"},
       &QorSmoking},
      {{"qor_bairro_ANIM", "Player_QOR", "bairro_ANIM", 0, {},
        "a street at night: five roofs of light echoing out, two lamps throwing sparks"},
       &QorBairro},
      {{"qor_headphones_ANIM", "Player_QOR", "headphones_ANIM", 0, {},
        "headphones of light with sound waves echoing, six small copies turning in"},
       &QorHeadphones},
      {{"qor_m_ANIM", "Player_QOR", "m_ANIM", 0, {},
        "a letter M of light whose 25 copies open like a flower in the glow, two columns of sparks"},
       &QorM},
      {{"qor_shrooms_ANIM", "Player_QOR", "shrooms_ANIM", 0, {}, "three mushrooms in a wood at dusk, their outlines glowing"},
       &QorShrooms},
  };
  return entries;
}

// Scenes and textures go into one folder, and the different prefixes keep them apart:
// scene-towers.ase and scene-map-roof.jpg.
std::string SceneFileName(const std::string& parameter) { return "scene-" + parameter + ".ase"; }
std::string TextureFileName(const std::string& design) { return "scene-map-" + design + ".jpg"; }

void WriteTextFile(const std::string& path, const std::string& text) {
  WriteFileSafely(path, text.data(), text.size());
}

}  // namespace

// Builds every scene in full just to read its length and camera names, so the call is not cheap;
// keep the result instead of asking again.
std::vector<SceneInfo> SceneCatalogue() {
  std::vector<SceneInfo> out;
  for (const SceneEntry& e : Entries()) {
    // A copy, so the shared table keeps its empty fields and a second call does not append the
    // cameras twice.
    SceneInfo info = e.info;
    const ase::Scene scene = e.build();
    // 1000.0 makes this a floating-point division, rounded once at the end: 360 frames at 30 a
    // second are 12000 ms.
    info.lengthMs = static_cast<int>(std::lround(1000.0 * scene.lastFrame / scene.frameSpeed));
    for (const ase::Camera& c : scene.cameras) info.cameras.push_back(c.name);
    out.push_back(info);
  }
  return out;
}

// Builds only the scene asked for, afresh on each call, and throws an Error for an unknown name.
ase::Scene BuildScene(const std::string& parameter) {
  for (const SceneEntry& e : Entries())
    if (e.info.parameter == parameter) return e.build();
  throw Error("generate: no scene \"" + parameter + "\"");
}

// Pairs the name a material uses for its picture with the file name in the output folder. Nothing
// is painted here.
std::vector<std::pair<std::string, std::string>> SceneTextures() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const TextureDesign& d : TextureDesigns()) out.emplace_back(MapEntry(d.name), TextureFileName(d.name));
  return out;
}

// Expects the file name as SceneTextures gives it, the second of the pair, and not the design's
// name. An unknown one throws.
void WriteSceneTexture(const std::string& fileName, const std::string& path) {
  for (const TextureDesign& d : TextureDesigns()) {
    if (TextureFileName(d.name) != fileName) continue;
    SaveJpeg(path, d.size, d.paint);
    return;
  }
  throw Error("generate: no scene texture \"" + fileName + "\"");
}

std::vector<std::pair<std::string, std::string>> WriteScenes(const std::string& outDir) {
  // An empty folder stays empty and means the current directory; otherwise a slash is added when
  // it is missing. The test for empty comes first because back() must not be called on an empty
  // string.
  const std::string dir = outDir.empty() || outDir.back() == '/' ? outDir : outDir + "/";
  std::vector<std::pair<std::string, std::string>> entries;
  for (const SceneEntry& e : Entries()) {
    const std::string file = SceneFileName(e.info.parameter);
    WriteTextFile(dir + file, ase::WriteAse(e.build()));
    // The pair is recorded after its file has been written. An exception along the way ends the
    // run and returns no list, while the files already written remain.
    entries.emplace_back(kSceneFolder + e.info.parameter + ".ase", file);
  }
  for (const auto& [entry, file] : SceneTextures()) {
    WriteSceneTexture(file, dir + file);
    entries.emplace_back(entry, file);
  }
  return entries;
}

}  // namespace content
