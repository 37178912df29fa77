// The run-time's console on the host's standard output. Lines end with the host's line break;
// clearing the screen and the text colour become ANSI sequences only on a terminal.
#pragma once
#include <cstdint>

// Console start-up: a graphics mode found on the screen is replaced by 80 x 25 text, and the
// text colour becomes the attribute under the cursor with the blink bit cleared.
void ConsoleStartup();

// Line output with the run-time's I/O check: a failed write is a run-time error, and
// a Ctrl-Break seen after the write is the break stop.
void ConsoleWriteLine(const char* text);
// Clears the screen in the text colour and puts the cursor top left.
void ConsoleClear();
// attribute := (attribute AND 70h) OR colour.
void ConsoleTextColor(uint8_t colour);
uint8_t ConsoleTextAttribute();

// Power-on: light grey on black.
void ConsoleReset();
