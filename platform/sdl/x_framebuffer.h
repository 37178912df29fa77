// The CPU scaler's target on X: an image in memory shared with the X server (MIT-SHM), handed to
// it a rectangle at a time without waiting for the server to finish, so that a picture costs one
// write to the connection instead of a round trip (the requests go through XCB where Xlib's
// bridge to it is at hand: Xlib's flush would read the connection as well). The server copies requests
// in order and every rectangle is handed over again when it changes, so the window always ends
// up with the last picture drawn. Xlib and its shared-memory extension are reached through the
// dynamic loader: SDL's X11 driver has already loaded them.
#pragma once
#include <cstdint>

#include "platform/sdl/window_layout.h"

struct SDL_Window;

struct XFramebufferPixels {
  uint32_t* pixels;
  int w, h;
  int pitch;                    // in pixels
  int red, green, blue;         // each channel's shift: a whole byte of the pixel
};

// Draws into the window through a shared image from now on; false (nothing changed) where the
// window is not on X, the server shares no memory with this client, or the window is not of
// 24 bits' depth in 32-bit pixels with a byte a channel.
bool XFramebufferAttach(SDL_Window* window);
bool XFramebufferAttached();
// Lets the image go; the window is drawn no more through it.
void XFramebufferDetach();
// The image at the window's size w x h, made anew when the size changed (then all black): false
// when it cannot be made, and the framebuffer is detached.
bool XFramebufferFit(int w, int h, XFramebufferPixels* out);
// Hands the rectangles of the image to the window, at once and without waiting.
void XFramebufferPut(const PixelRect* rects, int count);
// Whether the image is made at w x h: drawing into it and handing it over need no reply.
bool XFramebufferHolds(int w, int h);
// Hands the rectangles over as XFramebufferPut does when the connection takes them at once and
// no input waits on it; false, with nothing handed over, otherwise: a slow server holds up no
// caller, and the screen thread, woken by the input, reads it. (Input that comes in the
// microseconds of the write itself is read with the next event the screen thread wakes for.)
bool XFramebufferPutAtOnce(const PixelRect* rects, int count);
// Whether a put read input from the connection (it may, while it waits to write): that input
// waits in the client's queue, where a wait on the connection does not see it.
bool XFramebufferInputQueued();
// How many times the framebuffer has waited for the server's reply (making or freeing an image),
// since events may have come in with it.
uint64_t XFramebufferRoundTrips();
