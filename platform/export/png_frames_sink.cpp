// PNG frames: one indexed PNG a retrace, named by the retrace number, its palette the DAC in
// 8 bits. A picture that stays is encoded once and written under every name it shows at.
// Encoding runs on a few worker threads; the frames go to a hidden directory and are put in
// place only when the export completes. A directory that does not exist yet, or one that holds
// nothing but frames of an earlier render (replaced with --force), is staged beside itself and
// put in place whole, so a frame folder never mixes renders; a directory that holds other
// files takes the frames one by one, and is refused when it holds old frames to replace, since
// Pictavo deletes nothing it did not write.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "base/private_directory.h"
#include "base/staged_file.h"
#include "base/stops.h"
#include "base/write_all.h"
#include "platform/export/frame_colours.h"
#include "platform/export/frame_sink.h"
#include "platform/export/output_staging.h"
#include "platform/media/indexed_png.h"

namespace exporter {

namespace {

constexpr size_t kMaxQueuedJobs = 32;

struct Job {
  std::vector<uint8_t> pixels;
  uint8_t dac[kDacBytes];
  std::vector<std::string> names;  // file names (without directory) the picture is written as
};

std::string DirectoryOf(const std::string& pattern) {
  size_t slash = pattern.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : pattern.substr(0, slash);
}

std::string BaseOf(const std::string& pattern) {
  size_t slash = pattern.rfind('/');
  return slash == std::string::npos ? pattern : pattern.substr(slash + 1);
}

// True when name is what the pattern gives for some number: its text around the number and
// digits in between.
bool MatchesPattern(const std::string& name, const std::string& base) {
  size_t at = base.find('%'), end = base.find('d', at);
  std::string prefix = base.substr(0, at), suffix = base.substr(end + 1);
  if (name.size() <= prefix.size() + suffix.size()) return false;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  for (size_t i = prefix.size(); i < name.size() - suffix.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool written = base::WriteAll(fd, bytes);
  return ::close(fd) == 0 && written;
}

class PngFramesSink : public FrameSink {
 public:
  explicit PngFramesSink(const SinkSettings& s) : settings_(s) {}
  ~PngFramesSink() override {
    StopWorkers(true);
    if (!stage_.path().empty())
      for (const std::string& name : staged_names_) ::unlink((stage_.path() + "/" + name).c_str());
    stage_.Remove();
  }

  bool Open(bool replace, std::string* error) {
    replace_ = replace;
    directory_ = DirectoryOf(settings_.path);
    base_ = BaseOf(settings_.path);
    struct stat st;
    if (::stat(directory_.c_str(), &st) != 0) {
      if (errno != ENOENT) return Refuse(error, directory_ + ": " + std::strerror(errno));
      return StageBeside(error);
    }
    if (!S_ISDIR(st.st_mode)) return Refuse(error, directory_ + ": is not a directory");
    std::string frame, other;
    if (!Survey(&frame, &other, error)) return false;
    if (!frame.empty() && !replace)
      return Refuse(error, directory_ + ": holds frames already (" + frame + "); give --force to replace them");
    if (!frame.empty() && !other.empty())
      return Refuse(error, directory_ + ": holds other files than frames (" + other +
                               "); its old frames are not replaced, choose another directory");
    if (!frame.empty() && directory_ != "/") {
      replaced_mode_ = st.st_mode & 07777;
      return StageBeside(error);
    }
    std::string why;
    if (!stage_.Make(directory_, ".pictavo-frames", &why)) return Refuse(error, why);
    StartWorkers();
    return true;
  }

  bool Write(const SinkFrame& f, std::string* error) override {
    std::string name = FrameFileName(base_, f.retrace);
    if (f.repeat && current_) {
      current_->names.push_back(name);
    } else {
      if (!Submit(error)) return false;
      current_ = std::make_unique<Job>();
      current_->pixels.assign(f.pixels, f.pixels + kFrameBytes);
      std::memcpy(current_->dac, f.dac, kDacBytes);
      current_->names.push_back(name);
    }
    staged_names_.push_back(std::move(name));
    ++frames_;
    return true;
  }

  bool Finish(int64_t, std::string* error) override {
    if (!Submit(error)) return false;
    StopWorkers();
    if (!failure_.empty()) {
      *error = failure_;
      return false;
    }
    int mode = base::NewFileMode();
    // A stop waits until every frame is in place: the frames are all there or none.
    auto hold = base::HoldStops();
    for (const std::string& name : staged_names_)
      if (::chmod((stage_.path() + "/" + name).c_str(), mode_t(mode)) != 0)
        return Refuse(error, stage_.path() + ": " + std::strerror(errno));
    if (whole_) return PutDirectoryInPlace(error);
    for (size_t i = 0; i < staged_names_.size(); ++i) {
      std::string from = stage_.path() + "/" + staged_names_[i], to = directory_ + "/" + staged_names_[i];
      if (!base::PutInPlace(from, to, replace_, error)) return false;
    }
    staged_names_.clear();
    stage_.Remove();  // empty by now: its frames are in place
    return true;
  }

  int64_t FramesStored() const override { return frames_; }

 private:
  bool Refuse(std::string* error, const std::string& why) {
    *error = why;
    return false;
  }

  // One frame of the pattern and one file of anything else in the directory, if there are any.
  bool Survey(std::string* frame, std::string* other, std::string* error) {
    DIR* dir = ::opendir(directory_.c_str());
    if (!dir) return Refuse(error, directory_ + ": " + std::strerror(errno));
    while (struct dirent* e = ::readdir(dir)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string* kind = MatchesPattern(name, base_) ? frame : other;
      if (kind->empty()) *kind = name;
    }
    ::closedir(dir);
    return true;
  }

  // The frames go to a new directory beside the target, which takes its place at the end.
  bool StageBeside(std::string* error) {
    std::string parent = DirectoryOf(directory_), name = BaseOf(directory_);
    std::string why;
    if (!stage_.Make(parent, "." + name + ".pictavo", &why)) return Refuse(error, directory_ + ": " + why);
    whole_ = true;
    StartWorkers();
    return true;
  }

  // A new directory is renamed into place; one that replaces an earlier render's frames changes
  // places with it, and those old frames (the directory held nothing else) are removed after.
  bool PutDirectoryInPlace(std::string* error) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode_t mode = replaced_mode_ ? mode_t(replaced_mode_) : mode_t(0777 & ~mask);
    const std::string& stage = stage_.path();
    if (::chmod(stage.c_str(), mode) != 0) return Refuse(error, stage + ": " + std::strerror(errno));
    bool exchange = replaced_mode_ != 0;
    int r = exchange ? ::renameat2(AT_FDCWD, stage.c_str(), AT_FDCWD, directory_.c_str(), RENAME_EXCHANGE)
                     : ::renameat2(AT_FDCWD, stage.c_str(), AT_FDCWD, directory_.c_str(), RENAME_NOREPLACE);
    if (r != 0) return Refuse(error, directory_ + ": cannot put the frames in place: " + std::strerror(errno));
    // The stage is the frame folder now (or, exchanged, holds the earlier render's frames).
    std::string old = stage_.Release();
    staged_names_.clear();
    if (exchange) RemoveOldFrames(old);
    return true;
  }

  void RemoveOldFrames(const std::string& old) {
    if (DIR* dir = ::opendir(old.c_str())) {
      while (struct dirent* e = ::readdir(dir))
        if (MatchesPattern(e->d_name, base_)) ::unlink((old + "/" + e->d_name).c_str());
      ::closedir(dir);
    }
    ::rmdir(old.c_str());
  }

  void StartWorkers() {
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    unsigned workers = std::max(1u, std::min(8u, cores - 1));
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { WorkLoop(); });
  }

  bool Submit(std::string* error) {
    if (!current_) return true;
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return queue_.size() < kMaxQueuedJobs || !failure_.empty(); });
    if (!failure_.empty()) {
      *error = failure_;
      return false;
    }
    queue_.push_back(std::move(current_));
    work_.notify_one();
    return true;
  }

  // Finishing lets the workers empty the queue; an export given up drops what waits.
  void StopWorkers(bool discard = false) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (discard) queue_.clear();
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
  }

  void WorkLoop() {
    std::vector<uint8_t> scaled(size_t(settings_.width) * settings_.height);
    for (;;) {
      std::unique_ptr<Job> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      room_.notify_one();
      std::string why;
      std::vector<uint8_t> png;
      bool ok = Encode(*job, &scaled, &png, &why);
      for (size_t i = 0; ok && i < job->names.size(); ++i)
        if (!WriteFile(stage_.path() + "/" + job->names[i], png)) {
          why = directory_ + "/" + job->names[i] + ": cannot write the frame: " + std::strerror(errno);
          ok = false;
        }
      if (!ok) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failure_.empty()) failure_ = why;
        room_.notify_all();
      }
    }
  }

  bool Encode(const Job& job, std::vector<uint8_t>* scaled, std::vector<uint8_t>* png, std::string* why) {
    const uint8_t* pixels = job.pixels.data();
    if (settings_.width != kFrameWidth || settings_.height != kFrameHeight) {
      ScaleIndexed(pixels, settings_.width, settings_.height, scaled->data());
      pixels = scaled->data();
    }
    uint8_t rgb[kDacBytes];
    DacColours(job.dac, rgb);
    media::IndexedPngSettings picture;
    picture.width = uint32_t(settings_.width);
    picture.height = uint32_t(settings_.height);
    picture.pixels = pixels;
    picture.palette = rgb;
    picture.fast = true;
    if (media::EncodeIndexedPng(picture, png, why)) return true;
    *why = "cannot encode a frame: " + *why;
    return false;
  }

  SinkSettings settings_;
  std::string directory_, base_;
  base::PrivateDirectory stage_;  // where the frames wait until they all go in place
  bool whole_ = false;    // the stage takes the directory's place
  bool replace_ = false;  // a frame found at a name by the time it goes in place may be replaced
  int replaced_mode_ = 0;  // of the directory of an earlier render it replaces; 0: none
  std::vector<std::string> staged_names_;
  std::unique_ptr<Job> current_;
  int64_t frames_ = 0;

  std::mutex mutex_;
  std::condition_variable work_, room_;
  std::deque<std::unique_ptr<Job>> queue_;
  std::vector<std::thread> workers_;
  bool stopping_ = false;
  std::string failure_;
};

}  // namespace

std::unique_ptr<FrameSink> OpenPngFramesSink(const SinkSettings& settings, bool replace, std::string* error) {
  auto sink = std::make_unique<PngFramesSink>(settings);
  if (!sink->Open(replace, error)) return nullptr;
  return sink;
}

}  // namespace exporter
