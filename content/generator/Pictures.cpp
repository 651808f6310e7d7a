#include "Pictures.h"

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Error.h"
#include "resources/PictureFile.h"
#include "platform/TextRaster.h"

namespace content {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  double r = 0, g = 0, b = 0;
};

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb Scale(const Rgb& a, double s) { return {a.r * s, a.g * s, a.b * s}; }
Rgb Add(const Rgb& a, const Rgb& b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
double Clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
double Smooth(double e0, double e1, double x) {
  const double t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}
// Hue in [0, 1) to a saturated colour.
Rgb Hue(double h) {
  h = h - std::floor(h);
  return {Clamp01(std::fabs(h * 6 - 3) - 1), Clamp01(2 - std::fabs(h * 6 - 2)), Clamp01(2 - std::fabs(h * 6 - 4))};
}

// Integer hash to [0, 1).
double Hash(int x, int y, std::uint32_t seed) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFFFF) / 16777216.0;
}

// Smoothly interpolated value noise and its sum of octaves.
double ValueNoise(double x, double y, std::uint32_t seed) {
  const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
  const double fx = x - xi, fy = y - yi;
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const double a = Hash(xi, yi, seed), b = Hash(xi + 1, yi, seed);
  const double c = Hash(xi, yi + 1, seed), d = Hash(xi + 1, yi + 1, seed);
  return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}
double Fbm(double x, double y, std::uint32_t seed, int octaves = 5) {
  double sum = 0, amp = 0.5, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * ValueNoise(x, y, seed + i * 101);
    norm += amp;
    x *= 2.03;
    y *= 2.03;
    amp *= 0.5;
  }
  return sum / norm;
}

class Canvas {
 public:
  Canvas(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h) {}
  Rgb& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  // Sets every pixel from f(u, v, x, y) with u, v in [0, 1] (v = 0 on the top row).
  template <typename F>
  void Paint(F f) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        At(x, y) = f((x + 0.5) / width, (y + 0.5) / height, x, y);
  }
  // Blends one line of text, centred on (cx, cy) in pixels, with a soft dark shadow.
  void Text(const std::string& text, int size, double cx, double cy, const Rgb& colour, bool bold = true,
            double shadow = 0.6) {
    const TextRaster t = RasterText("DejaVu Sans", bold, size, text);
    if (t.coverage.empty()) return;  // no face on this machine: the picture goes without text
    const int x0 = static_cast<int>(cx - t.width / 2.0), y0 = static_cast<int>(cy - t.height / 2.0);
    const int off = std::max(2, size / 16);
    for (int pass = 0; pass < 2; ++pass) {
      const int dx = pass == 0 ? off : 0;
      for (int r = 0; r < t.height; ++r)
        for (int c = 0; c < t.width; ++c) {
          const int x = x0 + c + dx, y = y0 + r + dx;
          if (x < 0 || y < 0 || x >= width || y >= height) continue;
          const double a = t.coverage[static_cast<std::size_t>(r) * t.width + c] / 255.0;
          if (a <= 0) continue;
          Rgb& p = At(x, y);
          p = pass == 0 ? Mix(p, Rgb{}, a * shadow) : Mix(p, colour, a);
        }
    }
  }
  void SaveJpeg(const std::string& path, int quality = 90) const {
    std::unique_ptr<FIBITMAP, void (*)(FIBITMAP*)> dib(FreeImage_Allocate(width, height, 24), FreeImage_Unload);
    if (!dib) throw Error("generate: cannot allocate a picture");
    for (int y = 0; y < height; ++y) {
      // FreeImage keeps the bottom row first.
      BYTE* line = FreeImage_GetScanLine(dib.get(), height - 1 - y);
      for (int x = 0; x < width; ++x) {
        const Rgb& p = pixels[static_cast<std::size_t>(y) * width + x];
        line[x * 3 + FI_RGBA_RED] = static_cast<BYTE>(std::lround(Clamp01(p.r) * 255));
        line[x * 3 + FI_RGBA_GREEN] = static_cast<BYTE>(std::lround(Clamp01(p.g) * 255));
        line[x * 3 + FI_RGBA_BLUE] = static_cast<BYTE>(std::lround(Clamp01(p.b) * 255));
      }
    }
    SavePicture(path, dib.get(), FIF_JPEG, quality | JPEG_OPTIMIZE);
  }
  const int width, height;

 private:
  std::vector<Rgb> pixels;
};

}  // namespace

void WriteLoadingPicture(const std::string& path) {
  Canvas c(1024, 436);
  const double horizon = 0.72;
  c.Paint([&](double u, double v, int x, int y) {
    const double ar = 1024.0 / 436.0;
    // Sky: deep violet above, glowing amber at the horizon, with drifting cloud bands.
    Rgb sky = Mix(Rgb{0.10, 0.04, 0.16}, Rgb{0.95, 0.45, 0.12}, std::pow(Clamp01(v / horizon), 2.2));
    const double cloud = Fbm(u * 6 * ar, v * 10, 7);
    sky = Mix(sky, Rgb{0.55, 0.25, 0.30}, Smooth(0.55, 0.8, cloud) * 0.6 * (1 - v));
    // Stars high up.
    if (v < 0.45 && Hash(x, y, 3) > 0.9975) sky = Add(sky, Scale(Rgb{1, 0.95, 0.8}, 0.8 * (1 - v / 0.45)));
    // A low sun behind the silo.
    const double du = (u - 0.62) * ar, dv = v - horizon + 0.05;
    const double d = std::sqrt(du * du + dv * dv);
    sky = Add(sky, Scale(Rgb{1.0, 0.6, 0.2}, std::exp(-d * 9) * 0.9));
    if (d < 0.085) sky = Mix(sky, Rgb{1.0, 0.85, 0.55}, Smooth(0.085, 0.075, d));
    // Ground: dark fields with furrows.
    if (v > horizon + 0.02 * std::sin(u * 9) * Fbm(u * 3, 0, 11)) {
      const double depth = (v - horizon) / (1 - horizon);
      const double furrow = 0.5 + 0.5 * std::sin((u - 0.5) * 90 / (0.3 + depth) + depth * 4);
      return Mix(Rgb{0.12, 0.06, 0.04}, Rgb{0.25, 0.13, 0.06}, furrow * depth);
    }
    // The silo: a tall cylinder with a dome, and a smaller one beside it.
    auto silo = [&](double cx, double w, double top) {
      const double half = w / 2, px = (u - cx) * ar;
      if (std::fabs(px) < half && v > top) return true;
      const double dy = (v - top) * 1.0, r = std::sqrt(px * px + dy * dy);
      return v <= top && r < half;
    };
    if (silo(0.3, 0.16, 0.28) || silo(0.42, 0.1, 0.42) || (std::fabs(u - 0.36) < 0.012 && v > 0.2 && v < 0.45)) {
      const double rim = Smooth(0.0, 0.04, std::fabs(std::sin((u - 0.22) * 40)));
      return Mix(Rgb{0.04, 0.02, 0.04}, Rgb{0.12, 0.05, 0.05}, rim * 0.5);
    }
    return sky;
  });
  c.Text("SILO", 150, 760, 150, Rgb{1.0, 0.92, 0.70});
  c.Text("a zephkit production", 30, 760, 250, Rgb{1.0, 0.80, 0.50}, false);
  c.SaveJpeg(path);
}

void WriteFlare(const std::string& path) {
  Canvas c(64, 64);
  c.Paint([](double u, double v, int, int) {
    const double x = (u - 0.5) * 2, y = (v - 0.5) * 2;
    const double r = std::sqrt(x * x + y * y);
    const double core = std::exp(-r * r * 14);
    const double halo = std::exp(-r * 4.5) * 0.45;
    const double rays = (std::exp(-std::fabs(x) * 40) + std::exp(-std::fabs(y) * 40)) * std::exp(-r * 3) * 0.35;
    const double fade = Smooth(1.0, 0.85, r);  // black at the border: no seams when sprites overlap
    const double i = (core + halo + rays) * fade;
    return Rgb{i, i * 0.97, i * 0.92};
  });
  c.SaveJpeg(path, 95);
}

void WriteGridLandscape(const std::string& path) {
  Canvas c(512, 512);
  c.Paint([](double u, double v, int x, int y) {
    // Sky from deep blue to rose, a white sun and four ridges of rising darkness.
    Rgb p = Mix(Rgb{0.10, 0.35, 0.80}, Rgb{0.98, 0.60, 0.85}, Smooth(0.0, 0.62, v));
    const double du = u - 0.7, dv = v - 0.42, d = std::sqrt(du * du + dv * dv);
    p = Add(p, Scale(Rgb{1.0, 0.8, 0.5}, std::exp(-d * 8) * 0.5));
    if (d < 0.07) p = Mix(p, Rgb{1.0, 0.96, 0.85}, Smooth(0.07, 0.065, d));
    for (int ridge = 0; ridge < 4; ++ridge) {
      const double base = 0.45 + ridge * 0.09;
      const double h = base - 0.16 * Fbm(u * (2.5 + ridge), ridge * 3.7, 20 + ridge) + 0.03 * std::sin(u * 7 + ridge);
      if (v > h) {
        const double haze = 1.0 - ridge / 4.0;
        p = Mix(Rgb{0.08, 0.05, 0.15}, Rgb{0.60, 0.35, 0.50}, haze * 0.8);
        p = Add(p, Scale(Rgb{0.05, 0.04, 0.02}, Fbm(u * 40, v * 40, 40 + ridge, 3)));
      }
    }
    // Water at the foot, mirroring the sky with ripples.
    if (v > 0.86) {
      const double ripple = std::sin(v * 300 + std::sin(u * 30) * 2) * 0.5 + 0.5;
      p = Mix(Rgb{0.20, 0.25, 0.40}, Rgb{0.90, 0.60, 0.55}, ripple * Smooth(1.0, 0.86, v) * 0.6);
      if (std::fabs(u - 0.7) < 0.06 * (1 - (v - 0.86) * 3) && ripple > 0.6) p = Mix(p, Rgb{1, 0.9, 0.7}, 0.6);
    }
    (void)x;
    (void)y;
    return p;
  });
  c.Text("PLACEZ U", 64, 256, 70, Rgb{1.0, 0.97, 0.90});
  c.Text("NEVA BEEN", 64, 256, 140, Rgb{1.0, 0.97, 0.90});
  c.SaveJpeg(path);
}

void WriteGridPoster(const std::string& path) {
  Canvas c(512, 512);
  c.Paint([](double u, double v, int, int) {
    // Diagonal navy and ice-blue stripes under a halftone of warm dots. The grid draws its
    // pictures tinted blue, so the design lives mostly in the blue channel.
    const double stripe = std::sin((u + v) * kPi * 12) > 0 ? 1.0 : 0.0;
    Rgb p = Mix(Rgb{0.04, 0.05, 0.22}, Rgb{0.65, 0.85, 1.00}, stripe);
    const double cell = 1.0 / 32;
    const double cu = std::fmod(u, cell) / cell - 0.5, cv = std::fmod(v, cell) / cell - 0.5;
    const double radius = 0.45 * Smooth(0.9, 0.1, std::sqrt((u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5)) * 1.4);
    if (std::sqrt(cu * cu + cv * cv) < radius) p = Mix(p, Rgb{1.0, 0.55, 0.75}, 0.85);
    // A black band behind the words.
    if (v > 0.30 && v < 0.70) p = Mix(p, Rgb{0.02, 0.02, 0.02}, 0.85);
    return p;
  });
  c.Text("U GET NO", 80, 256, 205, Rgb{1.0, 1.0, 1.0});
  c.Text("RESPECT", 96, 256, 300, Rgb{1.0, 0.80, 0.95});
  c.SaveJpeg(path);
}

void WriteWobblerPicture(const std::string& path, const std::string& name) {
  Canvas c(512, 512);
  std::uint32_t seed = 2166136261u;
  for (unsigned char ch : name) seed = (seed ^ ch) * 16777619u;
  if (name == "silo") {
    // Concentric amber rings disturbed by noise.
    c.Paint([](double u, double v, int, int) {
      const double x = u - 0.5, y = v - 0.5, r = std::sqrt(x * x + y * y);
      const double n = Fbm(u * 6, v * 6, 5);
      const double ring = 0.5 + 0.5 * std::sin(r * 70 + n * 6);
      return Mix(Rgb{0.35, 0.08, 0.02}, Rgb{1.0, 0.75, 0.25}, ring * (1 - r));
    });
    c.Text("SILO", 110, 256, 256, Rgb{1.0, 0.95, 0.85});
  } else if (name == "dunes") {
    // Sand ridges in warm bands under a pale sky.
    c.Paint([](double u, double v, int, int) {
      const double n = Fbm(u * 4, v * 4, 9);
      const double band = 0.5 + 0.5 * std::sin(v * 40 + std::sin(u * 8) * 3 + n * 8);
      const Rgb sand = Mix(Rgb{0.55, 0.30, 0.12}, Rgb{0.98, 0.80, 0.50}, band);
      return Mix(sand, Rgb{0.70, 0.80, 0.95}, Smooth(0.25, 0.0, v));
    });
  } else if (name == "glass") {
    // Cells of stained glass: the nearest of a jittered lattice of points gives the colour,
    // the distance to the second nearest the lead between panes.
    c.Paint([](double u, double v, int, int) {
      const double gx = u * 8, gy = v * 8;
      const int cx = static_cast<int>(gx), cy = static_cast<int>(gy);
      double best = 9, second = 9;
      int bx = 0, by = 0;
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
          const int px = cx + i, py = cy + j;
          // The lattice wraps at 8 cells, so the picture tiles without a seam.
          const int wx = (px + 8) % 8, wy = (py + 8) % 8;
          const double fx = px + Hash(wx, wy, 31), fy = py + Hash(wx, wy, 57);
          const double d = std::hypot(gx - fx, gy - fy);
          if (d < best) {
            second = best;
            best = d;
            bx = wx;
            by = wy;
          } else if (d < second) {
            second = d;
          }
        }
      const Rgb pane = Mix(Hue(0.45 + Hash(bx, by, 77) * 0.35), Rgb{1, 1, 1}, 0.15 + 0.3 * (1 - best));
      return Mix(Rgb{0.02, 0.03, 0.05}, pane, Smooth(0.02, 0.08, second - best));
    });
  } else {
    const double hue = (seed & 0xFFFF) / 65536.0;
    c.Paint([&](double u, double v, int, int) {
      const double p = std::sin(u * 11 + seed % 7) + std::sin(v * 13) + std::sin((u + v) * 9) + Fbm(u * 5, v * 5, seed) * 3;
      return Mix(Scale(Hue(hue + p * 0.08), 0.3), Hue(hue + 0.15 + p * 0.05), 0.5 + 0.5 * std::sin(p * 2));
    });
    c.Text(name, 72, 256, 256, Rgb{1, 1, 1});
  }
  c.SaveJpeg(path);
}

void WriteFilmDust(const std::string& path, int frame) {
  const int w = 512, h = 256;
  Canvas c(w, h);
  const std::uint32_t seed = 1000 + static_cast<std::uint32_t>(frame);
  // Overall flicker of the projector lamp, and a slowly drifting vignette.
  const double flicker = 0.035 + 0.02 * Hash(frame, 0, 5);
  c.Paint([&](double u, double v, int x, int y) {
    const double grain = Hash(x, y, seed) * Hash(x + 7, y, seed + 1);
    const double edge = Smooth(0.35, 0.75, std::hypot((u - 0.5) * 1.6, v - 0.5));
    const double i = flicker * grain * 2 + edge * 0.05;
    return Rgb{i * 1.05, i, i * 0.85};
  });
  // Specks: a few dozen soft round dots at places that change every frame.
  const int specks = 25 + static_cast<int>(Hash(frame, 1, 9) * 30);
  for (int s = 0; s < specks; ++s) {
    const double cx = Hash(frame, s, 11) * w, cy = Hash(frame, s, 12) * h;
    const double r = 0.6 + 2.8 * std::pow(Hash(frame, s, 13), 3);
    const double bright = 0.35 + 0.6 * Hash(frame, s, 14);
    for (int y = static_cast<int>(cy - r - 2); y <= static_cast<int>(cy + r + 2); ++y)
      for (int x = static_cast<int>(cx - r - 2); x <= static_cast<int>(cx + r + 2); ++x) {
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        const double a = Smooth(r + 1, r - 0.5, std::hypot(x - cx, y - cy)) * bright;
        Rgb& p = c.At(x, y);
        p = Mix(p, Rgb{1.0, 0.96, 0.85}, a);
      }
  }
  // Hairs: thin curved lines, now and then.
  const int hairs = Hash(frame, 2, 21) > 0.7 ? 1 + static_cast<int>(Hash(frame, 3, 21) * 2) : 0;
  for (int k = 0; k < hairs; ++k) {
    double x = Hash(frame, k, 22) * w, y = Hash(frame, k, 23) * h;
    double angle = Hash(frame, k, 24) * 2 * kPi;
    const double bend = (Hash(frame, k, 25) - 0.5) * 0.12;
    for (int step = 0; step < 90; ++step) {
      const int px = static_cast<int>(x), py = static_cast<int>(y);
      if (px >= 0 && py >= 0 && px < w && py < h) c.At(px, py) = Mix(c.At(px, py), Rgb{0.9, 0.88, 0.8}, 0.7);
      x += std::cos(angle);
      y += std::sin(angle);
      angle += bend;
    }
  }
  // Scratches: vertical lines that stay at one place for a run of frames, wandering a little.
  for (int s = 0; s < 3; ++s) {
    const int run = (frame + s * 17) / 11;  // a scratch lives eleven frames
    if (Hash(run, s, 31) < 0.45) continue;
    const double x0 = Hash(run, s, 32) * w, drift = (Hash(run, s, 33) - 0.5) * 6;
    const double bright = 0.25 + 0.4 * Hash(frame, s, 34);
    for (int y = 0; y < h; ++y) {
      const double x = x0 + drift * y / h + std::sin(y * 0.05 + frame) * 0.6;
      for (int dx = -1; dx <= 1; ++dx) {
        const int px = static_cast<int>(x) + dx;
        if (px < 0 || px >= w) continue;
        const double a = bright * (dx == 0 ? 1.0 : 0.35) * (0.6 + 0.4 * Hash(px, y / 8, run));
        c.At(px, y) = Mix(c.At(px, y), Rgb{0.95, 0.95, 0.9}, a);
      }
    }
  }
  c.SaveJpeg(path, 85);
}

void WriteStoryPicture(const std::string& path, int which) {
  if (which == 5) {
    // The title: the production's name in warm light with a soft halo, on black.
    Canvas c(512, 512);
    c.Paint([](double u, double v, int, int) {
      const double x = u - 0.5, y = (v - 0.5) * 1.6, r = std::sqrt(x * x + y * y);
      const double halo = std::exp(-r * 11) * 0.4 * (0.8 + 0.2 * Fbm(u * 8, v * 8, 61));
      return Rgb{halo * 1.0, halo * 0.6, halo * 0.25};
    });
    // The effect shows the picture's middle only (about 70 % of its width and 30 % of its
    // height at 2.35:1), so the words stay there.
    c.Text("SILO", 64, 256, 248, Rgb{1.0, 0.88, 0.60}, true, 0.0);
    c.Text("zephkit 2026", 16, 256, 290, Rgb{0.85, 0.70, 0.55}, false, 0.0);
    c.SaveJpeg(path, 92);
    return;
  }
  // The other five are layers of the intro artwork: noise fields in their own hues, each
  // carrying its name so a look into the pack tells them apart.
  static const char* const kLabels[5] = {"demo test", "lain", "layer 2", "layer 3", "layer 4"};
  Canvas c(256, 256);
  const double hue = 0.55 + 0.09 * which;
  c.Paint([&](double u, double v, int, int) {
    const double n = Fbm(u * 5, v * 5, 70 + static_cast<std::uint32_t>(which));
    return Scale(Hue(hue + n * 0.2), 0.2 + 0.6 * n);
  });
  c.Text(kLabels[which < 0 || which > 4 ? 0 : which], 28, 128, 128, Rgb{1, 1, 1});
  c.SaveJpeg(path);
}

}  // namespace content
