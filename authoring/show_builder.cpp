// A manifest's slide becomes an entry for the show writer, with the bytes it keeps patched into
// its record; extract builds through this same path to prove its manifest.
#include "authoring/show_builder.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <numeric>

#include "authoring/show_writer.h"
#include "platform/vga.h"
#include "player/image_block.h"
#include "authoring/dos_text.h"
#include "authoring/effect_names.h"
#include "authoring/picture/parallel_work.h"

namespace authoring {

namespace {

// Names the slide and the manifest key that a failure belongs to, and the key's line.
bool FailAt(const ManifestSlide& s, int slide, const std::string& key, const std::string& what, std::string* error,
            int* line) {
  *error = "slide " + std::to_string(slide) + ", field \"" + key + "\": " + what;
  // Callers with no use for a line number may pass null. A key that has no recorded line, such as
  // one the manifest left to its default, is reported at the slide's own line.
  if (line) {
    auto at = s.lines.find(key);
    *line = at != s.lines.end() ? at->second : s.line;
  }
  return false;
}

// Must run after FillRecord, because each kept field overwrites what was derived from the
// manifest, while an absent one leaves the derived bytes standing. Name and description are copied
// as whole fields, length byte and the bytes behind the text included, so a rebuilt record can
// match its source byte for byte.
void PatchRecord(const KeptBytes& kept, SlideRecord* r) {
  if (kept.mode_number) WriteLe16(r->ModeNumber, *kept.mode_number);
  if (kept.reserved) std::memcpy(r->Reserved1, kept.reserved->data(), 4);
  if (kept.reserved2) std::memcpy(r->Reserved2, kept.reserved2->data(), 2);
  if (kept.name_field) std::memcpy(r->Name, kept.name_field->data(), 10);
  if (kept.description_field) std::memcpy(r->Description, kept.description_field->data(), 26);
  if (kept.options_field) std::memcpy(r->Options, kept.options_field->data(), 6);
}

// The slide as the show writer takes it, its block included.
// encoded: the picture's block in the slide's form, unless the slide keeps a block of its own.
bool SlideEntryOf(const ManifestSlide& s, int slide, const SlidePicture& picture, std::vector<uint8_t> encoded,
                  const ManifestFiles& files, authoring::SlideEntry* entry, std::string* error, int* line) {
  std::string why;
  // A kept palette must still describe the picture. The comparison masks the kept byte to its low
  // 6 bits, so a kept 0xC1 agrees with a picture level of 1.
  if (s.kept.palette) {
    for (size_t i = 0; i < size_t(kDacBytes); ++i)
      if (picture.palette[i] != ((*s.kept.palette)[i] & 0x3F)) {
        return FailAt(s, slide, "kept.palette",
                      "the palette of " + s.image +
                          " differs from it; remove kept.palette after changing the "
                          "picture's colours",
                      error, line);
      }
    // The kept bytes go in unmasked. Copying the picture's levels here instead would lose any
    // upper bits that the comparison above let pass.
    std::memcpy(entry->palette, s.kept.palette->data(), kDacBytes);
  } else {
    std::memcpy(entry->palette, picture.palette, kDacBytes);
  }
  // A kept block replaces encoding altogether, and BuildShow then hands over an empty encoded. The
  // block has to decode to exactly the picture's pixels, otherwise the show would display
  // something other than the image the manifest names.
  if (s.kept.block) {
    if (!files.block(*s.kept.block, &entry->block, &why)) return FailAt(s, slide, "kept.block", why, error, line);
    // The decode buffer has the size of the player's own and starts at zero, so a byte the decoder
    // leaves alone compares as colour 0.
    std::vector<uint8_t> frame(kImageBufferBytes, 0);
    // The size is tested first, so an oversized block is refused without being decoded.
    if (entry->block.size() > kImageBufferBytes ||
        !DecodeImageBlockInto(entry->block.data(), entry->block.size(), frame.data(), frame.size())) {
      return FailAt(s, slide, "kept.block", *s.kept.block + " is not an image block the player can read", error, line);
    }
    // The picture's length sets how much is compared; whatever the larger buffer holds behind it
    // is ignored.
    if (!std::equal(picture.pixels.begin(), picture.pixels.end(), frame.begin())) {
      return FailAt(s, slide, "kept.block",
                    "the picture " + s.image + " differs from the block in " + *s.kept.block +
                        "; remove kept.block after changing the picture",
                    error, line);
    }
  } else {
    entry->block = std::move(encoded);
    // Besides the player's limit, this check protects the record: PlaceBlocks narrows the block
    // size to 16 bits, and 65000 still fits there.
    if (entry->block.size() > kImageBufferBytes) {
      return FailAt(s, slide, "form",
                    "the run-length form of " + s.image + " takes " + std::to_string(entry->block.size()) +
                        " bytes, more than the 65000 the player reads; use form = \"smallest\" or \"stored\"",
                    error, line);
    }
  }
  entry->name = s.name;
  entry->description = s.description;
  entry->options = s.options;
  // A kept effect number wins over the effect the manifest names, and the default serves when
  // neither is given. The out effect and the direct flag follow the same order of preference.
  entry->in_effect = s.kept.in_effect ? *s.kept.in_effect : s.in_effect ? *s.in_effect : authoring::kDefaultEffect;
  entry->out_effect = s.kept.out_effect ? *s.kept.out_effect : s.out_effect ? *s.out_effect : authoring::kDefaultEffect;
  entry->direct_flag = s.kept.direct_flag ? *s.kept.direct_flag : uint8_t(s.direct ? 1 : 0);
  // A kept duration is already in the record's 6-byte form and skips the conversion, which could
  // round it to different bytes. In that case s.duration is not looked at.
  if (s.kept.duration) {
    entry->duration = *s.kept.duration;
  } else if (!Real6FromDouble(s.duration, &entry->duration)) {
    return FailAt(s, slide, "duration", "the duration is beyond the show's number format", error, line);
  }
  return true;
}

// Blocks at the offsets the manifest keeps, the others each behind everything placed so far.
// A block of no bytes takes no room, wherever its offset points.
bool PlaceBlocks(const Manifest& manifest, const std::vector<authoring::SlideEntry>& entries,
                 const uint8_t name_field[kNameFieldBytes], std::vector<uint8_t>* file, std::string* error, int* line) {
  // Records count from 1, so the start of record n + 1 is the first byte behind a table of n
  // slides.
  size_t table_end = RecordStart(int(entries.size()) + 1);
  std::vector<int32_t> offsets;
  size_t end = table_end;
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& kept = manifest.slides[i].kept;
    // A block without a kept offset starts at end, which begins at table_end and does not shrink.
    // If the table ended at byte 30000 and slide 1 kept offset 40000 with 500 bytes, an unkept
    // slide 2 would start at 40500, and the gap from 30000 would stay unused.
    size_t offset = kept.image_offset ? size_t(*kept.image_offset) : end;
    // Checked before the offset is narrowed to 32 bits for the record.
    if (!entries[i].block.empty() && offset + entries[i].block.size() > kLargestShowFileBytes)
      return FailAt(manifest.slides[i], int(i) + 1, kept.image_offset ? "kept.image_offset" : "image",
                    "the block would reach beyond byte " + std::to_string(kLargestShowFileBytes) +
                        ", the end of the largest show file",
                    error, line);
    offsets.push_back(int32_t(offset));
    // An empty block leaves end alone, so a stray kept offset on it cannot lengthen the file.
    if (!entries[i].block.empty()) end = std::max(end, offset + entries[i].block.size());
  }
  // Blocks may share bytes only where they agree, with each other and with the name field,
  // and none may cover the slide table.
  const std::vector<uint8_t> field(name_field, name_field + kNameFieldBytes);
  // Cuts both ranges down to their common part and compares just those bytes. For a at 100 with 50
  // bytes and b at 120 with 10, from is 120 and to is 130, so a's bytes 20 to 29 are held against
  // b's 0 to 9. Ranges that do not meet give from >= to and no clash.
  auto clash = [](const std::vector<uint8_t>& a, size_t a_begin, const std::vector<uint8_t>& b, size_t b_begin) {
    size_t from = std::max(a_begin, b_begin), to = std::min(a_begin + a.size(), b_begin + b.size());
    return from < to && !std::equal(a.begin() + long(from - a_begin), a.begin() + long(to - a_begin),
                                    b.begin() + long(from - b_begin));
  };
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::vector<uint8_t>& block = entries[i].block;
    size_t begin = size_t(offsets[i]), stop = begin + block.size();
    if (block.empty()) continue;
    std::string over;
    size_t blamed = i;  // the slide whose kept offset put its block there
    // An unkept block starts at table_end or later, so a kept offset must be the cause when a
    // block covers the table or disagrees with the name field. Here agreement does not help:
    // touching the table is refused even if the bytes are equal.
    if (begin < table_end && stop > size_t(SlideTableOffset))
      over = "the slide table";
    else if (clash(block, begin, field, size_t(kNameFieldOffset)))
      over = "the name field at byte 7952";
    // Looking back at earlier slides alone still tests each pair once, because the later slide of
    // a pair meets the earlier one here.
    for (size_t k = 0; k < i && over.empty(); ++k)
      if (clash(block, begin, entries[k].block, size_t(offsets[k]))) {
        over = "the block of slide " + std::to_string(k + 1);
        if (!manifest.slides[i].kept.image_offset) {
          blamed = k;
          over = "the block of slide " + std::to_string(i + 1);
        }
      }
    if (!over.empty())
      return FailAt(manifest.slides[blamed], int(blamed) + 1, "kept.image_offset",
                    "it puts the block over " + over + "; remove it to lay the blocks out afresh", error, line);
  }
  // Nothing is written to the output until all checks have passed, so a refused layout leaves the
  // caller's file as it was. Gaps between blocks come out as zeros.
  file->assign(end, 0);
  std::copy(field.begin(), field.end(), file->begin() + kNameFieldOffset);
  (*file)[size_t(SlideTableOffset)] = uint8_t(entries.size());
  // The order of writing does not matter for shared bytes, since the checks above let blocks
  // overlap each other or the name field only where the contents agree.
  for (size_t i = 0; i < entries.size(); ++i) {
    SlideRecord record;
    authoring::FillRecord(entries[i], offsets[i], uint16_t(entries[i].block.size()), &record);
    // Patched in a local copy before it goes into the file, so the kept fields have the last word
    // over FillRecord.
    PatchRecord(manifest.slides[i].kept, &record);
    std::memcpy(file->data() + RecordStart(int(i) + 1), &record, sizeof record);
    std::copy(entries[i].block.begin(), entries[i].block.end(), file->begin() + long(offsets[i]));
  }
  return true;
}

}  // namespace

// Adding 127, half of 255 rounded down, turns the truncating division into rounding. Level 2 gives
// (126 + 127) / 255 = 0, level 3 gives (189 + 127) / 255 = 1, and 255 gives 63, so the result
// stays within 6 bits.
uint8_t LevelTo6Bit(uint8_t level) { return uint8_t((unsigned(level) * 63 + 127) / 255); }

// The source is reset first, which also drops any memory share it held. A caller that accounts for
// memory must therefore attach the share after this call, as ReadPicture does.
bool SourceFromFile(std::vector<uint8_t> bytes, const std::string& file_name, SourcePicture* source,
                    std::string* error) {
  *source = SourcePicture{};
  std::string why;
  if (picture::DecodePicture(std::move(bytes), &source->decoded, &why) != picture::DecodeStatus::Ok) {
    *error = file_name + ": " + why;
    return false;
  }
  const picture::DecodedPicture& d = source->decoded;
  // Both the indexed form and the exact screen size are needed. An indexed picture of another size
  // stays in decoded and is fitted and quantised like a photograph.
  if (d.indexed && d.width == uint32_t(kFrameWidth) && d.height == uint32_t(kFrameHeight)) {
    source->drawn = true;
    source->frame.pixels = d.indices;
    // A picture may have fewer colours than the DAC; the entries it lacks stay black from the
    // reset above.
    for (size_t i = 0; i < d.palette.size(); ++i)
      for (size_t c = 0; c < 3; ++c) source->frame.palette[3 * i + c] = LevelTo6Bit(d.palette[i][c]);
    // Frees the decoded copy, as the frame now holds all a drawn slide needs. d refers to this
    // object, so it must not be read after this.
    source->decoded = picture::DecodedPicture{};
  }
  return true;
}

SourcePicture DrawnSource(const SlidePicture& frame) {
  SourcePicture source;
  source.drawn = true;
  source.frame = frame;
  return source;
}

// A union-find over slide indices: parent links lead to a root, and slides with the same root
// share a palette. Direct changes and shared names feed the same structure, so a name used in two
// separate runs merges both into one group.
std::vector<int> PaletteGroups(const Manifest& manifest) {
  const int n = int(manifest.slides.size());
  std::vector<int> parent(static_cast<size_t>(n));
  std::iota(parent.begin(), parent.end(), 0);
  // Follows links to the root and points each visited slide at its grandparent on the way, which
  // keeps later searches short.
  auto find = [&](int i) {
    while (parent[size_t(i)] != i) i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
    return i;
  };
  // Links root to root. Linking a itself would cut it off from slides it was joined with before.
  // With four slides where the second and fourth are direct, join(1, 2) and join(3, 0) give the
  // groups 0, 2, 2, 0.
  auto join = [&](int a, int b) { parent[size_t(find(a))] = find(b); };
  std::map<std::string, int> named;
  for (int i = 0; i < n; ++i) {
    const ManifestSlide& s = manifest.slides[size_t(i)];
    if (s.direct && n > 1) join(i, (i + 1) % n);
    if (!s.shared_palette.empty()) {
      // emplace leaves an existing entry alone, so at->second is the first slide that used the
      // name and later ones join it.
      auto [at, fresh] = named.emplace(s.shared_palette, i);
      if (!fresh) join(i, at->second);
    }
  }
  std::vector<int> group(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) group[size_t(i)] = find(i);
  return group;
}

namespace {

// The quantiser works in 8-bit levels, while slides carry 6-bit ones; this converts before
// QuantiseInto.
std::array<uint8_t, kDacBytes> WidenedPalette(const uint8_t palette[kDacBytes]) {
  std::array<uint8_t, kDacBytes> wide{};
  DacColours(palette, wide.data());
  return wide;
}

}  // namespace

namespace {

// A failure of one piece of parallel work: the first slide it belongs to decides which of
// several is reported, so that the report is the one slide order would meet first.
struct SlideFailure {
  // SIZE_MAX stands for no failure. It lies above all slide indices, so the first failure noted
  // replaces it and no file is skipped before then.
  size_t slide = SIZE_MAX;
  std::string key, what;
};

// Safe order comes from the strict comparison under the lock: if slide index 5 fails first and 2
// later, 2 takes over, while a later 7 is dropped. A second failure of the same slide leaves the
// first in place.
void Note(std::mutex* mutex, SlideFailure* first, size_t slide, const std::string& key, const std::string& what) {
  std::lock_guard<std::mutex> lock(*mutex);
  if (slide < first->slide) *first = {slide, key, what};
}

// Reports one more piece of a stage done, from whichever thread finished it.
struct StageProgress {
  StageProgress(const ManifestFiles& f, const char* s, size_t t) : files(f), stage(s), total(t) {}
  const ManifestFiles& files;
  const char* stage;
  size_t total;
  std::mutex mutex;
  size_t done = 0;
  // The count rises under the same lock that covers the call, so the callback sees done grow by
  // one each time. A callback must not step the same progress again, as it would wait on its own
  // lock.
  void Step() {
    if (!files.progress) return;
    std::lock_guard<std::mutex> lock(mutex);
    files.progress(stage, ++done, total);
  }
};

unsigned ThreadsOf(const ManifestFiles& files) { return files.threads ? files.threads : picture::DefaultThreads(); }

// The slides of each picture file, in slide order, the files in the order of their first slide.
std::vector<std::vector<size_t>> SlidesByFile(const Manifest& manifest, const ManifestFiles& files) {
  std::vector<std::vector<size_t>> by_file;
  std::map<std::string, size_t> index;
  for (size_t i = 0; i < manifest.slides.size(); ++i) {
    const std::string& image = manifest.slides[i].image;
    // by_file.size() is the position a new list is about to get. Images a, b, a give the lists {0,
    // 2} and {1}. No list is empty, which lets callers read element 0 unchecked.
    auto [at, fresh] = index.emplace(files.identity ? files.identity(image) : image, by_file.size());
    if (fresh) by_file.emplace_back();
    by_file[at->second].push_back(i);
  }
  return by_file;
}

// A drawn slide's frame, colour 0 made black unless its indices are kept.
SlidePicture DrawnFrame(const SourcePicture& source, bool keep_indices) {
  SlidePicture out = source.frame;
  if (keep_indices) return out;
  // This frame carries 6-bit levels, unlike those in QuantiseGroup, so its palette is copied back
  // without LevelTo6Bit. Moving black changes pixels and palette together; taking one without the
  // other would recolour the picture.
  picture::Frame frame;
  frame.pixels = source.frame.pixels;
  std::copy(source.frame.palette, source.frame.palette + kDacBytes, frame.palette.begin());
  if (picture::MoveBlackToColourZero(&frame)) {
    out.pixels = frame.pixels;
    std::copy(frame.palette.begin(), frame.palette.end(), out.palette);
  }
  return out;
}

// Everything one file gives its slides: a drawn frame, or the picture fitted as each slide
// asks (a fit asked twice is done once); the decoded picture is gone when this returns.
void FitOneFile(const Manifest& manifest, const ManifestFiles& files, const std::vector<size_t>& slides,
                std::vector<SlidePicture>* pictures, std::vector<picture::ScreenPicture>* screens,
                std::vector<uint8_t>* drawn, std::mutex* mutex, SlideFailure* failure) {
  const ManifestSlide& first = manifest.slides[slides[0]];
  SourcePicture source;
  std::string why;
  // The file's failure belongs to its first slide. Leaving early here and below hides nothing: the
  // remaining slides of the list come later in the show, and Note would drop their failures
  // anyway.
  if (!files.picture(first.image, &source, &why)) return Note(mutex, failure, slides[0], "image", why);
  for (size_t j = 0; j < slides.size(); ++j) {
    // Each slide is in exactly one file's list, so the slots written at index i belong to this
    // thread and need no lock.
    const size_t i = slides[j];
    const ManifestSlide& s = manifest.slides[i];
    (*drawn)[i] = source.drawn ? 1 : 0;
    if (source.drawn) {
      (*pictures)[i] = DrawnFrame(source, s.keep_indices);
      continue;
    }
    if (s.keep_indices)
      return Note(mutex, failure, i, "keep_indices",
                  s.image + " is a " + source.decoded.format + " picture of " + std::to_string(source.decoded.width) +
                      " x " + std::to_string(source.decoded.height) +
                      " pixels; only an indexed PNG of 320 x 200 has colour numbers to keep");
    // Searches just the slides already handled. Their screens are complete, because a failed fit
    // would have left the function.
    auto same = std::find_if(slides.begin(), slides.begin() + long(j), [&](size_t k) {
      return manifest.slides[k].fit == s.fit && manifest.slides[k].gravity == s.gravity;
    });
    if (same != slides.begin() + long(j)) {
      (*screens)[i] = (*screens)[*same];
    } else if (!picture::FitToScreen(source.decoded, s.fit, s.gravity, &(*screens)[i], &why)) {
      return Note(mutex, failure, i, "image", s.image + ": " + why);
    }
  }
}

// One palette group's converted slides quantised, in a drawn member's palette or a new one.
void QuantiseGroup(const Manifest& manifest, const std::vector<size_t>& converted, int drawn_member,
                   const std::vector<picture::ScreenPicture>& screens, std::vector<SlidePicture>* pictures,
                   std::mutex* mutex, SlideFailure* failure) {
  // The lists run parallel to converted: frames[j] below is the result for slide converted[j].
  std::vector<const picture::ScreenPicture*> screen_list;
  std::vector<bool> dither;
  for (size_t k : converted) {
    screen_list.push_back(&screens[k]);
    dither.push_back(manifest.slides[k].dither);
  }
  std::vector<picture::Frame> frames;
  std::string why;
  // The pointer stays valid because pictures keeps its size during the parallel work, and the
  // drawn member is not among the converted slides, so its palette is not overwritten while being
  // read.
  const uint8_t* drawn_palette = drawn_member >= 0 ? (*pictures)[size_t(drawn_member)].palette : nullptr;
  bool ok = drawn_palette ? picture::QuantiseInto(screen_list, WidenedPalette(drawn_palette), dither, &frames, &why)
                          : picture::QuantiseTogether(screen_list, dither, &frames, &why);
  if (!ok) return Note(mutex, failure, converted[0], "image", why);
  for (size_t j = 0; j < converted.size(); ++j) {
    SlidePicture& out = (*pictures)[converted[j]];
    // A drawn member's palette is copied in its own 6-bit levels rather than taken back from the
    // widened copy, so the group's slides match it exactly. A new palette comes in 8-bit levels
    // and is reduced here.
    out.pixels = frames[j].pixels;
    if (drawn_palette)
      std::copy(drawn_palette, drawn_palette + kDacBytes, out.palette);
    else
      for (size_t c = 0; c < size_t(kDacBytes); ++c) out.palette[c] = LevelTo6Bit(frames[j].palette[c]);
  }
}

}  // namespace

// Runs in two parallel stages with a serial step between. The grouping needs to know which slides
// are drawn, and quantising needs the screens of a whole group, so each stage must have ended
// before the next begins.
bool MakeSlidePictures(const Manifest& manifest, const ManifestFiles& files, std::vector<SlidePicture>* pictures,
                       std::string* error, int* line) {
  const size_t n = manifest.slides.size();
  // Sized before any thread starts; the workers then fill their own elements without the vectors
  // moving.
  pictures->assign(n, SlidePicture{});
  std::vector<picture::ScreenPicture> screens(n);
  // One byte a slide, not vector<bool>: the file threads set their slides' flags side by side, and
  // neighbouring bits would share a word that two of them write at once.
  std::vector<uint8_t> drawn(n, 0);
  std::mutex mutex;
  SlideFailure failure;
  auto report = [&] {
    return FailAt(manifest.slides[failure.slide], int(failure.slide) + 1, failure.key, failure.what, error, line);
  };
  // Each file is decoded once, by one thread, and let go as soon as its slides are fitted. A file
  // whose first slide lies behind a failure already met is not read at all.
  const std::vector<std::vector<size_t>> by_file = SlidesByFile(manifest, files);
  StageProgress decoded{files, "pictures", by_file.size()};
  picture::RunInParallel(by_file.size(), ThreadsOf(files), [&](size_t f) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      // With a failure at index 4, a file first used at 6 is skipped, but one first used at 2 is
      // still read, since it may hold an earlier failure. Skipped files are not counted as done.
      if (by_file[f][0] > failure.slide) return;
    }
    FitOneFile(manifest, files, by_file[f], pictures, &screens, &drawn, &mutex, &failure);
    decoded.Step();
  });
  if (failure.slide != SIZE_MAX) return report();
  // Each group's converted pictures share one palette: a drawn member's, else a new one.
  const std::vector<int> group = PaletteGroups(manifest);
  std::vector<std::vector<size_t>> converted;
  std::vector<int> drawn_member;
  std::map<int, size_t> group_index;
  for (size_t i = 0; i < n; ++i) {
    // Group numbers are slide indices with gaps, so they are mapped to dense positions for the
    // parallel loop: groups 0, 2, 2, 0 become positions 0, 1, 1, 0.
    auto [at, fresh] = group_index.emplace(group[i], converted.size());
    if (fresh) {
      converted.emplace_back();
      drawn_member.push_back(-1);
    }
    // The first drawn slide of a group, in slide order, lends its palette to the converted ones;
    // -1 means the group has none.
    if (!drawn[i])
      converted[at->second].push_back(i);
    else if (drawn_member[at->second] < 0)
      drawn_member[at->second] = int(i);
  }
  StageProgress quantised{files, "palettes", converted.size()};
  picture::RunInParallel(converted.size(), ThreadsOf(files), [&](size_t g) {
    // A group of drawn slides alone has nothing to quantise, and QuantiseGroup relies on
    // converted[0] existing.
    if (!converted[g].empty())
      QuantiseGroup(manifest, converted[g], drawn_member[g], screens, pictures, &mutex, &failure);
    quantised.Step();
  });
  if (failure.slide != SIZE_MAX) return report();
  return true;
}

IndexedImage ImageOfFrame(const uint8_t* pixels, const uint8_t palette[kDacBytes]) {
  IndexedImage image;
  image.width = 320;
  image.height = 200;
  image.indices.assign(pixels, pixels + kFrameBytes);
  uint8_t rgb[kDacBytes];
  DacColours(palette, rgb);
  // All DAC entries are written, used or not, so whatever value a pixel byte has, it finds its
  // colour.
  for (int i = 0; i < kDacEntries; ++i) image.palette.push_back({rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]});
  return image;
}

bool BuildShow(const Manifest& manifest, const ManifestFiles& files, std::vector<uint8_t>* show, std::string* error,
               int* line) {
  uint8_t field[kNameFieldBytes];
  // Checked before the costly picture work. This failure belongs to no slide, so line is left
  // untouched. On any failure show keeps its former contents.
  if (!authoring::MakeNameField(manifest.name, field, error)) return false;
  std::vector<SlidePicture> pictures;
  if (!MakeSlidePictures(manifest, files, &pictures, error, line)) return false;
  const size_t n = manifest.slides.size();
  std::vector<std::vector<uint8_t>> blocks(n);
  StageProgress encoded{files, "blocks", n};
  picture::RunInParallel(n, ThreadsOf(files), [&](size_t i) {
    // Encoding is skipped for a kept block, which SlideEntryOf loads itself.
    if (!manifest.slides[i].kept.block) blocks[i] = authoring::EncodeBlock(pictures[i].pixels, manifest.slides[i].form);
    encoded.Step();
  });
  std::vector<authoring::SlideEntry> entries;
  bool kept_layout = false;
  for (size_t i = 0; i < n; ++i) {
    authoring::SlideEntry entry;
    // Runs serially, so the first failure met is already the first in slide order and needs no
    // Note.
    if (!SlideEntryOf(manifest.slides[i], int(i) + 1, pictures[i], std::move(blocks[i]), files, &entry, error, line))
      return false;
    entries.push_back(std::move(entry));
    kept_layout = kept_layout || manifest.slides[i].kept.image_offset.has_value();
  }
  // One kept offset is enough to send the whole show through PlaceBlocks; otherwise the writer
  // chooses the layout, and the kept record fields and the name field are laid over its result.
  if (kept_layout) {
    if (!PlaceBlocks(manifest, entries, field, show, error, line)) return false;
  } else {
    *show = authoring::BuildShowFile(entries);
    for (size_t i = 0; i < entries.size(); ++i) {
      auto* record = reinterpret_cast<SlideRecord*>(show->data() + RecordStart(int(i) + 1));
      PatchRecord(manifest.slides[i].kept, record);
    }
    std::memcpy(show->data() + kNameFieldOffset, field, sizeof field);
  }
  return true;
}

}  // namespace authoring
