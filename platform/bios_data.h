// Byte access to the BIOS data area at 0040:0000: the tick count at 006Ch that the timer
// interrupt keeps current, and the inter-application communication area at 00F0h..00FFh.
#pragma once
#include <cstdint>

constexpr uint16_t kBdaTickCount = 0x6C;
constexpr uint16_t kBdaMidnightFlag = 0x70;
constexpr uint16_t kBdaIntraApplicationArea = 0xF0;
constexpr uint16_t kBdaIntraApplicationSize = 16;

// Reads one byte at 0040:offset. Each read takes a bus cycle of machine time, so the tick
// count may move on between the reads of its four bytes, as it may on the PC.
uint8_t BiosDataRead(uint16_t offset);
// Writes one byte at 0040:offset; a write into the communication area is published at once.
void BiosDataWrite(uint16_t offset, uint8_t value);
