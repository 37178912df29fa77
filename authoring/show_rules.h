// What makes a file a show and a text a show's name: the rules the companion applies to every
// show it is given, and the page applies (through the WebAssembly module) to every file it plays.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "player/configuration.h"
#include "player/show_file.h"

namespace authoring {

// Where a show file may hold the name its player was stamped with.
constexpr int32_t kNameFieldOffset = 7952;

// The player opens NAME.exe, a DOS file name of 8 + 3 characters, so a show name is shorter
// than the 11 characters its name field holds.
constexpr size_t kShowNameLength = 8;

// Byte offset of slide's record (1-based) in a show file.
constexpr size_t RecordStart(int slide) {
  return size_t(SlideTableOffset) + 1 + size_t(slide - 1) * sizeof(SlideRecord);
}

// Why the file cannot be a show, decided from the format alone: a show has its count byte at
// 25000; with a count of 0 it ends right behind it; otherwise its first record (which the
// player reads whatever else is damaged) describes a slide: a name of at most 9 characters, a
// description of at most 25, an image block of 2 to 65000 bytes behind that record and within
// the largest show file, and a palette of 6-bit levels (at least 3 in 4 of its bytes at most
// 63). A file that ends inside the first record with a count of at most 70 is a show cut short.
// A damaged show passes and is listed with its warnings.
std::optional<std::string> NotAShowReason(const std::vector<uint8_t>& file);

// A name field at byte 7952: length byte 11 and 11 printable characters, not all blanks.
std::optional<std::string> NameFieldText(const std::vector<uint8_t>& file);

// A name a show can carry: what its name field holds and its two files are called by. The
// error names no field, so that each caller can say where the name came from.
bool CheckShowName(const std::string& name, std::string* error);

// The name a show plays under when none is given: its name field, else the file's base name
// (file_name without its directory and last extension). The error says which was refused.
bool ShowNameOf(const std::vector<uint8_t>& file, const std::string& file_name, std::string* name, std::string* error);

}  // namespace authoring
