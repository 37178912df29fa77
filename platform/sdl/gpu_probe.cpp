// A short connection of its own to the X server, closed before SDL makes the window. Xlib is
// reached through the dynamic loader, as SDL reaches its libraries: linked in, it and the
// libraries behind it would be mapped at exec, before the player can handle a signal.
#include "platform/sdl/gpu_probe.h"

#include <dlfcn.h>

#include <X11/Xlib.h>

namespace {

void* Xlib() {
  // Left loaded: SDL's X11 driver maps the same library next.
  return dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

unsigned long XRootWindowOf(const char* display_name) {
  void* xlib = Xlib();
  if (!xlib) return 0;
  auto open_display = reinterpret_cast<decltype(&XOpenDisplay)>(dlsym(xlib, "XOpenDisplay"));
  auto default_root = reinterpret_cast<decltype(&XDefaultRootWindow)>(dlsym(xlib, "XDefaultRootWindow"));
  auto close_display = reinterpret_cast<decltype(&XCloseDisplay)>(dlsym(xlib, "XCloseDisplay"));
  if (!open_display || !default_root || !close_display) return 0;
  Display* display = open_display(display_name);
  if (!display) return 0;
  unsigned long root = default_root(display);
  close_display(display);
  return root;
}

namespace {

int IgnoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool XWindowExists(const char* display_name, unsigned long window) {
  void* xlib = Xlib();
  if (!xlib) return false;
  auto open_display = reinterpret_cast<decltype(&XOpenDisplay)>(dlsym(xlib, "XOpenDisplay"));
  auto attributes = reinterpret_cast<decltype(&XGetWindowAttributes)>(dlsym(xlib, "XGetWindowAttributes"));
  auto set_handler = reinterpret_cast<decltype(&XSetErrorHandler)>(dlsym(xlib, "XSetErrorHandler"));
  auto close_display = reinterpret_cast<decltype(&XCloseDisplay)>(dlsym(xlib, "XCloseDisplay"));
  if (!open_display || !attributes || !set_handler || !close_display) return false;
  Display* display = open_display(display_name);
  if (!display) return false;
  // Xlib's own handler would end the program for a window that is not there.
  XErrorHandler before = set_handler(IgnoreError);
  XWindowAttributes a;
  bool exists = attributes(display, Window(window), &a) != 0;
  set_handler(before);
  close_display(display);
  return exists;
}

bool XServerRendersDirectly(const char* display_name) {
  void* xlib = Xlib();
  if (!xlib) return false;
  auto open_display = reinterpret_cast<decltype(&XOpenDisplay)>(dlsym(xlib, "XOpenDisplay"));
  auto query_extension = reinterpret_cast<decltype(&XQueryExtension)>(dlsym(xlib, "XQueryExtension"));
  auto close_display = reinterpret_cast<decltype(&XCloseDisplay)>(dlsym(xlib, "XCloseDisplay"));
  if (!open_display || !query_extension || !close_display) return false;
  Display* display = open_display(display_name);
  if (!display) return false;
  int opcode, event, error;
  bool direct = query_extension(display, "DRI3", &opcode, &event, &error) ||
                query_extension(display, "DRI2", &opcode, &event, &error);
  close_display(display);
  return direct;
}
