// The end of the program when the X connection behind the window breaks (the window killed,
// the X server gone): one line on standard error and exit code 1, at once, on whichever thread
// found the break. Xlib's own handler would call exit() there, and the exit handlers would then
// wait for the screen thread, which may be the very thread that is exiting.
#pragma once

// Takes over Xlib's I/O error handler, if Xlib is in the process; call once the window is open,
// so that no handler set while SDL opened it stays in place.
void WatchForLostDisplay();
