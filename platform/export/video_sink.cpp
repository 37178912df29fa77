// Video outputs through FFmpeg: H.264 in MP4 (yuv420p or yuv444p, or RGB lossless), VP9 in
// Matroska and WebM (FFV1 in Matroska when lossless), APNG, and for standard output exact RGB in
// NUT and raw YUV in Y4M. The stream's time base is the retrace's own
// (1/3146875 s, 44900 a retrace) or 1/60 or 1/30 s, so every frame's time is exact.
//
// The videos are encoded in segments of a few seconds (for x264, of about the same work each),
// each by its own encoder on its own thread and each beginning with a key frame, and the
// segments' packets are written in order: a show is mostly still pictures, which one encoder
// would take one after another on one core.
// Without B-frames every packet's decoding time is its presentation time, so the segments join
// up; encoders opened alike give the same stream header.
//
// A picture that stays on the screen goes to x264 a few times, so that it refines the picture,
// and then repeats as a copy of x264's own picture of skipped macroblocks: most frames of a show
// repeat the one before, and x264 would spend as much on each of them as on a new one.
//
// Memory is bounded by bytes, not by segments: the encoders running at once are as many as
// their budget holds at the picture's size, a segment's packets go to the file as soon as it is
// the oldest, a later segment's encoder waits while the packets held for the file are over
// their budget, and the player waits while the pictures queued for the encoders are over
// theirs. Only one encoder's own needs grow with the size.
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <string>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include "platform/export/audio_track.h"
#include "platform/export/frame_colours.h"
#include "platform/export/frame_sink.h"
#include "platform/export/descriptor_output.h"
#include "platform/export/h264_repeats.h"
#include "platform/export/skipped_picture.h"
#include "platform/export/output_staging.h"
#include "platform/media/media_owners.h"

namespace exporter {

namespace {

// The retrace period is 359200 dots of 1/25175000 s: 44900 / 3146875 s in lowest terms.
constexpr AVRational kRetraceTimeBase{1, 3146875};
constexpr int64_t kRetraceTicks = 44900;
constexpr size_t kSegmentFrames = 140;  // 2 s at the native rate
// An x264 segment is bounded by the pictures its encoder is given, since the repeats of a still
// picture cost it nothing, so that an effect's segments take about as long as any other and the
// last to finish does not run alone. It ends where a picture begins to stay once it has a few
// pictures: the still picture then starts the next segment as a key frame, sharper than x264's
// refinements of the effect's last step, and an effect is not cut in two where it can be
// helped. A key frame every few seconds at most keeps seeking quick.
constexpr int64_t kSegmentPicturesBeforeStill = 10;
constexpr int64_t kSegmentMostPictures = 80;
constexpr size_t kSegmentMostFrames = 350;  // 5 s at the native rate
// The x264 segments begun and not yet written, for each encoder: enough that the encoders never
// wait for a long segment before them to be written (the frames they hold are bounded by
// bytes). Other encoders' segments are all alike, and one more than the encoders are begun.
constexpr size_t kSegmentsAheadPerEncoder = 4;
constexpr unsigned kMostEncoders = 16;
constexpr unsigned kMostThreads = 4;  // of one encoder, when few run
// What the encoders running at once may hold, and the packets waiting for the file.
constexpr int64_t kEncoderBudgetBytes = int64_t(800) << 20;
constexpr int64_t kHeldPacketBytes = int64_t(192) << 20;
// What the frames waiting for an encoder may hold; the player waits beyond it.
constexpr int64_t kQueuedFrameBytes = int64_t(64) << 20;

// The lossy videos' defaults, chosen by PSNR and size on the demo and on photographs at the
// default enlargement (the README gives the figures).
// x264's "veryfast" with trellis quantisation holds the dissolves' patterns as well as "faster"
// in a smaller file and a quarter less time. Most frames repeat the one before, and what x264
// spends on them goes to looking for scene cuts (every segment begins with a key frame anyway)
// and for weighted prediction (a palette fade gains nothing measurable from it): both are off.
// VP9's real-time encoder at speed 7 (its "superfast") is as quick as the good-quality one is
// slow. Lossless videos take the fastest: every preset keeps every pixel.
constexpr char kDefaultX264Preset[] = "veryfast";
constexpr char kDefaultX264Params[] = "rc-lookahead=0:force-cfr=1:trellis=1:scenecut=0:weightp=0";
constexpr char kDefaultVp9Preset[] = "superfast";
constexpr char kLosslessPreset[] = "ultrafast";
constexpr int kDefaultX264Qp = 18;
constexpr int kDefaultVp9Crf = 12;
// The frames of a still picture that x264 encodes before the rest repeat without it: the
// refinements x264 makes after the first two change neither the PSNR nor the size measurably.
constexpr int kEncodedRepeats = 2;

using media::AvErrorText;

struct Choice {
  const char* muxer;
  const char* encoder;
  AVPixelFormat pixels;
  bool rgb;  // filled by ScaleRgb, exactly; otherwise converted by ScaleYuv or swscale
  RgbLayout layout;
  bool segmented;
};

Choice ChooseCodec(const SinkSettings& s) {
  AVPixelFormat lossy = s.full_chroma ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_YUV420P;
  switch (s.format) {
    case Format::Mp4:
      return s.lossless ? Choice{"mp4", "libx264rgb", AV_PIX_FMT_RGB24, true, RgbLayout::Rgb24, true}
                        : Choice{"mp4", "libx264", lossy, false, RgbLayout::Bgr0, true};
    case Format::Mkv:
      return s.lossless ? Choice{"matroska", "ffv1", AV_PIX_FMT_BGR0, true, RgbLayout::Bgr0, true}
                        : Choice{"matroska", "libvpx-vp9", lossy, false, RgbLayout::Bgr0, true};
    case Format::Webm:
      return s.lossless ? Choice{"webm", "libvpx-vp9", AV_PIX_FMT_GBRP, true, RgbLayout::Gbrp, true}
                        : Choice{"webm", "libvpx-vp9", lossy, false, RgbLayout::Bgr0, true};
    case Format::Nut: return Choice{"nut", "rawvideo", AV_PIX_FMT_BGR0, true, RgbLayout::Bgr0, false};
    case Format::Y4m: return Choice{"yuv4mpegpipe", "wrapped_avframe", lossy, false, RgbLayout::Bgr0, false};
    case Format::Apng:
    default: return Choice{"apng", "apng", AV_PIX_FMT_RGB24, true, RgbLayout::Rgb24, false};
  }
}

// VP9's speed for x264's preset names, so that one --preset means the same trade in both: the
// fastest names are the real-time encoder at its fastest, the slow ones the good-quality one.
struct Vp9Speed {
  const char* deadline;
  int cpu_used;
};

Vp9Speed Vp9SpeedFor(const std::string& preset) {
  static const struct {
    const char* name;
    Vp9Speed speed;
  } kSpeeds[] = {{"ultrafast", {"realtime", 8}}, {"superfast", {"realtime", 7}}, {"veryfast", {"realtime", 6}},
                 {"faster", {"good", 5}},        {"fast", {"good", 4}},          {"medium", {"good", 3}},
                 {"slow", {"good", 2}},          {"slower", {"good", 1}},        {"veryslow", {"good", 0}}};
  for (const auto& s : kSpeeds)
    if (preset == s.name) return s.speed;
  return kSpeeds[0].speed;
}

// Everything an encoder is opened with, so that every segment's encoder is the same.
struct EncoderSetup {
  const AVCodec* codec;
  SinkSettings settings;
  Choice choice;
  AVRational time_base;
  AVRational rate;
  AVRational aspect;
  bool global_header;
};

std::string PresetFor(const SinkSettings& s, bool vp9) {
  if (!s.preset.empty()) return s.preset;
  return s.lossless ? kLosslessPreset : vp9 ? kDefaultVp9Preset : kDefaultX264Preset;
}

void SetX264Options(AVCodecContext* e, const SinkSettings& s) {
  void* p = e->priv_data;
  av_opt_set(p, "preset", PresetFor(s, false).c_str(), 0);
  // A constant quantiser: rate control would spend the least on the frames that change the
  // most, the one-frame patterns of a dissolve, which then fall far below the still pictures.
  // A still picture's repeats are skipped blocks that need no look-ahead, and a look-ahead
  // would hold its frames in every encoder.
  if (!s.lossless && s.crf >= 0)
    av_opt_set_int(p, "crf", s.crf, 0);
  else
    av_opt_set_int(p, "qp", s.lossless ? 0 : kDefaultX264Qp, 0);
  // At a constant rate x264 holds no frame back to learn its duration from the next one, so each
  // packet comes out as its frame goes in, which the repeats made without it rely on.
  av_opt_set(p, "x264-params", s.preset.empty() && !s.lossless ? kDefaultX264Params : "rc-lookahead=0:force-cfr=1", 0);
  e->max_b_frames = 0;
  e->gop_size = int(kSegmentMostFrames);
}

void SetVp9Options(AVCodecContext* e, const SinkSettings& s) {
  void* p = e->priv_data;
  Vp9Speed speed = Vp9SpeedFor(PresetFor(s, true));
  av_opt_set(p, "deadline", speed.deadline, 0);
  av_opt_set_int(p, "cpu-used", speed.cpu_used, 0);
  av_opt_set(p, "row-mt", "1", 0);
  // No look-ahead: each frame waiting in it would be a whole picture held per encoder.
  av_opt_set(p, "lag-in-frames", "0", 0);
  if (s.lossless) {
    av_opt_set(p, "lossless", "1", 0);
  } else {
    av_opt_set_int(p, "crf", s.crf >= 0 ? s.crf : kDefaultVp9Crf, 0);
    // The real-time encoder's adaptive quantiser and camera tuning smear the flat colours and
    // hard edges of the pictures; tuned for screen content they stay sharp and smaller.
    av_opt_set(p, "aq-mode", "0", 0);
    av_opt_set(p, "tune-content", "screen", 0);
    e->bit_rate = 0;
  }
  e->gop_size = int(kSegmentFrames);
}

void SetFfv1Options(AVCodecContext* e) {
  void* p = e->priv_data;
  av_opt_set(p, "level", "3", 0);
  av_opt_set(p, "slicecrc", "1", 0);
  av_opt_set(p, "coder", "rice", 0);
  e->gop_size = 1;
  e->slices = 4;
}

media::Codec OpenEncoder(const EncoderSetup& setup, int threads, std::string* error) {
  media::Codec owned(avcodec_alloc_context3(setup.codec));
  AVCodecContext* e = owned.get();
  if (!e) {
    *error = "out of memory";
    return nullptr;
  }
  e->width = setup.settings.width;
  e->height = setup.settings.height;
  e->pix_fmt = setup.choice.pixels;
  e->time_base = setup.time_base;
  e->framerate = setup.rate;
  e->thread_count = threads;
  e->sample_aspect_ratio = setup.aspect;
  if (!setup.choice.rgb) {
    e->color_range = AVCOL_RANGE_MPEG;
    e->colorspace = AVCOL_SPC_SMPTE170M;
    e->color_primaries = AVCOL_PRI_SMPTE170M;
    e->color_trc = AVCOL_TRC_SMPTE170M;
  } else {
    e->colorspace = AVCOL_SPC_RGB;
  }
  if (setup.global_header) e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  std::string name = setup.choice.encoder;
  if (name == "libx264" || name == "libx264rgb") SetX264Options(e, setup.settings);
  if (name == "libvpx-vp9") SetVp9Options(e, setup.settings);
  if (name == "ffv1") SetFfv1Options(e);
  int r = avcodec_open2(e, setup.codec, nullptr);
  if (r < 0) {
    *error = std::string("cannot start the encoder ") + setup.choice.encoder + ": " + AvErrorText(r);
    return nullptr;
  }
  return owned;
}

// Colour numbers and levels into an encoder's picture, through the one conversion.
class Converter {
 public:
  bool Open(const SinkSettings& s, const Choice& c, std::string* error) {
    settings_ = s;
    choice_ = c;
    bool yuv = c.pixels == AV_PIX_FMT_YUV420P || c.pixels == AV_PIX_FMT_YUV444P;
    direct_ = yuv && YuvScalable(s.width, s.height, c.pixels == AV_PIX_FMT_YUV420P);
    if (!c.rgb && !direct_) {
      bgr0_.resize(size_t(kFrameBytes) * 4);
      scaler_.reset(sws_getContext(kFrameWidth, kFrameHeight, AV_PIX_FMT_BGR0, s.width, s.height, c.pixels, SWS_POINT,
                                   nullptr, nullptr, nullptr));
      if (!scaler_) {
        *error = "cannot set up the colour conversion";
        return false;
      }
    }
    return true;
  }
  void Convert(const uint8_t* pixels, const uint8_t* dac, AVFrame* frame) {
    uint8_t rgb[kDacBytes];
    DacColours(dac, rgb);
    if (choice_.rgb) {
      ScaleRgb(pixels, rgb, settings_.width, settings_.height, choice_.layout, frame->data, frame->linesize);
      return;
    }
    if (direct_) {
      ScaleYuv(pixels, rgb, settings_.width, settings_.height, choice_.pixels == AV_PIX_FMT_YUV420P, frame->data,
               frame->linesize);
      return;
    }
    uint8_t* planes[3] = {bgr0_.data(), nullptr, nullptr};
    int strides[3] = {kFrameWidth * 4, 0, 0};
    ScaleRgb(pixels, rgb, kFrameWidth, kFrameHeight, RgbLayout::Bgr0, planes, strides);
    const uint8_t* source[1] = {bgr0_.data()};
    sws_scale(scaler_.get(), source, strides, 0, kFrameHeight, frame->data, frame->linesize);
  }

 private:
  SinkSettings settings_;
  Choice choice_{};
  bool direct_ = false;  // converted by ScaleYuv, at a whole factor of the screen's size
  media::Scaler scaler_;
  std::vector<uint8_t> bgr0_;
};

media::Frame NewPicture(const SinkSettings& s, const Choice& c, std::string* error) {
  media::Frame frame(av_frame_alloc());
  if (!frame) {
    *error = "out of memory";
    return nullptr;
  }
  frame->format = c.pixels;
  frame->width = s.width;
  frame->height = s.height;
  int r = av_frame_get_buffer(frame.get(), 0);
  if (r < 0) {
    *error = AvErrorText(r);
    return nullptr;
  }
  return frame;
}

struct Content {
  std::vector<uint8_t> pixels, dac;
};

// A run of frames that one encoder turns into packets on its own.
struct Segment {
  std::vector<std::shared_ptr<const Content>> frames;
  int64_t first_pts = 0;
  std::deque<media::Packet> packets;  // encoded and not yet taken for the file
  std::string error;
  bool done = false;
  int64_t content_bytes = 0;  // of the distinct pictures among the frames
  int64_t pictures = 0;       // frames its encoder will be given, the rest being repeats
  int repeats = 0;            // of the last picture, in this segment
};

// An EBML unsigned integer element in the first bytes of a file: its two-byte ID, a one-byte
// size of 1 to 8 and the value; the value's offset, or npos.
size_t FindEbmlUint(const std::vector<uint8_t>& head, uint8_t id0, uint8_t id1, uint64_t value, size_t* length) {
  for (size_t i = 0; i + 3 < head.size(); ++i) {
    if (head[i] != id0 || head[i + 1] != id1 || head[i + 2] < 0x81 || head[i + 2] > 0x88) continue;
    size_t n = head[i + 2] & 0x0F;
    if (i + 3 + n > head.size()) continue;
    uint64_t v = 0;
    for (size_t k = 0; k < n; ++k) v = v << 8 | head[i + 3 + k];
    if (v != value) continue;
    *length = n;
    return i + 3;
  }
  return std::string::npos;
}

// WebM states the display size in whole pixels, which the muxer takes as the stored height and
// the width rounded (267 x 200 for 320 x 200): it is made exactly 4:3 by the height instead
// (320 x 240), in place, when the new numbers fit the bytes the muxer gave them.
void ShowWebmAt4To3(int fd, int width, int height, AVRational aspect) {
  if (width % 4 != 0 || aspect.num <= 0 || aspect.den <= 0) return;
  std::vector<uint8_t> head(4096);
  ssize_t got = ::pread(fd, head.data(), head.size(), 0);
  head.resize(size_t(std::max<ssize_t>(got, 0)));
  size_t width_bytes = 0, height_bytes = 0;
  size_t at_width = FindEbmlUint(head, 0x54, 0xB0, uint64_t(av_rescale(width, aspect.num, aspect.den)), &width_bytes);
  size_t at_height = FindEbmlUint(head, 0x54, 0xBA, uint64_t(height), &height_bytes);
  uint64_t new_width = uint64_t(width), new_height = uint64_t(width) / 4 * 3;
  auto fits = [](uint64_t v, size_t n) { return n >= 8 || v < (uint64_t(1) << (8 * n)); };
  if (at_width != std::string::npos && at_height != std::string::npos && fits(new_width, width_bytes) &&
      fits(new_height, height_bytes)) {
    auto put = [&](size_t at, size_t n, uint64_t v) {
      for (size_t k = 0; k < n; ++k) head[at + n - 1 - k] = uint8_t(v >> (8 * k));
    };
    put(at_width, width_bytes, new_width);
    put(at_height, height_bytes, new_height);
    if (::pwrite(fd, head.data(), head.size(), 0) != ssize_t(head.size())) return;
  }
}

int64_t HeldBytes(const AVPacket* p) { return p->buf ? int64_t(p->buf->size) : p->size; }

// Some encoders (FFV1) hand out each packet in a buffer of the largest size a frame could take:
// a packet that waits for the file is copied into one of its own size first.
bool Trim(media::Packet* packet) {
  const AVPacket* p = packet->get();
  if (HeldBytes(p) <= int64_t(p->size) * 2 + 4096) return true;
  media::Packet copy(av_packet_alloc());
  if (!copy || av_new_packet(copy.get(), p->size) < 0 || av_packet_copy_props(copy.get(), p) < 0) return false;
  std::memcpy(copy->data, p->data, size_t(p->size));
  *packet = std::move(copy);
  return true;
}

// What one encoder holds at the picture's size, measured at 1080p and 4K (its reference and
// work pictures, and FFV1's packet buffer of the largest frame it could make).
int64_t EncoderBytes(const SinkSettings& s, const Choice& c) {
  int64_t pixels = int64_t(s.width) * s.height;
  std::string name = c.encoder;
  int64_t per_pixel = name == "libvpx-vp9" ? 80 : name == "ffv1" ? 96 : 12;
  return pixels * per_pixel;
}

// VP9 and FFV1 split a picture among threads without holding more of them, so the cores left
// over when the budget allows few encoders go to each encoder's own threads.
int ThreadsPerEncoder(const Choice& c, unsigned encoders) {
  std::string name = c.encoder;
  if (name != "libvpx-vp9" && name != "ffv1") return 1;
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return int(std::clamp(cores / std::max(1u, encoders), 1u, kMostThreads));
}

unsigned EncodersFor(const SinkSettings& s, const Choice& c) {
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  int64_t by_memory = std::max<int64_t>(1, kEncoderBudgetBytes / EncoderBytes(s, c));
  return unsigned(std::min<int64_t>({int64_t(std::max(2u, cores - 1)), int64_t(kMostEncoders), by_memory}));
}

class VideoSink : public FrameSink {
 public:
  explicit VideoSink(const SinkSettings& s) : settings_(s), choice_(ChooseCodec(s)) {}
  ~VideoSink() override { StopWorkers(); }

  bool Open(std::string* error) {
    bool stream = settings_.output_fd >= 0;
    std::string target = stream ? "pipe:" + std::to_string(settings_.output_fd) : "";
    // The music is looked at first, so that a file without sound leaves nothing begun.
    if (!settings_.audio_path.empty() &&
        !(audio_ = AudioTrack::Open(settings_.audio_path, settings_.audio_loop, error)))
      return false;
    if (!stream && !file_.Create(settings_.path, settings_.replace, error)) return false;
    if (!stream) target = file_.temp_path();
    const AVCodec* codec = avcodec_find_encoder_by_name(choice_.encoder);
    if (!codec) return Fail(error, std::string("FFmpeg has no encoder ") + choice_.encoder);
    AVFormatContext* output = nullptr;
    int r = avformat_alloc_output_context2(&output, nullptr, choice_.muxer, stream ? nullptr : target.c_str());
    format_.reset(output);
    if (r < 0 || !format_)
      return Fail(error, "cannot set up the " + std::string(choice_.muxer) + " output: " + AvErrorText(r));
    stream_ = avformat_new_stream(format_.get(), nullptr);
    packet_.reset(av_packet_alloc());
    if (!stream_ || !packet_) return Fail(error, "out of memory");

    bool native = settings_.rate == FrameRate::Native;
    int fps = settings_.rate == FrameRate::Fps60 ? 60 : 30;
    time_base_ = native ? kRetraceTimeBase : AVRational{1, fps};
    step_ = native ? kRetraceTicks : 1;
    AVRational rate = native ? AVRational{kRetraceTimeBase.den, int(kRetraceTicks)} : AVRational{fps, 1};
    AVRational aspect{1, 1};
    if (!settings_.square_pixels)
      av_reduce(&aspect.num, &aspect.den, int64_t(4) * settings_.height, int64_t(3) * settings_.width, 1 << 20);
    setup_ = EncoderSetup{
        codec, settings_, choice_, time_base_, rate, aspect, (format_->oformat->flags & AVFMT_GLOBALHEADER) != 0};
    // The segments' encoders run one thread each; the first encoder gives the stream's header.
    std::string why;
    if (choice_.segmented) {
      workers_count_ = EncodersFor(settings_, choice_);
      threads_ = ThreadsPerEncoder(choice_, workers_count_);
    }
    encoder_ = OpenEncoder(setup_, threads_, &why);
    if (!encoder_) return Fail(error, why);
    if ((r = avcodec_parameters_from_context(stream_->codecpar, encoder_.get())) < 0)
      return Fail(error, AvErrorText(r));
    stream_->sample_aspect_ratio = aspect;
    stream_->time_base = time_base_;
    stream_->avg_frame_rate = rate;
    stream_->r_frame_rate = rate;
    if (audio_ && !audio_->AddStream(format_.get(), settings_.format, &why)) return Fail(error, why);
    if (stream) {
      if ((r = avio_open(&format_->pb, target.c_str(), AVIO_FLAG_WRITE)) < 0)
        return Fail(error, "cannot write: " + AvErrorText(r));
    } else {
      if (!(io_ = OpenDescriptorOutput(file_.fd()))) return Fail(error, "out of memory");
      format_->pb = io_.get();
      format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    AVDictionary* muxer_options = nullptr;
    if (settings_.format == Format::Mp4) av_dict_set(&muxer_options, "movflags", "+faststart", 0);
    if (settings_.format == Format::Apng) av_dict_set(&muxer_options, "plays", "0", 0);
    r = avformat_write_header(format_.get(), &muxer_options);
    av_dict_free(&muxer_options);
    if (r < 0) return Fail(error, "cannot write the header: " + AvErrorText(r));

    if (choice_.segmented) {
      std::string name = choice_.encoder;
      picture_segments_ = (name == "libx264" || name == "libx264rgb") && threads_ == 1;
      if (picture_segments_) {
        proof_ = std::thread([this] { Prove(); });
      } else {
        encoder_.reset();  // it gave the header; the segments have their own
        proven_ = true;
      }
      for (unsigned i = 0; i < workers_count_; ++i) workers_.emplace_back([this] { WorkLoop(); });
      return true;
    }
    if (!(frame_ = NewPicture(settings_, choice_, &why)) || !converter_.Open(settings_, choice_, &why))
      return Fail(error, why);
    return true;
  }

  bool Write(const SinkFrame& f, std::string* error) override {
    if (choice_.segmented) return WriteSegmented(f, error);
    // An animation keeps only the frames that change; its muxer makes the delays from the times.
    if (settings_.format == Format::Apng && f.repeat && frames_ > 0) return true;
    if (!f.repeat || frames_ == 0) {
      int r = av_frame_make_writable(frame_.get());
      if (r < 0) return Fail(error, AvErrorText(r));
      converter_.Convert(f.pixels, f.dac, frame_.get());
    }
    frame_->pts = settings_.format == Format::Apng ? TimeToPts(f.time_ns) : f.number * step_;
    sent_pts_.push_back(frame_->pts);
    last_pts_ = frame_->pts;
    ++frames_;
    int r = avcodec_send_frame(encoder_.get(), frame_.get());
    if (r < 0) return Fail(error, "the encoder refused a frame: " + AvErrorText(r));
    return Drain(error);
  }

  bool Finish(int64_t end_ns, std::string* error) override {
    int r;
    std::string why;
    if (choice_.segmented) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        all_submitted_ = true;
      }
      if (!SubmitSegment(error) || !WriteSegments(0, error)) return false;
    } else {
      end_pts_ = settings_.format == Format::Apng ? TimeToPts(end_ns) : -1;
      if ((r = avcodec_send_frame(encoder_.get(), nullptr)) < 0) return Fail(error, AvErrorText(r));
      if (!Drain(error)) return false;
      // The APNG muxer times each frame by the next one; the last lasts to the end of the show.
      // The muxer writes the fraction as it is given, so it must fit 16 bits a part already.
      if (settings_.format == Format::Apng && end_pts_ > last_pts_) {
        AVRational delay;
        av_reduce(&delay.num, &delay.den, (end_pts_ - last_pts_) * time_base_.num, time_base_.den, 65535);
        av_opt_set_q(format_->priv_data, "final_delay", delay, 0);
      }
    }
    if (audio_ && !audio_->Finish(end_ns, &why)) return Fail(error, why);
    if ((r = av_write_trailer(format_.get())) < 0) return Fail(error, "cannot complete the file: " + AvErrorText(r));
    r = io_ ? FlushDescriptorOutput(io_.get()) : avio_closep(&format_->pb);
    if (r < 0) return Fail(error, "cannot write: " + AvErrorText(r));
    if (settings_.format == Format::Webm && settings_.output_fd < 0 && !settings_.square_pixels)
      ShowWebmAt4To3(file_.fd(), settings_.width, settings_.height, stream_->sample_aspect_ratio);
    return settings_.output_fd >= 0 || file_.Commit(error);
  }

  int64_t FramesStored() const override { return frames_; }
  // Unsegmented, every frame taken in is encoded at once (and an APNG stores only the changes).
  int64_t FramesDone() const override { return choice_.segmented ? written_ : -1; }

 private:
  bool Fail(std::string* error, const std::string& why) {
    *error = settings_.path + ": " + why;
    return false;
  }

  int64_t TimeToPts(int64_t ns) const { return av_rescale_q(ns, AVRational{1, 1'000'000'000}, time_base_); }

  // Each packet lasts until the next frame; the last one until the end of the show (APNG) or
  // one frame period (the constant-rate videos).
  int64_t DurationOf(int64_t pts) {
    if (settings_.format != Format::Apng) return step_;
    while (!sent_pts_.empty() && sent_pts_.front() < pts) sent_pts_.pop_front();
    if (sent_pts_.size() >= 2) return sent_pts_[1] - sent_pts_[0];
    return end_pts_ > pts ? end_pts_ - pts : 1;
  }

  bool WritePacket(AVPacket* packet, std::string* error) {
    int64_t shown_until = av_rescale_q(packet->pts + packet->duration, time_base_, AVRational{1, 1'000'000'000});
    av_packet_rescale_ts(packet, time_base_, stream_->time_base);
    packet->stream_index = stream_->index;
    int r = av_interleaved_write_frame(format_.get(), packet);
    if (r < 0) return Fail(error, "cannot write: " + AvErrorText(r));
    // The sound follows the pictures into the file, so the muxer holds little of either.
    std::string why;
    if (audio_ && !audio_->WriteUntil(shown_until, &why)) return Fail(error, why);
    return true;
  }

  bool Drain(std::string* error) {
    for (;;) {
      int r = avcodec_receive_packet(encoder_.get(), packet_.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return Fail(error, "the encoder failed: " + AvErrorText(r));
      packet_->duration = DurationOf(packet_->pts);
      if (settings_.format != Format::Apng && sent_pts_.size() > 64) sent_pts_.pop_front();
      if (!WritePacket(packet_.get(), error)) return false;
    }
  }

  // --- Encoding in segments ---

  // Whether the segment is over before a frame (a repeat of the last picture or not): at a
  // number of frames, or for x264 by its pictures (see kSegmentPicturesBeforeStill).
  bool SegmentEnds(const Segment& s, bool repeat) const {
    if (!picture_segments_) return s.frames.size() >= kSegmentFrames;
    bool still_begins = repeat && s.repeats == 0;
    return s.frames.size() >= kSegmentMostFrames || s.pictures >= kSegmentMostPictures ||
           (still_begins && s.pictures >= kSegmentPicturesBeforeStill);
  }

  bool WriteSegmented(const SinkFrame& f, std::string* error) {
    bool repeat = f.repeat && last_content_;
    if (current_ && SegmentEnds(*current_, repeat) && !SubmitSegment(error)) return false;
    if (!current_) {
      current_ = std::make_shared<Segment>();
      current_->first_pts = f.number * step_;
    }
    if (!repeat) {
      auto content = std::make_shared<Content>();
      content->pixels.assign(f.pixels, f.pixels + kFrameBytes);
      content->dac.assign(f.dac, f.dac + kDacBytes);
      current_->content_bytes += kFrameBytes + kDacBytes;
      last_content_ = content;
    }
    // As Encode counts them: a segment's first frame always goes to its encoder.
    Segment& s = *current_;
    s.repeats = repeat && !s.frames.empty() ? s.repeats + 1 : 0;
    if (s.repeats <= kEncodedRepeats) ++s.pictures;
    s.frames.push_back(last_content_);
    ++frames_;
    return true;
  }

  bool SubmitSegment(std::string* error) {
    if (current_ && !current_->frames.empty()) {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_.push_back(current_);
      queued_bytes_ += current_->content_bytes;
      order_.push_back(current_);
      work_.notify_one();
    }
    current_.reset();
    // Encoded segments go out in order; while the oldest is encoded, the encoders go on with
    // the segments after it.
    return WriteSegments(picture_segments_ ? kSegmentsAheadPerEncoder * workers_count_ : workers_count_ + 1, error);
  }

  // Writes the oldest segments' packets as they come, until at most `keep` segments are left
  // unwritten; returns without waiting while no more than `keep` are.
  bool WriteSegments(size_t keep, std::string* error) {
    for (;;) {
      std::shared_ptr<Segment> oldest;
      std::vector<media::Packet> ready;
      bool complete = false;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (order_.empty()) return true;
        oldest = order_.front();
        bool wait = order_.size() > keep || queued_bytes_ > kQueuedFrameBytes;
        if (wait) done_.wait(lock, [&] { return oldest->done || !oldest->packets.empty(); });
        for (media::Packet& p : oldest->packets) {
          held_bytes_ -= HeldBytes(p.get());
          ready.push_back(std::move(p));
        }
        oldest->packets.clear();
        complete = oldest->done;
        if (complete) order_.pop_front();
        if (!wait && ready.empty() && !complete) return true;
      }
      room_.notify_all();
      bool ok = !complete || oldest->error.empty() || Fail(error, oldest->error);
      for (media::Packet& p : ready) ok = ok && WritePacket(p.get(), error);
      if (!ok) return false;
      written_ += int64_t(ready.size());
    }
  }

  // The skipped picture is found with the encoder that gave the stream's header while the player
  // starts and the first segments are encoded; an encoder waits for it only at its first repeat.
  void Prove() {
    SkippedPicture found = FindSkippedPicture(encoder_.get());
    encoder_.reset();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      repeat_ = std::move(found);
      proven_ = true;
    }
    proven_cv_.notify_all();
  }

  // Whether repeats can be copies of the skipped picture, once that is known.
  bool CanCopy() {
    std::unique_lock<std::mutex> lock(mutex_);
    proven_cv_.wait(lock, [this] { return proven_; });
    return !repeat_.bytes.empty();
  }

  // Only an export given up stops the workers: the segments still waiting are dropped.
  void StopWorkers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_.clear();
      stopping_ = true;
    }
    work_.notify_all();
    room_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
    if (proof_.joinable()) proof_.join();
  }

  // Hands a packet to the writer; a segment that is not the oldest waits while the packets held
  // are over their budget, so that the oldest, which never waits, can always go on.
  void Hold(Segment* s, media::Packet p) {
    std::unique_lock<std::mutex> lock(mutex_);
    held_bytes_ += HeldBytes(p.get());
    s->packets.push_back(std::move(p));
    done_.notify_all();
    room_.wait(lock, [&] {
      return stopping_ || held_bytes_ <= kHeldPacketBytes || (!order_.empty() && order_.front().get() == s);
    });
  }

  void WorkLoop() {
    for (;;) {
      std::shared_ptr<Segment> segment;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        work_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (pending_.empty()) return;
        // In order while the show plays, so that the oldest is written soon; once it has ended,
        // the segment with the most pictures first, so that the last to finish is a short one.
        auto next = pending_.begin();
        if (all_submitted_)
          next = std::max_element(pending_.begin(), pending_.end(),
                                  [](const auto& a, const auto& b) { return a->pictures < b->pictures; });
        segment = *next;
        pending_.erase(next);
      }
      Encode(segment.get());
      {
        std::lock_guard<std::mutex> lock(mutex_);
        segment->done = true;
        queued_bytes_ -= segment->content_bytes;
      }
      done_.notify_all();
    }
  }

  // What one segment's encoder has been given and has given back.
  struct SegmentEncoder {
    Segment* segment = nullptr;
    media::Codec encoder;
    media::Frame frame;
    int64_t sent = 0, received = 0;
    std::optional<bool> copying;  // whether repeats are copies, from the first repeat on
    int64_t copies = 0;           // repeats sent as copies, which the encoder's numbering does not count
  };

  // Turns one segment's frames into packets with an encoder of its own.
  void Encode(Segment* s) {
    std::string why;
    SegmentEncoder e;
    e.segment = s;
    e.encoder = OpenEncoder(setup_, threads_, &why);
    if (e.encoder) e.frame = NewPicture(settings_, choice_, &why);
    Converter converter;
    bool ok = e.frame && converter.Open(settings_, choice_, &why);
    const Content* shown = nullptr;
    int repeats = 0;  // of the picture shown, that the encoder had
    for (size_t i = 0; ok && i < s->frames.size(); ++i) {
      const Content* c = s->frames[i].get();
      int64_t pts = s->first_pts + int64_t(i) * step_;
      repeats = c == shown ? repeats + 1 : 0;
      if (repeats > kEncodedRepeats && e.received == e.sent && Copying(&e)) {
        ok = HoldRepeat(&e, int64_t(i), pts, &why);
        continue;
      }
      if (c != shown) {
        ok = av_frame_make_writable(e.frame.get()) >= 0;
        if (ok) converter.Convert(c->pixels.data(), c->dac.data(), e.frame.get());
        shown = c;
      }
      e.frame->pts = pts;
      int r = ok ? avcodec_send_frame(e.encoder.get(), e.frame.get()) : -1;
      if (ok && r < 0) why = "the encoder refused a frame: " + AvErrorText(r);
      ok = ok && r >= 0 && TakePackets(&e, &why);
      ++e.sent;
    }
    if (ok) ok = avcodec_send_frame(e.encoder.get(), nullptr) >= 0 && TakePackets(&e, &why);
    if (!ok) s->error = why.empty() ? "cannot encode" : why;
    s->frames.clear();
  }

  bool Copying(SegmentEncoder* e) {
    if (!e->copying) e->copying = CanCopy();
    return *e->copying;
  }

  // The copy of x264's picture of skipped macroblocks that repeats the frame before as frame
  // `number` of the segment.
  bool HoldRepeat(SegmentEncoder* e, int64_t number, int64_t pts, std::string* why) {
    std::vector<uint8_t> bytes;
    media::Packet p(av_packet_alloc());
    if (!RenumberH264(repeat_.bytes.data(), repeat_.bytes.size(), repeat_.numbering, number, &bytes) || !p ||
        av_new_packet(p.get(), int(bytes.empty() ? repeat_.bytes.size() : bytes.size())) < 0) {
      *why = "out of memory";
      return false;
    }
    const std::vector<uint8_t>& picture = bytes.empty() ? repeat_.bytes : bytes;
    std::memcpy(p->data, picture.data(), picture.size());
    p->pts = p->dts = pts;
    p->duration = step_;
    ++e->copies;
    Hold(e->segment, std::move(p));
    return true;
  }

  // Each packet is numbered for its place in the segment, which differs from the encoder's own
  // count once a repeat went to the file without it.
  bool Renumber(const SegmentEncoder& e, media::Packet* packet, std::string* why) {
    if (e.copies == 0) return true;
    const AVPacket* p = packet->get();
    std::vector<uint8_t> bytes;
    if (!RenumberH264(p->data, size_t(p->size), repeat_.numbering, (p->pts - e.segment->first_pts) / step_, &bytes)) {
      *why = "the encoder made a picture whose header cannot be read";
      return false;
    }
    if (bytes.empty()) return true;
    media::Packet copy(av_packet_alloc());
    if (!copy || av_new_packet(copy.get(), int(bytes.size())) < 0 || av_packet_copy_props(copy.get(), p) < 0) {
      *why = "out of memory";
      return false;
    }
    std::memcpy(copy->data, bytes.data(), bytes.size());
    *packet = std::move(copy);
    return true;
  }

  bool TakePackets(SegmentEncoder* e, std::string* why) {
    for (;;) {
      media::Packet p(av_packet_alloc());
      int r = p ? avcodec_receive_packet(e->encoder.get(), p.get()) : AVERROR(ENOMEM);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) {
        *why = "the encoder failed: " + AvErrorText(r);
        return false;
      }
      ++e->received;
      p->duration = step_;
      if (!Renumber(*e, &p, why)) return false;
      if (!Trim(&p)) {
        *why = "out of memory";
        return false;
      }
      Hold(e->segment, std::move(p));
    }
  }

  SinkSettings settings_;
  Choice choice_;
  EncoderSetup setup_{};
  SkippedPicture repeat_;  // of x264's segments, once proven_; its bytes are empty when there is none
  StagedFile file_;
  DescriptorOutput io_;  // the staged file's, when the output is not a stream
  media::Output format_;
  std::unique_ptr<AudioTrack> audio_;  // the sound track, if any; its stream is in format_
  AVStream* stream_ = nullptr;         // owned by format_
  media::Codec encoder_;
  media::Frame frame_;
  media::Packet packet_;
  Converter converter_;
  AVRational time_base_{1, 1};
  int64_t step_ = 1;
  int64_t frames_ = 0;
  int64_t written_ = 0;  // packets of the segments written
  std::deque<int64_t> sent_pts_;
  int64_t end_pts_ = -1;
  int64_t last_pts_ = -1;

  std::shared_ptr<Segment> current_;
  std::shared_ptr<const Content> last_content_;
  std::mutex mutex_;
  std::condition_variable work_, done_, room_;
  int64_t held_bytes_ = 0;    // of the packets encoded and not yet taken for the file
  int64_t queued_bytes_ = 0;  // of the pictures of the segments not yet encoded
  std::deque<std::shared_ptr<Segment>> pending_, order_;
  std::vector<std::thread> workers_;
  unsigned workers_count_ = 0;
  int threads_ = 0;  // of each encoder; 0: as many as FFmpeg likes (the one unsegmented encoder)
  bool stopping_ = false;
  bool all_submitted_ = false;  // the show has ended: the segments pending are the last
  std::thread proof_;  // finding repeat_ with encoder_
  bool proven_ = false;
  std::condition_variable proven_cv_;
  bool picture_segments_ = false;  // segments bounded by pictures, for x264 (whose repeats are copies)
};

}  // namespace

std::unique_ptr<FrameSink> OpenVideoSink(const SinkSettings& settings, std::string* error) {
  av_log_set_level(AV_LOG_ERROR);
  auto sink = std::make_unique<VideoSink>(settings);
  if (!sink->Open(error)) return nullptr;
  return sink;
}

}  // namespace exporter
