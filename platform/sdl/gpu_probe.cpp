// A short connection of its own to the X server, closed before SDL makes the window.
#include "platform/sdl/gpu_probe.h"

#include <X11/Xlib.h>

bool XServerRendersDirectly(const char* display_name) {
  Display* display = XOpenDisplay(display_name);
  if (!display) return false;
  int opcode, event, error;
  bool direct = XQueryExtension(display, "DRI3", &opcode, &event, &error) ||
                XQueryExtension(display, "DRI2", &opcode, &event, &error);
  XCloseDisplay(display);
  return direct;
}
