// From a manifest to a show file, and from a show file back to a manifest and its pictures.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "authoring/show_writer.h"
#include "platform/vga.h"
#include "player/configuration.h"
#include "tools/manifest.h"
#include "tools/png_io.h"

namespace tools {

// A kept block goes into the player's buffer as it stands.
inline constexpr authoring::InputLimit kBlockFileInput{kImageBufferBytes, "an image block"};

struct SlidePicture {
  std::vector<uint8_t> pixels;  // kFrameBytes colour numbers
  uint8_t palette[kDacBytes] = {};  // 6-bit levels
};

// Where the manifest's files come from: the disk for make, memory for extract's own check.
struct ManifestFiles {
  std::function<bool(const std::string& name, SlidePicture* picture, std::string* error)> picture;
  std::function<bool(const std::string& name, std::vector<uint8_t>* bytes, std::string* error)> block;
};

// 8-bit levels to the DAC's 6 bits: round(v * 63 / 255).
uint8_t LevelTo6Bit(uint8_t level);
// A slide picture from PNG bytes: 320 x 200, indexed; errors start with file_name.
bool PictureFromPng(const std::vector<uint8_t>& png, const std::string& file_name, SlidePicture* picture,
                    std::string* error);
// The indexed PNG image of a frame and its palette, levels widened to 8 bits.
IndexedImage ImageOfFrame(const uint8_t* pixels, const uint8_t palette[kDacBytes]);

// The whole show file: records and blocks, and the name field at byte 7952. An error names the
// slide and the manifest key it belongs to, and line receives that key's line.
bool BuildShow(const Manifest& manifest, const ManifestFiles& files, std::vector<uint8_t>* show, std::string* error,
               int* line = nullptr);

struct ExtractedFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

struct ExtractedShow {
  Manifest manifest;
  std::vector<ExtractedFile> files;  // show.toml is not among them
  std::vector<std::string> notes;
};

// Refuses a show the player could not play; fallback_name names the show when the file holds
// no name field. Checks that the manifest rebuilds the records and blocks byte for byte.
bool ExtractShow(const std::vector<uint8_t>& show, const std::string& fallback_name, ExtractedShow* out,
                 std::string* error);
// True when the two files hold the same slide count, records and blocks.
bool SameRecordsAndBlocks(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, std::string* difference);

}  // namespace tools
