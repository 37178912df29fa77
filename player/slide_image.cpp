// Slide pictures: one image block read from the root file into WorkBuffer and decoded, stored
// or run-length form, into NextImageBuffer.
#include "player/slide_image.h"

#include <cstdint>

#include "platform/files.h"
#include "platform/pc_memory.h"
#include "platform/run_error.h"
#include "player/configuration.h"
#include "player/image_block.h"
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
  // The pixel that does not fit is the index one past the buffer's end.
  if (!DecodeImageBlockInto(source, n, destination, kImageBufferBytes))
    RangeCheck(int32_t(kImageBufferBytes) + 1, 1, int32_t(kImageBufferBytes));
}
