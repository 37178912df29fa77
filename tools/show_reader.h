// Reading a show file without trusting it: the slide table and image blocks as the player would
// meet them, and everything in them that would stop the player, with the run-time error.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "authoring/show_writer.h"
#include "player/configuration.h"
#include "player/image_block.h"
#include "player/show_file.h"

namespace tools {

constexpr int32_t kNameFieldOffset = 7952;
constexpr uint32_t kBufferBytes = kImageBufferBytes;  // the player's two image buffers

// Byte offset of slide's record (1-based) in a show file.
constexpr size_t RecordStart(int slide) {
  return size_t(SlideTableOffset) + 1 + size_t(slide - 1) * sizeof(SlideRecord);
}

struct SlideInfo {
  int number = 0;  // 1-based
  SlideRecord record{};
  int32_t image_offset = 0;
  uint16_t image_size = 0;
  bool block_in_file = false;  // form and pixels are known only then
  BlockForm form = BlockForm::RunLength;
  uint64_t pixels = 0;
  bool has_problem = false;
};

struct ShowProblem {
  int slide = 0;  // 0: the show as a whole
  std::string kind;
  int run_time_error = 0;
  std::string message;
  bool reached = true;  // an unattended run gets this far
};

struct ShowNote {
  int slide = 0;
  std::string message;
};

struct ShowInspection {
  uint64_t file_size = 0;
  std::optional<uint8_t> count_byte;
  std::optional<std::string> name_field;  // the name at byte 7952, trailing blanks removed
  std::vector<SlideInfo> slides;          // the records complete in the file, at most 70
  std::vector<ShowProblem> problems;      // in the order the player would meet them
  std::vector<ShowNote> notes;            // oddities that do not stop the player
  // Set when the file is no show at all (see NotAShowReason); the rest is then meaningless.
  std::optional<std::string> not_a_show;
  // The slide whose palette each slide plays in the first time round: itself, unless it comes
  // in by a direct change, which keeps the palette on the screen.
  std::vector<int> playing_palette_of;
};

// Why the file cannot be a show, decided from the format alone: a show has its count byte at
// 25000; with a count of 0 it ends right behind it; otherwise its first record (which the
// player reads whatever else is damaged) describes a slide: a name of at most 9 characters, a
// description of at most 25, an image block of 2 to 65000 bytes behind that record and within
// the largest show file, and a palette of 6-bit levels (at least 3 in 4 of its bytes at most
// 63). A file that ends inside the first record with a count of at most 70 is a show cut short.
// A damaged show passes and is listed with its warnings.
std::optional<std::string> NotAShowReason(const std::vector<uint8_t>& file);

using authoring::ReadWholeFile;
ShowInspection InspectShow(const std::vector<uint8_t>& file);
// A name field at byte 7952: length byte 11 and 11 printable characters, not all blanks.
std::optional<std::string> NameFieldText(const std::vector<uint8_t>& file);
// The slide's block as it stands in the file; only for a slide whose block lies in the file.
std::vector<uint8_t> SlideBlock(const std::vector<uint8_t>& file, const SlideInfo& slide);
// The decoded pixels in a zeroed 65000-byte buffer; only for a slide without a problem.
std::vector<uint8_t> DecodeSlide(const std::vector<uint8_t>& file, const SlideInfo& slide);

}  // namespace tools
