// What the studio builds from a show: every slide's frame through a cache of converted
// pictures, the show file of the whole show or of a part of it for the preview, a slide's
// thumbnail, and the save into the folder.
#pragma once
#include <cstdint>
#include <algorithm>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <semaphore>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "authoring/manifest.h"
#include "authoring/picture/parallel_work.h"
#include "authoring/show_builder.h"

namespace tools::studio {

// Converted frames by what makes them: the palette group's slides with their picture file
// (device, inode, size and time) and the fields that change the conversion. A change of any
// other field builds from the cache alone; a changed picture converts its group again.
class FrameCache {
 public:
  FrameCache() : conversions_(std::max<std::ptrdiff_t>(1, std::thread::hardware_concurrency())) {}
  // Waits for the conversions Warm started.
  ~FrameCache();
  FrameCache(const FrameCache&) = delete;
  FrameCache& operator=(const FrameCache&) = delete;
  // The frames of the wanted slides' groups (every group when none is named), as make would
  // give them; error as the builder says it. A group that another request is converting is
  // waited for rather than converted twice.
  bool Frames(const authoring::Manifest& manifest, const std::string& dir, const std::vector<size_t>& wanted,
              std::vector<authoring::SlidePicture>* frames, std::string* error);
  // Converts the manifest's groups on a thread of their own, so that a request after finds them
  // converted or under way; a failure is left for that request to tell.
  void Warm(authoring::Manifest manifest, std::string dir);

 private:
  struct Entry {
    std::vector<authoring::SlidePicture> frames;
    std::list<std::string>::iterator age;
  };
  std::vector<int> Claim(const std::map<int, std::vector<size_t>>& members, const std::map<int, std::string>& keys,
                         std::vector<authoring::SlidePicture>* frames);
  bool Convert(const authoring::Manifest& manifest, const std::string& dir,
               const std::map<int, std::vector<size_t>>& members, const std::map<int, std::string>& keys,
               const std::vector<int>& claimed, std::vector<authoring::SlidePicture>* frames, std::string* error);
  void Store(const std::string& key, std::vector<authoring::SlidePicture> frames);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Entry> entries_;
  std::list<std::string> ages_;       // most recently used first
  std::set<std::string> converting_;  // groups a request is converting now
  int warming_ = 0;                   // conversions Warm started that have not ended
  // Conversions at once, each on its own thread or more, all decoding within one budget, as
  // one make does.
  std::counting_semaphore<> conversions_;
  std::shared_ptr<picture::MemoryBudget> budget_ =
      std::make_shared<picture::MemoryBudget>(authoring::kDecodeBudgetBytes);
};

// Which part of the show a preview plays.
struct PreviewPart {
  int from = -1;    // slides from..: at or above 0
  int change = -1;  // slides change and the one after, change's time cut short
};
inline constexpr double kChangePreviewSeconds = 0.5;

// The show file of the manifest, or of the part, built from the cached frames.
bool BuildFromCache(FrameCache* cache, const authoring::Manifest& manifest, const std::string& dir,
                    const PreviewPart& part, std::vector<uint8_t>* show, std::string* error);
// A slide as a PNG of 320 x 240, its rows widened to the screen's 4:3, in its own palette.
bool Thumbnail(FrameCache* cache, const authoring::Manifest& manifest, const std::string& dir, int slide,
               std::vector<uint8_t>* png, std::string* error);

// show.toml written in place, the show and its player built into output; files: what was
// written, relative to dir where it lies inside it.
bool SaveShow(FrameCache* cache, const authoring::Manifest& manifest, const std::string& dir, const std::string& output,
              std::vector<std::string>* files, std::string* error);

}  // namespace tools::studio
