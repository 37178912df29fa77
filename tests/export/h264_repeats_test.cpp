// The H.264 numbering behind repeated pictures: which sequence parameter sets allow a picture
// to be repeated without the encoder, and slices numbered again where the new number makes or
// removes an escaped 00 00 0x in the header.
#include "platform/export/h264_repeats.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using exporter::H264Numbering;
using exporter::ReadH264Numbering;
using exporter::RenumberH264;
using Bytes = std::vector<uint8_t>;

Bytes Unit(uint8_t header, const Bytes& payload) {
  Bytes unit = {0, 0, 0, 1, header};
  unit.insert(unit.end(), payload.begin(), payload.end());
  return unit;
}

TEST(H264Repeats, OnlyPicturesInDecodingOrderWithOneReferenceRepeat) {
  const Bytes kPictureSet = Unit(0x68, {0xCE, 0x38, 0x80});
  struct Case {
    const char* label;
    Bytes headers;
    bool repeatable;
    int frame_num_bits;
  };
  // After the profile, constraints and level: the set's number, then the fields that matter.
  const Case kCases[] = {
      {"baseline, frame_num of 4 bits", Unit(0x67, {66, 0, 30, 0xDA, 0x40}), true, 4},
      {"baseline, frame_num of 8 bits", Unit(0x67, {66, 0, 30, 0x95, 0xA4}), true, 8},
      {"high 4:2:0, behind a picture set", [&] {
         Bytes b = kPictureSet;
         Bytes s = Unit(0x67, {100, 0, 31, 0xAC, 0xB4, 0x80});
         b.insert(b.end(), s.begin(), s.end());
         return b;
       }(),
       true, 4},
      {"high 4:4:4 lossless, frame_num of 6 bits", Unit(0x67, {244, 0, 31, 0x91, 0xCD, 0xA4}), true, 6},
      {"its own picture order", Unit(0x67, {66, 0, 30, 0xF4, 0x80}), false, 0},
      {"two reference pictures", Unit(0x67, {66, 0, 30, 0xDB, 0x40}), false, 0},
      {"colour planes coded apart", Unit(0x67, {244, 0, 31, 0x93, 0x96, 0x90}), false, 0},
      {"no sequence set", kPictureSet, false, 0},
      {"cut short", Unit(0x67, {66, 0}), false, 0},
  };
  for (const Case& c : kCases) {
    H264Numbering numbering;
    EXPECT_EQ(ReadH264Numbering(c.headers.data(), c.headers.size(), &numbering), c.repeatable) << c.label;
    if (c.repeatable) {
      EXPECT_EQ(numbering.frame_num_bits, c.frame_num_bits) << c.label;
    }
  }
}

// A P slice (first macroblock 0, type 5, picture set 0) numbered 0, 1 or 8 of 4 bits, whose
// header goes on with zero bits and the bytes 00 01: numbered 0 or 8 it holds 00 00 01, escaped.
const Bytes kSlice0 = Unit(0x41, {0x9A, 0x00, 0x00, 0x03, 0x01, 0x80});
const Bytes kSlice1 = Unit(0x41, {0x9A, 0x20, 0x00, 0x01, 0x80});
const Bytes kSlice8 = Unit(0x41, {0x9B, 0x00, 0x00, 0x03, 0x01, 0x80});

TEST(H264Repeats, SlicesAreNumberedAgainAndEscapedAgain) {
  const Bytes kSei = Unit(0x06, {0x05, 0x01, 0x00, 0x80});
  auto joined = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin() + 1, b.end());  // a three-byte start code for the second
    return a;
  };
  struct Case {
    const char* label;
    Bytes packet;
    int64_t number;
    Bytes want;  // empty: unchanged
  };
  const Case kCases[] = {
      {"the escape goes", kSlice0, 1, kSlice1},
      {"an escape comes", kSlice1, 8, kSlice8},
      {"numbered so already", kSlice1, 1, {}},
      {"the number wraps round", kSlice1, 17, {}},
      {"the number wraps round to 0", kSlice8, 16, kSlice0},
      {"the SEI before it stays", joined(kSei, kSlice0), 1, joined(kSei, kSlice1)},
      {"every slice of the picture", joined(kSlice1, kSlice1), 8, joined(kSlice8, kSlice8)},
      {"a key picture stays", Unit(0x65, {0x88, 0x84, 0x00}), 3, {}},
  };
  const H264Numbering kFourBits{4};
  for (const Case& c : kCases) {
    Bytes out = {1, 2, 3};
    ASSERT_TRUE(RenumberH264(c.packet.data(), c.packet.size(), kFourBits, c.number, &out)) << c.label;
    EXPECT_EQ(out, c.want) << c.label;
  }
  Bytes cut = Unit(0x41, {0x9A});
  Bytes out;
  EXPECT_FALSE(RenumberH264(cut.data(), cut.size(), kFourBits, 1, &out)) << "a header cut short";
}

}  // namespace
