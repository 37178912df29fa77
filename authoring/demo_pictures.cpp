// Every picture is computed from formulas and a fixed random seed, so the demo show is the
// same file on every machine and needs no picture files at all.
#include "authoring/demo_pictures.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "authoring/bitmap_font.h"

namespace authoring {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  double r, g, b;  // 0..63
};

uint8_t Level(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 63L)); }

void SetEntry(Picture* p, int index, Rgb c) {
  p->palette[3 * index] = Level(c.r);
  p->palette[3 * index + 1] = Level(c.g);
  p->palette[3 * index + 2] = Level(c.b);
}

// Entries first..last run evenly from a to b.
void Ramp(Picture* p, int first, int last, Rgb a, Rgb b) {
  for (int i = first; i <= last; ++i) {
    double t = last == first ? 0.0 : double(i - first) / double(last - first);
    SetEntry(p, i, {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t});
  }
}

void Put(Picture* p, int x, int y, uint8_t colour) {
  if (x >= 0 && y >= 0 && x < kFrameWidth && y < kFrameHeight) p->pixels[size_t(y) * kFrameWidth + size_t(x)] = colour;
}

uint8_t At(const Picture& p, int x, int y) { return p.pixels[size_t(y) * kFrameWidth + size_t(x)]; }

void FillRect(Picture* p, int x0, int y0, int x1, int y1, uint8_t colour) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) Put(p, x, y, colour);
}

void TextCentred(Picture* p, int y, std::string_view text, uint8_t colour, int scale) {
  DrawText(p->pixels.data(), kFrameWidth, kFrameHeight, (kFrameWidth - TextWidth(text, scale)) / 2, y, text, colour,
           scale);
}

void TextCentredWithShadow(Picture* p, int y, std::string_view text, uint8_t colour, uint8_t shadow, int scale) {
  int x = (kFrameWidth - TextWidth(text, scale)) / 2;
  int offset = std::max(1, scale / 2);
  DrawText(p->pixels.data(), kFrameWidth, kFrameHeight, x + offset, y + offset, text, shadow, scale);
  DrawText(p->pixels.data(), kFrameWidth, kFrameHeight, x, y, text, colour, scale);
}

// A small linear congruential generator: the same stars on every machine.
struct Lcg {
  uint32_t state;
  uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  int Below(int n) { return int(Next() % uint32_t(n)); }
};

// A cycle of smooth colours over entries 1..254 for the escape times of the fractals: deep
// blue, sky blue, white, amber and back to dark, so the slow outer bands stay dark.
void FractalPalette(Picture* p) {
  const Rgb keys[5] = {{0, 2, 25}, {8, 27, 51}, {59, 63, 63}, {63, 43, 0}, {0, 1, 8}};
  const int period = 48;
  SetEntry(p, 0, {0, 0, 0});
  for (int i = 1; i < 255; ++i) {
    double t = double((i - 1) % period) / period * 5.0;
    int k = int(t);
    double f = t - k;
    const Rgb& a = keys[k];
    const Rgb& b = keys[(k + 1) % 5];
    SetEntry(p, i, {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f});
  }
  SetEntry(p, 255, {63, 63, 63});
}

void DrawFractal(Picture* p, double centre_x, double centre_y, double width, int max_iterations) {
  double height = width * kFrameHeight / kFrameWidth * kPixelAspect;
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      double cr = centre_x + (x - kFrameWidth / 2.0) * width / kFrameWidth;
      double ci = centre_y + (y - kFrameHeight / 2.0) * height / kFrameHeight;
      double zr = 0, zi = 0;
      int n = 0;
      while (n < max_iterations && zr * zr + zi * zi <= 4.0) {
        double t = zr * zr - zi * zi + cr;
        zi = 2 * zr * zi + ci;
        zr = t;
        ++n;
      }
      Put(p, x, y, n == max_iterations ? 0 : uint8_t(1 + n % 254));
    }
  }
}

void SkyPalette(Picture* p) {
  Ramp(p, 0, 0, {0, 0, 0}, {0, 0, 0});
  Ramp(p, 1, 100, {0, 0, 6}, {10, 4, 24});        // the sky, darkest at the top
  Ramp(p, 101, 108, {20, 20, 28}, {63, 63, 63});  // stars
  Ramp(p, 110, 140, {30, 30, 26}, {62, 62, 54});  // the moon
  Ramp(p, 150, 180, {6, 12, 30}, {63, 63, 63});   // the comet's tail up to its head
  Ramp(p, 200, 215, {2, 2, 6}, {6, 5, 12});       // hills
}

void DrawSkyScene(Picture* p) {
  SkyPalette(p);
  for (int y = 0; y < kFrameHeight; ++y)
    FillRect(p, 0, y, kFrameWidth, y + 1, uint8_t(1 + y * 99 / (kFrameHeight - 1)));
  Lcg random{20240611u};
  for (int i = 0; i < 260; ++i) {
    int x = random.Below(kFrameWidth), y = random.Below(150);
    int brightness = random.Below(8);
    Put(p, x, y, uint8_t(101 + brightness));
    if (brightness == 7) {  // the brightest stars get a small cross
      Put(p, x - 1, y, 104);
      Put(p, x + 1, y, 104);
      Put(p, x, y - 1, 104);
      Put(p, x, y + 1, 104);
    }
  }
  // The moon: a disc lit from the left, with a few darker seas.
  const int mx = 250, my = 45, radius = 22;
  for (int y = my - radius; y <= my + radius; ++y) {
    for (int x = mx - radius; x <= mx + radius; ++x) {
      double dx = x - mx, dy = (y - my) * kPixelAspect;
      if (std::sqrt(dx * dx + dy * dy) > radius) continue;
      double light = 1.0 - (dx + radius) / (4.0 * radius);
      double sea = std::sin(x * 0.31) * std::sin(y * 0.43) > 0.55 ? 0.75 : 1.0;
      Put(p, x, y, uint8_t(110 + std::lround(30 * std::clamp(light * sea, 0.0, 1.0))));
    }
  }
  // Hills across the bottom.
  for (int x = 0; x < kFrameWidth; ++x) {
    int top = 160 + int(14 * std::sin(x * 0.021) + 7 * std::sin(x * 0.057 + 1.3));
    for (int y = top; y < kFrameHeight; ++y) Put(p, x, y, uint8_t(200 + std::min(15, (y - top) / 3)));
  }
}

// A change through black draws colour 0 in the palette on the screen, so every demo palette
// has black there: the first black entry changes places with colour 0 (the picture stays as
// it looks), or, in a palette without black, the unused colour 0 becomes black.
Picture BlackFirst(Picture p) {
  int black = -1;
  for (int c = 0; c < 256 && black < 0; ++c)
    if (p.palette[3 * c] == 0 && p.palette[3 * c + 1] == 0 && p.palette[3 * c + 2] == 0) black = c;
  if (black > 0) {
    for (int k = 0; k < 3; ++k) std::swap(p.palette[k], p.palette[3 * black + k]);
    for (uint8_t& px : p.pixels) px = px == 0 ? uint8_t(black) : px == black ? 0 : px;
  } else if (black < 0) {
    p.palette[0] = p.palette[1] = p.palette[2] = 0;
  }
  return p;
}

}  // namespace

Picture DrawTitleCard() {
  Picture p;
  Ramp(&p, 0, 127, {2, 0, 12}, {30, 6, 30});      // background, top to bottom
  Ramp(&p, 128, 159, {63, 40, 0}, {63, 63, 30});  // gold lettering
  SetEntry(&p, 200, {0, 0, 0});                   // shadow
  SetEntry(&p, 201, {63, 63, 63});
  SetEntry(&p, 202, {40, 50, 63});
  for (int y = 0; y < kFrameHeight; ++y) FillRect(&p, 0, y, kFrameWidth, y + 1, uint8_t(y * 127 / (kFrameHeight - 1)));
  // Thin bands above and below the name.
  FillRect(&p, 20, 48, 300, 50, 202);
  FillRect(&p, 20, 110, 300, 112, 202);
  TextCentredWithShadow(&p, 60, "GALVORN", 128, 200, 6);
  // The gold runs from dark at the top of the letters to light at their foot.
  for (int y = 60; y < 60 + 7 * 6; ++y)
    for (int x = 0; x < kFrameWidth; ++x)
      if (At(p, x, y) == 128) Put(&p, x, y, uint8_t(128 + (y - 60) * 31 / (7 * 6 - 1)));
  TextCentredWithShadow(&p, 126, "A PICTAVO DEMO SHOW", 201, 200, 2);
  TextCentred(&p, 170, "13 SLIDES  12 EFFECTS  ANY KEY STOPS", 202, 1);
  return BlackFirst(p);
}

Picture DrawMandelbrot() {
  Picture p;
  FractalPalette(&p);
  DrawFractal(&p, -0.65, 0.0, 3.3, 160);
  return p;
}

Picture DrawMandelbrotZoom() {
  Picture p;
  FractalPalette(&p);
  DrawFractal(&p, -0.743643887, 0.131825904, 0.012, 600);
  return p;
}

Picture DrawPlasma() {
  Picture p;
  for (int i = 0; i < 256; ++i) {
    double t = i / 256.0 * 2.0 * kPi;
    SetEntry(&p, i, {32 + 31 * std::sin(t), 32 + 31 * std::sin(t + kPi / 2), 32 + 31 * std::sin(t + kPi)});
  }
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      double dx = x - 230.0, dy = (y - 60.0) * kPixelAspect;
      double v = std::sin(x / 17.0) + std::sin(y / 11.0) + std::sin((x + y) / 23.0) +
                 std::sin(std::sqrt(dx * dx + dy * dy) / 9.0);
      // A fine dither between neighbouring colours gives the plasma its grain.
      double grain = ((x * 7 + y * 13) % 5) / 5.0;
      Put(&p, x, y, uint8_t(int(std::floor((v + 4.0) * 32.0 + grain)) & 0xFF));
    }
  }
  return BlackFirst(p);
}

Picture DrawColourBars() {
  Picture p;
  const Rgb bars[7] = {{48, 48, 48}, {48, 48, 0}, {0, 48, 48}, {0, 48, 0}, {48, 0, 48}, {48, 0, 0}, {0, 0, 48}};
  for (int i = 0; i < 7; ++i) SetEntry(&p, 1 + i, bars[i]);
  SetEntry(&p, 0, {0, 0, 0});
  SetEntry(&p, 10, {63, 63, 63});
  SetEntry(&p, 11, {8, 0, 24});
  SetEntry(&p, 12, {4, 4, 4});
  Ramp(&p, 64, 127, {0, 0, 0}, {63, 63, 63});  // grey steps
  Ramp(&p, 128, 191, {0, 0, 0}, {63, 0, 0});
  Ramp(&p, 192, 255, {0, 0, 0}, {0, 0, 63});
  const int bar_width = (kFrameWidth + 6) / 7;
  for (int i = 0; i < 7; ++i) FillRect(&p, i * bar_width, 0, (i + 1) * bar_width, 120, uint8_t(1 + i));
  // The castellation row: the bars in reverse order, with black between.
  for (int i = 0; i < 7; ++i) FillRect(&p, i * bar_width, 120, (i + 1) * bar_width, 134, uint8_t(i % 2 ? 0 : 7 - i));
  for (int x = 0; x < kFrameWidth; ++x) {
    FillRect(&p, x, 134, x + 1, 156, uint8_t(64 + x * 63 / (kFrameWidth - 1)));
    FillRect(&p, x, 156, x + 1, 172, uint8_t(128 + x * 63 / (kFrameWidth - 1)));
    FillRect(&p, x, 172, x + 1, 188, uint8_t(192 + x * 63 / (kFrameWidth - 1)));
  }
  FillRect(&p, 0, 188, kFrameWidth, kFrameHeight, 12);
  FillRect(&p, 96, 50, 224, 70, 11);
  TextCentred(&p, 56, "320 X 200  256", 10, 1);
  TextCentred(&p, 190, "PICTAVO TEST CARD", 10, 1);
  return p;
}

Picture DrawStarrySky() {
  Picture p;
  DrawSkyScene(&p);
  return p;
}

Picture DrawStarrySkyWithComet() {
  Picture p;
  DrawSkyScene(&p);
  // The head at the lower left, the tail fanning out towards the upper right.
  const double hx = 70, hy = 105;
  for (int i = 0; i < 900; ++i) {
    double t = i / 900.0;
    double along = t * 110.0;
    double spread = 1.0 + t * 10.0;
    double base_x = hx + along * 0.9, base_y = hy - along * 0.45;
    for (double s = -spread; s <= spread; s += 1.0) {
      int x = int(std::lround(base_x + s * 0.45)), y = int(std::lround(base_y + s * 0.9));
      double fade = (1.0 - t) * (1.0 - std::fabs(s) / (spread + 1.0));
      Put(&p, x, y, uint8_t(150 + std::lround(24 * fade)));
    }
  }
  for (int y = -3; y <= 3; ++y)
    for (int x = -3; x <= 3; ++x)
      if (x * x + y * y <= 9) Put(&p, int(hx) + x, int(hy) + y, uint8_t(180 - (x * x + y * y) / 2));
  return p;
}

Picture DrawTunnel() {
  Picture p;
  Ramp(&p, 0, 127, {0, 0, 0}, {63, 36, 8});
  Ramp(&p, 128, 255, {0, 0, 0}, {16, 40, 63});
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      double dx = x - kFrameWidth / 2.0 + 0.5, dy = (y - kFrameHeight / 2.0 + 0.5) * kPixelAspect;
      double r = std::sqrt(dx * dx + dy * dy);
      double depth = 2400.0 / (r + 1.0);
      double angle = (std::atan2(dy, dx) + kPi) / (2.0 * kPi);  // 0..1 around the wall
      int tile = (int(depth / 6.0) + int(angle * 16.0)) & 1;
      double light = std::clamp(r / 150.0, 0.0, 1.0);
      Put(&p, x, y, uint8_t(tile * 128 + std::lround(127 * light)));
    }
  }
  return p;
}

Picture DrawRings() {
  Picture p;
  Ramp(&p, 0, 99, {8, 0, 20}, {63, 20, 40});
  Ramp(&p, 100, 199, {0, 10, 20}, {40, 63, 50});
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      double ax = x - 110.0, ay = (y - 90.0) * kPixelAspect;
      double bx = x - 215.0, by = (y - 115.0) * kPixelAspect;
      int a = int(std::sqrt(ax * ax + ay * ay) / 7.0), b = int(std::sqrt(bx * bx + by * by) / 7.0);
      int shade = (x + y) * 99 / (kFrameWidth + kFrameHeight - 2);
      Put(&p, x, y, uint8_t(((a + b) & 1) * 100 + shade));
    }
  }
  return BlackFirst(p);
}

Picture DrawSunset() {
  Picture p;
  Ramp(&p, 0, 59, {12, 4, 24}, {63, 34, 10});      // sky, from the top down to the horizon
  Ramp(&p, 60, 79, {63, 60, 30}, {63, 63, 50});    // the sun
  Ramp(&p, 80, 89, {30, 10, 22}, {22, 6, 18});     // far mountains
  Ramp(&p, 90, 99, {16, 4, 14}, {10, 2, 10});      // near mountains
  Ramp(&p, 100, 159, {40, 20, 10}, {4, 2, 12});    // water, from the horizon down
  Ramp(&p, 160, 169, {63, 50, 20}, {63, 63, 40});  // glitter of the sun on the water
  const int horizon = 130;
  for (int y = 0; y < horizon; ++y) FillRect(&p, 0, y, kFrameWidth, y + 1, uint8_t(y * 59 / (horizon - 1)));
  const int sx = 160, sy = 112, radius = 28;
  for (int y = sy - radius; y < horizon; ++y)
    for (int x = sx - radius * 2; x <= sx + radius * 2; ++x) {
      double dx = x - sx, dy = (y - sy) * kPixelAspect;
      double d = std::sqrt(dx * dx + dy * dy);
      if (d <= radius) Put(&p, x, y, uint8_t(60 + std::lround(19 * (1.0 - d / radius))));
    }
  for (int x = 0; x < kFrameWidth; ++x) {
    int far_top = 95 + int(12 * std::sin(x * 0.03 + 0.5) + 6 * std::sin(x * 0.083));
    int near_top = 112 + int(9 * std::sin(x * 0.017 + 2.0) + 5 * std::sin(x * 0.11 + 0.7));
    for (int y = far_top; y < horizon; ++y) Put(&p, x, y, uint8_t(80 + std::min(9, (y - far_top) / 3)));
    for (int y = near_top; y < horizon; ++y) Put(&p, x, y, uint8_t(90 + std::min(9, (y - near_top) / 2)));
  }
  for (int y = horizon; y < kFrameHeight; ++y) {
    FillRect(&p, 0, y, kFrameWidth, y + 1, uint8_t(100 + (y - horizon) * 59 / (kFrameHeight - 1 - horizon)));
    // The sun's reflection: shimmering strokes that narrow towards the shore.
    int depth = y - horizon;
    if (depth % 3 == 2) continue;
    double half = radius * (1.0 - depth / 80.0) * (0.55 + 0.45 * std::sin(depth * 1.7));
    for (int x = sx - int(half); x <= sx + int(half); ++x) Put(&p, x, y, uint8_t(160 + (depth * 7 + x) % 10));
  }
  return BlackFirst(p);
}

Picture DrawColourChart() {
  Picture p;
  // Columns 0..11 are twelve hues from dark to pale, columns 12..15 sixty-four greys.
  for (int row = 0; row < 16; ++row) {
    for (int col = 0; col < 16; ++col) {
      int index = row * 16 + col;
      if (col >= 12) {
        double g = row * 4 + (col - 12);
        SetEntry(&p, index, {g, g, g});
        continue;
      }
      double hue = col / 12.0 * 6.0;
      double value = row < 8 ? (row + 1) / 8.0 : 1.0;
      double saturation = row < 8 ? 1.0 : 1.0 - (row - 7) / 9.0;
      double f = hue - std::floor(hue);
      double v = 63 * value, lo = v * (1 - saturation), fall = v * (1 - saturation * f),
             rise = v * (1 - saturation * (1 - f));
      Rgb c;
      switch (int(hue)) {
        case 0: c = {v, rise, lo}; break;
        case 1: c = {fall, v, lo}; break;
        case 2: c = {lo, v, rise}; break;
        case 3: c = {lo, fall, v}; break;
        case 4: c = {rise, lo, v}; break;
        default: c = {v, lo, fall}; break;
      }
      SetEntry(&p, index, c);
    }
  }
  const uint8_t black = 12, white = 255;
  FillRect(&p, 0, 0, kFrameWidth, kFrameHeight, black);
  for (int row = 0; row < 16; ++row)
    for (int col = 0; col < 16; ++col)
      FillRect(&p, col * 20 + 1, 9 + row * 12, col * 20 + 19, 9 + row * 12 + 11, uint8_t(row * 16 + col));
  TextCentred(&p, 1, "ALL 256 COLOURS OF ONE PALETTE", white, 1);
  return BlackFirst(p);
}

Picture DrawCheckerFloor() {
  Picture p;
  const Rgb fog{44, 50, 60};
  Ramp(&p, 0, 79, {4, 10, 30}, fog);  // sky down to the horizon
  for (int f = 0; f < 64; ++f) {
    double t = f / 63.0;  // 0 near, 1 lost in the fog
    SetEntry(&p, 128 + f, {50 + (fog.r - 50) * t, 6 + (fog.g - 6) * t, 8 + (fog.b - 8) * t});
    SetEntry(&p, 192 + f, {63 + (fog.r - 63) * t, 63 + (fog.g - 63) * t, 58 + (fog.b - 58) * t});
  }
  const int horizon = 80;
  for (int y = 0; y < horizon; ++y) FillRect(&p, 0, y, kFrameWidth, y + 1, uint8_t(y * 79 / (horizon - 1)));
  for (int y = horizon; y < kFrameHeight; ++y) {
    double z = 4000.0 / (y - horizon + 1);
    int fog_level = int(std::clamp(z / 40.0, 0.0, 63.0));
    for (int x = 0; x < kFrameWidth; ++x) {
      double u = (x - kFrameWidth / 2.0) * z / 160.0;
      int tile = (int(std::floor(u / 40.0)) + int(std::floor(z / 40.0))) & 1;
      Put(&p, x, y, uint8_t(128 + tile * 64 + fog_level));
    }
  }
  return BlackFirst(p);
}

Picture DrawClosingCard() {
  Picture p;
  SetEntry(&p, 0, {0, 0, 0});
  Ramp(&p, 1, 40, {10, 0, 20}, {63, 20, 0});  // the frame, shading round the picture
  SetEntry(&p, 50, {63, 63, 63});
  SetEntry(&p, 51, {63, 50, 10});
  SetEntry(&p, 52, {30, 30, 40});
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x) {
      int edge = std::min({x, y, kFrameWidth - 1 - x, kFrameHeight - 1 - y});
      if (edge < 12) Put(&p, x, y, uint8_t(1 + (x + y) * 39 / (kFrameWidth + kFrameHeight - 2)));
    }
  TextCentred(&p, 60, "THE END", 51, 5);
  TextCentred(&p, 120, "MADE WITH PICTAVO", 50, 2);
  TextCentred(&p, 160, "PRESS ANY KEY TO STOP THE SHOW", 52, 1);
  return p;
}

}  // namespace authoring
