// The shared image behind the CPU scaler on X, and its rectangles handed to the server.
#include "platform/sdl/x_framebuffer.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <SDL.h>
#include <SDL_syswm.h>

namespace {

struct XCalls {
  decltype(&XGetWindowAttributes) get_window_attributes;
  decltype(&XCreateGC) create_gc;
  decltype(&XFreeGC) free_gc;
  decltype(&XFlush) flush;
  decltype(&XConnectionNumber) connection_number;
  decltype(&XSync) sync;
  decltype(&XSetErrorHandler) set_error_handler;
  decltype(&XShmQueryExtension) shm_query_extension;
  decltype(&XShmCreateImage) shm_create_image;
  decltype(&XShmAttach) shm_attach;
  decltype(&XShmDetach) shm_detach;
  decltype(&XShmPutImage) shm_put_image;
  decltype(&XQueryExtension) query_extension;
  decltype(&XEventsQueued) events_queued;
  decltype(&XGContextFromGC) gcontext_from_gc;
};

// The connection under Xlib, for rectangles sent as requests of its own: Xlib's flush also reads
// the connection (two system calls a picture), where a write alone would do.
struct XcbCalls {
  xcb_connection_t* (*connection)(Display*);
  decltype(&xcb_send_request) send_request;
  decltype(&xcb_flush) flush;
};

struct Framebuffer {
  bool attached = false;
  XCalls x{};
  Display* display = nullptr;
  Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  int shifts[3] = {};
  GC gc = nullptr;
  XImage* image = nullptr;
  XShmSegmentInfo segment{};
  XcbCalls xcb{};
  xcb_connection_t* connection = nullptr;  // null: rectangles go through Xlib
  uint8_t shm_opcode = 0;                   // the shared-memory extension's major opcode
};

Framebuffer g_fb;
bool g_attach_refused = false;
uint64_t g_round_trips = 0;

void Sync() {
  g_fb.x.sync(g_fb.display, False);
  ++g_round_trips;
}

int OnAttachError(Display*, XErrorEvent*) {
  g_attach_refused = true;
  return 0;
}

template <typename F>
bool Find(void* library, const char* name, F* f) {
  *f = reinterpret_cast<F>(::dlsym(library, name));
  return *f != nullptr;
}

bool FindCalls(XCalls* x) {
  void* xlib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  void* xext = ::dlopen("libXext.so.6", RTLD_LAZY | RTLD_NOLOAD);
  bool ok = xlib && xext && Find(xlib, "XGetWindowAttributes", &x->get_window_attributes) &&
            Find(xlib, "XCreateGC", &x->create_gc) && Find(xlib, "XFreeGC", &x->free_gc) &&
            Find(xlib, "XFlush", &x->flush) && Find(xlib, "XConnectionNumber", &x->connection_number) &&
            Find(xlib, "XSync", &x->sync) && Find(xlib, "XSetErrorHandler", &x->set_error_handler) &&
            Find(xext, "XShmQueryExtension", &x->shm_query_extension) &&
            Find(xext, "XShmCreateImage", &x->shm_create_image) && Find(xext, "XShmAttach", &x->shm_attach) &&
            Find(xext, "XShmDetach", &x->shm_detach) && Find(xext, "XShmPutImage", &x->shm_put_image) &&
            Find(xlib, "XQueryExtension", &x->query_extension) && Find(xlib, "XEventsQueued", &x->events_queued) &&
            Find(xlib, "XGContextFromGC", &x->gcontext_from_gc);
  // SDL keeps its own references.
  if (xlib) ::dlclose(xlib);
  if (xext) ::dlclose(xext);
  return ok;
}

// Xlib's own connection where its bridge to XCB can be loaded (it is a small library that SDL
// need not have loaded); null otherwise.
xcb_connection_t* FindXcb(Display* display, XcbCalls* xcb) {
  void* bridge = ::dlopen("libX11-xcb.so.1", RTLD_LAZY);
  void* lib = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
  bool ok = bridge && lib && Find(bridge, "XGetXCBConnection", &xcb->connection) &&
            Find(lib, "xcb_send_request", &xcb->send_request) && Find(lib, "xcb_flush", &xcb->flush);
  // The bridge stays loaded for the connection it gives; libxcb is Xlib's.
  if (lib) ::dlclose(lib);
  if (!ok) {
    if (bridge) ::dlclose(bridge);
    return nullptr;
  }
  return xcb->connection(display);
}

// The shift of a channel mask that is one whole byte, or -1.
int ByteShift(unsigned long mask) {
  for (int shift = 0; shift <= 24; shift += 8)
    if (mask == 0xFFul << shift) return shift;
  return -1;
}

void FreeImage() {
  if (!g_fb.image) return;
  g_fb.x.shm_detach(g_fb.display, &g_fb.segment);
  Sync();  // the server has let go before the memory goes
  ::shmdt(g_fb.segment.shmaddr);
  g_fb.image->data = nullptr;
  XDestroyImage(g_fb.image);
  g_fb.image = nullptr;
}

// The server is asked to attach the segment and answers before the image is used: a display
// across the network refuses with an error, and the scaler then draws through SDL.
bool AttachSegment() {
  g_attach_refused = false;
  XErrorHandler before = g_fb.x.set_error_handler(OnAttachError);
  g_fb.x.shm_attach(g_fb.display, &g_fb.segment);
  Sync();
  g_fb.x.set_error_handler(before);
  // Removed now, the segment goes once both sides have let it go, however the program ends.
  ::shmctl(g_fb.segment.shmid, IPC_RMID, nullptr);
  return !g_attach_refused;
}

bool MakeImage(int w, int h) {
  XImage* image = g_fb.x.shm_create_image(g_fb.display, g_fb.visual, unsigned(g_fb.depth), ZPixmap, nullptr,
                                          &g_fb.segment, unsigned(w), unsigned(h));
  if (!image) return false;
  // Pixels are written as this machine's 32-bit words.
  const int native_order = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst;
  if (image->bits_per_pixel != 32 || image->bytes_per_line % 4 != 0 || image->byte_order != native_order) {
    XDestroyImage(image);
    return false;
  }
  g_fb.segment.shmid = ::shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * size_t(h), IPC_CREAT | 0600);
  if (g_fb.segment.shmid < 0) {
    XDestroyImage(image);
    return false;
  }
  g_fb.segment.shmaddr = static_cast<char*>(::shmat(g_fb.segment.shmid, nullptr, 0));
  if (g_fb.segment.shmaddr == reinterpret_cast<char*>(-1)) {
    ::shmctl(g_fb.segment.shmid, IPC_RMID, nullptr);
    XDestroyImage(image);
    return false;
  }
  image->data = g_fb.segment.shmaddr;
  g_fb.segment.readOnly = False;
  if (!AttachSegment()) {
    ::shmdt(g_fb.segment.shmaddr);
    image->data = nullptr;
    XDestroyImage(image);
    return false;
  }
  g_fb.image = image;
  return true;
}

}  // namespace

bool XFramebufferAttach(SDL_Window* window) {
  XFramebufferDetach();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Framebuffer fb;
  if (!FindCalls(&fb.x)) return false;
  fb.display = info.info.x11.display;
  fb.window = info.info.x11.window;
  if (!fb.x.shm_query_extension(fb.display)) return false;
  XWindowAttributes a;
  if (!fb.x.get_window_attributes(fb.display, fb.window, &a) || !a.visual) return false;
  // A window of 32 bits' depth reads the fourth byte as its alpha, which the scaler leaves 0.
  if (a.depth != 24) return false;
  fb.visual = a.visual;
  fb.depth = a.depth;
  fb.shifts[0] = ByteShift(a.visual->red_mask);
  fb.shifts[1] = ByteShift(a.visual->green_mask);
  fb.shifts[2] = ByteShift(a.visual->blue_mask);
  if (fb.shifts[0] < 0 || fb.shifts[1] < 0 || fb.shifts[2] < 0) return false;
  XGCValues values{};
  values.graphics_exposures = False;
  fb.gc = fb.x.create_gc(fb.display, fb.window, GCGraphicsExposures, &values);
  if (!fb.gc) return false;
  int opcode = 0, first_event = 0, first_error = 0;
  if (fb.x.query_extension(fb.display, "MIT-SHM", &opcode, &first_event, &first_error) && opcode > 0 &&
      opcode < 256) {
    fb.shm_opcode = uint8_t(opcode);
    fb.connection = FindXcb(fb.display, &fb.xcb);
  }
  fb.attached = true;
  g_fb = fb;
  return true;
}

bool XFramebufferAttached() { return g_fb.attached; }

void XFramebufferDetach() {
  if (!g_fb.attached) return;
  FreeImage();
  g_fb.x.free_gc(g_fb.display, g_fb.gc);
  g_fb = Framebuffer{};
}

bool XFramebufferFit(int w, int h, XFramebufferPixels* out) {
  if (!g_fb.attached || w <= 0 || h <= 0) return false;
  if (!g_fb.image || g_fb.image->width != w || g_fb.image->height != h) {
    FreeImage();
    if (!MakeImage(w, h)) {
      XFramebufferDetach();
      return false;
    }
  }
  *out = XFramebufferPixels{reinterpret_cast<uint32_t*>(g_fb.image->data), w, h, g_fb.image->bytes_per_line / 4,
                            g_fb.shifts[0], g_fb.shifts[1], g_fb.shifts[2]};
  return true;
}

namespace {

// The shared-memory extension's PutImage: the segment's pixels from (x, y), w x h, to the same
// place in the window, with no completion event.
struct ShmPutImageRequest {
  uint8_t major, minor;
  uint16_t length;  // in 4-byte units
  uint32_t drawable, gc;
  uint16_t total_w, total_h, src_x, src_y, src_w, src_h;
  int16_t dst_x, dst_y;
  uint8_t depth, format, send_event, pad;
  uint32_t segment, offset;
};
static_assert(sizeof(ShmPutImageRequest) == 40, "the request as the server reads it");
constexpr uint8_t kShmPutImage = 3;

void SendThroughXcb(const PixelRect* rects, int count) {
  for (int i = 0; i < count; ++i) {
    const PixelRect& r = rects[i];
    if (r.w <= 0 || r.h <= 0) continue;
    ShmPutImageRequest request{g_fb.shm_opcode,
                               kShmPutImage,
                               uint16_t(sizeof(ShmPutImageRequest) / 4),
                               uint32_t(g_fb.window),
                               uint32_t(g_fb.x.gcontext_from_gc(g_fb.gc)),
                               uint16_t(g_fb.image->width),
                               uint16_t(g_fb.image->height),
                               uint16_t(r.x),
                               uint16_t(r.y),
                               uint16_t(r.w),
                               uint16_t(r.h),
                               int16_t(r.x),
                               int16_t(r.y),
                               uint8_t(g_fb.depth),
                               ZPixmap,
                               False,
                               0,
                               uint32_t(g_fb.segment.shmseg),
                               0};
    // XCB may write the two entries before the first, for a prefix of its own.
    iovec parts[3] = {{}, {}, {&request, sizeof request}};
    xcb_protocol_request_t protocol{1, nullptr, g_fb.shm_opcode, 1};
    g_fb.xcb.send_request(g_fb.connection, XCB_REQUEST_RAW, &parts[2], &protocol);
  }
  g_fb.xcb.flush(g_fb.connection);
}

}  // namespace

void XFramebufferPut(const PixelRect* rects, int count) {
  if (!g_fb.attached || !g_fb.image) return;
  if (g_fb.connection) {
    SendThroughXcb(rects, count);
    return;
  }
  for (int i = 0; i < count; ++i) {
    const PixelRect& r = rects[i];
    if (r.w <= 0 || r.h <= 0) continue;
    g_fb.x.shm_put_image(g_fb.display, g_fb.window, g_fb.gc, g_fb.image, r.x, r.y, r.x, r.y, unsigned(r.w),
                         unsigned(r.h), False);
  }
  g_fb.x.flush(g_fb.display);
}

bool XFramebufferHolds(int w, int h) {
  return g_fb.attached && g_fb.image && g_fb.image->width == w && g_fb.image->height == h;
}

bool XFramebufferPutAtOnce(const PixelRect* rects, int count) {
  if (!g_fb.attached || !g_fb.image) return false;
  // Input waiting is the screen thread's to read: it wakes for it, and a put must not take it.
  pollfd fd{g_fb.x.connection_number(g_fb.display), POLLOUT | POLLIN, 0};
  if (::poll(&fd, 1, 0) != 1 || fd.revents != POLLOUT) return false;
  XFramebufferPut(rects, count);
  return true;
}

bool XFramebufferInputQueued() { return g_fb.attached && g_fb.x.events_queued(g_fb.display, QueuedAlready) > 0; }

uint64_t XFramebufferRoundTrips() { return g_round_trips; }
