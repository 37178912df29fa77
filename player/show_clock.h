// The show clock on the BIOS tick count, and the key reader.
#pragma once
#include <cstdint>

#include "platform/real6.h"

extern int32_t ClockStart;

int32_t TickCount();
void StartClock();
Real6 ElapsedSeconds();
// The seconds a count of ticks stands for on the show clock, at its rounded 18.2 ticks a second.
Real6 SecondsOfTicks(int32_t ticks);
void GetKey(int16_t* key, int16_t* scan, bool upper);
