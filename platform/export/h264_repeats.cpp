// Reading an H.264 sequence parameter set far enough to know how pictures are numbered, and
// numbering a packet's slices again. A NAL unit's payload escapes every 00 00 0x with an 03;
// the fields are read and written unescaped and the unit is escaped again.
#include "platform/export/h264_repeats.h"

#include <algorithm>

namespace exporter {

namespace {

constexpr int kSliceNal = 1;  // a slice of a picture other than a key picture
constexpr int kSequenceNal = 7;
constexpr int kPictureOrderByDecoding = 2;

// Offsets into the stream the unit was found in, with end exclusive; the unit's first byte is its
// header.
struct Unit {
  size_t start;  // of the payload, after the start code
  size_t end;
};

// The NAL units of an Annex B stream, between their start codes (00 00 01 or 00 00 00 01).
std::vector<Unit> Units(const uint8_t* data, size_t size) {
  std::vector<Unit> units;
  size_t i = 0;
  // The length is tested first, so the three reads stay inside the data.
  auto code_at = [&](size_t k) { return k + 3 <= size && data[k] == 0 && data[k + 1] == 0 && data[k + 2] == 1; };
  while (i < size && !code_at(i)) ++i;
  while (i < size) {
    // Skips the three bytes of the start code.
    size_t start = i + 3, end = start;
    while (end < size && !code_at(end)) ++end;
    // Kept before the trimming below, so that the search goes on exactly at the next start code.
    size_t next = end;
    // The zero before a four-byte start code belongs to it, not to the unit before.
    while (end > start && end < size && data[end - 1] == 0) --end;
    units.push_back({start, end});
    i = next;
  }
  return units;
}

std::vector<uint8_t> Unescape(const uint8_t* data, size_t size) {
  std::vector<uint8_t> raw;
  raw.reserve(size);
  int zeros = 0;
  for (size_t i = 0; i < size; ++i) {
    // After two zeros an 03 is only an escape: 00 00 03 01 is read as 00 00 01. The count starts
    // again, as the 03 separates the zeros on either side.
    if (zeros >= 2 && data[i] == 3) {
      zeros = 0;
      continue;
    }
    raw.push_back(data[i]);
    zeros = data[i] == 0 ? zeros + 1 : 0;
  }
  return raw;
}

void AppendEscaped(const std::vector<uint8_t>& raw, std::vector<uint8_t>* out) {
  int zeros = 0;
  for (uint8_t b : raw) {
    // Without the 03, a payload holding 00 00 01 would be taken for a start code.
    if (zeros >= 2 && b <= 3) {
      out->push_back(3);
      zeros = 0;
    }
    out->push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  // A unit must not end in a zero byte, which a reader would count as part of the next start code.
  if (!raw.empty() && raw.back() == 0) out->push_back(3);
}

// Reads from the most significant bit down. It keeps a reference to the bytes, which must outlive
// it.
class BitReader {
 public:
  explicit BitReader(const std::vector<uint8_t>& raw) : raw_(raw) {}
  bool Bits(int n, uint32_t* value) {
    // A read past the end fails whole: neither the position nor the value changes.
    if (n > 32 || position_ + size_t(n) > raw_.size() * 8) return false;
    uint32_t v = 0;
    for (int k = 0; k < n; ++k, ++position_) v = v << 1 | ((raw_[position_ / 8] >> (7 - position_ % 8)) & 1);
    *value = v;
    return true;
  }
  // An unsigned Exp-Golomb code: n zeros, a one, then n more bits. For 00101, n is 2 and the rest
  // is 1, giving 4 - 1 + 1 = 4.
  bool Ue(uint32_t* value) {
    int zeros = 0;
    uint32_t bit = 0;
    while (Bits(1, &bit) && bit == 0)
      if (++zeros > 31) return false;
    // Still 0 here when the data ran out before a one was found.
    if (bit != 1) return false;
    uint32_t rest = 0;
    if (!Bits(zeros, &rest)) return false;
    *value = (uint32_t(1) << zeros) - 1 + rest;
    return true;
  }
  bool Se() {
    uint32_t ignored;
    return Ue(&ignored);
  }
  bool Skip(int n) {
    uint32_t ignored;
    return Bits(n, &ignored);
  }
  size_t position() const { return position_; }

 private:
  const std::vector<uint8_t>& raw_;
  size_t position_ = 0;
};

// The profiles whose sequence parameter set states the chroma format and the bit depths.
bool HasChromaFormat(uint32_t profile) {
  for (uint32_t p : {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135})
    if (profile == p) return true;
  return false;
}

bool SkipScalingList(BitReader& r, int count) {
  int last = 8, next = 8;
  for (int j = 0; j < count; ++j) {
    // Once next becomes 0 the list holds no more codes, so reading on would consume the fields
    // that follow it.
    if (next != 0) {
      uint32_t code;
      if (!r.Ue(&code)) return false;
      // Codes 1, 2, 3, 4 stand for 1, -1, 2, -2.
      int delta = code & 1 ? int((code + 1) / 2) : -int(code / 2);
      next = (last + delta + 256) % 256;
    }
    last = next == 0 ? last : next;
  }
  return true;
}

bool ReadSequence(const std::vector<uint8_t>& raw, H264Numbering* numbering) {
  BitReader r(raw);
  uint32_t profile = 0, value = 0, chroma_format = 1, separate_planes = 0;
  // Passes the unit's header byte, reads the profile, then passes the constraint flags and level
  // and the set's id.
  if (!r.Skip(8) || !r.Bits(8, &profile) || !r.Skip(16) || !r.Ue(&value)) return false;
  if (HasChromaFormat(profile)) {
    if (!r.Ue(&chroma_format)) return false;
    if (chroma_format == 3 && !r.Bits(1, &separate_planes)) return false;
    uint32_t scaling = 0;
    if (!r.Ue(&value) || !r.Ue(&value) || !r.Skip(1) || !r.Bits(1, &scaling)) return false;
    // Lists 0 to 5 have 16 entries and the later ones 64.
    for (int i = 0; scaling && i < (chroma_format != 3 ? 8 : 12); ++i) {
      uint32_t present = 0;
      if (!r.Bits(1, &present) || (present && !SkipScalingList(r, i < 6 ? 16 : 64))) return false;
    }
  }
  uint32_t frame_num_bits = 0, order = 0, references = 0;
  // With this order type a slice carries no separate picture order count, so the frame number is
  // the only numbering to rewrite.
  if (!r.Ue(&frame_num_bits) || !r.Ue(&order) || order != kPictureOrderByDecoding || !r.Ue(&references))
    return false;
  // Separate planes would put another field before the frame number in each slice, and
  // RenumberH264 does not step over one.
  if (separate_planes || references > 1 || frame_num_bits > 12) return false;
  // The set stores the width less 4, so the result lies between 4 and 16.
  numbering->frame_num_bits = int(frame_num_bits) + 4;
  return true;
}

}  // namespace

bool ReadH264Numbering(const uint8_t* headers, size_t size, H264Numbering* numbering) {
  for (const Unit& u : Units(headers, size))
    if (u.end > u.start && (headers[u.start] & 0x1F) == kSequenceNal)
      return ReadSequence(Unescape(headers + u.start, u.end - u.start), numbering);
  return false;
}

// True with an empty out means that the packet already has the right number and can be used as it
// is.
bool RenumberH264(const uint8_t* packet, size_t size, const H264Numbering& numbering, int64_t frame_number,
                  std::vector<uint8_t>* out) {
  out->clear();
  // The number wraps at the field's width: with 4 bits, frame 18 becomes 2.
  uint32_t want = uint32_t(frame_number & ((int64_t(1) << numbering.frame_num_bits) - 1));
  std::vector<Unit> units = Units(packet, size);
  std::vector<std::vector<uint8_t>> renumbered(units.size());
  bool changed = false;
  for (size_t i = 0; i < units.size(); ++i) {
    const Unit& u = units[i];
    if (u.end <= u.start || (packet[u.start] & 0x1F) != kSliceNal) continue;
    // The header's first bytes hold the field: only they are read before deciding.
    std::vector<uint8_t> head = Unescape(packet + u.start, std::min<size_t>(u.end - u.start, 16));
    BitReader r(head);
    uint32_t ignored = 0, number = 0;
    // The header byte and three codes (first macroblock, slice type, picture parameter set) come
    // before the number. The codes vary in length, so its position has to be found for each slice.
    if (!r.Skip(8) || !r.Ue(&ignored) || !r.Ue(&ignored) || !r.Ue(&ignored)) return false;
    size_t at = r.position();
    if (!r.Bits(numbering.frame_num_bits, &number)) return false;
    if (number == want) continue;
    // Both unescaped copies begin at the unit's first byte, so the bit position found in head
    // holds here too.
    std::vector<uint8_t> raw = Unescape(packet + u.start, u.end - u.start);
    for (int k = 0; k < numbering.frame_num_bits; ++k) {
      size_t bit = at + size_t(k);
      uint8_t mask = uint8_t(0x80 >> (bit % 8));
      // The highest bit goes first. The field keeps its width, so the bits after it do not move.
      bool one = (want >> (numbering.frame_num_bits - 1 - k)) & 1;
      raw[bit / 8] = uint8_t(one ? raw[bit / 8] | mask : raw[bit / 8] & ~mask);
    }
    renumbered[i] = std::move(raw);
    changed = true;
  }
  if (!changed) return true;
  out->reserve(size + 8);
  size_t copied = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    // Units left alone are not copied here; they go along with the next stretch of untouched
    // bytes.
    if (renumbered[i].empty()) continue;
    // This stretch includes the start code of the unit about to be replaced.
    out->insert(out->end(), packet + copied, packet + units[i].start);
    AppendEscaped(renumbered[i], out);
    copied = units[i].end;
  }
  out->insert(out->end(), packet + copied, packet + size);
  return true;
}

}  // namespace exporter
