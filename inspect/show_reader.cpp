// The checks follow the player's own order of reading, so the first problem listed for a slide
// is the one that would stop it, with the run-time error of that check.
#include "inspect/show_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "display/transitions.h"
#include "platform/run_error.h"
#include "platform/vga.h"

namespace inspect {

using namespace authoring;

namespace {

std::string WhenLoaded(int slide) {
  if (slide == 1) return "before the show starts";
  return "while slide " + std::to_string(slide - 1) + " is on the screen";
}

}  // namespace

std::vector<uint8_t> SlideBlock(const std::vector<uint8_t>& file, const SlideInfo& slide) {
  if (!slide.block_in_file || slide.image_size == 0) return {};
  auto begin = file.begin() + slide.image_offset;
  return std::vector<uint8_t>(begin, begin + slide.image_size);
}

std::vector<uint8_t> DecodeSlide(const std::vector<uint8_t>& file, const SlideInfo& slide) {
  std::vector<uint8_t> frame(kBufferBytes, 0);
  if (slide.has_problem || !slide.block_in_file) return frame;
  DecodeImageBlockInto(file.data() + slide.image_offset, slide.image_size, frame.data(), frame.size());
  return frame;
}

namespace {

// Which slide's palette each slide shows in: the first time round, and once the show has
// wrapped (the last slide's direct change carries its palette into slide 1).
void PlayingPalettes(const std::vector<SlideInfo>& slides, std::vector<int>* first, std::vector<int>* later) {
  const size_t n = slides.size();
  first->assign(n, 0);
  for (size_t i = 0; i < n; ++i) (*first)[i] = i > 0 && slides[i - 1].record.DirectFlag ? (*first)[i - 1] : int(i) + 1;
  *later = *first;
  if (n == 0 || !slides[n - 1].record.DirectFlag) return;
  (*later)[0] = (*first)[n - 1];
  for (size_t i = 1; i < n && slides[i - 1].record.DirectFlag; ++i) (*later)[i] = (*later)[0];
}

std::string Rgb8(const PaletteData& p, int colour) {
  uint8_t rgb[kDacBytes];
  DacColours(p.levels, rgb);
  return std::to_string(rgb[3 * colour]) + " " + std::to_string(rgb[3 * colour + 1]) + " " +
         std::to_string(rgb[3 * colour + 2]);
}

// Notes on the colours a show puts on the screen: a palette whose colour 0 is not black, and a
// direct change into a picture drawn for other colours.
void PaletteNotes(const std::vector<uint8_t>& file, ShowInspection* show) {
  std::vector<int> first, later;
  PlayingPalettes(show->slides, &first, &later);
  show->playing_palette_of = first;
  const size_t n = show->slides.size();
  for (size_t i = 0; i < n; ++i) {
    const SlideInfo& s = show->slides[i];
    const std::string who = "slide " + std::to_string(s.number) + ": ";
    const PaletteData& own = s.record.Palette;
    // Only a palette that is ever set can show its colour 0 at a change through black.
    bool set = i == 0 || !show->slides[i - 1].record.DirectFlag;
    if (set && (own.levels[0] & 0x3F) + (own.levels[1] & 0x3F) + (own.levels[2] & 0x3F) != 0)
      show->notes.push_back({s.number, who +
                                           "colour 0 of its palette is not black: changes through black show "
                                           "this colour: " +
                                           Rgb8(own, 0)});
    if (s.has_problem) continue;
    for (int playing : {first[i], later[i]}) {
      if (playing == s.number) continue;
      const PaletteData& shown = show->slides[size_t(playing - 1)].record.Palette;
      std::vector<uint8_t> frame = DecodeSlide(file, s);
      std::array<bool, 256> used{};
      for (size_t p = 0; p < size_t(kFrameBytes) && p < s.pixels; ++p) used[frame[p]] = true;
      int differ = 0, total = 0;
      for (int c = 0; c < 256; ++c) {
        if (!used[size_t(c)]) continue;
        ++total;
        for (int k = 0; k < 3; ++k)
          if ((own.levels[3 * c + k] & 0x3F) != (shown.levels[3 * c + k] & 0x3F)) {
            ++differ;
            break;
          }
      }
      if (differ > 0)
        show->notes.push_back({s.number, who + "it comes in by a direct change and plays in the palette of slide " +
                                             std::to_string(playing) + ", which differs from its own in " +
                                             std::to_string(differ) + " of the " + std::to_string(total) +
                                             " colours it uses"});
      break;
    }
  }
}

// A problem of the show as a whole, met before the show starts.
void AddShowProblem(ShowInspection* show, const std::string& kind, int error, const std::string& message) {
  show->problems.push_back({0, kind, error, message, true});
}

// The records complete in the file, at most 70; true when the table itself stops the player.
bool ReadSlideTable(const std::vector<uint8_t>& file, ShowInspection* show) {
  uint8_t count = file[size_t(SlideTableOffset)];
  show->count_byte = count;
  int wanted = count < kMaxSlides ? count : kMaxSlides;
  for (int i = 1; i <= wanted; ++i) {
    size_t start = RecordStart(i);
    if (start + sizeof(SlideRecord) > file.size()) {
      AddShowProblem(show, "records-cut", kErrorShortRead,
                     "the file ends inside the record of slide " + std::to_string(i) + " (bytes " +
                         std::to_string(start) + " to " + std::to_string(start + sizeof(SlideRecord) - 1) +
                         "): the player stops with run-time error 100 before the show starts");
      return true;
    }
    SlideInfo slide;
    slide.number = i;
    std::memcpy(&slide.record, file.data() + start, sizeof(SlideRecord));
    slide.image_offset = SlideImageOffset(slide.record);
    slide.image_size = SlideImageSize(slide.record);
    // A read of no bytes succeeds wherever the file position stands, even past the end.
    slide.block_in_file = slide.image_offset >= 0 &&
                          (slide.image_size == 0 || uint64_t(slide.image_offset) + slide.image_size <= file.size());
    if (slide.block_in_file && slide.image_size > 0) {
      slide.form = ImageBlockForm(file.data() + slide.image_offset, slide.image_size);
      slide.pixels = ImageBlockPixels(file.data() + slide.image_offset, slide.image_size);
    }
    show->slides.push_back(slide);
  }
  if (count > kMaxSlides) {
    AddShowProblem(show, "count-over-70", kErrorRange,
                   "the slide count is " + std::to_string(count) +
                       ", more than 70: the player stops with run-time error 201 at the 71st record, "
                       "before the show starts");
    return true;
  }
  return false;
}

// What stops the player in a slide's block, as kind and text; an empty kind for none.
void BlockProblem(const std::vector<uint8_t>& file, const SlideInfo& s, std::string* kind, std::string* what,
                  int* error) {
  *error = kErrorRange;
  if (s.image_offset < 0) {
    *kind = "negative-offset";
    *what = "the image offset " + std::to_string(s.image_offset) + " is negative";
  } else if (s.image_size > kBufferBytes) {
    *kind = "block-over-65000-bytes";
    *what = "the image block is " + std::to_string(s.image_size) + " bytes long, more than 65000";
  } else if (!s.block_in_file) {
    *kind = "block-past-end";
    *error = kErrorShortRead;
    *what = "the image block (bytes " + std::to_string(s.image_offset) + " to " +
            std::to_string(int64_t(s.image_offset) + s.image_size - 1) + ") runs past the end of the file (" +
            std::to_string(file.size()) + " bytes)";
  } else if (s.form == BlockForm::RunLength && s.pixels > kBufferBytes) {
    *kind = "run-length-over-65000-pixels";
    *what = "the run-length block produces " + std::to_string(s.pixels) + " pixels, more than 65000";
  }
}

// Each slide's block as the player would load it, in order: the first problem an unattended
// run reaches stops it; the rest are listed as not reached.
void CheckSlides(const std::vector<uint8_t>& file, bool table_broken, ShowInspection* show) {
  // An unattended run loads slides up to the one after the first that ends the show (X).
  int last_loaded = int(show->slides.size());
  for (const SlideInfo& s : show->slides) {
    if (SlideHasOption(s.record, 'X')) {
      last_loaded = s.number < int(show->slides.size()) ? s.number + 1 : int(show->slides.size());
      break;
    }
  }
  bool stopped = table_broken;
  for (SlideInfo& s : show->slides) {
    std::string who = "slide " + std::to_string(s.number) + ": ";
    if (s.record.Options[0] > kOptionsCapacity)
      show->notes.push_back(
          {s.number, who + "the options' length byte is " + std::to_string(s.record.Options[0]) +
                         ", more than 5: the player looks for F and X in the field's 5 characters only"});
    std::string kind, what;
    int error = kErrorRange;
    BlockProblem(file, s, &kind, &what, &error);
    if (!kind.empty()) {
      s.has_problem = true;
      bool reached = !stopped && s.number <= last_loaded;
      std::string message = who + what + ": the player stops with run-time error " + std::to_string(error) +
                            " when it loads slide " + std::to_string(s.number) + ", " + WhenLoaded(s.number);
      if (!reached)
        message += stopped ? " (an earlier failure stops the player first)"
                           : " (an unattended show never loads it: slide " + std::to_string(last_loaded - 1) +
                                 " ends the show)";
      show->problems.push_back({s.number, kind, error, message, reached});
      if (reached) stopped = true;
      continue;
    }
    if (s.pixels < uint64_t(kFrameBytes))
      show->notes.push_back({s.number, who + "the block produces only " + std::to_string(s.pixels) +
                                           " pixels; the rest of the frame keeps the picture shown before"});
    for (auto [label, effect] : {std::pair{"in", SlideInEffect(s.record)}, std::pair{"out", SlideOutEffect(s.record)}})
      if (!EffectName(effect))
        show->notes.push_back({s.number, who + label + " effect " + std::to_string(effect) +
                                             " is none of the twelve: that transition draws nothing"});
  }
}

}  // namespace

ShowInspection InspectShow(const std::vector<uint8_t>& file) {
  ShowInspection show;
  show.file_size = file.size();
  show.name_field = NameFieldText(file);
  show.not_a_show = NotAShowReason(file);
  if (file.size() < size_t(SlideTableOffset) + 1) {
    AddShowProblem(&show, "short-file", kErrorShortRead,
                   "the file is " + std::to_string(file.size()) +
                       " bytes long and ends before the slide count at byte 25000: the player stops "
                       "with run-time error 100 before the show starts");
    return show;
  }
  bool table_broken = ReadSlideTable(file, &show);
  if (show.count_byte == 0) show.notes.push_back({0, "the show has no slides: the player ends after its banner"});
  CheckSlides(file, table_broken, &show);
  PaletteNotes(file, &show);
  return show;
}

}  // namespace inspect
