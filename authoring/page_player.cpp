// The page's player is named in memory, where a stamped copy has its name in the file: the
// module is compiled once for every show on a page, so its bytes cannot carry any one name.
#include "authoring/page_player.h"

#include <cstring>
#include <string>
#include <vector>

#include "authoring/show_rules.h"
#include "authoring/show_writer.h"
#include "platform/vga.h"
#include "player/configuration.h"
#include "player/image_block.h"

namespace {

uint8_t g_name_field[kNameFieldBytes];

int Answer(int result, const std::string& line, char* text, size_t text_size) {
  if (text_size == 0) return result;
  size_t n = line.size() < text_size - 1 ? line.size() : text_size - 1;
  std::memcpy(text, line.data(), n);
  text[n] = '\0';
  return result;
}

}  // namespace

int pictavo_page_name_show(const uint8_t* show, size_t size, const char* file_name, const char* given_name, char* text,
                           size_t text_size) {
  std::vector<uint8_t> file(show, show + size);
  if (std::optional<std::string> why = authoring::NotAShowReason(file))
    return Answer(0, "not a show file: " + *why, text, text_size);
  std::string name, error;
  if (given_name && *given_name) {
    name = given_name;
    if (!authoring::CheckShowName(name, &error)) return Answer(0, "name: " + error, text, text_size);
  } else if (!authoring::ShowNameOf(file, file_name ? file_name : "", &name, &error)) {
    return Answer(0, error, text, text_size);
  }
  if (!authoring::MakeNameField(name, g_name_field, &error)) return Answer(0, error, text, text_size);
  OverrideRootNameField(g_name_field);
  return Answer(1, name, text, text_size);
}

int pictavo_page_first_slide(const uint8_t* show, size_t size, uint8_t* rgba) {
  std::vector<uint8_t> file(show, show + size);
  if (authoring::NotAShowReason(file) || file[SlideTableOffset] == 0 ||
      authoring::RecordStart(1) + sizeof(SlideRecord) > size)
    return 0;
  SlideRecord r;
  std::memcpy(&r, show + authoring::RecordStart(1), sizeof r);
  const size_t offset = size_t(SlideImageOffset(r)), block = SlideImageSize(r);
  if (offset + block > size) return 0;
  std::vector<uint8_t> pixels(kImageBufferBytes, 0);
  // A block that runs over shows what it decoded, as far as the player gets with it.
  DecodeImageBlockInto(show + offset, block, pixels.data(), pixels.size());
  uint8_t colours[kDacEntries][3];
  for (int i = 0; i < kDacEntries; ++i)
    for (int c = 0; c < 3; ++c) colours[i][c] = DacLevelTo8Bit(r.Palette.levels[i * 3 + c]);
  for (int i = 0; i < kFrameBytes; ++i) {
    std::memcpy(rgba + i * 4, colours[pixels[size_t(i)]], 3);
    rgba[i * 4 + 3] = 255;
  }
  return 1;
}

size_t pictavo_page_largest_show() { return kLargestShowFileBytes; }
