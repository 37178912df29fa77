// The show clock on the BIOS tick count, and the key reader.
#pragma once
#include <cstdint>

#include "platform/real6.h"

extern int32_t ClockStart;

int32_t TickCount();
void StartClock();
Real6 ElapsedSeconds();
void GetKey(int16_t* key, int16_t* scan, bool upper);
