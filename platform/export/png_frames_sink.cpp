// PNG frames: one indexed PNG a retrace, named by the retrace number, its palette the DAC in
// 8 bits. A picture that stays is encoded once and written under every name it shows at.
// Encoding runs on a few worker threads; the frames go to a hidden directory beside the target
// files and are renamed into place only when the export completes.
#include <spng.h>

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
#include "base/private_directory.h"
#include "base/staged_file.h"
#include "base/write_all.h"
#include "platform/export/output_staging.h"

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
    stage_.Remove();
    if (made_directory_) ::rmdir(directory_.c_str());
  }

  bool Open(bool replace, std::string* error) {
    replace_ = replace;
    directory_ = DirectoryOf(settings_.path);
    base_ = BaseOf(settings_.path);
    struct stat st;
    if (::stat(directory_.c_str(), &st) != 0) {
      if (::mkdir(directory_.c_str(), 0777) != 0) {
        *error = directory_ + ": cannot create the directory for the frames: " + std::strerror(errno);
        return false;
      }
      made_directory_ = true;
      made_on_stop_.Watch(directory_, base::StopRemoves::EmptyDirectory);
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
    std::string why;
    if (!stage_.Make(directory_, ".pictavo-frames", &why)) {
      *error = why;
      return false;
    }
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
    stage_.Holds(name);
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
    for (size_t i = 0; i < staged_names_.size(); ++i) {
      std::string from = stage_.path() + "/" + staged_names_[i], to = directory_ + "/" + staged_names_[i];
      if (::chmod(from.c_str(), mode_t(mode)) != 0) {
        *error = to + ": cannot put the frame in place: " + std::strerror(errno);
        return false;
      }
      if (!base::PutInPlace(from, to, replace_, error)) return false;
    }
    staged_names_.clear();
    stage_.Remove();
    made_directory_ = false;
    made_on_stop_.Release();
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
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    if (!ctx) {
      *why = "out of memory";
      return false;
    }
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    // Palette pictures compress best unfiltered, and a fast level keeps up with the retraces.
    spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 1);
    spng_ihdr ihdr{};
    ihdr.width = uint32_t(settings_.width);
    ihdr.height = uint32_t(settings_.height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
    spng_plte plte{};
    plte.n_entries = 256;
    for (int i = 0; i < 256; ++i) plte.entries[i] = spng_plte_entry{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255};
    int r = spng_set_ihdr(ctx, &ihdr);
    if (!r) r = spng_set_plte(ctx, &plte);
    if (!r)
      r = spng_encode_image(ctx, pixels, size_t(settings_.width) * settings_.height, SPNG_FMT_PNG,
                            SPNG_ENCODE_FINALIZE);
    if (r) {
      *why = std::string("cannot encode a frame: ") + spng_strerror(r);
      spng_ctx_free(ctx);
      return false;
    }
    size_t size = 0;
    int error = 0;
    void* buffer = spng_get_png_buffer(ctx, &size, &error);
    spng_ctx_free(ctx);
    if (!buffer) {
      *why = std::string("cannot encode a frame: ") + spng_strerror(error);
      return false;
    }
    png->assign(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + size);
    std::free(buffer);
    return true;
  }

  SinkSettings settings_;
  std::string directory_, base_;
  base::PrivateDirectory stage_;
  bool replace_ = false;
  bool made_directory_ = false;
  base::RemovedOnStop made_on_stop_;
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
