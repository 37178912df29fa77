// The program's own reads and writes of the BIOS data area: the tick count that the timer
// interrupt keeps current, and the inter-application communication area.
#pragma once
#include <cstdint>

#include "platform/bios_data.h"

// Reads one byte at 0040:offset. Each read takes a bus cycle of machine time, so the tick
// count may move on between the reads of its four bytes, as it may on the PC.
uint8_t BiosDataRead(uint16_t offset);
// Writes one byte at 0040:offset; a write into the communication area is published at once.
void BiosDataWrite(uint16_t offset, uint8_t value);
