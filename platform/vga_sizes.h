// The sizes of what the VGA shows in the 256-colour mode, apart from the VGA itself, so that
// what only keeps pictures (the change tracker, the hosts) needs nothing else of it.
#pragma once

// Mode 13h: one byte a pixel, rows of 320 from the top left of A000:0000.
constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 200;
constexpr int kFrameBytes = kFrameWidth * kFrameHeight;
// The frame fills a 4:3 display, so each pixel is 1.2 times as tall as it is wide.
constexpr double kPixelAspect = 1.2;
// The DAC: 256 entries of red, green and blue, six bits each.
constexpr int kDacEntries = 256;
constexpr int kDacBytes = kDacEntries * 3;
