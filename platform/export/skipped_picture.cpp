// A picture whose macroblocks are all skipped cannot be asked of x264, so its own are looked
// for: x264 skips every macroblock of a flat picture that repeats (and, when lossless, of any
// picture that repeats). The candidate is decoded after a key picture of noise, which no
// macroblock other than a skipped one (or one coded as nothing but the picture before) keeps:
// a block moved, predicted or given a residual comes out changed.
#include "platform/export/skipped_picture.h"

#include <cstring>
#include <string>

#include "platform/media/media_owners.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace exporter {

namespace {

constexpr int kNoiseBlock = 8;  // rows, and bytes of a row, of one random level

// A flat picture, or one of random levels in blocks of a few pixels: any change to a block
// but a copy of it in place shows, while the encoder and the decoder spend little on it.
media::Frame Picture(const AVCodecContext* e, bool noise) {
  media::Frame frame(av_frame_alloc());
  const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(e->pix_fmt);
  if (!frame || !layout) return nullptr;
  frame->format = e->pix_fmt;
  frame->width = e->width;
  frame->height = e->height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  for (int plane = 0; plane < av_pix_fmt_count_planes(e->pix_fmt); ++plane) {
    bool chroma = (plane == 1 || plane == 2) && !(layout->flags & AV_PIX_FMT_FLAG_RGB);
    int rows = chroma ? AV_CEIL_RSHIFT(e->height, int(layout->log2_chroma_h)) : e->height;
    for (int y = 0; y < rows; ++y) {
      uint8_t* row = frame->data[plane] + y * frame->linesize[plane];
      for (int x = 0; x < frame->linesize[plane]; ++x) {
        uint32_t block = uint32_t(plane * 7919 + y / kNoiseBlock) * 104729u + uint32_t(x / kNoiseBlock);
        row[x] = noise ? uint8_t((block * 2654435761u) >> 24) : 128;
      }
    }
  }
  return frame;
}

// Encodes the picture, as a key picture when asked, and takes its packet at once.
bool Encode(AVCodecContext* e, AVFrame* frame, bool key, int64_t* pts, std::vector<uint8_t>* packet) {
  media::Packet p(av_packet_alloc());
  frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  frame->pts = (*pts)++;
  if (!p || avcodec_send_frame(e, frame) < 0 || avcodec_receive_packet(e, p.get()) < 0) return false;
  packet->assign(p->data, p->data + p->size);
  return true;
}

bool SamePictures(const AVFrame* a, const AVFrame* b) {
  const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(AVPixelFormat(a->format));
  if (!layout || a->format != b->format || a->width != b->width || a->height != b->height) return false;
  for (int plane = 0; plane < layout->nb_components; ++plane) {
    bool chroma = (plane == 1 || plane == 2) && !(layout->flags & AV_PIX_FMT_FLAG_RGB);
    int rows = chroma ? AV_CEIL_RSHIFT(a->height, int(layout->log2_chroma_h)) : a->height;
    int width = chroma ? AV_CEIL_RSHIFT(a->width, int(layout->log2_chroma_w)) : a->width;
    for (int y = 0; y < rows; ++y)
      if (std::memcmp(a->data[plane] + y * a->linesize[plane], b->data[plane] + y * b->linesize[plane],
                      size_t(width)) != 0)
        return false;
  }
  return true;
}

// Decodes the key picture and the candidate after it: true when the second is the first.
bool CopiesThePictureBefore(const AVCodecContext* e, const std::vector<uint8_t>& key,
                            const std::vector<uint8_t>& candidate) {
  const AVCodec* h264 = avcodec_find_decoder(AV_CODEC_ID_H264);
  media::Codec d(h264 ? avcodec_alloc_context3(h264) : nullptr);
  if (!d) return false;
  d->thread_count = 1;
  d->extradata = static_cast<uint8_t*>(av_mallocz(size_t(e->extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!d->extradata) return false;
  std::memcpy(d->extradata, e->extradata, size_t(e->extradata_size));
  d->extradata_size = e->extradata_size;
  if (avcodec_open2(d.get(), h264, nullptr) < 0) return false;
  media::Frame pictures[2] = {media::Frame(av_frame_alloc()), media::Frame(av_frame_alloc())};
  media::Packet p(av_packet_alloc());
  if (!pictures[0] || !pictures[1] || !p) return false;
  size_t got = 0;
  auto take = [&] {
    while (got < 2 && avcodec_receive_frame(d.get(), pictures[got].get()) >= 0) ++got;
  };
  for (const std::vector<uint8_t>* bytes : {&key, &candidate}) {
    if (av_new_packet(p.get(), int(bytes->size())) < 0) return false;
    std::memcpy(p->data, bytes->data(), bytes->size());
    if (avcodec_send_packet(d.get(), p.get()) < 0) return false;
    av_packet_unref(p.get());
    take();
  }
  if (avcodec_send_packet(d.get(), nullptr) < 0) return false;
  take();
  if (got < 2) return false;
  return SamePictures(pictures[0].get(), pictures[1].get());
}

}  // namespace

SkippedPicture FindSkippedPicture(AVCodecContext* e) {
  SkippedPicture found;
  if (!ReadH264Numbering(e->extradata, size_t(e->extradata_size), &found.numbering)) return {};
  media::Frame noise = Picture(e, true), flat = Picture(e, false);
  if (!noise || !flat) return {};
  int64_t pts = 0;
  std::vector<uint8_t> key, candidate, numbered;
  if (!Encode(e, noise.get(), true, &pts, &key)) return {};
  // The flat picture's repeat comes first: x264 skips every block of it, lossless or not.
  for (AVFrame* picture : {flat.get(), noise.get()}) {
    std::vector<uint8_t> ignored;
    if (!Encode(e, picture, true, &pts, &ignored)) return {};
    // A key picture is numbered 0, so the candidate after it is 1 already.
    if (!Encode(e, picture, false, &pts, &candidate)) return {};
    if (!CopiesThePictureBefore(e, key, candidate)) continue;
    if (!RenumberH264(candidate.data(), candidate.size(), found.numbering, 0, &numbered) || numbered.empty())
      return {};
    found.bytes = std::move(numbered);
    return found;
  }
  return {};
}

}  // namespace exporter
