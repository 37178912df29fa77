// Slide pictures: one image block read from the root file into WorkBuffer and decoded, stored
// or run-length form, into NextImageBuffer.
#include "player/slide_image.h"

#include <cstdint>

#include "platform/files.h"
#include "platform/heap.h"
#include "platform/run_error.h"
#include "player/configuration.h"
#include "player/show_file.h"

void LoadSlideImage(int16_t slide) {
  DosFile file;
  FileOpen(&file, RootFileNameCString());
  IoCheck();
  RangeCheck(slide, 1, kMaxSlides);
  const SlideRecord& record = SlideTable[slide - 1];
  int32_t offset = SlideImageOffset(record);
  uint16_t size = SlideImageSize(record);
  // Records outside the format stop here, before a seek or a read that could not be honest.
  RangeCheck(offset, 0, INT32_MAX);
  RangeCheck(size, 0, int32_t(kImageBufferBytes));
  FileSeek(&file, offset);
  IoCheck();
  FileBlockRead(&file, FarBytes(WorkBuffer), size);
  IoCheck();
  DecodeImageBlock(FarBytes(WorkBuffer), FarBytes(NextImageBuffer), size);
  FileClose(&file);
  IoCheck();
}

void DecodeImageBlock(const uint8_t* source, uint8_t* destination, uint16_t n) {
  RangeCheck(n, 0, int32_t(kImageBufferBytes));
  if (n < 2) return;
  if (source[0] == 0x00 && source[1] == 0x01) {
    CopyBytes(source + 2, destination, n - 2u);
    return;
  }
  uint32_t p = 0;
  for (uint32_t j = 0; j < n / 2u; ++j) {
    uint32_t count = source[2 * j];
    uint8_t colour = source[2 * j + 1];
    if (p + count > kImageBufferBytes) {
      // The buffer is filled to its end before the pixel that does not fit stops the program.
      FillBytes(destination + p, kImageBufferBytes - p, colour);
      RangeCheck(int32_t(kImageBufferBytes) + 1, 1, int32_t(kImageBufferBytes));
    }
    FillBytes(destination + p, count, colour);
    p += count;
  }
}
