// The screen thread's sleep between events. Xlib is reached through the dynamic loader: SDL's
// X11 driver has already loaded it when a window is on X.
#include "platform/sdl/event_wait.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include <SDL.h>
#include <SDL_syswm.h>

namespace {

std::atomic<int> g_wake_fd{-1};
std::atomic<int> g_x_fd{-1};  // read by EventWaitPolls on any thread

// Empties the wake-up counter (one read takes all of it) so that the next wait sleeps again.
void TakeWakes() {
  uint64_t count;
  ssize_t ignored = ::read(g_wake_fd.load(), &count, sizeof count);
  (void)ignored;
}

}  // namespace

bool EventWaitInit() {
  if (g_wake_fd.load() >= 0) return true;
  int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) return false;
  g_wake_fd.store(fd);
  return true;
}

bool EventWaitAttach(SDL_Window* window) {
  g_x_fd.store(-1);
  if (g_wake_fd.load() < 0) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  void* xlib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!xlib) return false;
  using ConnectionNumber = int (*)(Display*);
  auto connection_number = reinterpret_cast<ConnectionNumber>(::dlsym(xlib, "XConnectionNumber"));
  ::dlclose(xlib);  // SDL keeps its own reference
  if (!connection_number) return false;
  g_x_fd.store(connection_number(info.info.x11.display));
  return g_x_fd.load() >= 0;
}

bool EventWaitSelectGivenWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  void* xlib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!xlib) return false;
  auto select_input = reinterpret_cast<decltype(&XSelectInput)>(::dlsym(xlib, "XSelectInput"));
  auto flush = reinterpret_cast<decltype(&XFlush)>(::dlsym(xlib, "XFlush"));
  ::dlclose(xlib);
  if (!select_input || !flush) return false;
  select_input(info.info.x11.display, info.info.x11.window, ExposureMask | StructureNotifyMask);
  flush(info.info.x11.display);
  return true;
}

void EventWaitDetach() { g_x_fd.store(-1); }

bool EventWaitPolls() { return g_x_fd.load() >= 0; }

bool EventWaitBlock(int timeout_ms) {
  pollfd fds[2] = {{g_wake_fd.load(), POLLIN, 0}, {g_x_fd.load(), POLLIN, 0}};
  int r;
  do r = ::poll(fds, 2, timeout_ms);
  while (r < 0 && errno == EINTR);
  if (r > 0 && (fds[0].revents & POLLIN)) TakeWakes();
  return r != 0 && (r < 0 || fds[1].revents != 0);
}

void EventWaitWake() {
  int fd = g_wake_fd.load();
  if (fd < 0) return;
  uint64_t one = 1;
  ssize_t ignored = ::write(fd, &one, sizeof one);
  (void)ignored;
}
