// libSDL2 loaded when the first window is wanted instead of by the dynamic loader at exec. The
// fifty-odd libraries behind SDL take milliseconds to map, and until the player's first
// instruction a signal still ends it by its default action; a run that never opens a window
// (a missing show, a broken one) needs none of them.
#pragma once
#include <cstddef>

// Loads the library; false with the loader's reason in error. Every SDL function calls it too.
bool SdlLibraryLoad(char* error, size_t error_size);
