// JPEG, GIF, BMP and WebP through FFmpeg's image decoders, the whole file as one packet. Any
// error or warning the decoder reports while it works counts as damage: FFmpeg conceals many
// faults (a JPEG cut short is filled with grey), and a slide should not show them.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}
#include <turbojpeg.h>

#include "platform/media/media_owners.h"
#include "tools/picture/picture.h"
#include "tools/picture/picture_formats.h"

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
  while (!g_complaint->empty() && (g_complaint->back() == '\n' || g_complaint->back() == ' ')) g_complaint->pop_back();
  if (g_complaint->empty()) *g_complaint = "damaged data";
}

struct ComplaintScope {
  explicit ComplaintScope(std::string* sink) {
    g_complaint = sink;
    av_log_set_callback(CollectComplaints);
  }
  ~ComplaintScope() {
    av_log_set_callback(av_log_default_callback);
    g_complaint = nullptr;
  }
};

using media::AvErrorText;

// FFmpeg's JPEG decoder can decode at 1/2, 1/4 or 1/8 of the size; a large photo is decoded
// at the smallest of those that still leaves twice the screen's resolution to filter down.
int JpegReduction(const std::vector<uint8_t>& jpeg) {
  tjhandle tj = tjInitDecompress();
  if (!tj) return 0;
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  int rc = tjDecompressHeader3(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &width, &height,
                               &subsampling, &colourspace);
  tjDestroy(tj);
  if (rc != 0) return 0;
  int longer = std::max(width, height), shorter = std::min(width, height);
  int reduction = 0;
  while (reduction < 3 && (longer >> (reduction + 1)) >= 2 * kFrameWidth &&
         (shorter >> (reduction + 1)) >= 2 * 240)
    ++reduction;
  return reduction;
}

// EXIF orientation 1..8, as FFmpeg's JPEG decoder hands it over in the frame's metadata.
int Orientation(const AVFrame* frame) {
  const AVDictionaryEntry* entry = av_dict_get(frame->metadata, "Orientation", nullptr, 0);
  if (!entry) return 1;
  int value = std::atoi(entry->value);
  return value >= 1 && value <= 8 ? value : 1;
}

// Turns the picture upright: orientation o says where the stored rows stand on the camera.
void ApplyOrientation(int o, DecodedPicture* picture) {
  if (o == 1) return;
  const uint32_t w = picture->width, h = picture->height;
  const bool swap = o >= 5;
  const uint32_t out_w = swap ? h : w, out_h = swap ? w : h;
  std::vector<uint16_t> out(picture->rgba.size());
  for (uint32_t y = 0; y < out_h; ++y)
    for (uint32_t x = 0; x < out_w; ++x) {
      uint32_t sx = 0, sy = 0;
      switch (o) {
        case 2: sx = w - 1 - x; sy = y; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sx = x; sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        case 8: sx = w - 1 - y; sy = x; break;
      }
      std::memcpy(&out[(size_t(y) * out_w + x) * 4], &picture->rgba[(size_t(sy) * w + sx) * 4], 8);
    }
  picture->rgba = std::move(out);
  picture->width = out_w;
  picture->height = out_h;
}

}  // namespace

DecodeStatus DecodeWithFfmpeg(const std::vector<uint8_t>& bytes, FileFormat format, DecodedPicture* picture,
                              std::string* error) {
  AVCodecID id = format == FileFormat::Jpeg ? AV_CODEC_ID_MJPEG
               : format == FileFormat::Gif  ? AV_CODEC_ID_GIF
               : format == FileFormat::Bmp  ? AV_CODEC_ID_BMP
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
  if (!ctx || !frame || !packet || av_new_packet(packet.get(), int(bytes.size())) != 0) {
    *error = "out of memory";
    return DecodeStatus::Damaged;
  }
  std::memcpy(packet->data, bytes.data(), bytes.size());
  ctx->thread_count = 1;
  ctx->err_recognition = AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_EXPLODE;
  if (format == FileFormat::Jpeg) ctx->lowres = std::min(JpegReduction(bytes), int(codec->max_lowres));
  int rc = avcodec_open2(ctx.get(), codec, nullptr);
  if (rc < 0) return damaged(AvErrorText(rc));
  rc = avcodec_send_packet(ctx.get(), packet.get());
  if (rc >= 0) rc = avcodec_send_packet(ctx.get(), nullptr);
  if (rc >= 0 || rc == AVERROR_EOF) rc = avcodec_receive_frame(ctx.get(), frame.get());
  if (rc < 0) return damaged(complaint.empty() ? AvErrorText(rc) : complaint);
  if (!complaint.empty()) return damaged(complaint);
  if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT)) return damaged("damaged image data");
  const uint32_t w = uint32_t(frame->width), h = uint32_t(frame->height);
  if (w == 0 || h == 0) return damaged("no picture in it");
  if (w > kLongestPictureSide || h > kLongestPictureSide || uint64_t(w) * h > kLargestPicturePixels) {
    *error = "the picture is " + std::to_string(w) + " x " + std::to_string(h) + " pixels, more than the " +
             std::to_string(kLargestPicturePixels) + " pictavo takes";
    return DecodeStatus::TooLarge;
  }

  media::Scaler sws(
      sws_getContext(int(w), int(h), AVPixelFormat(frame->format), int(w), int(h), AV_PIX_FMT_RGBA64,
                     SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP, nullptr, nullptr,
                     nullptr));
  if (!sws) {
    *error = "cannot convert the " + name + " picture's colours (" +
             std::string(av_get_pix_fmt_name(AVPixelFormat(frame->format))  ? av_get_pix_fmt_name(AVPixelFormat(frame->format)) : "?") + ")";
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
  picture->rgba.assign(size_t(w) * h * 4, 0);
  uint8_t* out_planes[4] = {reinterpret_cast<uint8_t*>(picture->rgba.data()), nullptr, nullptr, nullptr};
  int out_strides[4] = {int(w * 8), 0, 0, 0};
  sws_scale(sws.get(), frame->data, frame->linesize, 0, int(h), out_planes, out_strides);
  // A format without alpha leaves it at zero in some conversions: such a picture is opaque.
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
  bool has_alpha = desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
  bool palette_alpha = desc && (desc->flags & AV_PIX_FMT_FLAG_PAL);
  if (!has_alpha && !palette_alpha)
    for (size_t i = 3; i < picture->rgba.size(); i += 4) picture->rgba[i] = 0xFFFF;
  if (format == FileFormat::Jpeg) ApplyOrientation(Orientation(frame.get()), picture);
  return DecodeStatus::Ok;
}

}  // namespace picture
