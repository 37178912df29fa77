// Whether an X server offers direct rendering (DRI3 or DRI2), the one way OpenGL reaches a
// GPU under X. Without it Mesa draws OpenGL on the CPU, and the window is better drawn by Pictavo's own scaler.
#pragma once

// display_name may be null (the default display); false when the server cannot be reached.
bool XServerRendersDirectly(const char* display_name);
