// The studio's builds. The frames come from the builder's own conversion (MakeSlidePictures on
// the groups that are not cached yet), and a show is put together by the builder's own
// BuildShow from those frames given as drawn pictures, so a show built here is the show make
// builds from the same manifest, byte for byte.
#include "tools/studio/studio_builds.h"

#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "tools/commands.h"
#include "tools/output_files.h"
#include "tools/studio/studio_show.h"

namespace fs = std::filesystem;

namespace tools::studio {

using namespace authoring;

namespace {

// Groups of converted frames kept: some 70 KB each, for several shows' worth of changes.
constexpr size_t kCachedGroups = 512;
// Joins a picture's name to its slide's number in the names the builder is given, so that
// one file of several slides can be given as each slide's own frame.
constexpr char kSlideMark = '\x1f';

std::string FileKey(const std::string& dir, const std::string& image) {
  struct stat st {};
  const std::string path = (fs::path(dir) / image).string();
  if (::stat(path.c_str(), &st) != 0) return "missing:" + image;
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" + image;
}

std::string ConversionKey(const std::string& dir, const ManifestSlide& s) {
  return FileKey(dir, s.image) + "|" + std::to_string(int(s.fit)) + "|" + std::to_string(int(s.gravity)) + "|" +
         (s.dither ? "d" : "-") + (s.keep_indices ? "k" : "-");
}

// The builder's error as make prints it: the line of the key in show.toml, and the slide's
// number in the show the page holds rather than in the part that was built.
std::string MadeError(const std::string& why, int line, const std::vector<size_t>& numbers) {
  static const std::regex kSlide(R"(^slide (\d+), )");
  static const std::regex kMark(std::string(1, kSlideMark) + "[0-9]+");
  std::string text = std::regex_replace(why, kMark, "");
  std::smatch m;
  if (std::regex_search(text, m, kSlide)) {
    size_t at = size_t(std::stoul(m[1].str()));
    if (at >= 1 && at <= numbers.size())
      text = "slide " + std::to_string(numbers[at - 1] + 1) + ", " + m.suffix().str();
  }
  return std::string(kManifestName) + ":" + std::to_string(line) + ": " + text;
}

}  // namespace

FrameCache::~FrameCache() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return warming_ == 0; });
}

void FrameCache::Warm(Manifest manifest, std::string dir) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++warming_;
  }
  std::thread([this, manifest = std::move(manifest), dir = std::move(dir)] {
    std::vector<SlidePicture> frames;
    std::string error;
    Frames(manifest, dir, {}, &frames, &error);
    std::lock_guard<std::mutex> lock(mutex_);
    --warming_;
    changed_.notify_all();
  }).detach();
}

void FrameCache::Store(const std::string& key, std::vector<SlidePicture> frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  converting_.erase(key);
  changed_.notify_all();
  if (entries_.count(key)) return;
  ages_.push_front(key);
  entries_[key] = {std::move(frames), ages_.begin()};
  while (entries_.size() > kCachedGroups) {
    entries_.erase(ages_.back());
    ages_.pop_back();
  }
}

// Takes the groups that are cached; of the others, claims those no other request converts and
// waits for the rest, until every group is taken or claimed.
std::vector<int> FrameCache::Claim(const std::map<int, std::vector<size_t>>& members,
                                   const std::map<int, std::string>& keys, std::vector<SlidePicture>* frames) {
  std::vector<int> claimed;
  std::unique_lock<std::mutex> lock(mutex_);
  std::vector<int> open;
  for (auto& [g, list] : members) open.push_back(g);
  while (!open.empty()) {
    std::vector<int> waiting;
    for (int g : open) {
      const std::string& key = keys.at(g);
      auto at = entries_.find(key);
      if (at != entries_.end()) {
        ages_.splice(ages_.begin(), ages_, at->second.age);
        const std::vector<size_t>& list = members.at(g);
        for (size_t j = 0; j < list.size(); ++j) (*frames)[list[j]] = at->second.frames[j];
      } else if (converting_.count(key)) {
        waiting.push_back(g);
      } else {
        converting_.insert(key);
        claimed.push_back(g);
      }
    }
    open = std::move(waiting);
    // Groups of one's own come first: their conversion may be what another request waits for.
    if (!open.empty() && claimed.empty()) changed_.wait(lock);
    if (!claimed.empty()) break;
  }
  return claimed;
}

bool FrameCache::Frames(const Manifest& manifest, const std::string& dir, const std::vector<size_t>& wanted,
                        std::vector<SlidePicture>* frames, std::string* error) {
  const size_t n = manifest.slides.size();
  const std::vector<int> group = PaletteGroups(manifest);
  std::set<int> wanted_groups;
  for (size_t i : wanted) wanted_groups.insert(group[i]);
  std::map<int, std::vector<size_t>> members;
  for (size_t i = 0; i < n; ++i)
    if (wanted.empty() || wanted_groups.count(group[i])) members[group[i]].push_back(i);
  std::map<int, std::string> keys;
  for (auto& [g, list] : members)
    for (size_t i : list) keys[g] += ConversionKey(dir, manifest.slides[i]) + "\n";
  frames->assign(n, SlidePicture{});
  for (;;) {
    std::vector<int> claimed = Claim(members, keys, frames);
    if (claimed.empty()) return true;
    if (!Convert(manifest, dir, members, keys, claimed, frames, error)) return false;
    for (int g : claimed) members.erase(g);
    if (members.empty()) return true;
  }
}

bool FrameCache::Convert(const Manifest& manifest, const std::string& dir,
                         const std::map<int, std::vector<size_t>>& members, const std::map<int, std::string>& keys,
                         const std::vector<int>& claimed, std::vector<SlidePicture>* frames, std::string* error) {
  // Each group alone in one shared palette, with the fields that change its pictures.
  Manifest missing;
  std::vector<size_t> numbers;  // the slide of each of missing's slides
  for (int g : claimed)
    for (size_t i : members.at(g)) {
      ManifestSlide s = manifest.slides[i];
      s.direct = false;
      s.shared_palette = "group" + std::to_string(g);
      s.kept = KeptBytes{};
      missing.slides.push_back(std::move(s));
      numbers.push_back(i);
    }
  std::vector<std::string> inputs;
  std::vector<SlidePicture> made;
  std::string why;
  int line = 0;
  bool converted;
  {
    struct Turn {
      std::counting_semaphore<>& s;
      explicit Turn(std::counting_semaphore<>& semaphore) : s(semaphore) { s.acquire(); }
      ~Turn() { s.release(); }
    } turn(conversions_);
    converted = MakeSlidePictures(missing, DiskFiles(dir, &inputs, budget_), &made, &why, &line);
  }
  if (!converted) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int g : claimed) converting_.erase(keys.at(g));
    changed_.notify_all();
    *error = MadeError(why, line, numbers);
    return false;
  }
  size_t at = 0;
  for (int g : claimed) {
    std::vector<SlidePicture> group_frames;
    for (size_t i : members.at(g)) {
      (*frames)[i] = made[at++];
      group_frames.push_back((*frames)[i]);
    }
    Store(keys.at(g), std::move(group_frames));
  }
  return true;
}

namespace {

// The slides a part plays, in order.
bool PartSlides(const PreviewPart& part, size_t n, std::vector<size_t>* slides, std::string* error) {
  slides->clear();
  const int chosen = part.change >= 0 ? part.change : part.from;
  if (chosen >= 0 && size_t(chosen) >= n) {
    *error = "pictavo studio: the show has no slide " + std::to_string(chosen + 1);
    return false;
  }
  if (part.change >= 0) {
    slides->push_back(size_t(part.change));
    if (n > 1) slides->push_back((size_t(part.change) + 1) % n);
    return true;
  }
  for (size_t i = part.from >= 0 ? size_t(part.from) : 0; i < n; ++i) slides->push_back(i);
  return true;
}

// The slide as the builder takes it from its frame; for a part, without what only the whole
// show can hold (blocks at kept offsets), and a changing slide cut short and kept from ending
// the show.
ManifestSlide DrawnSlide(const ManifestSlide& s, size_t number, bool whole, bool changing) {
  ManifestSlide out = s;
  out.image = s.image + kSlideMark + std::to_string(number);
  out.keep_indices = true;
  if (!whole) out.kept.image_offset.reset();
  if (changing) {
    out.duration = kChangePreviewSeconds;
    out.kept.duration.reset();
    out.options.erase(std::remove(out.options.begin(), out.options.end(), 'X'), out.options.end());
    out.kept.options_field.reset();
  }
  return out;
}

}  // namespace

bool BuildFromCache(FrameCache* cache, const Manifest& manifest, const std::string& dir, const PreviewPart& part,
                    std::vector<uint8_t>* show, std::string* error) {
  std::vector<size_t> slides;
  if (!PartSlides(part, manifest.slides.size(), &slides, error)) return false;
  std::vector<SlidePicture> frames;
  if (!cache->Frames(manifest, dir, {}, &frames, error)) return false;
  const bool whole = slides.size() == manifest.slides.size() && part.change < 0;
  Manifest drawn;
  drawn.name = manifest.name;
  for (size_t i : slides)
    drawn.slides.push_back(DrawnSlide(manifest.slides[i], i, whole, part.change >= 0 && int(i) == part.change));
  std::vector<std::string> inputs;
  ManifestFiles files = DiskFiles(dir, &inputs);
  files.picture = [&frames](const std::string& name, SourcePicture* picture, std::string* why) {
    const size_t mark = name.rfind(kSlideMark);
    if (mark == std::string::npos) {
      *why = name + ": not a slide of the show";
      return false;
    }
    *picture = DrawnSource(frames[std::stoul(name.substr(mark + 1))]);
    return true;
  };
  files.identity = nullptr;
  std::string why;
  int line = 0;
  if (!BuildShow(drawn, files, show, &why, &line)) {
    *error = MadeError(why, line, slides);
    return false;
  }
  return true;
}

bool Thumbnail(FrameCache* cache, const Manifest& manifest, const std::string& dir, int slide,
               std::vector<uint8_t>* png, std::string* error) {
  if (slide < 0 || size_t(slide) >= manifest.slides.size()) {
    *error = "pictavo studio: the show has no slide " + std::to_string(slide + 1);
    return false;
  }
  std::vector<SlidePicture> frames;
  if (!cache->Frames(manifest, dir, {size_t(slide)}, &frames, error)) return false;
  const SlidePicture& frame = frames[size_t(slide)];
  // A slide that comes in by a direct change plays in the palette on the screen then: that of
  // the slide the run of direct changes started from, a member of its own palette group.
  size_t playing = size_t(slide);
  while (playing > 0 && manifest.slides[playing - 1].direct) --playing;
  IndexedImage image = ImageOfFrame(frame.pixels.data(), frames[playing].palette);
  // 200 rows shown at 4:3 are 240 rows of square pixels: every fifth row twice.
  constexpr uint32_t kWidth = 320, kRows = 200, kWideRows = 240;
  std::vector<uint8_t> wide(size_t(kWidth) * kWideRows);
  for (uint32_t y = 0; y < kWideRows; ++y)
    std::copy_n(image.indices.begin() + long(y * kRows / kWideRows * kWidth), kWidth, wide.begin() + long(y * kWidth));
  image.height = kWideRows;
  image.indices = std::move(wide);
  if (!EncodeIndexedPng(image, png, error)) {
    *error = "pictavo studio: " + *error;
    return false;
  }
  return true;
}

bool SaveShow(FrameCache* cache, const Manifest& manifest, const std::string& dir, const std::string& output,
              std::vector<std::string>* files, std::string* error) {
  std::vector<uint8_t> show;
  if (!BuildFromCache(cache, manifest, dir, {}, &show, error)) return false;
  const std::string text = FormatManifest(manifest);
  const std::string manifest_path = (fs::path(dir) / kManifestName).string();
  std::vector<std::string> inputs;
  for (const ManifestSlide& s : manifest.slides) inputs.push_back((fs::path(dir) / s.image).string());
  std::ostringstream out, err;
  std::vector<FileToWrite> extra{{manifest_path, std::vector<uint8_t>(text.begin(), text.end()), 0644}};
  if (WriteShowAndPlayer(output, manifest.name, show, "", inputs, true, out, err, std::move(extra)) != kExitOk) {
    *error = err.str().substr(0, err.str().find('\n'));
    return false;
  }
  std::error_code ec;
  fs::remove(fs::path(dir) / kAutosaveName, ec);
  auto named = [&](const std::string& path) {
    fs::path p = fs::path(path).lexically_normal(), base = fs::path(dir).lexically_normal();
    fs::path rel = p.lexically_relative(base);
    return rel.empty() || *rel.begin() == ".." ? p.string() : rel.string();
  };
  *files = {kManifestName, named(PathIn(output, manifest.name + ".exe")), named(PathIn(output, manifest.name))};
  return true;
}

}  // namespace tools::studio
