// The SDL window, drawn one of two ways. Where the only OpenGL is a software rasteriser (no GPU,
// a virtual machine, a remote desktop, Xvfb), the CPU scaler draws straight into the window's
// surface and hands SDL only the rectangles that changed: no GL context, no rasteriser threads.
// Where a GPU is at hand, the frame goes through a streaming ARGB texture (only its changed rows
// and columns are uploaded), is blown up by whole factors with nearest-neighbour sampling into a
// target texture, and that texture is scaled smoothly into the 4:3 picture rectangle. Both give
// sharp pixels at any window size.
#include "platform/sdl/sdl_screen.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <SDL.h>

#include "base/monotonic_clock.h"
#include "platform/sdl/event_wait.h"
#include "platform/sdl/gpu_probe.h"
#include "platform/sdl/key_table.h"
#include "platform/sdl/lost_display.h"
#include "platform/sdl/picture_scaler.h"
#include "platform/sdl/window_layout.h"
#include "platform/sdl/window_options.h"
#include "platform/sdl/window_target.h"
#include "platform/sdl/x_framebuffer.h"
#include "platform/vga.h"

namespace {

constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER

enum class Path { None, Software, Texture };

struct Screen {
  bool video_ready = false;
  SDL_Window* window = nullptr;
  bool given = false;  // the window is someone else's (a screensaver's): its keys are not the show's
  Path path = Path::None;
  // The texture path.
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* frame_texture = nullptr;
  SDL_Texture* upscaled = nullptr;  // null when the renderer cannot draw into textures
  int upscaled_fx = 0, upscaled_fy = 0;
  int max_texture_w = 0, max_texture_h = 0;
  uint32_t argb[kFrameBytes];
  // The software path.
  PictureScaler scaler;
  uint32_t colours[kDacEntries];  // frame byte to surface pixel
  uint32_t black = 0;
  std::vector<PixelRect> drawn_rects;
  std::vector<SDL_Rect> update_rects;
  bool drawn = false;   // last_frame and last_dac hold a picture
  bool x_calls = true;  // X was called since the window's events were last taken
  bool taken = false;   // last_frame and last_dac were given a picture
  uint8_t last_frame[kFrameBytes];
  uint8_t last_dac[kDacBytes];
};

Screen g_screen;
std::atomic<uint64_t> g_presents{0};
std::atomic<uint64_t> g_presents_at_once{0};
std::atomic<int64_t> g_present_ns{0};
std::atomic<Uint32> g_wake_event{0};

// The texture's pixel of each colour number: opaque ARGB.
void ArgbColours(const uint8_t* dac, uint32_t colours[kDacEntries]) {
  uint8_t rgb[kDacBytes];
  DacColours(dac, rgb);
  for (int i = 0; i < kDacEntries; ++i)
    colours[i] = 0xFF000000u | uint32_t(rgb[i * 3]) << 16 | uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
}

// Without a choice by the user, SDL would fall back to its offscreen driver, which plays the
// show to nobody; only drivers that can put a window in front of a person are tried.
void ChooseVideoDrivers() {
  const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
  if (chosen && *chosen) return;
  char list[64] = "";
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  const char* x11 = SDL_getenv("DISPLAY");
  if (wayland && *wayland) SDL_strlcat(list, "wayland,", sizeof list);
  if (x11 && *x11) SDL_strlcat(list, "x11,", sizeof list);
  SDL_strlcat(list, "kmsdrm", sizeof list);
  SDL_SetHint(SDL_HINT_VIDEODRIVER, list);
}

void DescribeInitFailure(char* error, size_t error_size) {
  const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
  const char* x11 = SDL_getenv("DISPLAY");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  if (chosen && *chosen)
    SDL_snprintf(error, error_size, "%s (SDL_VIDEODRIVER=%s)", SDL_GetError(), chosen);
  else if (x11 && *x11)
    SDL_snprintf(error, error_size, "cannot connect to the X display \"%s\"", x11);
  else if (wayland && *wayland)
    SDL_snprintf(error, error_size, "cannot connect to the Wayland display \"%s\"", wayland);
  else
    SDL_snprintf(error, error_size, "no display to show it on (DISPLAY is not set)");
}

bool InitVideo(char* error, size_t error_size) {
  if (g_screen.video_ready) return true;
  // The host installs its own SIGINT and SIGTERM handlers; SDL must not replace them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // The window surface is the display's own memory, not an OpenGL texture behind SDL's back.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Drawing into a screensaver's window, the player must not hold the screensaver off.
  if (CurrentWindowTarget().given) SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  ChooseVideoDrivers();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    DescribeInitFailure(error, error_size);
    return false;
  }
  // Events the host never reads would only wake it.
  static const Uint32 kIgnored[] = {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL,
                                    SDL_TEXTINPUT,   SDL_TEXTEDITING,     SDL_KEYUP,         SDL_FINGERMOTION};
  for (Uint32 type : kIgnored) SDL_EventState(type, SDL_IGNORE);
  if (g_wake_event.load() == 0) g_wake_event.store(SDL_RegisterEvents(1));
  EventWaitInit();
  g_screen.video_ready = true;
  return true;
}

// --- choosing the path ---

// The path asked for through PICTAVO_RENDERER (tests and benchmarks), else Path::None.
Path ForcedPath() {
  const char* forced = SDL_getenv("PICTAVO_RENDERER");
  if (!forced) return Path::None;
  if (SDL_strcasecmp(forced, "software") == 0) return Path::Software;
  if (SDL_strcasecmp(forced, "texture") == 0) return Path::Texture;
  return Path::None;
}

// Before any window exists: whether OpenGL here can be anything but a software rasteriser.
bool GpuLikely() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || SDL_strcmp(driver, "dummy") == 0 || SDL_strcmp(driver, "offscreen") == 0) return false;
  const char* always_software = SDL_getenv("LIBGL_ALWAYS_SOFTWARE");
  if (always_software && *always_software && SDL_strcmp(always_software, "0") != 0) return false;
  const char* gallium = SDL_getenv("GALLIUM_DRIVER");
  if (gallium && (SDL_strcasecmp(gallium, "llvmpipe") == 0 || SDL_strcasecmp(gallium, "softpipe") == 0)) return false;
  // An X server without direct rendering gives OpenGL only through Mesa's software rasteriser.
  if (SDL_strcmp(driver, "x11") == 0) return XServerRendersDirectly(SDL_getenv("DISPLAY"));
  return true;
}

// After the renderer is made: SDL's own software renderer, or OpenGL by Mesa on the CPU.
bool RendererIsSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if (info.flags & SDL_RENDERER_SOFTWARE) return true;
  if (!SDL_GL_GetCurrentContext()) return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const char* name = get_string ? reinterpret_cast<const char*>(get_string(kGlRenderer)) : nullptr;
  return name &&
         (SDL_strstr(name, "llvmpipe") || SDL_strstr(name, "softpipe") || SDL_strstr(name, "Software Rasterizer"));
}

// --- the software path ---

// Only surfaces of 32-bit pixels with whole bytes per channel take the scaler's blending.
bool SurfaceFits(const SDL_Surface* surface) {
  const SDL_PixelFormat* f = surface->format;
  return f->BytesPerPixel == 4 && f->Rloss == 0 && f->Gloss == 0 && f->Bloss == 0 && f->Rshift % 8 == 0 &&
         f->Gshift % 8 == 0 && f->Bshift % 8 == 0;
}

bool StartSoftware() {
  if (!XFramebufferAttach(g_screen.window)) {
    SDL_Surface* surface = SDL_GetWindowSurface(g_screen.window);
    if (!surface || !SurfaceFits(surface)) return false;
  }
  g_screen.path = Path::Software;
  return true;
}

// Where the scaler draws: the image shared with the X server, else SDL's window surface (made
// anew after a resize, and locked here).
struct SoftwareTarget {
  uint32_t* pixels;
  int w, h, pitch;
  SDL_Surface* surface;  // null for the shared image
  XFramebufferPixels shared;
};

bool TakeTarget(SoftwareTarget* t) {
  int w = 0, h = 0;
  SDL_GetWindowSize(g_screen.window, &w, &h);
  if (XFramebufferAttached() && XFramebufferFit(w, h, &t->shared)) {
    *t = SoftwareTarget{t->shared.pixels, t->shared.w, t->shared.h, t->shared.pitch, nullptr, t->shared};
    return true;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(g_screen.window);
  if (!surface || !SurfaceFits(surface)) return false;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  *t = SoftwareTarget{static_cast<uint32_t*>(surface->pixels), surface->w, surface->h, surface->pitch / 4, surface, {}};
  return true;
}

uint32_t TargetPixel(const SoftwareTarget& t, uint8_t r, uint8_t g, uint8_t b) {
  if (t.surface) return SDL_MapRGB(t.surface->format, r, g, b);
  return uint32_t(r) << t.shared.red | uint32_t(g) << t.shared.green | uint32_t(b) << t.shared.blue;
}

// at_once: the rectangles are handed over only if the server takes them at once. False when
// they were not handed over (the pixels may be drawn).
bool DrawSoftware(const ScreenChanges* changes, bool at_once) {
  SoftwareTarget target;
  if (!TakeTarget(&target)) return false;
  PictureScaler& scaler = g_screen.scaler;
  bool whole = !changes || changes->all;
  if (target.w != scaler.out_w || target.h != scaler.out_h) {
    FitPictureScaler(&scaler, target.w, target.h);
    whole = true;
  }
  if (whole) {
    uint8_t rgb[kDacBytes];
    DacColours(g_screen.last_dac, rgb);
    for (int i = 0; i < kDacEntries; ++i)
      g_screen.colours[i] = TargetPixel(target, rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
    g_screen.black = TargetPixel(target, 0, 0, 0);
  }
  g_screen.drawn_rects.clear();
  DrawPicture(&scaler, g_screen.last_frame, g_screen.colours, g_screen.black, whole ? nullptr : changes, target.pixels,
              target.pitch, &g_screen.drawn_rects);
  SDL_Surface* surface = target.surface;
  if (!surface) {
    const PixelRect* rects = g_screen.drawn_rects.data();
    int count = int(g_screen.drawn_rects.size());
    if (at_once) return XFramebufferPutAtOnce(rects, count);
    XFramebufferPut(rects, count);
    return true;
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (whole) {
    SDL_UpdateWindowSurface(g_screen.window);
    return true;
  }
  g_screen.update_rects.clear();
  for (const PixelRect& r : g_screen.drawn_rects) g_screen.update_rects.push_back(SDL_Rect{r.x, r.y, r.w, r.h});
  if (!g_screen.update_rects.empty())
    SDL_UpdateWindowSurfaceRects(g_screen.window, g_screen.update_rects.data(), int(g_screen.update_rects.size()));
  return true;
}

// --- the texture path ---

void DropUpscaled() {
  if (g_screen.upscaled) SDL_DestroyTexture(g_screen.upscaled);
  g_screen.upscaled = nullptr;
  g_screen.upscaled_fx = g_screen.upscaled_fy = 0;
}

void DropRenderer() {
  DropUpscaled();
  if (g_screen.frame_texture) SDL_DestroyTexture(g_screen.frame_texture);
  if (g_screen.renderer) SDL_DestroyRenderer(g_screen.renderer);
  g_screen.frame_texture = nullptr;
  g_screen.renderer = nullptr;
}

bool StartTexture() {
  g_screen.renderer = SDL_CreateRenderer(g_screen.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  if (!g_screen.renderer) g_screen.renderer = SDL_CreateRenderer(g_screen.window, -1, SDL_RENDERER_SOFTWARE);
  if (g_screen.renderer)
    g_screen.frame_texture = SDL_CreateTexture(g_screen.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                               kFrameWidth, kFrameHeight);
  if (!g_screen.renderer || !g_screen.frame_texture) {
    DropRenderer();
    return false;
  }
  SDL_SetTextureScaleMode(g_screen.frame_texture, SDL_ScaleModeNearest);
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(g_screen.renderer, &info) == 0) {
    g_screen.max_texture_w = info.max_texture_width;
    g_screen.max_texture_h = info.max_texture_height;
  }
  g_screen.path = Path::Texture;
  return true;
}

// The target texture follows the picture's size; it is made anew only when the factors change.
void FitUpscaled(const PixelRect& picture) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(g_screen.renderer, &info) != 0 || !(info.flags & SDL_RENDERER_TARGETTEXTURE)) return;
  int fx, fy;
  UpscaleFactors(picture, g_screen.max_texture_w, g_screen.max_texture_h, &fx, &fy);
  if (g_screen.upscaled && fx == g_screen.upscaled_fx && fy == g_screen.upscaled_fy) return;
  DropUpscaled();
  g_screen.upscaled = SDL_CreateTexture(g_screen.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                        kFrameWidth * fx, kFrameHeight * fy);
  if (!g_screen.upscaled) return;
  SDL_SetTextureScaleMode(g_screen.upscaled, SDL_ScaleModeLinear);
  g_screen.upscaled_fx = fx;
  g_screen.upscaled_fy = fy;
}

// Uploads the frame's changed rows and columns (all of it when changes is null or all).
void UpdateFrameTexture(const ScreenChanges* changes) {
  uint32_t* argb = g_screen.argb;
  if (!changes || changes->all) {
    ConvertFrame(g_screen.last_frame, g_screen.last_dac, argb, kFrameWidth);
    SDL_UpdateTexture(g_screen.frame_texture, nullptr, argb, kFrameWidth * 4);
    return;
  }
  // The DAC is unchanged since the last whole upload, so the colours are those of the texture.
  uint32_t colours[kDacEntries];
  ArgbColours(g_screen.last_dac, colours);
  const uint8_t* frame = g_screen.last_frame;
  for (int y = 0; y < kFrameHeight;) {
    if (!changes->rows[y]) {
      ++y;
      continue;
    }
    int y0 = y;
    for (; y < kFrameHeight && changes->rows[y]; ++y)
      for (int x = 0; x < kFrameWidth; ++x) argb[y * kFrameWidth + x] = colours[frame[y * kFrameWidth + x]];
    SDL_Rect r{0, y0, kFrameWidth, y - y0};
    SDL_UpdateTexture(g_screen.frame_texture, &r, argb + y0 * kFrameWidth, kFrameWidth * 4);
  }
  for (int x = 0; x < kFrameWidth;) {
    if (!changes->columns[x]) {
      ++x;
      continue;
    }
    int x0 = x;
    for (; x < kFrameWidth && changes->columns[x]; ++x)
      for (int y = 0; y < kFrameHeight; ++y) argb[y * kFrameWidth + x] = colours[frame[y * kFrameWidth + x]];
    SDL_Rect r{x0, 0, x - x0, kFrameHeight};
    SDL_UpdateTexture(g_screen.frame_texture, &r, argb + x0, kFrameWidth * 4);
  }
}

void RenderTexture() {
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(g_screen.renderer, &out_w, &out_h);
  PixelRect picture = PictureRect(out_w, out_h);
  FitUpscaled(picture);
  SDL_Rect dst{picture.x, picture.y, picture.w, picture.h};
  SDL_Texture* final_source = g_screen.frame_texture;
  if (g_screen.upscaled && SDL_SetRenderTarget(g_screen.renderer, g_screen.upscaled) == 0) {
    SDL_RenderCopy(g_screen.renderer, g_screen.frame_texture, nullptr, nullptr);
    SDL_SetRenderTarget(g_screen.renderer, nullptr);
    final_source = g_screen.upscaled;
  }
  SDL_SetRenderDrawColor(g_screen.renderer, 0, 0, 0, 255);
  SDL_RenderClear(g_screen.renderer);
  SDL_RenderCopy(g_screen.renderer, final_source, nullptr, &dst);
}

void DrawTexture(const ScreenChanges* changes) {
  UpdateFrameTexture(changes);
  RenderTexture();
  SDL_RenderPresent(g_screen.renderer);
}

// changes null: the whole picture.
void Draw(const ScreenChanges* changes) {
  int64_t start = base::MonotonicNs();
  uint64_t round_trips = XFramebufferRoundTrips();
  if (g_screen.path == Path::Software)
    DrawSoftware(changes, false);
  else
    DrawTexture(changes);
  // Rectangles of the shared image handed over only write to the connection: no reply is read,
  // so no event is queued behind one unless input came while the put waited to write.
  bool only_written = g_screen.path == Path::Software && XFramebufferAttached() &&
                      XFramebufferRoundTrips() == round_trips && !XFramebufferInputQueued();
  if (!only_written) g_screen.x_calls = true;
  g_present_ns += base::MonotonicNs() - start;
  ++g_presents;
}

KeyModifiers ModifiersOf(uint16_t mod) {
  return KeyModifiers{(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0, (mod & KMOD_CAPS) != 0,
                      (mod & KMOD_NUM) != 0};
}

void HandleKeyDown(const SDL_KeyboardEvent& key, const ScreenInput& input) {
  if (g_screen.given) return;
  SDL_Scancode sc = key.keysym.scancode;
  uint16_t mod = key.keysym.mod;
  if ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && (mod & KMOD_ALT)) {
    if (!key.repeat) ScreenToggleFullscreen();
    return;
  }
  if (sc == SDL_SCANCODE_PAUSE && (mod & KMOD_CTRL)) {
    input.break_key();
    return;
  }
  uint16_t word = BiosKeyWord(sc, ModifiersOf(mod));
  if (word != 0) input.key(word);
}

// Returns true when the picture must be drawn again.
bool HandleEvent(const SDL_Event& event, const ScreenInput& input) {
  switch (event.type) {
    case SDL_KEYDOWN: HandleKeyDown(event.key, input); return false;
    case SDL_QUIT:
      if (!g_screen.given) input.stop();
      return false;
    case SDL_WINDOWEVENT:
      return event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
             event.window.event == SDL_WINDOWEVENT_RESTORED || event.window.event == SDL_WINDOWEVENT_SHOWN;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET: DropUpscaled(); return true;
    default: return false;
  }
}

}  // namespace

void ConvertFrame(const uint8_t* frame, const uint8_t* dac, uint32_t* argb, int pitch) {
  uint32_t colours[kDacEntries];
  ArgbColours(dac, colours);
  for (int y = 0; y < kFrameHeight; ++y) {
    const uint8_t* row = frame + y * kFrameWidth;
    uint32_t* out = argb + y * pitch;
    for (int x = 0; x < kFrameWidth; ++x) out[x] = colours[row[x]];
  }
}

namespace {

// A window of the player's own, made for OpenGL from the start when the renderer will want it.
SDL_Window* MakeOwnWindow(const char* title, Path wanted) {
  SDL_Rect usable{0, 0, 640, 480};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  int w, h;
  DefaultWindowSize(usable.w, usable.h, &w, &h);
  WindowOptions options = WindowOptionsFromEnvironment();
  if (options.scale) {
    w = kAspectWidth * options.scale;
    h = kAspectHeight * options.scale;
  }
  Uint32 flags =
      SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  SDL_Window* window = nullptr;
  // A window made for OpenGL from the start is not made a second time by the renderer.
  if (wanted == Path::Texture)
    window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags | SDL_WINDOW_OPENGL);
  if (!window) window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  return window;
}

// The window named on the command line or by the screensaver; null with the reason in error.
SDL_Window* TakeGivenWindow(const WindowTarget& target, char* error, size_t error_size) {
  unsigned long id = target.root ? XRootWindowOf(SDL_getenv("DISPLAY")) : target.id;
  if (id == 0) {
    SDL_snprintf(error, error_size, "the X display has no root window to draw into");
    return nullptr;
  }
  if (!XWindowExists(SDL_getenv("DISPLAY"), id)) {
    SDL_snprintf(error, error_size, "there is no X window 0x%lx to draw into", id);
    return nullptr;
  }
  SDL_Window* window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(uintptr_t(id)));
  if (!window) {
    SDL_snprintf(error, error_size, "cannot draw into the X window 0x%lx: %s", id, SDL_GetError());
    return nullptr;
  }
  EventWaitSelectGivenWindow(window);
  WatchGivenWindow(id);
  return window;
}

// The software or texture path for the window just made; false when neither can draw.
bool StartPath(Path wanted, bool automatic) {
  if (wanted == Path::Software) return StartSoftware() || StartTexture();
  bool ok = StartTexture();
  // A renderer that turns out to draw on the CPU all the same gives way to the scaler.
  if (ok && automatic && RendererIsSoftware(g_screen.renderer)) {
    DropRenderer();
    ok = StartSoftware() || StartTexture();
  }
  return ok;
}

}  // namespace

void ScreenPrepareEnvironment() {
  // Without a session bus, D-Bus would look for a program to start one for the display (tens of
  // milliseconds before the window, and a daemon left behind); the player needs no bus.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!bus || !*bus) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  // Keys are read by their place on the keyboard, never as composed text, so Xlib's parse of the
  // locale's table of compose sequences (thousands of lines, the larger part of SDL's start on X)
  // is spared.
  setenv("XCOMPOSEFILE", "/dev/null", 1);
}

bool ScreenOpen(const char* title, char* error, size_t error_size) {
  if (g_screen.window) return true;
  if (!InitVideo(error, error_size)) return false;
  const WindowTarget& target = CurrentWindowTarget();
  Path wanted = ForcedPath();
  bool automatic = wanted == Path::None;
  // A screensaver's window is not the player's to remake for OpenGL: the scaler draws into it.
  if (automatic) wanted = !target.given && GpuLikely() ? Path::Texture : Path::Software;
  error[0] = '\0';
  g_screen.given = target.given;
  g_screen.window = target.given ? TakeGivenWindow(target, error, error_size) : MakeOwnWindow(title, wanted);
  if (!g_screen.window) {
    if (!error[0]) SDL_strlcpy(error, SDL_GetError(), error_size);
    return false;
  }
  if (!StartPath(wanted, automatic)) {
    SDL_strlcpy(error, SDL_GetError(), error_size);
    ScreenClose();
    return false;
  }
  if (!target.given) SDL_ShowCursor(SDL_DISABLE);
  EventWaitAttach(g_screen.window);
  g_screen.drawn = g_screen.taken = false;
  return true;
}

bool ScreenIsOpen() { return g_screen.window != nullptr; }

void ScreenClose() {
  EventWaitDetach();
  XFramebufferDetach();
  DropRenderer();
  if (g_screen.window) SDL_DestroyWindow(g_screen.window);
  g_screen.window = nullptr;
  g_screen.path = Path::None;
  g_screen.scaler.out_w = g_screen.scaler.out_h = 0;
  g_screen.drawn = g_screen.taken = false;
}

void ScreenShutdown() {
  ScreenClose();
  if (g_screen.video_ready) SDL_Quit();
  g_screen.video_ready = false;
}

void ScreenDraw(const uint8_t* frame, const uint8_t* dac, const ScreenChanges* changes) {
  ScreenTakePicture(frame, dac, changes);
  ScreenDrawTaken(changes);
}

void ScreenTakePicture(const uint8_t* frame, const uint8_t* dac, const ScreenChanges* changes) {
  if (!g_screen.window) return;
  CopyChangedPixels(g_screen.taken ? changes : nullptr, frame, g_screen.last_frame);
  std::memcpy(g_screen.last_dac, dac, kDacBytes);
  g_screen.taken = true;
}

void ScreenDrawTaken(const ScreenChanges* changes) {
  if (!g_screen.window || !g_screen.taken) return;
  if (!g_screen.drawn) changes = nullptr;
  g_screen.drawn = true;
  Draw(changes);
}

bool ScreenDrawChangeAtOnce(const uint8_t* frame, const uint8_t* dac, const ScreenChanges& changes) {
  if (!g_screen.window || g_screen.path != Path::Software || !g_screen.drawn || changes.all || !changes.any)
    return false;
  int w = 0, h = 0;
  SDL_GetWindowSize(g_screen.window, &w, &h);
  const PictureScaler& scaler = g_screen.scaler;
  if (w != scaler.out_w || h != scaler.out_h || !XFramebufferHolds(w, h)) return false;
  ScreenTakePicture(frame, dac, &changes);
  // Not handed over, the pixels drawn are the screen thread's to hand over with the change.
  if (!DrawSoftware(&changes, true)) return false;
  ++g_presents;
  ++g_presents_at_once;
  return true;
}

void ScreenToggleFullscreen() {
  if (!g_screen.window || g_screen.given) return;
  bool full = (SDL_GetWindowFlags(g_screen.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(g_screen.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool ScreenIsFullscreen() {
  return g_screen.window && (SDL_GetWindowFlags(g_screen.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

namespace {

// Handles every event SDL has or can read without waiting; true when the picture must be drawn again.
bool HandleWaitingEvents(const ScreenInput& input) {
  SDL_Event event;
  bool redraw = false;
  while (SDL_PollEvent(&event)) {
    redraw = HandleEvent(event, input) || redraw;
    g_screen.x_calls = true;  // a handler may have called X (Alt+Enter)
  }
  return redraw;
}

}  // namespace

void ScreenHandleEvents(int timeout_ms, const ScreenInput& input, const ScreenSleepWatch& watch) {
  if (!g_screen.video_ready) return;
  bool redraw = false;
  if (EventWaitPolls()) {
    // Drawing reads X replies and may queue events behind them: those are taken before sleeping,
    // or the descriptor would not show them. A wake-up with nothing on the connection needs no
    // look at it.
    if (g_screen.x_calls) redraw = HandleWaitingEvents(input);
    g_screen.x_calls = false;
    if (!redraw) {
      if (watch.sleep_begins) watch.sleep_begins();
      bool readable = EventWaitBlock(timeout_ms);
      if (watch.sleep_ends) watch.sleep_ends();
      // A change drawn meanwhile by another thread only wrote to the connection.
      if (readable) redraw = HandleWaitingEvents(input);
    }
  } else {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, timeout_ms)) {
      redraw = HandleEvent(event, input);
      redraw = HandleWaitingEvents(input) || redraw;
    }
  }
  if (redraw && g_screen.window && g_screen.drawn) Draw(nullptr);
}

void ScreenWake() {
  EventWaitWake();
  if (EventWaitPolls()) return;
  SDL_Event event{};
  event.type = g_wake_event.load();
  if (event.type != 0) SDL_PushEvent(&event);
}

bool ScreenInjectKey(SDL_Scancode scancode, SDL_Keymod modifiers) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  event.key.keysym.mod = uint16_t(modifiers);
  bool pushed = SDL_PushEvent(&event) == 1;
  EventWaitWake();
  return pushed;
}

bool ScreenInjectClose() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  bool pushed = SDL_PushEvent(&event) == 1;
  EventWaitWake();
  return pushed;
}

void ScreenWindowSize(int* w, int* h) {
  *w = *h = 0;
  if (g_screen.window) SDL_GetWindowSize(g_screen.window, w, h);
}

void ScreenSetWindowSize(int w, int h) {
  if (!g_screen.window) return;
  SDL_SetWindowSize(g_screen.window, w, h);
  if (g_screen.drawn) Draw(nullptr);
}

const char* ScreenTitle() { return g_screen.window ? SDL_GetWindowTitle(g_screen.window) : ""; }

const char* ScreenPathName() {
  switch (g_screen.path) {
    case Path::Software: return "software";
    case Path::Texture: return "texture";
    default: return "";
  }
}

bool ScreenSnapshot(std::vector<uint32_t>* argb, int* w, int* h) {
  if (g_screen.path == Path::Texture) {
    // Drawn again and read before the present, the one moment a renderer's pixels are defined.
    if (!g_screen.drawn || SDL_GetRendererOutputSize(g_screen.renderer, w, h) != 0) return false;
    RenderTexture();
    argb->assign(size_t(*w) * size_t(*h), 0);
    bool ok = SDL_RenderReadPixels(g_screen.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, argb->data(), *w * 4) == 0;
    SDL_RenderPresent(g_screen.renderer);
    return ok;
  }
  if (g_screen.path != Path::Software) return false;
  XFramebufferPixels shared;
  if (XFramebufferAttached() && XFramebufferFit(g_screen.scaler.out_w, g_screen.scaler.out_h, &shared)) {
    *w = shared.w;
    *h = shared.h;
    argb->resize(size_t(shared.w) * size_t(shared.h));
    for (int y = 0; y < shared.h; ++y)
      for (int x = 0; x < shared.w; ++x) {
        uint32_t p = shared.pixels[size_t(y) * size_t(shared.pitch) + size_t(x)];
        (*argb)[size_t(y) * size_t(shared.w) + size_t(x)] = 0xFF000000u | ((p >> shared.red) & 0xFF) << 16 |
                                                            ((p >> shared.green) & 0xFF) << 8 |
                                                            ((p >> shared.blue) & 0xFF);
      }
    return true;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(g_screen.window);
  if (!surface) return false;
  *w = surface->w;
  *h = surface->h;
  argb->assign(size_t(surface->w) * size_t(surface->h), 0);
  return SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                           SDL_PIXELFORMAT_ARGB8888, argb->data(), surface->w * 4) == 0;
}

uint64_t ScreenPresentCount() { return g_presents.load(); }

uint64_t ScreenPresentsDrawnAtOnce() { return g_presents_at_once.load(); }

double ScreenPresentSeconds() { return double(g_present_ns.load()) * 1e-9; }
