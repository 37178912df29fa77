// The show itself: slides in order and in a cycle until a key or the stop option.
#pragma once
#include <cstdint>

// The stop keeps the last picture on the screen this long before the text mode comes back.
constexpr uint16_t kStopPauseMs = 500;

void RunPresentation();
void SetShowStatus();
void ClearShowStatus();
