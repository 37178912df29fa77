// From a manifest and its pictures to a show file, and the pictures of a show's frames.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "authoring/show_writer.h"
#include "platform/vga.h"
#include "player/configuration.h"
#include "authoring/manifest.h"
#include "authoring/png_io.h"
#include "authoring/picture/parallel_work.h"

namespace authoring {

// A kept block goes into the player's buffer as it stands.
inline constexpr authoring::InputLimit kBlockFileInput{kImageBufferBytes, "an image block"};

struct SlidePicture {
  std::vector<uint8_t> pixels;      // kFrameBytes colour numbers
  uint8_t palette[kDacBytes] = {};  // 6-bit levels
};

// A slide's picture as its file gives it: a drawn slide (an indexed PNG of 320 x 200, taken
// colour number for colour number) or any other picture, fitted and given colours by make.
struct SourcePicture {
  std::shared_ptr<void> memory;  // its share of the make's memory budget, given back with it
  bool drawn = false;
  SlidePicture frame;               // when drawn
  picture::DecodedPicture decoded;  // otherwise
};

// Where the manifest's files come from: the disk for make, memory for extract's own check.
// picture is called from several threads at once, each with its own name.
struct ManifestFiles {
  std::function<bool(const std::string& name, SourcePicture* picture, std::string* error)> picture;
  std::function<bool(const std::string& name, std::vector<uint8_t>* bytes, std::string* error)> block;
  // The file a picture's name stands for, so that one file named two ways is decoded once;
  // without it each name is its own file.
  std::function<std::string(const std::string& name)> identity;
  // Told how far the work is: stage "pictures", "palettes" or "blocks", done of total; one call
  // at a time, from any thread.
  std::function<void(const char* stage, size_t done, size_t total)> progress;
  unsigned threads = 0;  // 0: one per core
};

// The memory that the pictures decoded at the same time may share; a picture that needs more
// is decoded alone.
inline constexpr uint64_t kDecodeBudgetBytes = uint64_t(448) << 20;
// The manifest's pictures and blocks on disk, named relative to base; inputs receives the path
// of every file read. Pictures are refused by their header's size before they are read whole,
// and decoded within kDecodeBudgetBytes.
ManifestFiles DiskFiles(const std::string& base, std::vector<std::string>* inputs);
// The same, decoding within a budget shared with other builds that run beside it.
ManifestFiles DiskFiles(const std::string& base, std::vector<std::string>* inputs,
                        std::shared_ptr<picture::MemoryBudget> budget);
// A progress bar on err, redrawn in place (for a terminal), after the command's name.
std::function<void(const char* stage, size_t done, size_t total)> ProgressBar(std::ostream& err,
                                                                              std::string command = "pictavo make");

// 8-bit levels to the DAC's 6 bits: round(v * 63 / 255).
uint8_t LevelTo6Bit(uint8_t level);
// A picture file as a slide's source; errors start with file_name.
bool SourceFromFile(std::vector<uint8_t> bytes, const std::string& file_name, SourcePicture* picture,
                    std::string* error);
// A drawn slide as a source.
SourcePicture DrawnSource(const SlidePicture& frame);
// Slides that play in one palette: each run joined by direct changes (the last slide's direct
// change leads into the first), and the slides that name one shared palette. Each slide's
// group is given by the number of one of its members.
std::vector<int> PaletteGroups(const Manifest& manifest);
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

}  // namespace authoring
