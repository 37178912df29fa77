// Reading a show file without trusting it: the slide table and image blocks as the player would
// meet them, and everything in them that would stop the player, with the run-time error.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "authoring/show_rules.h"
#include "authoring/show_writer.h"
#include "player/configuration.h"
#include "player/image_block.h"
#include "player/show_file.h"

namespace inspect {

using authoring::kNameFieldOffset, authoring::NameFieldText, authoring::NotAShowReason, authoring::RecordStart;
constexpr uint32_t kBufferBytes = kImageBufferBytes;  // the player's two image buffers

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

using authoring::ReadWholeFile;
ShowInspection InspectShow(const std::vector<uint8_t>& file);
// The slide's block as it stands in the file; only for a slide whose block lies in the file.
std::vector<uint8_t> SlideBlock(const std::vector<uint8_t>& file, const SlideInfo& slide);
// The decoded pixels in a zeroed 65000-byte buffer; only for a slide without a problem.
std::vector<uint8_t> DecodeSlide(const std::vector<uint8_t>& file, const SlideInfo& slide);

}  // namespace inspect
