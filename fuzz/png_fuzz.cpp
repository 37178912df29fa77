// Any bytes as a picture: the PNG reader accepts an indexed picture or refuses, never crashes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/png_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> png(data, data + size);
  tools::PngHeader header;
  tools::IndexedImage image;
  std::string error;
  if (tools::ReadPngHeader(png, &header, &error) == tools::PngReadStatus::Ok &&
      uint64_t(header.width) * header.height <= 1u << 20)
    tools::DecodeIndexedPng(png, &image, &error);
  return 0;
}
