// Owners of the objects of the media libraries (FFmpeg's libav* and libswscale, libspng), so
// that each is freed once on every path, and FFmpeg's error codes as text. The exporter's
// encoders and the picture importer's decoders both hold their objects through these.
#pragma once
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}
#include <spng.h>

namespace media {

struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
// An output context with its file, closed if it was opened here (a custom one is its owner's).
struct OutputFree {
  void operator()(AVFormatContext* f) const {
    if (f->pb && !(f->flags & AVFMT_FLAG_CUSTOM_IO)) avio_closep(&f->pb);
    avformat_free_context(f);
  }
};
struct PngContextFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

using Codec = std::unique_ptr<AVCodecContext, CodecFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;
using Scaler = std::unique_ptr<SwsContext, ScalerFree>;
using Output = std::unique_ptr<AVFormatContext, OutputFree>;
using PngContext = std::unique_ptr<spng_ctx, PngContextFree>;

// FFmpeg's words for an error code (AVERROR_...).
inline std::string AvErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace media
