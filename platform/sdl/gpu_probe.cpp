// A short connection of its own to the X server, closed before SDL makes the window. Xlib is
// reached through the dynamic loader, as SDL reaches its libraries: linked in, it and the
// libraries behind it would be mapped at exec, before the player can handle a signal.
#include "platform/sdl/gpu_probe.h"

#include <dlfcn.h>

#include <X11/Xlib.h>

bool XServerRendersDirectly(const char* display_name) {
  // Left loaded: SDL's X11 driver maps the same library next.
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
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
