// One picture of what the screen shows at a show time: the last frame handed in before the
// render stops there. PNG keeps the colour numbers and the DAC's palette; WebP keeps every
// colour exactly (lossless); JPEG is for places that take nothing else, at its best quality
// without colour subsampling.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
}

#include "platform/export/frame_colours.h"
#include "platform/export/frame_sink.h"
#include "base/write_all.h"
#include "platform/export/output_staging.h"
#include "platform/media/indexed_png.h"
#include "platform/media/media_owners.h"

namespace exporter {

namespace {

// Holds a copy of the newest picture and its DAC, which Write overwrites as the show goes on, and
// encodes nothing until Finish. Finish then goes one of two ways by format: PNG passes scaled
// colour numbers and a palette to the indexed writer, the others become BGRA pixels for an FFmpeg
// encoder opened for this one picture. Both ways gather the whole output in memory, which is then
// written to the staged file made by Open and committed. Open therefore has to succeed first, and
// a failed encoding returns before the file has been written or committed.
class StillSink : public FrameSink {
 public:
  explicit StillSink(const SinkSettings& s) : settings_(s) {}

  bool Open(std::string* error) { return file_.Create(settings_.path, settings_.replace, error); }

  bool Write(const SinkFrame& f, std::string*) override {
    // A repeat shows what is held already, so the copy is saved; the very first frame is copied
    // even when marked as a repeat, since the buffers hold only zeros until then.
    if (!f.repeat || frames_ == 0) {
      std::memcpy(pixels_, f.pixels, kFrameBytes);
      std::memcpy(dac_, f.dac, kDacBytes);
    }
    ++frames_;
    return true;
  }

  bool Finish(int64_t, std::string* error) override {
    std::vector<uint8_t> bytes;
    std::string why;
    bool ok = settings_.format == Format::StillPng ? EncodePng(&bytes, &why) : EncodeWithFfmpeg(&bytes, &why);
    if (!ok) return Fail(error, why);
    if (!base::WriteAll(file_.fd(), bytes)) return Fail(error, std::string("cannot write: ") + std::strerror(errno));
    return file_.Commit(error);
  }

  // Counts the one output picture, not the frames handed in: after 70 writes this is still 1.
  int64_t FramesStored() const override { return frames_ > 0 ? 1 : 0; }

 private:
  // Puts the output's path before the reason, so the encoding helpers report only what went wrong.
  bool Fail(std::string* error, const std::string& why) {
    *error = settings_.path + ": " + why;
    return false;
  }

  bool EncodePng(std::vector<uint8_t>* png, std::string* why) {
    std::vector<uint8_t> scaled(size_t(settings_.width) * settings_.height);
    ScaleIndexed(pixels_, settings_.width, settings_.height, scaled.data());
    uint8_t rgb[kDacBytes];
    DacColours(dac_, rgb);
    media::IndexedPngSettings picture;
    picture.width = uint32_t(settings_.width);
    picture.height = uint32_t(settings_.height);
    picture.pixels = scaled.data();
    picture.palette = rgb;
    return media::EncodeIndexedPng(picture, png, why);
  }

  media::Codec OpenEncoder(std::string* why) {
    bool webp = settings_.format == Format::StillWebp;
    const AVCodec* codec = avcodec_find_encoder_by_name(webp ? "libwebp" : "mjpeg");
    media::Codec e(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!e) {
      *why = std::string("FFmpeg has no encoder ") + (webp ? "libwebp" : "mjpeg");
      return nullptr;
    }
    e->width = settings_.width;
    e->height = settings_.height;
    e->time_base = AVRational{1, 1};
    // WebP gets BGRA because a trip through YUV would round the colours; JPEG gets chroma planes
    // of full size.
    e->pix_fmt = webp ? AV_PIX_FMT_BGRA : AV_PIX_FMT_YUVJ444P;
    if (webp) {
      av_opt_set(e->priv_data, "lossless", "1", 0);
    } else {
      // With this flag the encoder holds a fixed quantiser, taken from global_quality in lambda
      // units, hence the factor on the 2; a lower number is finer.
      e->flags |= AV_CODEC_FLAG_QSCALE;
      e->global_quality = FF_QP2LAMBDA * 2;
      e->color_range = AVCOL_RANGE_JPEG;
    }
    int r = avcodec_open2(e.get(), codec, nullptr);
    if (r < 0) {
      *why = "cannot start the encoder: " + media::AvErrorText(r);
      return nullptr;
    }
    return e;
  }

  // The picture in 8-bit colours, then (for JPEG) into the encoder's own planes.
  media::Frame Picture(AVPixelFormat format, std::string* why) {
    media::Frame bgra(av_frame_alloc());
    if (!bgra) return nullptr;
    bgra->format = AV_PIX_FMT_BGRA;
    bgra->width = settings_.width;
    bgra->height = settings_.height;
    if (av_frame_get_buffer(bgra.get(), 0) < 0) return nullptr;
    uint8_t rgb[kDacBytes];
    DacColours(dac_, rgb);
    uint8_t* planes[3] = {bgra->data[0], nullptr, nullptr};
    int strides[3] = {bgra->linesize[0], 0, 0};
    ScaleRgb(pixels_, rgb, settings_.width, settings_.height, RgbLayout::Bgr0, planes, strides);
    // Bgr0 has no alpha, but BGRA reads the fourth byte as such, so each is set to opaque. Rows
    // are stepped by linesize, which may exceed four bytes a pixel: x = 2 in row 1 has its alpha
    // at linesize + 11.
    for (int y = 0; y < settings_.height; ++y)
      for (int x = 0; x < settings_.width; ++x) bgra->data[0][y * bgra->linesize[0] + 4 * x + 3] = 255;
    if (format == AV_PIX_FMT_BGRA) return bgra;
    media::Frame out(av_frame_alloc());
    // The full-range planes a JPEG holds, asked for by range: the scaler warns of the "J" formats.
    AVPixelFormat planes_format = format == AV_PIX_FMT_YUVJ444P ? AV_PIX_FMT_YUV444P : format;
    media::Scaler scaler(sws_getContext(settings_.width, settings_.height, AV_PIX_FMT_BGRA, settings_.width,
                                        settings_.height, planes_format, SWS_POINT | SWS_ACCURATE_RND, nullptr,
                                        nullptr, nullptr));
    // Plain YUV444P would be taken as limited range; the two 1s after the coefficients set full
    // range on both sides, and 1 << 16 is a factor of 1.0 for contrast and saturation.
    if (scaler && format == AV_PIX_FMT_YUVJ444P) {
      const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
      sws_setColorspaceDetails(scaler.get(), coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
    }
    if (!out || !scaler) {
      *why = "cannot set up the colour conversion";
      return nullptr;
    }
    out->format = format;
    out->width = settings_.width;
    out->height = settings_.height;
    if (av_frame_get_buffer(out.get(), 0) < 0) return nullptr;
    sws_scale(scaler.get(), bgra->data, bgra->linesize, 0, settings_.height, out->data, out->linesize);
    return out;
  }

  bool EncodeWithFfmpeg(std::vector<uint8_t>* bytes, std::string* why) {
    media::Codec encoder = OpenEncoder(why);
    if (!encoder) return false;
    media::Frame picture = Picture(encoder->pix_fmt, why);
    media::Packet packet(av_packet_alloc());
    // A failed allocation leaves why empty, while a failed conversion setup has already given its
    // reason.
    if (!picture || !packet) {
      if (why->empty()) *why = "out of memory";
      return false;
    }
    picture->pts = 0;
    int r = avcodec_send_frame(encoder.get(), picture.get());
    // The null frame ends the input, so the loop drains the encoder until AVERROR_EOF, the one
    // result that counts as success.
    if (r >= 0) r = avcodec_send_frame(encoder.get(), nullptr);
    while (r >= 0) {
      r = avcodec_receive_packet(encoder.get(), packet.get());
      if (r >= 0) bytes->insert(bytes->end(), packet->data, packet->data + packet->size);
      av_packet_unref(packet.get());
    }
    if (r != AVERROR_EOF || bytes->empty()) {
      *why = "cannot encode the picture: " + media::AvErrorText(r);
      return false;
    }
    return true;
  }

  SinkSettings settings_;
  StagedFile file_;
  uint8_t pixels_[kFrameBytes] = {};
  uint8_t dac_[kDacBytes] = {};
  int64_t frames_ = 0;
};

}  // namespace

std::unique_ptr<FrameSink> OpenStillSink(const SinkSettings& settings, std::string* error) {
  auto sink = std::make_unique<StillSink>(settings);
  if (!sink->Open(error)) return nullptr;
  return sink;
}

}  // namespace exporter
