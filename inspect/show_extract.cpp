// Extracting proves its manifest: it builds the show again from it in memory, through the same
// path as make, and compares records and blocks before anything is written.
#include "inspect/show_extract.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include "authoring/show_writer.h"
#include "authoring/dos_text.h"
#include "authoring/effect_names.h"
#include "authoring/png_io.h"
#include "authoring/show_builder.h"
#include "authoring/show_rules.h"
#include "inspect/show_reader.h"

namespace inspect {

using namespace authoring;

namespace {

// A length-prefixed field as the show writer fills it: the text, then zeros.
template <size_t N>
std::array<uint8_t, N> CanonicalField(const std::string& text) {
  std::array<uint8_t, N> field{};
  // Byte 0 takes the length, so the text must have at most N - 1 characters. With N = 6, "FX"
  // becomes 2, 'F', 'X', 0, 0, 0.
  field[0] = uint8_t(text.size());
  std::memcpy(field.data() + 1, text.data(), text.size());
  return field;
}

template <size_t N>
std::optional<std::array<uint8_t, N>> KeepIfOdd(const uint8_t* actual, const std::array<uint8_t, N>& canonical) {
  // An empty result means the text alone gives the field back, so the manifest need not carry its
  // raw bytes.
  if (std::memcmp(actual, canonical.data(), N) == 0) return std::nullopt;
  std::array<uint8_t, N> kept;
  std::memcpy(kept.data(), actual, N);
  return kept;
}

}  // namespace

bool SameRecordsAndBlocks(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, std::string* difference) {
  ShowInspection ia = InspectShow(a), ib = InspectShow(b);
  // The count byte is compared as well because the reader lists at most 70 records: counts of 70
  // and 80 can both give 70 slides.
  if (ia.count_byte != ib.count_byte || ia.slides.size() != ib.slides.size()) {
    *difference = "the slide counts differ";
    return false;
  }
  for (size_t i = 0; i < ia.slides.size(); ++i) {
    const SlideInfo& sa = ia.slides[i];
    const SlideInfo& sb = ib.slides[i];
    // The raw record is compared, so reserved bytes, unused field bytes and the upper palette bits
    // must match too.
    if (std::memcmp(&sa.record, &sb.record, sizeof(SlideRecord)) != 0) {
      *difference = "the records of slide " + std::to_string(i + 1) + " differ";
      return false;
    }
    // SlideBlock gives an empty vector both for a block of no bytes and for one outside the file;
    // block_in_file tells the two apart.
    if (SlideBlock(a, sa) != SlideBlock(b, sb) || sa.block_in_file != sb.block_in_file) {
      *difference = "the image blocks of slide " + std::to_string(i + 1) + " differ";
      return false;
    }
  }
  return true;
}

bool ExtractShow(const std::vector<uint8_t>& show, const std::string& fallback_name, ExtractedShow* out,
                 std::string* error) {
  *out = ExtractedShow{};
  ShowInspection inspection = InspectShow(show);
  // Problems that an unattended run would not reach refuse the show as well. Past this point each
  // slide's block lies in the file and can be decoded.
  if (!inspection.problems.empty()) {
    *error = inspection.problems.front().message + "; pictavo info lists every problem";
    return false;
  }
  // A slide count of 0 is only a note to InspectShow, so it has to be refused here.
  if (inspection.slides.empty()) {
    *error = "the show has no slides to extract";
    return false;
  }
  Manifest& manifest = out->manifest;
  std::string why;
  std::string whole = inspection.name_field ? *inspection.name_field : fallback_name;
  // A name field may hold up to 11 characters, more than a show name can have: the manifest
  // keeps the first ones, so that make writes a show the player can open.
  std::string name = whole.substr(0, kShowNameLength);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  // Checked after the cut and the trimming, so a long name with a usable beginning keeps that
  // beginning, and SHOW is the last resort.
  if (!CheckShowName(name, &why)) {
    out->notes.push_back("\"" + whole + "\" cannot name a show; the manifest calls it SHOW");
    name = "SHOW";
  } else if (name != whole) {
    out->notes.push_back((inspection.name_field ? "the name field holds \"" + whole + "\"" : "the file's name") +
                         ", longer than a show name can be (" + std::to_string(kShowNameLength) +
                         " characters); the manifest calls it " + name);
  }
  manifest.name = name;

  std::map<std::string, SlidePicture> pictures;
  std::map<std::string, std::vector<uint8_t>> blocks;
  // The first byte after the last record, where the first block is expected; the loop moves it on
  // to follow blocks laid end to end.
  size_t end = RecordStart(int(inspection.slides.size()) + 1);
  for (const SlideInfo& info : inspection.slides) {
    const SlideRecord& r = info.record;
    char stem[16];
    std::snprintf(stem, sizeof stem, "slide%02d", info.number);
    ManifestSlide s;
    KeptBytes& kept = s.kept;
    s.image = std::string(stem) + ".png";
    s.name = FieldText(r.Name, kSlideNameCapacity);
    s.description = FieldText(r.Description, kDescriptionCapacity);
    s.options = FieldText(r.Options, kOptionsCapacity);
    // Leftover characters behind the text, for example, make a field differ from its canonical
    // form, and then all its bytes are kept.
    kept.name_field = KeepIfOdd(r.Name, CanonicalField<10>(s.name));
    kept.description_field = KeepIfOdd(r.Description, CanonicalField<26>(s.description));
    kept.options_field = KeepIfOdd(r.Options, CanonicalField<6>(s.options));
    if (ReadLe16(r.ModeNumber) != kModeNumber256Colours) kept.mode_number = ReadLe16(r.ModeNumber);
    kept.reserved = KeepIfOdd(r.Reserved1, std::array<uint8_t, 4>{});
    kept.reserved2 = KeepIfOdd(r.Reserved2, std::array<uint8_t, 2>{});
    // An effect number without a name goes into the kept bytes instead, and the slide's own effect
    // stays at its default.
    int16_t in = SlideInEffect(r), out_effect = SlideOutEffect(r);
    if (EffectName(in))
      s.in_effect = in;
    else
      kept.in_effect = in;
    if (EffectName(out_effect))
      s.out_effect = out_effect;
    else
      kept.out_effect = out_effect;
    s.direct = r.DirectFlag != 0;
    // The yes or no above covers 0 and 1; a flag of 2 also counts as direct but needs its own
    // value kept.
    if (r.DirectFlag > 1) kept.direct_flag = r.DirectFlag;
    // The manifest holds the duration as a double, so the six bytes are converted there and back
    // to see whether they survive.
    s.duration = Real6ToDouble(r.Duration);
    Real6 canonical;
    // A duration or options that make would refuse are carried by the kept bytes.
    if (!Real6FromDouble(s.duration, &canonical) || std::memcmp(canonical.bytes, r.Duration.bytes, 6) != 0 ||
        !(s.duration > 0 && s.duration < kLongestDuration))
      kept.duration = r.Duration;
    // Such a field can be canonical in layout, in which case KeepIfOdd left it out; it is kept
    // here all the same.
    if (s.options.find_first_not_of(kOptionLetters) != std::string::npos) {
      kept.options_field.emplace();
      std::memcpy(kept.options_field->data(), r.Options, 6);
    }
    // True when colour 0 is not black. The low six bits decide, so a level of 64 counts as 0.
    s.keep_indices =
        (r.Palette.levels[0] & 0x3F) != 0 || (r.Palette.levels[1] & 0x3F) != 0 || (r.Palette.levels[2] & 0x3F) != 0;
    // The picture's palette below keeps six bits of each level: 127 would come back as 63, so the
    // whole palette is kept.
    if (std::any_of(r.Palette.levels, r.Palette.levels + kDacBytes, [](uint8_t v) { return v > 63; })) {
      kept.palette.emplace();
      std::memcpy(kept.palette->data(), r.Palette.levels, kDacBytes);
    }

    std::vector<uint8_t> frame = DecodeSlide(show, info);
    SlidePicture picture;
    // Pixels past the frame are cut off, and those a short block does not produce stay 0. Such a
    // block matches no fresh encoding below and is kept as it stands.
    picture.pixels.assign(frame.begin(), frame.begin() + kFrameBytes);
    for (int i = 0; i < kDacBytes; ++i) picture.palette[i] = r.Palette.levels[i] & 0x3F;
    std::vector<uint8_t> block = SlideBlock(show, info);
    // The smallest encoding is tried first, so the form stays unset wherever the default choice
    // already gives these bytes; a named form comes next, the raw block last.
    if (block == authoring::EncodeSmallestBlock(picture.pixels)) {
      s.form = std::nullopt;
    } else if (block == authoring::EncodeStored(picture.pixels)) {
      s.form = BlockForm::Stored;
    } else if (block == authoring::EncodeRunLength(picture.pixels)) {
      s.form = BlockForm::RunLength;
    } else {
      kept.block = std::string(stem) + ".block";
      // One copy serves the rebuild in memory below, the other is handed to the caller as a file.
      blocks[*kept.block] = block;
      out->files.push_back({*kept.block, block});
    }
    // An offset is kept only where the block does not start right at the end of what came before.
    if (size_t(info.image_offset) != end) kept.image_offset = info.image_offset;
    // The maximum keeps a block that points back from lowering the end: with the end at 40000, a
    // block of 1000 bytes at 30000 leaves it at 40000.
    if (info.image_size > 0) end = std::max(end, size_t(info.image_offset) + info.image_size);

    std::vector<uint8_t> png;
    IndexedImage image = ImageOfFrame(picture.pixels.data(), picture.palette);
    image.screen_aspect = true;  // so that viewers show the slide at 4:3
    if (!EncodeIndexedPng(image, &png, error)) return false;
    out->files.push_back({s.image, std::move(png)});
    // The image name is the key here, so this has to come before the slide is moved into the
    // manifest.
    pictures[s.image] = std::move(picture);
    manifest.slides.push_back(std::move(s));
  }

  ManifestFiles memory;
  // The rebuild reads from the two maps instead of the disk. The loop entered each name the
  // manifest uses, so at() finds it.
  memory.picture = [&](const std::string& image, SourcePicture* p, std::string*) {
    *p = DrawnSource(pictures.at(image));
    return true;
  };
  memory.block = [&](const std::string& image, std::vector<uint8_t>* b, std::string*) {
    *b = blocks.at(image);
    return true;
  };
  std::vector<uint8_t> rebuilt;
  std::string difference;
  // The comparison runs only after a successful build, and either step leaves its reason in
  // difference. On failure *out is already filled, so callers must go by the return value.
  if (!BuildShow(manifest, memory, &rebuilt, &difference) || !SameRecordsAndBlocks(show, rebuilt, &difference)) {
    *error = "cannot describe this show exactly in a manifest (" + difference + ")";
    return false;
  }
  return true;
}

}  // namespace inspect
