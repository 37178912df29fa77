// What changed on the 256-colour screen since the host last took a picture of it. Programs write
// the frame through host pointers, so its rows are compared with a copy of the last picture when
// a picture is due; the DAC and the video mode report their own changes. The rows and columns
// found cover every changed byte: each changed pixel lies in a changed row or a changed column,
// so a host redraws a wipe's few columns or a sweep's few rows instead of the whole window.
#pragma once
#include <cstdint>

#include "platform/vga_sizes.h"

struct ScreenChanges {
  bool any;  // something differs from the last picture
  bool all;  // every pixel: the DAC or the video mode changed
  bool rows[kFrameHeight];
  bool columns[kFrameWidth];
};

// Forgets the last picture: the next one is a whole one.
void ScreenChangesReset();
// Every pixel may show another colour (the DAC or the video mode changed).
void ScreenChangesMarkAll();
// True when a picture taken now would differ from the last one; changes nothing.
bool ScreenChangesPending(const uint8_t* frame);
// What differs between frame (64000 bytes) and the last picture; frame becomes the last picture.
const ScreenChanges& ScreenChangesTake(const uint8_t* frame);
// Brings to, a copy of the picture before, up to frame by the changed rows and columns alone;
// changes null or all: the whole frame.
void CopyChangedPixels(const ScreenChanges* changes, const uint8_t* frame, uint8_t* to);
// Adds from to into, for a host that draws only the latest of several pictures.
void ScreenChangesMerge(ScreenChanges* into, const ScreenChanges& from);
