// The environment variables that choose how the player's window opens, set by whoever starts
// the player (pictavo play among them) and read by the window host alone: PICTAVO_FULLSCREEN=1
// opens it on the whole screen, PICTAVO_SCALE=N at N times 320 x 240.
#pragma once

inline constexpr char kFullscreenVariable[] = "PICTAVO_FULLSCREEN";
inline constexpr char kScaleVariable[] = "PICTAVO_SCALE";
inline constexpr int kMaxWindowScale = 16;
