// PNG frames: one indexed PNG a retrace, named by the retrace number, its palette the DAC in
// 8 bits. A picture that stays is encoded once and written under every name it shows at.
// Encoding runs on a few worker threads; the frames go to a hidden directory beside the target
// files and are renamed into place only when the export completes.
#include <dirent.h>
#include <fcntl.h>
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
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += size_t(w);
  }
  return ::close(fd) == 0 && done == bytes.size();
}

class PngFramesSink : public FrameSink {
 public:
  explicit PngFramesSink(const SinkSettings& s) : settings_(s) {}
  ~PngFramesSink() override {
    StopWorkers(true);
    if (!stage_.empty()) {
      for (const std::string& name : staged_names_) ::unlink((stage_ + "/" + name).c_str());
      ::rmdir(stage_.c_str());
    }
    if (made_directory_) ::rmdir(directory_.c_str());
  }

  bool Open(bool replace, std::string* error) {
    directory_ = DirectoryOf(settings_.path);
    base_ = BaseOf(settings_.path);
    struct stat st;
    if (::stat(directory_.c_str(), &st) != 0) {
      if (::mkdir(directory_.c_str(), 0777) != 0) {
        *error = directory_ + ": cannot create the directory for the frames: " + std::strerror(errno);
        return false;
      }
      made_directory_ = true;
    } else if (!S_ISDIR(st.st_mode)) {
      *error = directory_ + ": is not a directory";
      return false;
    } else if (!replace) {
      // The frame numbers are known only as the show plays, so any frame of the pattern counts.
      if (DIR* dir = ::opendir(directory_.c_str())) {
        std::string found;
        while (struct dirent* e = ::readdir(dir))
          if (MatchesPattern(e->d_name, base_)) {
            found = e->d_name;
            break;
          }
        ::closedir(dir);
        if (!found.empty()) {
          *error = directory_ + ": holds frames already (" + found + "); give --force to replace them";
          return false;
        }
      }
    }
    std::string stage = directory_ + "/.pictavo-frames-XXXXXX";
    if (!::mkdtemp(stage.data())) {
      *error = directory_ + ": cannot create a temporary directory for the frames: " + std::strerror(errno);
      return false;
    }
    stage_ = stage;
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    unsigned workers = std::max(1u, std::min(8u, cores - 1));
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { WorkLoop(); });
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
    int mode = NewFileMode();
    for (size_t i = 0; i < staged_names_.size(); ++i) {
      std::string from = stage_ + "/" + staged_names_[i], to = directory_ + "/" + staged_names_[i];
      if (::chmod(from.c_str(), mode_t(mode)) != 0 || ::rename(from.c_str(), to.c_str()) != 0) {
        *error = to + ": cannot put the frame in place: " + std::strerror(errno);
        return false;
      }
    }
    staged_names_.clear();
    ::rmdir(stage_.c_str());
    stage_.clear();
    made_directory_ = false;
    return true;
  }

  int64_t FramesStored() const override { return frames_; }

 private:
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
        if (!WriteFile(stage_ + "/" + job->names[i], png)) {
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
    PaletteRgb(job.dac, rgb);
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
  std::string directory_, base_, stage_;
  bool made_directory_ = false;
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
