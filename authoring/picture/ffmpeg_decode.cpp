// JPEG, GIF, BMP and WebP through FFmpeg's image decoders, the whole file as one packet. Any
// error or warning the decoder reports while it works counts as damage: FFmpeg conceals many
// faults (a JPEG cut short is filled with grey), and a slide should not show them.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "authoring/picture/picture.h"
#include "authoring/picture/picture_formats.h"
#include "platform/media/media_owners.h"

namespace picture {

namespace {

// What FFmpeg said while one picture was decoded; its messages go nowhere else.
thread_local std::string* g_complaint = nullptr;

void CollectComplaints(void*, int level, const char* format, va_list args) {
  if (level > AV_LOG_WARNING || !g_complaint || !g_complaint->empty()) return;
  char text[256];
  std::vsnprintf(text, sizeof text, format, args);
  // A broken EXIF block is metadata gone wrong, not the picture: it only loses the orientation.
  if (std::strstr(text, "EXIF") || std::strstr(text, "Exif") || std::strstr(text, "exif")) return;
  *g_complaint = text;
  // The decoders' word for data that stops too early, with a count of bytes that tells a user nothing.
  if (g_complaint->rfind("overread", 0) == 0) *g_complaint = "the file ends before the picture does";
  while (!g_complaint->empty() && (g_complaint->back() == '\n' || g_complaint->back() == ' ')) g_complaint->pop_back();
  if (g_complaint->empty()) *g_complaint = "damaged data";
}

// FFmpeg's log callback is one for the whole process, so it is set once and never taken back:
// several pictures are decoded at once, each thread collecting its own decoder's complaints.
void PassOn(void* avcl, int level, const char* format, va_list args) {
  if (g_complaint)
    CollectComplaints(avcl, level, format, args);
  else
    av_log_default_callback(avcl, level, format, args);
}

struct ComplaintScope {
  explicit ComplaintScope(std::string* sink) {
    static std::once_flag set;
    std::call_once(set, [] { av_log_set_callback(PassOn); });
    g_complaint = sink;
  }
  ~ComplaintScope() { g_complaint = nullptr; }
};

using media::AvErrorText;

// EXIF orientation 1..8, as FFmpeg's JPEG decoder hands it over in the frame's metadata.
int Orientation(const AVFrame* frame) {
  const AVDictionaryEntry* entry = av_dict_get(frame->metadata, "Orientation", nullptr, 0);
  if (!entry) return 1;
  int value = std::atoi(entry->value);
  return value >= 1 && value <= 8 ? value : 1;
}

// Turns the levels upright: orientation o says where the stored rows stand on the camera.
template <typename Sample>
void Turn(int o, uint32_t w, uint32_t h, std::vector<Sample>* levels) {
  const bool swap = o >= 5;
  const uint32_t out_w = swap ? h : w, out_h = swap ? w : h;
  std::vector<Sample> out(levels->size());
  for (uint32_t y = 0; y < out_h; ++y)
    for (uint32_t x = 0; x < out_w; ++x) {
      uint32_t sx = 0, sy = 0;
      switch (o) {
        case 2:
          sx = w - 1 - x;
          sy = y;
          break;
        case 3:
          sx = w - 1 - x;
          sy = h - 1 - y;
          break;
        case 4:
          sx = x;
          sy = h - 1 - y;
          break;
        case 5:
          sx = y;
          sy = x;
          break;
        case 6:
          sx = y;
          sy = h - 1 - x;
          break;
        case 7:
          sx = w - 1 - y;
          sy = h - 1 - x;
          break;
        case 8:
          sx = w - 1 - y;
          sy = x;
          break;
      }
      std::memcpy(&out[(size_t(y) * out_w + x) * 4], &(*levels)[(size_t(sy) * w + sx) * 4], 4 * sizeof(Sample));
    }
  *levels = std::move(out);
}

void ApplyOrientation(int o, DecodedPicture* picture) {
  if (o == 1) return;
  if (!picture->rgba.empty()) Turn(o, picture->width, picture->height, &picture->rgba);
  if (!picture->rgba8.empty()) Turn(o, picture->width, picture->height, &picture->rgba8);
  if (o >= 5) std::swap(picture->width, picture->height);
}

}  // namespace

DecodeStatus DecodeWithFfmpeg(std::vector<uint8_t>* bytes, FileFormat format, const HeaderSize& header,
                              DecodedPicture* picture, std::string* error) {
  AVCodecID id = format == FileFormat::Jpeg  ? AV_CODEC_ID_MJPEG
                 : format == FileFormat::Gif ? AV_CODEC_ID_GIF
                 : format == FileFormat::Bmp ? AV_CODEC_ID_BMP
                                             : AV_CODEC_ID_WEBP;
  const std::string name = FormatName(format);
  auto damaged = [&](const std::string& why) {
    *error = "a damaged " + name + " file: " + why;
    return DecodeStatus::Damaged;
  };
  const AVCodec* codec = avcodec_find_decoder(id);
  if (!codec) {
    *error = "this build of FFmpeg cannot decode " + name;
    return DecodeStatus::UnknownFormat;
  }
  std::string complaint;
  ComplaintScope scope(&complaint);
  media::Codec ctx(avcodec_alloc_context3(codec));
  media::Frame frame(av_frame_alloc());
  media::Packet packet(av_packet_alloc());
  if (!ctx || !frame || !packet || av_new_packet(packet.get(), int(bytes->size())) != 0) {
    *error = "out of memory";
    return DecodeStatus::Damaged;
  }
  std::memcpy(packet->data, bytes->data(), bytes->size());
  std::vector<uint8_t>().swap(*bytes);
  ctx->thread_count = 1;
  ctx->err_recognition = AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_EXPLODE;
  // A second guard behind the header's size: the decoder itself refuses a larger picture.
  ctx->max_pixels = int64_t(kLargestPicturePixels);
  if (format == FileFormat::Jpeg && header.known)
    ctx->lowres = std::min(JpegReduction(header.width, header.height), int(codec->max_lowres));
  int rc = avcodec_open2(ctx.get(), codec, nullptr);
  if (rc < 0) return damaged(AvErrorText(rc));
  rc = avcodec_send_packet(ctx.get(), packet.get());
  if (rc >= 0) rc = avcodec_send_packet(ctx.get(), nullptr);
  if (rc >= 0 || rc == AVERROR_EOF) rc = avcodec_receive_frame(ctx.get(), frame.get());
  packet.reset();
  if (rc < 0) return damaged(complaint.empty() ? AvErrorText(rc) : complaint);
  if (!complaint.empty()) return damaged(complaint);
  if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT)) return damaged("damaged image data");
  ctx.reset();  // the frame holds its own reference to the picture
  const uint32_t w = uint32_t(frame->width), h = uint32_t(frame->height);
  if (w == 0 || h == 0) return damaged("no picture in it");
  if (w > kLongestPictureSide || h > kLongestPictureSide || uint64_t(w) * h > kLargestPicturePixels) {
    *error = TooLargeText(w, h);
    return DecodeStatus::TooLarge;
  }
  // Levels of 8 bits in RGB or a palette go into 8-bit RGBA unchanged; YUV and deeper levels are
  // converted in 16 bits so that the conversion's fractions are kept, unless the picture is so
  // large that they no longer count.
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
  const bool narrow = uint64_t(w) * h > kLargestWidePicture ||
                      (desc && (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) &&
                       std::all_of(desc->comp, desc->comp + desc->nb_components,
                                   [](const AVComponentDescriptor& c) { return c.depth <= 8; }));

  media::Scaler sws(sws_getContext(
      int(w), int(h), AVPixelFormat(frame->format), int(w), int(h), narrow ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGBA64,
      SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr));
  if (!sws) {
    const char* pixel_format = av_get_pix_fmt_name(AVPixelFormat(frame->format));
    *error = "cannot convert the " + name + " picture's colours (" + (pixel_format ? pixel_format : "?") + ")";
    return DecodeStatus::UnknownFormat;
  }
  if (frame->color_range == AVCOL_RANGE_JPEG) {
    int *inv_table = nullptr, *table = nullptr, src_range = 0, dst_range = 0, brightness = 0, contrast = 0,
        saturation = 0;
    if (sws_getColorspaceDetails(sws.get(), &inv_table, &src_range, &table, &dst_range, &brightness, &contrast,
                                 &saturation) >= 0)
      sws_setColorspaceDetails(sws.get(), inv_table, 1, table, dst_range, brightness, contrast, saturation);
  }
  picture->format = name;
  picture->width = w;
  picture->height = h;
  picture->indexed = false;
  uint8_t* out_planes[4] = {nullptr, nullptr, nullptr, nullptr};
  int out_strides[4] = {int(w * (narrow ? 4 : 8)), 0, 0, 0};
  if (narrow) {
    picture->rgba8.assign(size_t(w) * h * 4, 0);
    out_planes[0] = picture->rgba8.data();
  } else {
    picture->rgba.assign(size_t(w) * h * 4, 0);
    out_planes[0] = reinterpret_cast<uint8_t*>(picture->rgba.data());
  }
  sws_scale(sws.get(), frame->data, frame->linesize, 0, int(h), out_planes, out_strides);
  // A format without alpha leaves it at zero in some conversions: such a picture is opaque.
  const bool has_alpha = desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
  const bool palette_alpha = desc && (desc->flags & AV_PIX_FMT_FLAG_PAL);
  if (!has_alpha && !palette_alpha) {
    for (size_t i = 3; i < picture->rgba.size(); i += 4) picture->rgba[i] = 0xFFFF;
    for (size_t i = 3; i < picture->rgba8.size(); i += 4) picture->rgba8[i] = 0xFF;
  }
  // The frame is let go of before the picture is turned, which takes a copy of it.
  const int orientation = format == FileFormat::Jpeg ? Orientation(frame.get()) : 1;
  frame.reset();
  ApplyOrientation(orientation, picture);
  return DecodeStatus::Ok;
}

}  // namespace picture
