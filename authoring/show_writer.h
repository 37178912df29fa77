// Writing shows, outside the player: image blocks in both forms, slide records, whole show
// files, and stamping a copy of the player with a show name. Tests build their fixtures with
// it and the pictavo companion makes shows with it.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "authoring/whole_files.h"
#include "display/transitions.h"
#include "platform/vga.h"
#include "player/configuration.h"
#include "player/image_block.h"
#include "player/show_file.h"

namespace authoring {

// 00 01 followed by the pixels.
std::vector<uint8_t> EncodeStored(const std::vector<uint8_t>& pixels);
// Runs of at most 255 pixels, then two closing pairs of count 0 and colour 0.
std::vector<uint8_t> EncodeRunLength(const std::vector<uint8_t>& pixels);
// The run-length form when it is no longer than the stored one, else the stored form.
std::vector<uint8_t> EncodeSmallestBlock(const std::vector<uint8_t>& pixels);
// The form given, or the smallest when none is.
std::vector<uint8_t> EncodeBlock(const std::vector<uint8_t>& pixels, std::optional<BlockForm> form);

// What a slide is made with unless it says otherwise.
constexpr int16_t kDefaultEffect = Effect::Interleave13;
constexpr double kDefaultDuration = 3.0;  // seconds

// One slide of a show to be written.
struct SlideEntry {
  std::string name;                 // at most 9 characters
  std::string description;          // at most 25
  std::string options;              // at most 5
  uint8_t palette[kDacBytes] = {};  // 6-bit levels
  int16_t in_effect = kDefaultEffect;
  int16_t out_effect = kDefaultEffect;
  uint8_t direct_flag = 0;
  Real6 duration{};            // see Real6FromDouble
  std::vector<uint8_t> block;  // the image block exactly as it goes into the file
  // Fixtures that describe broken shows set these; otherwise the layout decides.
  std::optional<int32_t> image_offset;
  std::optional<uint16_t> image_size;
  std::optional<std::array<uint8_t, 6>> options_field;  // the field's bytes instead of options
};

// Fills a record's fields from a slide as described (image offset and size as given).
void FillRecord(const SlideEntry& entry, int32_t image_offset, uint16_t image_size, SlideRecord* record);

// A show file: 25000 zero bytes, the count byte, the records, then the blocks in slide order.
// count_override writes another count byte than the number of slides (for broken fixtures).
std::vector<uint8_t> BuildShowFile(const std::vector<SlideEntry>& slides,
                                   std::optional<uint8_t> count_override = std::nullopt);

// The 12 bytes of a name field: length 11 and the name padded with blanks.
bool MakeNameField(const std::string& name, uint8_t field[kNameFieldBytes], std::string* error);

// Copies the player at template_path to out_path with its name field set to name. Refuses a
// name longer than 11 characters, one with a path separator and a template name (ZZZ...).
bool StampPlayer(const std::string& template_path, const std::string& out_path, const std::string& name,
                 std::string* error);

// Offset of the name field in a player's bytes: behind the marker, which must occur exactly once.
std::optional<size_t> FindNameField(const std::vector<uint8_t>& player, std::string* error);

// Sets the name field in a player's bytes, with the refusals of StampPlayer.
bool StampPlayerBytes(std::vector<uint8_t>* player, const std::string& name, std::string* error);

}  // namespace authoring
