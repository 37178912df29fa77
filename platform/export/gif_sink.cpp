// Animated GIF through giflib: a frame only where the colours on the screen change (a palette
// step that leaves every pixel's colour as it was, such as the black retraces at the bottom of
// a fade, makes none), cut to the rectangle that changed, its unchanged pixels transparent so
// that they cost little, and its colour table only the colours it uses. Delays are counted in
// hundredths from the first picture, so that they add up to the true time; a change less than 2
// hundredths after the frame before waits for the next frame time, because browsers show
// shorter frames for a tenth of a second.
#include <gif_lib.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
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

constexpr int kScreenPixels = kFrameWidth * kFrameHeight;

// A pixel's colour as 0xRRGGBB.
using Colour = uint32_t;

// The colours of the screen, pixel by pixel, through the DAC.
void ScreenColours(const uint8_t* pixels, const uint8_t* dac, Colour* out) {
  uint8_t rgb[kDacBytes];
  DacColours(dac, rgb);
  Colour palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = Colour(rgb[3 * i]) << 16 | Colour(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
  for (int p = 0; p < kScreenPixels; ++p) out[p] = palette[pixels[p]];
}

// A frame's colour table: the colours it uses, found again through a small hash table (a
// screen shows at most 256 colours), and one more index for transparency when there is room.
class FrameColours {
 public:
  FrameColours() { slots_.fill(-1); }
  int Index(Colour c) {
    size_t at = (c * 2654435761u) >> 22 & (kSlots - 1);
    while (slots_[at] >= 0 && colours[size_t(slots_[at])] != c) at = (at + 1) & (kSlots - 1);
    if (slots_[at] < 0) {
      slots_[at] = int(colours.size());
      colours.push_back(c);
    }
    return slots_[at];
  }
  std::vector<Colour> colours;
  int transparent = NO_TRANSPARENT_COLOR;

 private:
  static constexpr size_t kSlots = 1024;
  std::array<int, kSlots> slots_;
};

// The table's size in bits: GIF tables hold a power of two entries, at least two.
int TableBits(size_t entries) {
  int bits = 1;
  while ((size_t(1) << bits) < entries) ++bits;
  return bits;
}

class GifSink : public FrameSink {
 public:
  explicit GifSink(const SinkSettings& s) : settings_(s) {}
  ~GifSink() override {
    int e;
    if (gif_) EGifCloseFile(gif_, &e);
  }

  bool Open(std::string* error) {
    int e = 0;
    if (settings_.output_fd < 0 && !file_.Create(settings_.path, settings_.replace, error)) return false;
    // giflib closes what it writes to: it gets a descriptor of its own.
    int fd = ::dup(settings_.output_fd >= 0 ? settings_.output_fd : file_.fd());
    gif_ = fd >= 0 ? EGifOpenFileHandle(fd, &e) : nullptr;
    if (!gif_ && fd >= 0) ::close(fd);
    if (!gif_) return Fail(error, Why(e));
    EGifSetGifVersion(gif_, true);
    if (EGifPutScreenDesc(gif_, settings_.width, settings_.height, 8, 0, nullptr) == GIF_ERROR)
      return Fail(error, Why(gif_->Error));
    // Loop for ever: the NETSCAPE2.0 application extension with a loop count of 0.
    static const uint8_t kLoop[3] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 3, kLoop) == GIF_ERROR || EGifPutExtensionTrailer(gif_) == GIF_ERROR)
      return Fail(error, Why(gif_->Error));
    // A picture smaller than the screen shows only some of its pixels; a change elsewhere is
    // no change of the GIF.
    if (settings_.width < kFrameWidth || settings_.height < kFrameHeight) {
      std::vector<bool> seen(kScreenPixels);
      for (int y = 0; y < settings_.height; ++y)
        for (int x = 0; x < settings_.width; ++x) {
          int64_t row = int64_t(y) * kFrameHeight / settings_.height,
                  column = int64_t(x) * kFrameWidth / settings_.width;
          seen[size_t(row * kFrameWidth + column)] = true;
        }
      for (int p = 0; p < kScreenPixels; ++p)
        if (seen[size_t(p)]) sampled_.push_back(p);
    }
    pending_.resize(kScreenPixels);
    shown_.resize(kScreenPixels);
    incoming_.resize(kScreenPixels);
    return true;
  }

  bool Write(const SinkFrame& f, std::string* error) override {
    if (f.repeat && (has_pending_ || stored_ > 0)) return true;
    ScreenColours(f.pixels, f.dac, incoming_.data());
    const std::vector<Colour>& latest = has_pending_ ? pending_ : shown_;
    if ((has_pending_ || stored_ > 0) && SameOutput(incoming_, latest)) return true;
    int64_t cs = Centiseconds(f.time_ns);
    if (has_pending_ && cs - pending_cs_ >= kShortestDelay) {
      if (!Emit(cs - pending_cs_, error)) return false;
    }
    if (!has_pending_) {
      pending_cs_ = cs;
      has_pending_ = true;
    }
    // A change within the shortest delay replaces the waiting frame: the later picture wins.
    pending_.swap(incoming_);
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
    if (r == GIF_ERROR) return Fail(error, Why(e));
    return settings_.output_fd >= 0 || file_.Commit(error);
  }

  int64_t FramesStored() const override { return stored_; }

 private:
  bool Fail(std::string* error, const char* why) {
    *error = settings_.path + ": " + (why ? why : "cannot write the GIF");
    return false;
  }
  bool Fail(std::string* error, const std::string& why) { return Fail(error, why.c_str()); }

  // giflib says "disk full?" for any failed write; the system's reason (a closed pipe, a full
  // disk) is the one to give.
  static std::string Why(int gif_error) {
    int saved = errno;
    bool written = gif_error == E_GIF_ERR_WRITE_FAILED || gif_error == E_GIF_ERR_DISK_IS_FULL ||
                   gif_error == E_GIF_ERR_CLOSE_FAILED;
    if (written && saved != 0) return std::string("cannot write: ") + std::strerror(saved);
    const char* text = GifErrorString(gif_error);
    return text ? text : "cannot write the GIF";
  }

  bool SameOutput(const std::vector<Colour>& a, const std::vector<Colour>& b) const {
    if (sampled_.empty()) return a == b;
    for (int p : sampled_)
      if (a[size_t(p)] != b[size_t(p)]) return false;
    return true;
  }

  // The part of the screen whose colours differ from the frame written last.
  Rect Changed() const {
    if (stored_ == 0) return Rect{0, 0, kFrameWidth, kFrameHeight};
    Rect r{kFrameWidth, kFrameHeight, 0, 0};
    for (int y = 0; y < kFrameHeight; ++y) {
      const Colour* a = pending_.data() + y * kFrameWidth;
      const Colour* b = shown_.data() + y * kFrameWidth;
      if (std::memcmp(a, b, kFrameWidth * sizeof(Colour)) == 0) continue;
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

  // The output pixels x0..x1, y0..y1 as table indices, each its screen pixel's colour; those
  // that keep their colour are transparent when the table has room for it.
  void IndexOutput(int x0, int y0, int x1, int y1, FrameColours* table, std::vector<uint8_t>* indices) const {
    std::vector<size_t> column(size_t(x1 - x0));
    for (int x = x0; x < x1; ++x) column[size_t(x - x0)] = size_t(int64_t(x) * kFrameWidth / settings_.width);
    std::vector<int> shown_index(size_t(x1 - x0) * (y1 - y0), -1);
    auto each = [&](auto&& visit) {
      for (int y = y0; y < y1; ++y) {
        size_t row = size_t(int64_t(y) * kFrameHeight / settings_.height) * kFrameWidth;
        for (int x = x0; x < x1; ++x) visit(size_t(y - y0) * (x1 - x0) + (x - x0), row + column[size_t(x - x0)]);
      }
    };
    auto kept = [&](size_t p) { return stored_ > 0 && pending_[p] == shown_[p]; };
    each([&](size_t out, size_t p) {
      if (!kept(p)) shown_index[out] = table->Index(pending_[p]);
    });
    if (stored_ > 0 && table->colours.size() < 256) table->transparent = int(table->colours.size());
    indices->resize(shown_index.size());
    each([&](size_t out, size_t p) {
      int index = shown_index[out];
      if (index < 0)
        index = table->transparent != NO_TRANSPARENT_COLOR ? table->transparent : table->Index(pending_[p]);
      (*indices)[out] = uint8_t(index);
    });
  }

  bool PutFrame(int delay, int transparent, int x, int y, int w, int h, const ColorMapObject* map,
                const std::vector<uint8_t>& lines) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = delay;
    gcb.TransparentColor = transparent;
    GifByteType ext[4];
    size_t n = EGifGCBToExtension(&gcb, ext);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, int(n), ext) == GIF_ERROR ||
        EGifPutImageDesc(gif_, x, y, w, h, false, map) == GIF_ERROR)
      return false;
    for (int row = 0; row < h; ++row)
      if (EGifPutLine(gif_, const_cast<uint8_t*>(lines.data()) + size_t(row) * w, w) == GIF_ERROR) return false;
    ++stored_;
    return true;
  }

  bool Emit(int64_t delay_cs, std::string* error) {
    Rect r = Changed();
    // The output pixels whose screen pixels lie in the rectangle (nearest neighbour), at least one.
    auto first = [](int from, int size, int source) { return int((int64_t(from) * size + source - 1) / source); };
    int x0 = first(r.left, settings_.width, kFrameWidth), x1 = first(r.right, settings_.width, kFrameWidth);
    int y0 = first(r.top, settings_.height, kFrameHeight), y1 = first(r.bottom, settings_.height, kFrameHeight);
    x0 = std::min(x0, settings_.width - 1);
    y0 = std::min(y0, settings_.height - 1);
    x1 = std::max(x1, x0 + 1);
    y1 = std::max(y1, y0 + 1);
    FrameColours table;
    std::vector<uint8_t> lines;
    IndexOutput(x0, y0, x1, y1, &table, &lines);
    size_t entries = table.colours.size() + (table.transparent != NO_TRANSPARENT_COLOR);
    ColorMapObject* map = GifMakeMapObject(1 << TableBits(entries), nullptr);
    if (!map) return Fail(error, "out of memory");
    for (size_t i = 0; i < table.colours.size(); ++i) {
      Colour c = table.colours[i];
      map->Colors[i] = GifColorType{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
    }
    // The delay field holds 16 bits; a longer still picture goes on in frames of one pixel,
    // transparent or the colour it has already.
    int64_t left = delay_cs;
    int64_t part = std::min<int64_t>(left, 65535);
    bool ok = PutFrame(int(part), table.transparent, x0, y0, x1 - x0, y1 - y0, map, lines);
    std::vector<uint8_t> one{table.transparent != NO_TRANSPARENT_COLOR ? uint8_t(table.transparent) : lines[0]};
    for (left -= part; ok && left > 0; left -= part) {
      part = std::min<int64_t>(left, 65535);
      ok = PutFrame(int(part), table.transparent, x0, y0, 1, 1, map, one);
    }
    GifFreeMapObject(map);
    if (!ok) return Fail(error, Why(gif_->Error));
    shown_ = pending_;
    has_pending_ = false;
    return true;
  }

  SinkSettings settings_;
  StagedFile file_;
  GifFileType* gif_ = nullptr;
  bool has_pending_ = false;
  int64_t pending_cs_ = 0;
  std::vector<Colour> pending_, shown_, incoming_;  // the screen's colours, kScreenPixels each
  std::vector<int> sampled_;                        // the screen pixels a smaller picture shows; empty: all
  int64_t stored_ = 0;
};

}  // namespace

std::unique_ptr<FrameSink> OpenGifSink(const SinkSettings& settings, std::string* error) {
  auto sink = std::make_unique<GifSink>(settings);
  if (!sink->Open(error)) return nullptr;
  return sink;
}

}  // namespace exporter
