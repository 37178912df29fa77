// From a manifest and its pictures to a show file, and the pictures of a show's frames.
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

// A slide's picture as its file gives it: a drawn slide (an indexed PNG of 320 x 200, taken
// colour number for colour number) or any other picture, fitted and given colours by make.
struct SourcePicture {
  bool drawn = false;
  SlidePicture frame;               // when drawn
  picture::DecodedPicture decoded;  // otherwise
};

// Where the manifest's files come from: the disk for make, memory for extract's own check.
struct ManifestFiles {
  std::function<bool(const std::string& name, SourcePicture* picture, std::string* error)> picture;
  std::function<bool(const std::string& name, std::vector<uint8_t>* bytes, std::string* error)> block;
};

// 8-bit levels to the DAC's 6 bits: round(v * 63 / 255).
uint8_t LevelTo6Bit(uint8_t level);
// A picture file as a slide's source; errors start with file_name.
bool SourceFromFile(const std::vector<uint8_t>& bytes, const std::string& file_name, SourcePicture* picture,
                    std::string* error);
// A drawn slide as a source.
SourcePicture DrawnSource(const SlidePicture& frame);
// Every slide's frame: pictures fitted to the screen and quantised, one palette for the slides
// that play in one (a run joined by direct changes, or palette = "shared:NAME"), colour 0
// black unless keep_indices. An error names the slide and key, line receives the key's line.
bool MakeSlidePictures(const Manifest& manifest, const ManifestFiles& files, std::vector<SlidePicture>* pictures,
                       std::string* error, int* line = nullptr);
// The indexed PNG image of a frame and its palette, levels widened to 8 bits.
IndexedImage ImageOfFrame(const uint8_t* pixels, const uint8_t palette[kDacBytes]);

// The whole show file: records and blocks, and the name field at byte 7952. An error names the
// slide and the manifest key it belongs to, and line receives that key's line.
bool BuildShow(const Manifest& manifest, const ManifestFiles& files, std::vector<uint8_t>* show, std::string* error,
               int* line = nullptr);

}  // namespace tools
