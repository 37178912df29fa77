// The callbacks of an FFmpeg output over a plain descriptor.
#include "platform/export/descriptor_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "base/write_all.h"

namespace exporter {

namespace {

constexpr int kBufferBytes = 1 << 16;

int DescriptorOf(void* opaque) { return int(reinterpret_cast<intptr_t>(opaque)); }

int ErrorNow() { return AVERROR(errno != 0 ? errno : EIO); }

#if LIBAVFORMAT_VERSION_MAJOR >= 61
int WritePacket(void* opaque, const uint8_t* bytes, int size) {
#else
int WritePacket(void* opaque, uint8_t* bytes, int size) {
#endif
  errno = 0;
  return base::WriteAll(DescriptorOf(opaque), bytes, size_t(size)) ? size : ErrorNow();
}

int64_t Seek(void* opaque, int64_t offset, int whence) {
  int fd = DescriptorOf(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : ErrorNow();
  }
  off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? ErrorNow() : int64_t(at);
}

}  // namespace

void DescriptorOutputFree::operator()(AVIOContext* pb) const {
  if (!pb) return;
  av_freep(&pb->buffer);
  avio_context_free(&pb);
}

DescriptorOutput OpenDescriptorOutput(int fd) {
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
  if (!buffer) return nullptr;
  void* opaque = reinterpret_cast<void*>(intptr_t(fd));
  AVIOContext* pb = avio_alloc_context(buffer, kBufferBytes, 1, opaque, nullptr, WritePacket, Seek);
  if (!pb) av_free(buffer);
  return DescriptorOutput(pb);
}

int FlushDescriptorOutput(AVIOContext* pb) {
  avio_flush(pb);
  return pb->error < 0 ? pb->error : 0;
}

}  // namespace exporter
