// Each SDL function the host calls is defined here with the header's own signature and hands
// the call to the library's function, looked up at its first call. A function missing from
// the table below shows as an undefined reference at link time: add its line, with the
// parameters as SDL's header declares them.
#include "platform/sdl/sdl_library.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

#include <SDL.h>
#include <SDL_syswm.h>

namespace {

// Every first call of a forwarded SDL function ends here: the forwarder asks Symbol for its
// address, Symbol makes sure through SdlLibraryLoad that this library is open, and dlsym finds the
// function by name. Later calls of that function go straight through the pointer it kept. The name
// carries the ABI number because that is the file a runtime installation provides; the plain
// libSDL2.so usually comes only with the development files.
constexpr char kLibraryName[] = "libSDL2-2.0.so.0";

// Guards the first load and its outcome in the two variables below. Symbol reads g_library without
// it, which holds because SdlLibraryLoad has by then returned true on the same thread and the
// handle does not change once set.
std::mutex g_lock;
// Null until a load succeeds. The handle is never closed: the forwarders keep addresses inside the
// library in static variables, and closing it could leave them pointing at unmapped code.
void* g_library = nullptr;
// The reason of the first failed load, cut to 255 characters. Being non-empty also marks the load
// as tried and failed, so clearing it would allow another attempt.
char g_error[256] = "";

// The host loads the library before its first window, so a failure here is a call from
// elsewhere (a test) on a machine without SDL: there is no way to go on.
void* Symbol(const char* name) {
  char error[256];
  // This has to come before dlsym: with glibc a null handle means RTLD_DEFAULT, which searches the
  // program's global symbols instead of failing. Once the library is open the call costs a lock
  // and two tests, and each forwarder pays it only for its first lookup.
  if (!SdlLibraryLoad(error, sizeof error)) {
    std::fprintf(stderr, "Pictavo: %s is not to be had: %s\n", name, error);
    std::abort();
  }
  // The search covers the library and the libraries it depends on. The name is the forwarder's
  // own, turned into a string by the macro below.
  void* symbol = ::dlsym(g_library, name);
  if (!symbol) {
    // An SDL library older than the headers used for the build can lack a function. That shows
    // here, at the first call of that function, not when the library is loaded. The forwarders
    // have many return types and no common value for failure, so the program ends instead of
    // calling through null.
    std::fprintf(stderr, "Pictavo: %s is not in %s\n", name, kLibraryName);
    std::abort();
  }
  return symbol;
}

}  // namespace

bool SdlLibraryLoad(char* error, size_t error_size) {
  // Held across dlopen, so that a second thread arriving during the first load waits and then sees
  // its outcome rather than loading again.
  std::lock_guard<std::mutex> guard(g_lock);
  // Only the first call gets past this test. After a success g_library is set; after a failure
  // g_error is, and later calls report the same reason without searching for the library again.
  if (!g_library && !g_error[0]) {
    // Bound lazily: of its thousand-odd functions and those of the libraries behind it, the window
    // calls few, and resolving them all would cost milliseconds before the first picture.
    g_library = ::dlopen(kLibraryName, RTLD_LAZY | RTLD_LOCAL);
    // The text is copied at once because dlerror's string may be overwritten by a later call of
    // the dl functions.
    if (!g_library) std::snprintf(g_error, sizeof g_error, "%s", ::dlerror());
  }
  // Filled in on every failed call, also when the load was not tried again; on success the
  // caller's buffer is left untouched.
  if (!g_library) std::snprintf(error, error_size, "%s", g_error);
  return g_library != nullptr;
}

// F(return type, name, parameters, arguments)
#define PICTAVO_SDL_FUNCTIONS(F)                                                                               \
  F(int, SDL_ConvertPixels,                                                                                    \
    (int width, int height, Uint32 src_format, const void* src, int src_pitch, Uint32 dst_format, void* dst,   \
     int dst_pitch),                                                                                           \
    (width, height, src_format, src, src_pitch, dst_format, dst, dst_pitch))                                   \
  F(SDL_Renderer*, SDL_CreateRenderer, (SDL_Window * window, int index, Uint32 flags), (window, index, flags)) \
  F(SDL_Texture*, SDL_CreateTexture, (SDL_Renderer * renderer, Uint32 format, int access, int w, int h),       \
    (renderer, format, access, w, h))                                                                          \
  F(SDL_Window*, SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags),              \
    (title, x, y, w, h, flags))                                                                                \
  F(SDL_Window*, SDL_CreateWindowFrom, (const void* data), (data))                                             \
  F(void, SDL_DestroyRenderer, (SDL_Renderer * renderer), (renderer))                                          \
  F(void, SDL_DestroyTexture, (SDL_Texture * texture), (texture))                                              \
  F(void, SDL_DestroyWindow, (SDL_Window * window), (window))                                                  \
  F(Uint8, SDL_EventState, (Uint32 type, int state), (type, state))                                            \
  F(SDL_GLContext, SDL_GL_GetCurrentContext, (), ())                                                           \
  F(void*, SDL_GL_GetProcAddress, (const char* proc), (proc))                                                  \
  F(const char*, SDL_GetCurrentVideoDriver, (), ())                                                            \
  F(int, SDL_GetDisplayBounds, (int displayIndex, SDL_Rect* rect), (displayIndex, rect))                       \
  F(int, SDL_GetDisplayUsableBounds, (int displayIndex, SDL_Rect* rect), (displayIndex, rect))                 \
  F(const char*, SDL_GetError, (), ())                                                                         \
  F(SDL_Keycode, SDL_GetKeyFromScancode, (SDL_Scancode scancode), (scancode))                                  \
  F(int, SDL_GetRendererInfo, (SDL_Renderer * renderer, SDL_RendererInfo * info), (renderer, info))            \
  F(int, SDL_GetRendererOutputSize, (SDL_Renderer * renderer, int* w, int* h), (renderer, w, h))               \
  F(Uint32, SDL_GetWindowFlags, (SDL_Window * window), (window))                                               \
  F(SDL_bool, SDL_GetWindowWMInfo, (SDL_Window * window, SDL_SysWMinfo * info), (window, info))                \
  F(void, SDL_GetWindowSize, (SDL_Window * window, int* w, int* h), (window, w, h))                            \
  F(SDL_Surface*, SDL_GetWindowSurface, (SDL_Window * window), (window))                                       \
  F(const char*, SDL_GetWindowTitle, (SDL_Window * window), (window))                                          \
  F(int, SDL_InitSubSystem, (Uint32 flags), (flags))                                                           \
  F(int, SDL_LockSurface, (SDL_Surface * surface), (surface))                                                  \
  F(Uint32, SDL_MapRGB, (const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b), (format, r, g, b))         \
  F(int, SDL_PollEvent, (SDL_Event * event), (event))                                                          \
  F(int, SDL_PushEvent, (SDL_Event * event), (event))                                                          \
  F(void, SDL_Quit, (), ())                                                                                    \
  F(Uint32, SDL_RegisterEvents, (int numevents), (numevents))                                                  \
  F(int, SDL_RenderClear, (SDL_Renderer * renderer), (renderer))                                               \
  F(int, SDL_RenderCopy,                                                                                       \
    (SDL_Renderer * renderer, SDL_Texture * texture, const SDL_Rect* srcrect, const SDL_Rect* dstrect),        \
    (renderer, texture, srcrect, dstrect))                                                                     \
  F(void, SDL_RenderPresent, (SDL_Renderer * renderer), (renderer))                                            \
  F(int, SDL_RenderReadPixels,                                                                                 \
    (SDL_Renderer * renderer, const SDL_Rect* rect, Uint32 format, void* pixels, int pitch),                   \
    (renderer, rect, format, pixels, pitch))                                                                   \
  F(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value))                               \
  F(int, SDL_SetRenderDrawColor, (SDL_Renderer * renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a),                \
    (renderer, r, g, b, a))                                                                                    \
  F(int, SDL_SetRenderTarget, (SDL_Renderer * renderer, SDL_Texture * texture), (renderer, texture))           \
  F(int, SDL_SetTextureScaleMode, (SDL_Texture * texture, SDL_ScaleMode scaleMode), (texture, scaleMode))      \
  F(int, SDL_SetWindowFullscreen, (SDL_Window * window, Uint32 flags), (window, flags))                        \
  F(void, SDL_SetWindowSize, (SDL_Window * window, int w, int h), (window, w, h))                              \
  F(int, SDL_ShowCursor, (int toggle), (toggle))                                                               \
  F(void, SDL_UnlockSurface, (SDL_Surface * surface), (surface))                                               \
  F(int, SDL_UpdateTexture, (SDL_Texture * texture, const SDL_Rect* rect, const void* pixels, int pitch),      \
    (texture, rect, pixels, pitch))                                                                            \
  F(int, SDL_UpdateWindowSurface, (SDL_Window * window), (window))                                             \
  F(int, SDL_UpdateWindowSurfaceRects, (SDL_Window * window, const SDL_Rect* rects, int numrects),             \
    (window, rects, numrects))                                                                                 \
  F(int, SDL_WaitEventTimeout, (SDL_Event * event, int timeout), (event, timeout))                             \
  F(char*, SDL_getenv, (const char* name), (name))                                                             \
  F(int, SDL_strcasecmp, (const char* str1, const char* str2), (str1, str2))                                   \
  F(int, SDL_strcmp, (const char* str1, const char* str2), (str1, str2))                                       \
  F(size_t, SDL_strlcat, (char* dst, const char* src, size_t maxlen), (dst, src, maxlen))                      \
  F(size_t, SDL_strlcpy, (char* dst, const char* src, size_t maxlen), (dst, src, maxlen))                      \
  F(char*, SDL_strstr, (const char* haystack, const char* needle), (haystack, needle))                         \
  F(int, SDL_vsnprintf, (char* text, size_t maxlen, const char* fmt, va_list ap), (text, maxlen, fmt, ap))

// The static pointer is initialised once even when several threads make the first call together.
// Its type comes from the header's declaration, so a table line whose parameters disagree with the
// header does not compile. Parameters and arguments arrive in parentheses so that their commas do
// not split them into further macro arguments.
#define PICTAVO_SDL_FORWARD(type, name, parameters, arguments)                     \
  extern "C" type SDLCALL name parameters {                                        \
    static const auto function = reinterpret_cast<decltype(&name)>(Symbol(#name)); \
    return function arguments;                                                     \
  }
// One definition per table line: the SDL_ShowCursor line becomes a function taking int toggle that
// looks up "SDL_ShowCursor" and returns function(toggle).
PICTAVO_SDL_FUNCTIONS(PICTAVO_SDL_FORWARD)

extern "C" int SDLCALL SDL_snprintf(char* text, size_t maxlen, const char* fmt, ...) {
  // A variable argument list cannot be passed on by the macro, so this function is written out and
  // goes through the SDL_vsnprintf forwarder, which must therefore stay in the table.
  va_list ap;
  va_start(ap, fmt);
  int n = SDL_vsnprintf(text, maxlen, fmt, ap);
  // The list must be ended in the function that started it, so the result waits in n until this is
  // done.
  va_end(ap);
  return n;
}
