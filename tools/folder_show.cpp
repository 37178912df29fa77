// The show is made from the manifest it writes, read back through the manifest's own parser,
// so that making that manifest again gives the same bytes; only the pictures are reached by
// the paths they were given, since the output directory the manifest names them from may not
// exist yet.
#include "tools/folder_show.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>

#include "player/show_file.h"
#include "tools/commands.h"
#include "authoring/effect_names.h"
#include "tools/make_command.h"
#include "authoring/manifest.h"
#include "tools/messages.h"
#include "tools/output_files.h"
#include "authoring/picture/picture.h"
#include "authoring/show_builder.h"
#include "authoring/show_rules.h"

namespace fs = std::filesystem;

namespace tools {

using namespace authoring;

namespace {

// Enough of a file to tell a picture by: a BMP's header needs 26 bytes.
constexpr size_t kSniffBytes = 32;

// Returns only the bytes really read: fewer for a short file, and none for one that cannot be
// opened, since gcount is then 0.
std::vector<uint8_t> FirstBytes(const std::string& path) {
  std::vector<uint8_t> head(kSniffBytes);
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
  head.resize(size_t(std::max<std::streamsize>(in.gcount(), 0)));
  return head;
}

// Looks at the folder's own entries without descending into subfolders, and appends to pictures,
// so several folders keep the order in which they were named.
bool FolderPictures(const std::string& folder, std::vector<std::string>* pictures, size_t* skipped,
                    std::string* error) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    // A separate code, so that one entry whose type cannot be found out is passed over without
    // failing the folder.
    std::error_code type_ec;
    if (name.empty() || name[0] == '.' || !entry.is_regular_file(type_ec)) continue;
    if (picture::IsPictureFile(FirstBytes(entry.path().string())))
      names.push_back(name);
    else
      ++*skipped;
  }
  // A folder that cannot be opened yields no entries, so this test must come before the one for an
  // empty list, or the wrong reason would be given.
  if (ec) {
    *error = folder + ": cannot read the folder: " + ec.message();
    return false;
  }
  if (names.empty()) {
    *error = folder + ": no pictures pictavo can read (PNG, JPEG, GIF, BMP or WebP) in the folder";
    return false;
  }
  // Directory iteration has no fixed order; sorting makes the slides come out the same on each
  // run.
  std::sort(names.begin(), names.end(), NameOrderLess);
  for (const std::string& name : names) pictures->push_back((fs::path(folder) / name).string());
  return true;
}

// The pictures' path from the directory the manifest lies in, through symbolic links as the
// system resolves them.
std::string RelativeTo(const std::string& path, const std::string& dir) {
  std::error_code ec;
  // weakly_canonical accepts a path whose last parts do not exist yet, as the output directory may
  // not. A picture /a/pics/1.png seen from /a/out becomes ../pics/1.png.
  fs::path relative = fs::relative(fs::weakly_canonical(fs::absolute(path, ec), ec),
                                   fs::weakly_canonical(fs::absolute(dir, ec), ec), ec);
  // Without a relative path the absolute one serves, which holds wherever the manifest lies.
  return ec || relative.empty() ? fs::absolute(path, ec).string() : relative.string();
}

// Effects drawn from a generator of a fixed seed, never the same twice in a row: the manifest
// keeps what was drawn, and the same pictures give the same show.
std::vector<int16_t> RandomEffects(size_t count) {
  // The standard fixes the numbers mt19937 gives for a seed, and the plain remainder keeps the
  // draw the same on every library, which uniform_int_distribution would not.
  std::mt19937 generator(20261220u);
  std::vector<int16_t> effects;
  for (size_t i = 0; i < count; ++i) {
    int16_t effect = int16_t(generator() % kEffectCount);
    // On a repeat the effect moves on by 1 to 11 places of 12, which can never lead back to
    // itself: after 5, a second draw of 0 gives 6 and one of 10 gives (5 + 1 + 10) % 12 = 4.
    if (!effects.empty() && effect == effects.back())
      effect = int16_t((effect + 1 + generator() % (kEffectCount - 1)) % kEffectCount);
    effects.push_back(effect);
  }
  return effects;
}

bool EffectsOf(const std::optional<std::string>& effect, size_t count, std::vector<std::optional<int16_t>>* effects,
               std::string* error) {
  // Without --effect each slide keeps an empty value, so no effect is set for it in the manifest.
  effects->assign(count, std::nullopt);
  if (!effect) return true;
  if (*effect == "random") {
    std::vector<int16_t> drawn = RandomEffects(count);
    std::copy(drawn.begin(), drawn.end(), effects->begin());
  } else if (*effect == "cycle") {
    // Slide 0 and slide 12 both get effect 0.
    for (size_t i = 0; i < count; ++i) (*effects)[i] = int16_t(i % kEffectCount);
  } else if (std::optional<int16_t> named = EffectByName(*effect)) {
    effects->assign(count, named);
  } else {
    *error = "--effect: \"" + *effect + "\" is none of " + EffectNameList() + ", cycle or random";
    return false;
  }
  return true;
}

// One input that is neither a folder nor a picture: a manifest, or make says why it is none.
bool IsManifest(const MakeRequest& request) {
  if (request.inputs.size() != 1) return false;
  std::error_code ec;
  const fs::file_status status = fs::status(request.inputs[0], ec);
  if (fs::is_directory(status)) return false;
  // A path that does not exist also counts as a manifest, so RunMake is the one to report it.
  return !fs::is_regular_file(status) || !picture::IsPictureFile(FirstBytes(request.inputs[0]));
}

int MakeFromPictures(const MakeRequest& request, const std::string& player, bool force, std::ostream& out,
                     std::ostream& err) {
  std::vector<std::string> pictures;
  size_t skipped = 0;
  std::string error;
  if (!CollectPictures(request.inputs, &pictures, &skipped, &error)) {
    Say(err, "pictavo: ", error);
    return kExitBadInput;
  }
  // request.name must be set here; RunMakeCommand has checked it.
  const std::string manifest_path = PathIn(request.dir, *request.name + ".toml");
  std::string text;
  if (!PictureManifestText(request, pictures, request.dir, &text, &error)) {
    Say(err, "pictavo make: ", error);
    return kExitUsage;
  }
  Manifest manifest;
  if (!ParseManifest(text, manifest_path, &manifest, &error)) {
    Say(err, "pictavo make: ", error);
    return kExitUsage;
  }
  // PictureManifestText adds one slide for each picture in the same order, so the indexes match.
  // Only the parsed manifest changes; text, which is written out, keeps the relative paths.
  for (size_t i = 0; i < pictures.size(); ++i) manifest.slides[i].image = pictures[i];
  std::vector<std::string> inputs;
  ManifestFiles files = DiskFiles("", &inputs);
  files.threads = request.threads;
  // The bar is drawn only on a terminal and only when err is the real standard error, so a
  // caller's own stream gets no control codes.
  const bool progress = &err == &std::cerr && ::isatty(STDERR_FILENO) && pictures.size() > 1;
  if (progress) files.progress = ProgressBar(err);
  std::vector<uint8_t> show;
  const bool built = BuildShow(manifest, files, &show, &error);
  // Returns to the start of the line and erases it, so that the next message does not run on from
  // the bar.
  if (progress) err << "\r\x1b[K" << std::flush;
  if (!built) {
    Say(err, "pictavo: ", error);
    return kExitBadInput;
  }
  if (skipped > 0)
    Say(err, "pictavo: note: ", skipped,
        skipped == 1 ? " file that is no picture was" : " files that are no pictures were", " left out");
  // The manifest goes along as an extra output, so force and the check against the inputs cover it
  // as they do the show and the player.
  int code = WriteShowAndPlayer(request.dir, *request.name, show, player, inputs, force, out, err,
                                {{manifest_path, std::vector<uint8_t>(text.begin(), text.end()), kPlainFileMode}});
  if (code == kExitOk)
    Say(out, "wrote ", manifest_path, ", the manifest of its ", pictures.size(), " slides (edit it and make it again)");
  return code;
}

}  // namespace

bool NameOrderLess(const std::string& a, const std::string& b) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    // Runs of digits are compared only when both names have one here; a digit against a letter
    // falls through to the character comparison.
    if (digit(a[i]) && digit(b[j])) {
      size_t end_a = i, end_b = j;
      while (end_a < a.size() && digit(a[end_a])) ++end_a;
      while (end_b < b.size() && digit(b[end_b])) ++end_b;
      while (i + 1 < end_a && a[i] == '0') ++i;  // 007 is 7
      while (j + 1 < end_b && b[j] == '0') ++j;
      // With leading zeros gone, the longer run is the larger number, so img9 sorts before img10.
      // Nothing is converted, so a run of any length cannot overflow. The last digit always stays,
      // which makes 0 and 000 equal.
      const std::string_view number_a(a.data() + i, end_a - i), number_b(b.data() + j, end_b - j);
      if (number_a.size() != number_b.size()) return number_a.size() < number_b.size();
      if (number_a != number_b) return number_a < number_b;
      // Equal numbers may differ in length, so each index moves past its own run: after a007 and
      // a7, i is 4 and j is 2.
      i = end_a;
      j = end_b;
      continue;
    }
    // The cast matters for bytes above 127, which tolower may not be given as negative values.
    const int ca = std::tolower(static_cast<unsigned char>(a[i])), cb = std::tolower(static_cast<unsigned char>(b[j]));
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  // When one name runs out first it sorts first: img before img2.
  if ((i < a.size()) != (j < b.size())) return j < b.size();
  return a < b;  // names that differ only in case or leading zeros keep one order
}

bool CollectPictures(const std::vector<std::string>& inputs, std::vector<std::string>* pictures, size_t* skipped,
                     std::string* error) {
  // Cleared once here, since FolderPictures appends to the list and adds to the count for each
  // folder.
  pictures->clear();
  *skipped = 0;
  for (const std::string& input : inputs) {
    std::error_code ec;
    const fs::file_status status = fs::status(input, ec);
    if (fs::is_directory(status)) {
      if (!FolderPictures(input, pictures, skipped, error)) return false;
    } else if (!fs::exists(status)) {
      *error = input + ": no such file or folder";
      return false;
    } else if (!fs::is_regular_file(status)) {
      *error = input + ": not a regular file";
      return false;
    } else if (!picture::IsPictureFile(FirstBytes(input))) {
      *error = input + ": not a picture pictavo can read (PNG, JPEG, GIF, BMP or WebP)";
      return false;
    } else {
      // A file named twice, or named beside its own folder, becomes a slide each time.
      pictures->push_back(input);
    }
  }
  // Checked after all inputs are gathered, so the message gives the full total; exactly kMaxSlides
  // pictures still pass.
  if (pictures->size() > size_t(kMaxSlides)) {
    *error = std::to_string(pictures->size()) + " pictures, more than the " + std::to_string(kMaxSlides) +
             " slides a show holds; name fewer pictures or folders";
    return false;
  }
  return true;
}

bool PictureManifestText(const MakeRequest& request, const std::vector<std::string>& pictures,
                         const std::string& manifest_dir, std::string* text, std::string* error) {
  std::string why;
  if (!request.name || !CheckShowName(*request.name, &why)) {
    *error = request.name ? "--name: " + why : "--name NAME is needed for a show made of pictures";
    return false;
  }
  const double duration = request.duration.value_or(authoring::kDefaultDuration);
  // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
  if (!(duration > 0 && duration < kLongestDuration)) {
    *error = "--duration: a slide's seconds lie above 0 and below " + std::to_string(int(kLongestDuration));
    return false;
  }
  std::vector<std::optional<int16_t>> effects;
  if (!EffectsOf(request.effect, pictures.size(), &effects, error)) return false;
  Manifest manifest;
  manifest.name = *request.name;
  for (size_t i = 0; i < pictures.size(); ++i) {
    ManifestSlide slide;
    slide.image = RelativeTo(pictures[i], manifest_dir);
    slide.duration = duration;
    // One choice serves both ends of the slide; an empty one leaves both unset.
    slide.in_effect = slide.out_effect = effects[i];
    manifest.slides.push_back(std::move(slide));
  }
  *text = FormatManifest(manifest);
  return true;
}

int RunMakeCommand(const MakeRequest& request, const std::string& player, bool force, std::ostream& out,
                   std::ostream& err) {
  if (IsManifest(request)) {
    // Refused rather than ignored, so nobody takes the options to have changed a manifest's show.
    if (request.name || request.duration || request.effect) {
      Say(err, "pictavo make: --name, --duration and --effect are for pictures and folders; a manifest gives its own");
      return kExitUsage;
    }
    return RunMake(request.inputs[0], request.dir, player, force, out, err, request.threads);
  }
  if (!request.name) {
    Say(err, "pictavo make: --name NAME is needed for a show made of pictures");
    return kExitUsage;
  }
  return MakeFromPictures(request, player, force, out, err);
}

}  // namespace tools
