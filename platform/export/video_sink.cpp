// Video outputs through FFmpeg: H.264 in MP4 (yuv420p, or RGB lossless), VP9 in Matroska and
// WebM (FFV1 in Matroska when lossless), and APNG. The stream's time base is the retrace's own
// (1/3146875 s, 44900 a retrace) or 1/60 or 1/30 s, so every frame's time is exact.
#include <cstring>
#include <deque>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "platform/export/frame_colours.h"
#include "platform/export/frame_sink.h"
#include "platform/export/output_staging.h"

namespace exporter {

namespace {

// The retrace period is 359200 dots of 1/25175000 s: 44900 / 3146875 s in lowest terms.
constexpr AVRational kRetraceTimeBase{1, 3146875};
constexpr int64_t kRetraceTicks = 44900;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct Choice {
  const char* muxer;
  const char* encoder;
  AVPixelFormat pixels;
  bool rgb;  // filled by ScaleRgb, exactly; otherwise converted by swscale
  RgbLayout layout;
};

Choice ChooseCodec(const SinkSettings& s) {
  switch (s.format) {
    case Format::Mp4:
      return s.lossless ? Choice{"mp4", "libx264rgb", AV_PIX_FMT_RGB24, true, RgbLayout::Rgb24}
                        : Choice{"mp4", "libx264", AV_PIX_FMT_YUV420P, false, RgbLayout::Bgr0};
    case Format::Mkv:
      return s.lossless ? Choice{"matroska", "ffv1", AV_PIX_FMT_BGR0, true, RgbLayout::Bgr0}
                        : Choice{"matroska", "libvpx-vp9", AV_PIX_FMT_YUV420P, false, RgbLayout::Bgr0};
    case Format::Webm:
      return s.lossless ? Choice{"webm", "libvpx-vp9", AV_PIX_FMT_GBRP, true, RgbLayout::Gbrp}
                        : Choice{"webm", "libvpx-vp9", AV_PIX_FMT_YUV420P, false, RgbLayout::Bgr0};
    case Format::Apng:
    default:
      return Choice{"apng", "apng", AV_PIX_FMT_RGB24, true, RgbLayout::Rgb24};
  }
}

class VideoSink : public FrameSink {
 public:
  explicit VideoSink(const SinkSettings& s) : settings_(s), choice_(ChooseCodec(s)) {}
  ~VideoSink() override {
    if (format_ && format_->pb) avio_closep(&format_->pb);
    avformat_free_context(format_);
    avcodec_free_context(&encoder_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    sws_freeContext(scaler_);
  }

  bool Open(std::string* error) {
    if (!file_.Create(settings_.path, error)) return false;
    const AVCodec* codec = avcodec_find_encoder_by_name(choice_.encoder);
    if (!codec) return Fail(error, std::string("FFmpeg has no encoder ") + choice_.encoder);
    int r = avformat_alloc_output_context2(&format_, nullptr, choice_.muxer, file_.temp_path().c_str());
    if (r < 0 || !format_) return Fail(error, "cannot set up the " + std::string(choice_.muxer) + " output: " + AvError(r));
    stream_ = avformat_new_stream(format_, nullptr);
    encoder_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!stream_ || !encoder_ || !frame_ || !packet_) return Fail(error, "out of memory");

    bool native = settings_.rate == FrameRate::Native;
    int fps = settings_.rate == FrameRate::Fps60 ? 60 : 30;
    time_base_ = native ? kRetraceTimeBase : AVRational{1, fps};
    step_ = native ? kRetraceTicks : 1;
    AVRational rate = native ? AVRational{kRetraceTimeBase.den, int(kRetraceTicks)} : AVRational{fps, 1};
    encoder_->width = settings_.width;
    encoder_->height = settings_.height;
    encoder_->pix_fmt = choice_.pixels;
    encoder_->time_base = time_base_;
    encoder_->framerate = rate;
    encoder_->thread_count = 0;
    AVRational aspect{1, 1};
    if (!settings_.square_pixels)
      av_reduce(&aspect.num, &aspect.den, int64_t(4) * settings_.height, int64_t(3) * settings_.width, 1 << 20);
    encoder_->sample_aspect_ratio = aspect;
    stream_->sample_aspect_ratio = aspect;
    if (choice_.pixels == AV_PIX_FMT_YUV420P) {
      encoder_->color_range = AVCOL_RANGE_MPEG;
      encoder_->colorspace = AVCOL_SPC_SMPTE170M;
      encoder_->color_primaries = AVCOL_PRI_SMPTE170M;
      encoder_->color_trc = AVCOL_TRC_SMPTE170M;
    } else {
      encoder_->colorspace = AVCOL_SPC_RGB;
    }
    SetEncoderOptions();
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((r = avcodec_open2(encoder_, codec, nullptr)) < 0)
      return Fail(error, std::string("cannot start the encoder ") + choice_.encoder + ": " + AvError(r));
    if ((r = avcodec_parameters_from_context(stream_->codecpar, encoder_)) < 0) return Fail(error, AvError(r));
    stream_->time_base = time_base_;
    stream_->avg_frame_rate = rate;
    stream_->r_frame_rate = rate;
    if ((r = avio_open(&format_->pb, file_.temp_path().c_str(), AVIO_FLAG_WRITE)) < 0)
      return Fail(error, "cannot write: " + AvError(r));
    AVDictionary* muxer_options = nullptr;
    if (settings_.format == Format::Mp4) av_dict_set(&muxer_options, "movflags", "+faststart", 0);
    if (settings_.format == Format::Apng) av_dict_set(&muxer_options, "plays", "0", 0);
    r = avformat_write_header(format_, &muxer_options);
    av_dict_free(&muxer_options);
    if (r < 0) return Fail(error, "cannot write the header: " + AvError(r));

    frame_->format = choice_.pixels;
    frame_->width = settings_.width;
    frame_->height = settings_.height;
    if ((r = av_frame_get_buffer(frame_, 0)) < 0) return Fail(error, AvError(r));
    if (!choice_.rgb) {
      bgr0_.resize(size_t(kFrameWidth) * kFrameHeight * 4);
      scaler_ = sws_getContext(kFrameWidth, kFrameHeight, AV_PIX_FMT_BGR0, settings_.width, settings_.height,
                               choice_.pixels, SWS_POINT, nullptr, nullptr, nullptr);
      if (!scaler_) return Fail(error, "cannot set up the colour conversion");
    }
    return true;
  }

  bool Write(const SinkFrame& f, std::string* error) override {
    // An animation keeps only the frames that change; its muxer makes the delays from the times.
    if (settings_.format == Format::Apng && f.repeat && frames_ > 0) return true;
    if (!f.repeat || frames_ == 0) {
      int r = av_frame_make_writable(frame_);
      if (r < 0) return Fail(error, AvError(r));
      uint8_t rgb[kDacBytes];
      PaletteRgb(f.dac, rgb);
      if (choice_.rgb) {
        ScaleRgb(f.pixels, rgb, settings_.width, settings_.height, choice_.layout, frame_->data, frame_->linesize);
      } else {
        uint8_t* planes[3] = {bgr0_.data(), nullptr, nullptr};
        int strides[3] = {kFrameWidth * 4, 0, 0};
        ScaleRgb(f.pixels, rgb, kFrameWidth, kFrameHeight, RgbLayout::Bgr0, planes, strides);
        const uint8_t* source[1] = {bgr0_.data()};
        sws_scale(scaler_, source, strides, 0, kFrameHeight, frame_->data, frame_->linesize);
      }
    }
    frame_->pts = settings_.format == Format::Apng ? TimeToPts(f.time_ns) : f.number * step_;
    sent_pts_.push_back(frame_->pts);
    ++frames_;
    int r = avcodec_send_frame(encoder_, frame_);
    if (r < 0) return Fail(error, "the encoder refused a frame: " + AvError(r));
    return Drain(error);
  }

  bool Finish(int64_t end_ns, std::string* error) override {
    end_pts_ = settings_.format == Format::Apng ? TimeToPts(end_ns) : -1;
    int r = avcodec_send_frame(encoder_, nullptr);
    if (r < 0) return Fail(error, AvError(r));
    if (!Drain(error)) return false;
    if ((r = av_write_trailer(format_)) < 0) return Fail(error, "cannot complete the file: " + AvError(r));
    if ((r = avio_closep(&format_->pb)) < 0) return Fail(error, "cannot write: " + AvError(r));
    return file_.Commit(error);
  }

  int64_t FramesStored() const override { return frames_; }

 private:
  bool Fail(std::string* error, const std::string& why) {
    *error = settings_.path + ": " + why;
    return false;
  }

  int64_t TimeToPts(int64_t ns) const { return av_rescale_q(ns, AVRational{1, 1'000'000'000}, time_base_); }

  void SetEncoderOptions() {
    void* p = encoder_->priv_data;
    std::string name = choice_.encoder;
    if (name == "libx264" || name == "libx264rgb") {
      av_opt_set(p, "preset", "ultrafast", 0);
      if (!getenv("PNOTUNE")) av_opt_set(p, "tune", "animation", 0);
      av_opt_set(p, "crf", settings_.lossless ? "0" : "18", 0);
      if (settings_.lossless) av_opt_set(p, "qp", "0", 0);
      if (const char* x = getenv("PX264")) av_opt_set(p, "x264-params", x, 0);
      if (const char* t = getenv("PTHREADS")) encoder_->thread_count = atoi(t);
    } else if (name == "libvpx-vp9") {
      av_opt_set(p, "deadline", "realtime", 0);
      av_opt_set(p, "cpu-used", "8", 0);
      av_opt_set(p, "row-mt", "1", 0);
      if (settings_.lossless) {
        av_opt_set(p, "lossless", "1", 0);
      } else {
        av_opt_set(p, "crf", "24", 0);
        encoder_->bit_rate = 0;
      }
      encoder_->gop_size = 300;
    } else if (name == "ffv1") {
      av_opt_set(p, "level", "3", 0);
      av_opt_set(p, "slicecrc", "1", 0);
      encoder_->gop_size = 70;
      encoder_->slices = 4;
    }
  }

  // Each packet lasts until the next frame; the last one until the end of the show (APNG) or
  // one frame period (the constant-rate videos).
  int64_t DurationOf(int64_t pts) {
    if (settings_.format != Format::Apng) return step_;
    while (!sent_pts_.empty() && sent_pts_.front() < pts) sent_pts_.pop_front();
    if (sent_pts_.size() >= 2) return sent_pts_[1] - sent_pts_[0];
    return end_pts_ > pts ? end_pts_ - pts : 1;
  }

  bool Drain(std::string* error) {
    for (;;) {
      int r = avcodec_receive_packet(encoder_, packet_);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return Fail(error, "the encoder failed: " + AvError(r));
      packet_->duration = DurationOf(packet_->pts);
      if (settings_.format != Format::Apng && sent_pts_.size() > 64) sent_pts_.pop_front();
      av_packet_rescale_ts(packet_, time_base_, stream_->time_base);
      packet_->stream_index = stream_->index;
      r = av_interleaved_write_frame(format_, packet_);
      if (r < 0) return Fail(error, "cannot write: " + AvError(r));
    }
  }

  SinkSettings settings_;
  Choice choice_;
  StagedFile file_;
  AVFormatContext* format_ = nullptr;
  AVStream* stream_ = nullptr;
  AVCodecContext* encoder_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scaler_ = nullptr;
  std::vector<uint8_t> bgr0_;
  AVRational time_base_{1, 1};
  int64_t step_ = 1;
  int64_t frames_ = 0;
  std::deque<int64_t> sent_pts_;
  int64_t end_pts_ = -1;
};

}  // namespace

std::unique_ptr<FrameSink> OpenVideoSink(const SinkSettings& settings, std::string* error) {
  av_log_set_level(AV_LOG_ERROR);
  auto sink = std::make_unique<VideoSink>(settings);
  if (!sink->Open(error)) return nullptr;
  return sink;
}

}  // namespace exporter
