// A picture repeated in an H.264 stream without encoding it again: a copy of the encoder's own
// picture whose macroblocks are all skipped (each an exact copy of the one before, since its
// motion is zero and nothing is filtered), numbered where it stands. Every picture after it is
// numbered again to follow on. This holds for streams whose pictures are shown in decoding
// order and keep one reference picture, as x264 makes them without B-frames at one reference.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace exporter {

struct H264Numbering {
  int frame_num_bits = 0;  // the width of each slice's frame_num
};

// Reads the sequence parameter set among the encoder's headers (Annex B); false when there is
// none or when its pictures cannot be repeated so (a picture order of their own, more than one
// reference picture, colour planes coded apart).
bool ReadH264Numbering(const uint8_t* headers, size_t size, H264Numbering* numbering);

// The packet (Annex B) with every slice numbered for the frame_number-th picture since the key
// picture; false when a slice's header cannot be read. *out is empty when the packet is already
// numbered so.
bool RenumberH264(const uint8_t* packet, size_t size, const H264Numbering& numbering, int64_t frame_number,
                  std::vector<uint8_t>* out);

}  // namespace exporter
