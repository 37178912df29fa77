// Animated GIF through giflib: a frame only where the picture changes, each with its own colour
// table from the DAC, cut to the rectangle that changed while the colours stay. Delays are
// counted in hundredths from the first picture, so that they add up to the true time; a change
// less than 2 hundredths after the frame before waits for the next frame time, because
// browsers show shorter frames for a tenth of a second.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/export/frame_colours.h"
#include "platform/export/frame_sink.h"
#include "platform/export/output_staging.h"

namespace exporter {

namespace {

constexpr int64_t kNsPerCentisecond = 10'000'000;
constexpr int64_t kShortestDelay = 2;

int64_t Centiseconds(int64_t ns) { return (ns + kNsPerCentisecond / 2) / kNsPerCentisecond; }

struct Rect {
  int left, top, right, bottom;  // right and bottom exclusive
};

class GifSink : public FrameSink {
 public:
  explicit GifSink(const SinkSettings& s) : settings_(s) {}
  ~GifSink() override {
    int e;
    if (gif_) EGifCloseFile(gif_, &e);
  }

  bool Open(std::string* error) {
    if (!file_.Create(settings_.path, settings_.replace, error)) return false;
    int e = 0;
    gif_ = EGifOpenFileName(file_.temp_path().c_str(), false, &e);
    if (!gif_) return Fail(error, GifErrorString(e));
    EGifSetGifVersion(gif_, true);
    if (EGifPutScreenDesc(gif_, settings_.width, settings_.height, 8, 0, nullptr) == GIF_ERROR)
      return Fail(error, GifErrorString(gif_->Error));
    // Loop for ever: the NETSCAPE2.0 application extension with a loop count of 0.
    static const uint8_t kLoop[3] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 3, kLoop) == GIF_ERROR || EGifPutExtensionTrailer(gif_) == GIF_ERROR)
      return Fail(error, GifErrorString(gif_->Error));
    scaled_.resize(size_t(settings_.width) * settings_.height);
    return true;
  }

  bool Write(const SinkFrame& f, std::string* error) override {
    if (f.repeat && has_pending_) return true;
    int64_t cs = Centiseconds(f.time_ns);
    if (has_pending_ && cs - pending_cs_ >= kShortestDelay) {
      if (!Emit(cs - pending_cs_, error)) return false;
    }
    if (!has_pending_) {
      pending_cs_ = cs;
      has_pending_ = true;
    }
    // A change within the shortest delay replaces the waiting frame: the later picture wins.
    std::memcpy(pending_pixels_, f.pixels, kFrameBytes);
    std::memcpy(pending_dac_, f.dac, kDacBytes);
    return true;
  }

  bool Finish(int64_t end_ns, std::string* error) override {
    if (has_pending_) {
      int64_t delay = Centiseconds(end_ns) - pending_cs_;
      if (!Emit(delay < 1 ? 1 : delay, error)) return false;
    }
    int e = 0;
    int r = EGifCloseFile(gif_, &e);
    gif_ = nullptr;
    if (r == GIF_ERROR) return Fail(error, GifErrorString(e));
    return file_.Commit(error);
  }

  int64_t FramesStored() const override { return stored_; }

 private:
  bool Fail(std::string* error, const char* why) {
    *error = settings_.path + ": " + (why ? why : "cannot write the GIF");
    return false;
  }

  // The part of the screen whose colour numbers differ from the frame written last.
  Rect Changed() const {
    Rect r{kFrameWidth, kFrameHeight, 0, 0};
    for (int y = 0; y < kFrameHeight; ++y) {
      const uint8_t* a = pending_pixels_ + y * kFrameWidth;
      const uint8_t* b = shown_pixels_ + y * kFrameWidth;
      if (std::memcmp(a, b, kFrameWidth) == 0) continue;
      int x0 = 0, x1 = kFrameWidth;
      while (a[x0] == b[x0]) ++x0;
      while (a[x1 - 1] == b[x1 - 1]) --x1;
      r.left = std::min(r.left, x0);
      r.right = std::max(r.right, x1);
      r.top = std::min(r.top, y);
      r.bottom = y + 1;
    }
    if (r.right <= r.left) return Rect{0, 0, 1, 1};  // nothing changed: one pixel keeps the frame
    return r;
  }

  bool Emit(int64_t delay_cs, std::string* error) {
    bool same_colours = stored_ > 0 && std::memcmp(pending_dac_, shown_dac_, kDacBytes) == 0;
    Rect r = same_colours ? Changed() : Rect{0, 0, kFrameWidth, kFrameHeight};
    // The rectangle in output pixels: enlarged frames keep whole source pixels.
    int x0 = int(int64_t(r.left) * settings_.width / kFrameWidth);
    int x1 = int((int64_t(r.right) * settings_.width + kFrameWidth - 1) / kFrameWidth);
    int y0 = int(int64_t(r.top) * settings_.height / kFrameHeight);
    int y1 = int((int64_t(r.bottom) * settings_.height + kFrameHeight - 1) / kFrameHeight);
    ScaleIndexed(pending_pixels_, settings_.width, settings_.height, scaled_.data());

    uint8_t rgb[kDacBytes];
    DacColours(pending_dac_, rgb);
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    if (!map) return Fail(error, "out of memory");
    for (int i = 0; i < 256; ++i) map->Colors[i] = GifColorType{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};

    // The delay field holds 16 bits; a longer still picture is written as several frames.
    bool ok = true;
    int64_t left = delay_cs;
    bool first_part = true;
    while (ok && (left > 0 || first_part)) {
      int64_t part = std::min<int64_t>(left, 65535);
      GraphicsControlBlock gcb{};
      gcb.DisposalMode = DISPOSE_DO_NOT;
      gcb.UserInputFlag = false;
      gcb.DelayTime = int(part);
      gcb.TransparentColor = NO_TRANSPARENT_COLOR;
      GifByteType ext[4];
      size_t n = EGifGCBToExtension(&gcb, ext);
      ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, int(n), ext) != GIF_ERROR;
      int px0 = first_part ? x0 : 0, py0 = first_part ? y0 : 0;
      int pw = first_part ? x1 - x0 : 1, ph = first_part ? y1 - y0 : 1;
      ok = ok && EGifPutImageDesc(gif_, px0, py0, pw, ph, false, map) != GIF_ERROR;
      for (int y = py0; ok && y < py0 + ph; ++y)
        ok = EGifPutLine(gif_, scaled_.data() + int64_t(y) * settings_.width + px0, pw) != GIF_ERROR;
      left -= part;
      first_part = false;
      ++stored_;
    }
    GifFreeMapObject(map);
    if (!ok) return Fail(error, GifErrorString(gif_->Error));
    std::memcpy(shown_pixels_, pending_pixels_, kFrameBytes);
    std::memcpy(shown_dac_, pending_dac_, kDacBytes);
    has_pending_ = false;
    return true;
  }

  SinkSettings settings_;
  StagedFile file_;
  GifFileType* gif_ = nullptr;
  std::vector<uint8_t> scaled_;
  bool has_pending_ = false;
  int64_t pending_cs_ = 0;
  uint8_t pending_pixels_[kFrameBytes] = {};
  uint8_t pending_dac_[kDacBytes] = {};
  uint8_t shown_pixels_[kFrameBytes] = {};
  uint8_t shown_dac_[kDacBytes] = {};
  int64_t stored_ = 0;
};

}  // namespace

std::unique_ptr<FrameSink> OpenGifSink(const SinkSettings& settings, std::string* error) {
  auto sink = std::make_unique<GifSink>(settings);
  if (!sink->Open(error)) return nullptr;
  return sink;
}

}  // namespace exporter
