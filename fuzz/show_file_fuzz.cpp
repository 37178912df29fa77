// Any bytes as a show file: inspecting, listing, extracting and lettering it must never read or
// write outside its buffers, whatever the records claim.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tools/contact_sheet.h"
#include "tools/info_listing.h"
#include "tools/show_builder.h"
#include "tools/show_extract.h"
#include "tools/show_reader.h"

namespace {
constexpr size_t kTableOffset = 25000;
}

// The fuzzer's bytes start at the count byte; the 25000 bytes before it never matter.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(kTableOffset + size, 0);
  if (size > 0) std::memcpy(file.data() + kTableOffset, data, size);
  tools::ShowInspection inspection = tools::InspectShow(file);
  for (const tools::SlideInfo& slide : inspection.slides)
    if (!slide.has_problem) tools::DecodeSlide(file, slide);
  tools::InfoTable("fuzz.exe", file);
  tools::InfoJson("fuzz.exe", file);
  tools::ExtractedShow extracted;
  std::string error;
  tools::ExtractShow(file, "FUZZ", &extracted, &error);
  if (inspection.slides.size() <= 4) tools::RenderContactSheet(file, "fuzz");
  return 0;
}
