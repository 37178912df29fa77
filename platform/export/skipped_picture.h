// x264's picture of skipped macroblocks, which repeats the picture before it exactly, found
// with the encoder that gave the stream's headers and proven by decoding it.
#pragma once
#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/export/h264_repeats.h"

namespace exporter {

struct SkippedPicture {
  H264Numbering numbering;
  std::vector<uint8_t> bytes;  // one packet (Annex B), numbered as the key picture; empty: none
};

// Encodes a few pictures with the encoder, which is of no more use after it: empty when none of
// its pictures copies the picture before it exactly, or when its stream cannot take such copies.
SkippedPicture FindSkippedPicture(AVCodecContext* encoder);

}  // namespace exporter
