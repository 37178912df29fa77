// The show manifest, a TOML file: the show's name and, per slide, its picture and its record
// fields. A [slides.kept] table holds the bytes of a show made elsewhere that the visible
// fields cannot express, so that an extracted show rebuilds byte for byte.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/show_rules.h"
#include "authoring/show_writer.h"
#include "platform/real6.h"
#include "platform/vga.h"
#include "authoring/picture/picture.h"

namespace authoring {

// A manifest of 70 slides with every kept table filled is some 200 KB of text.
inline constexpr authoring::InputLimit kManifestInput{uint64_t(4) << 20, "a manifest"};

struct KeptBytes {
  std::optional<uint16_t> mode_number;
  std::optional<std::array<uint8_t, 4>> reserved;
  std::optional<std::array<uint8_t, 2>> reserved2;
  std::optional<std::array<uint8_t, 10>> name_field;
  std::optional<std::array<uint8_t, 26>> description_field;
  std::optional<std::array<uint8_t, 6>> options_field;
  std::optional<int16_t> in_effect;  // numbers outside 0..11
  std::optional<int16_t> out_effect;
  std::optional<uint8_t> direct_flag;                     // a true value other than 1
  std::optional<Real6> duration;                          // a zero with stray bytes
  std::optional<std::array<uint8_t, kDacBytes>> palette;  // levels above 63
  std::optional<int32_t> image_offset;                    // a layout other than blocks in slide order
  std::optional<std::string> block;                       // a file with the block's exact bytes
  bool Empty() const;
};

struct ManifestSlide {
  std::string image;  // relative to the manifest's directory
  std::string name;   // these three as DOS code page 437 bytes
  std::string description;
  std::string options;
  std::optional<int16_t> in_effect;  // 0..11; absent gives authoring::kDefaultEffect
  std::optional<int16_t> out_effect;
  bool direct = false;
  double duration = authoring::kDefaultDuration;
  std::optional<BlockForm> form;  // none: the smaller of the two (form = "smallest")
  // How a picture that is not an indexed 320 x 200 one is made into the slide.
  picture::Fit fit = picture::Fit::Contain;
  picture::Gravity gravity = picture::Gravity::Centre;
  bool dither = true;
  // An indexed 320 x 200 picture keeps its colour numbers even where colour 0 is not black.
  bool keep_indices = false;
  std::string shared_palette;  // NAME of palette = "shared:NAME"
  KeptBytes kept;
  int line = 0;                      // where the slide's table starts
  std::map<std::string, int> lines;  // where each key stands, kept ones as "kept.KEY"
};

struct Manifest {
  std::string name;
  std::vector<ManifestSlide> slides;
};

// A duration must lie above 0 and below this many seconds.
constexpr double kLongestDuration = 1'000'000;
// The option letters a manifest may give.
constexpr std::string_view kOptionLetters = "FX";

using authoring::CheckShowName, authoring::kShowNameLength;
// Parses and checks a manifest; errors read "FILE:LINE: slide N, field \"F\": what is wrong".
bool ParseManifest(std::string_view text, const std::string& source_name, Manifest* manifest, std::string* error);
// The manifest as TOML, every visible field written out, kept bytes only where there are any.
std::string FormatManifest(const Manifest& manifest);
// "center, top, ..." : the gravities a manifest names.
std::string GravityNameList();
// A TOML basic string, quoted and escaped.
std::string TomlString(std::string_view utf8);
// The shortest decimal of the double that reads back as the same double, as a TOML float.
std::string TomlFloat(double value);
// A duration's text (DurationText) as a TOML float.
std::string TomlDuration(double value);

}  // namespace authoring
