// Any bytes as a picture: the PNG reader accepts an indexed picture or refuses, never crashes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/png_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> png(data, data + size);
  authoring::PngHeader header;
  authoring::IndexedImage image;
  std::string error;
  if (authoring::ReadPngHeader(png, &header, &error) == authoring::PngReadStatus::Ok &&
      uint64_t(header.width) * header.height <= 1u << 20)
    authoring::DecodeIndexedPng(png, &image, &error);
  return 0;
}
