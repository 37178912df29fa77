// Xlib is reached through the dynamic loader: SDL has already loaded it when it drives an X
// window, and without X there is nothing to watch.
#include "platform/sdl/lost_display.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include "base/monotonic_clock.h"
#include "base/write_all.h"
#include "platform/standard_output.h"

namespace {

constexpr int kExitLostDisplay = 1;

struct XDisplay;  // Xlib's Display, seen only through pointers
using IoErrorHandler = int (*)(XDisplay*);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
unsigned long g_given_window = 0;
XErrorHandler g_error_handler_before = nullptr;
using DisplayString = char* (*)(XDisplay*);

DisplayString g_display_string = nullptr;
constexpr int64_t kStopPatienceNs = 500'000'000;
constexpr int64_t kOpenPatienceNs = 5'000'000'000;
std::atomic<int64_t> g_stop_signal_ns{0};
static_assert(std::atomic<int64_t>::is_always_lock_free, "the signal handler stores into it");

[[noreturn]] void EndWithLine(const char* line) {
  base::WriteAll(STDERR_FILENO, line);
  StdoutRestoreTerminal();
  ::_exit(kExitLostDisplay);
}

void FormatLostDisplayLine(const char* display, int error, char* out, int out_size) {
  // A killed client or a server that ended shows as a plain end of the connection.
  bool plain_end = error == 0 || error == EPIPE || error == ECONNRESET || error == EAGAIN;
  std::snprintf(out, size_t(out_size), "Pictavo: the window was lost: the connection to the X display \"%s\" %s%s",
                display, plain_end ? "was closed (the window was killed or the X server ended)" : "failed: ",
                plain_end ? "" : std::strerror(error));
}

// Runs on the thread whose X call failed, possibly holding locks of the screen thread's
// mailbox: nothing here waits for anything, and the program ends without its exit handlers.
int OnLostDisplay(XDisplay* display) {
  int error = errno;
  const char* name = display && g_display_string ? g_display_string(display) : nullptr;
  char line[320];
  FormatLostDisplayLine(name ? name : "", error, line, sizeof line - 1);
  std::strcat(line, "\n");
  EndWithLine(line);
}

int OnXError(Display* display, XErrorEvent* error) {
  bool gone =
      (error->error_code == BadWindow || error->error_code == BadDrawable) && error->resourceid == g_given_window;
  if (!gone) return g_error_handler_before ? g_error_handler_before(display, error) : 0;
  char line[160];
  std::snprintf(line, sizeof line, "Pictavo: the window was lost: the X window 0x%lx it was drawing into is gone\n",
                g_given_window);
  EndWithLine(line);
}

}  // namespace

void WatchGivenWindow(unsigned long window) {
  void* xlib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!xlib) return;
  auto set_handler = reinterpret_cast<decltype(&XSetErrorHandler)>(::dlsym(xlib, "XSetErrorHandler"));
  if (!set_handler) return;
  g_given_window = window;
  XErrorHandler before = set_handler(OnXError);
  if (before != OnXError) g_error_handler_before = before;
}

void WatchForLostDisplay() {
  void* xlib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!xlib) return;
  auto set_handler = reinterpret_cast<SetIoErrorHandler>(::dlsym(xlib, "XSetIOErrorHandler"));
  g_display_string = reinterpret_cast<DisplayString>(::dlsym(xlib, "XDisplayString"));
  if (set_handler) set_handler(OnLostDisplay);
}

void NoteStopSignal() { g_stop_signal_ns.store(base::MonotonicNs()); }

void WaitForScreenThread(std::chrono::nanoseconds waited, bool opening) {
  int64_t signal_at = g_stop_signal_ns.load();
  if (signal_at == 0) return;
  int64_t now = base::MonotonicNs();
  int64_t since = std::max(signal_at, now - int64_t(waited.count()));
  if (now - since < (opening ? kOpenPatienceNs : kStopPatienceNs)) return;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) display = std::getenv("WAYLAND_DISPLAY");
  char line[320];
  std::snprintf(line, sizeof line, "Pictavo: the window was lost: the display \"%s\" does not answer\n",
                display ? display : "");
  EndWithLine(line);
}
