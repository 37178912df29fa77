// FFmpeg writes a staged output through the descriptor it was created with, seeking where a
// muxer goes back (an index, a header it completes at the end), and never opens it by name for
// writing: a name a stop has removed is not made again by a thread still writing.
#pragma once
#include <memory>

extern "C" {
#include <libavformat/avio.h>
}

namespace exporter {

struct DescriptorOutputFree {
  void operator()(AVIOContext* pb) const;
};
using DescriptorOutput = std::unique_ptr<AVIOContext, DescriptorOutputFree>;

// An output over fd, which stays the caller's; null when out of memory.
DescriptorOutput OpenDescriptorOutput(int fd);

// Writes out what is buffered: 0, or the AVERROR of the first write that failed.
int FlushDescriptorOutput(AVIOContext* pb);

}  // namespace exporter
