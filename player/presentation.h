// The show itself: slides in order and in a cycle until a key or the stop option.
#pragma once

void RunPresentation();
void SetShowStatus();
void ClearShowStatus();
