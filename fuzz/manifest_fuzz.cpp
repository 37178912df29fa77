// Any text as a manifest: parsing must end with a manifest or an error, never a crash, however
// deep the text nests.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "authoring/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  authoring::Manifest manifest;
  std::string error;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (authoring::ParseManifest(text, "fuzz.toml", &manifest, &error)) authoring::FormatManifest(manifest);
  return 0;
}
