// The entries the web page calls in its WebAssembly player before the show starts: the show and
// name rules and the name a player copy would be stamped with, applied to the running player,
// and the first slide's picture for the page's poster. Plain C functions, so that the page
// calls them by name; they build natively too, where the tests call them.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {

// Checks that the file is a show and names the player after it: given_name when not empty,
// else the show's name field, else file_name's base name. Returns 1 with the name in text, or
// 0 with one line saying why the file cannot play ("not a show file: ..." for a file that is
// no show). text holds text_size bytes, NUL included.
int pictavo_page_name_show(const uint8_t* show, size_t size, const char* file_name, const char* given_name, char* text,
                           size_t text_size);

// The first slide's 320 x 200 picture in its palette as RGBA into rgba (256000 bytes), as the
// player presents it: 1 when the show has a first slide whose block decodes, else 0.
int pictavo_page_first_slide(const uint8_t* show, size_t size, uint8_t* rgba);

// The size of the largest show file, so that the page refuses a larger file before reading it.
size_t pictavo_page_largest_show();
}
