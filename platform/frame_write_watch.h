// A watch on the video memory's pages for the program's writes. Once a look has found the frame
// equal to the last picture, its pages are made read-only: the first write faults, the pages
// are made writable again at once and the write goes ahead, and the watch knows the frame may
// differ. A held slide is then known unchanged at every tick without comparing 64 000 bytes.
// Only for a host that asks for it (the window); elsewhere every look compares.
#pragma once
#include <cstddef>
#include <cstdint>

// Watches the size bytes from start (whole pages, page-aligned) from now on; false, and no
// watch, where the pages or the fault handler cannot be had.
bool FrameWatchStart(uint8_t* start, size_t size);
// Ends the watch; the pages are writable again.
void FrameWatchStop();
// The frame is known equal to the last picture: protects the pages until the next write.
void FrameWatchArm();
// True when the frame is known unchanged since the last FrameWatchArm.
bool FrameWatchUnchanged();
// Before the system itself writes n bytes at p (a file read): the pages it may write are made
// writable, as a fault would, so that the call does not fail on them.
void FrameWatchBeforeWrite(const void* p, size_t n);
