// Show files as the player reads them: image blocks, records and the slide table at 25000, and
// the stamping of a player copy, whose name field is found behind its marker.
#include "authoring/show_writer.h"

#include <cstring>

namespace authoring {

namespace {

// Length byte then the text, cut to capacity; the bytes behind the text stay zero.
void StoreText(const std::string& text, uint8_t* field, size_t capacity) {
  // A text longer than the field is cut without an error: 12 characters for a capacity of 9 store
  // length 9 and the first 9 characters.
  size_t n = text.size() < capacity ? text.size() : capacity;
  // The field is capacity + 1 bytes long, the length byte included, which is why callers pass the
  // field's size less one.
  std::memset(field, 0, capacity + 1);
  field[0] = uint8_t(n);
  std::memcpy(field + 1, text.data(), n);
}

}  // namespace

// A run-length block of at least one pixel starts with a count of 1 or more, so the leading 00
// sets this form apart.
std::vector<uint8_t> EncodeStored(const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> block{0x00, 0x01};
  block.insert(block.end(), pixels.begin(), pixels.end());
  return block;
}

// Greedy: each run goes as far as the colour holds or the count byte allows. 300 pixels of colour
// 7 become 255 7, 45 7 and the four closing zeros.
std::vector<uint8_t> EncodeRunLength(const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> block;
  size_t i = 0;
  while (i < pixels.size()) {
    uint8_t colour = pixels[i];
    // Starting at 1 makes every pass consume a pixel and leaves count 0 to the closing pairs.
    size_t run = 1;
    while (run < 255 && i + run < pixels.size() && pixels[i + run] == colour) ++run;
    block.push_back(uint8_t(run));
    block.push_back(colour);
    i += run;
  }
  // The closing pairs write nothing; they end a block the way old shows' blocks end, so a
  // rebuilt old show matches its file byte for byte.
  block.insert(block.end(), {0, 0, 0, 0});
  return block;
}

std::vector<uint8_t> EncodeSmallestBlock(const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> rle = EncodeRunLength(pixels);
  // The 2 is the stored form's header. Four equal pixels take 6 bytes either way and stay
  // run-length; two runs of two take 8 against 6 and are stored.
  if (rle.size() <= pixels.size() + 2) return rle;
  return EncodeStored(pixels);
}

std::vector<uint8_t> EncodeBlock(const std::vector<uint8_t>& pixels, std::optional<BlockForm> form) {
  if (!form) return EncodeSmallestBlock(pixels);
  return *form == BlockForm::Stored ? EncodeStored(pixels) : EncodeRunLength(pixels);
}

void FillRecord(const SlideEntry& entry, int32_t image_offset, uint16_t image_size, SlideRecord* record) {
  // The caller's record may be uninitialised, so bytes that no field below sets go into the file
  // as zeros.
  std::memset(record, 0, sizeof *record);
  StoreText(entry.name, record->Name, sizeof record->Name - 1);
  StoreText(entry.description, record->Description, sizeof record->Description - 1);
  WriteLe32(record->ImageOffset, uint32_t(image_offset));
  WriteLe16(record->ModeNumber, kModeNumber256Colours);
  WriteLe16(record->ImageSize, image_size);
  std::memcpy(record->Palette.levels, entry.palette, sizeof record->Palette.levels);
  WriteLe16(record->InEffect, uint16_t(entry.in_effect));
  WriteLe16(record->OutEffect, uint16_t(entry.out_effect));
  record->DirectFlag = entry.direct_flag;
  record->Duration = entry.duration;
  StoreText(entry.options, record->Options, sizeof record->Options - 1);
  // This replaces the length byte too, so it has to follow StoreText, which would otherwise clear
  // it again.
  if (entry.options_field) std::memcpy(record->Options, entry.options_field->data(), sizeof record->Options);
}

std::vector<uint8_t> BuildShowFile(const std::vector<SlideEntry>& slides, std::optional<uint8_t> count_override) {
  std::vector<uint8_t> file(size_t(SlideTableOffset), 0);
  file.push_back(count_override ? *count_override : uint8_t(slides.size()));
  // Blocks start behind the whole table, so the first offset needs the number of slides up front:
  // with two slides it is 25001 plus two records.
  size_t next_block = file.size() + slides.size() * sizeof(SlideRecord);
  for (const SlideEntry& entry : slides) {
    int32_t offset = entry.image_offset ? *entry.image_offset : int32_t(next_block);
    uint16_t size = entry.image_size ? *entry.image_size : uint16_t(entry.block.size());
    SlideRecord record;
    FillRecord(entry, offset, size, &record);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    file.insert(file.end(), bytes, bytes + sizeof record);
    // Advances by the block's real length even when the entry overrides its offset or size, so one
    // slide's override does not shift the others.
    next_block += entry.block.size();
  }
  // Must keep the order of the loop above, which has already fixed the offsets.
  for (const SlideEntry& entry : slides) file.insert(file.end(), entry.block.begin(), entry.block.end());
  return file;
}

// All checks come before the first write, so a refused name leaves field untouched.
bool MakeNameField(const std::string& name, uint8_t field[kNameFieldBytes], std::string* error) {
  if (name.size() > kNameFieldLength) {
    *error = "the show name \"" + name + "\" is longer than 11 characters";
    return false;
  }
  if (name.find_first_of("/\\") != std::string::npos) {
    *error = "the show name \"" + name + "\" contains a path separator";
    return false;
  }
  if (name.find('\0') != std::string::npos) {
    *error = "the show name contains a NUL character";
    return false;
  }
  // Catches the empty name as well as one of blanks only, since neither has a character other than
  // a blank.
  if (name.find_first_not_of(' ') == std::string::npos) {
    *error = "the show name is empty";
    return false;
  }
  if (name.compare(0, sizeof kTemplateNamePrefix - 1, kTemplateNamePrefix) == 0) {
    *error =
        "the show name \"" + name + "\" begins with " + kTemplateNamePrefix + ", which marks an unconfigured player";
    return false;
  }
  // The length is always 11, whatever the name's own: DEMO is stored as 11, the four letters and
  // seven blanks.
  field[0] = uint8_t(kNameFieldLength);
  std::memset(field + 1, ' ', kNameFieldLength);
  std::memcpy(field + 1, name.data(), name.size());
  return true;
}

std::optional<size_t> FindNameField(const std::vector<uint8_t>& player, std::string* error) {
  const size_t marker_length = sizeof kNameFieldMarker - 1;
  std::optional<size_t> found;
  int count = 0;
  // Adding on the left avoids an unsigned wrap when the player is shorter than the marker.
  for (size_t at = 0; at + marker_length <= player.size(); ++at) {
    if (std::memcmp(player.data() + at, kNameFieldMarker, marker_length) == 0) {
      ++count;
      // Holds the last match, which is used only if it was the sole one.
      found = at + marker_length;
    }
  }
  if (count != 1) {
    *error = count == 0 ? "no name field marker in the player"
                        : "the name field marker occurs " + std::to_string(count) + " times in the player";
    return std::nullopt;
  }
  // Guards the copy in StampPlayerBytes, which writes a full field at this offset.
  if (*found + kNameFieldBytes > player.size()) {
    *error = "the name field runs past the end of the player";
    return std::nullopt;
  }
  return found;
}

// The player's bytes change only in the final copy, so either refusal leaves them as they were.
bool StampPlayerBytes(std::vector<uint8_t>* player, const std::string& name, std::string* error) {
  uint8_t field[kNameFieldBytes];
  if (!MakeNameField(name, field, error)) return false;
  std::optional<size_t> at = FindNameField(*player, error);
  if (!at) return false;
  std::memcpy(player->data() + *at, field, sizeof field);
  return true;
}

bool StampPlayer(const std::string& template_path, const std::string& out_path, const std::string& name,
                 std::string* error) {
  uint8_t field[kNameFieldBytes];
  if (!MakeNameField(name, field, error)) return false;  // a bad name is refused before any read
  std::vector<uint8_t> player;
  if (!ReadWholeFile(template_path, kPlayerFileInput, &player, error)) return false;
  // The path is added here because StampPlayerBytes sees only bytes; ReadWholeFile names the file
  // itself.
  if (!StampPlayerBytes(&player, name, error)) {
    *error += " (" + template_path + ")";
    return false;
  }
  // The stamped copy has to be executable, hence 0755.
  return WriteFileAtomically(out_path, player, 0755, error);
}

}  // namespace authoring
