// Any bytes as a show file: inspecting, listing, extracting and lettering it must never read or
// write outside its buffers, whatever the records claim.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "inspect/contact_sheet.h"
#include "inspect/info_listing.h"
#include "authoring/show_builder.h"
#include "inspect/show_extract.h"
#include "inspect/show_reader.h"

namespace {
constexpr size_t kTableOffset = 25000;
}

// The fuzzer's bytes start at the count byte; the 25000 bytes before it never matter.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(kTableOffset + size, 0);
  if (size > 0) std::memcpy(file.data() + kTableOffset, data, size);
  inspect::ShowInspection inspection = inspect::InspectShow(file);
  for (const inspect::SlideInfo& slide : inspection.slides)
    if (!slide.has_problem) inspect::DecodeSlide(file, slide);
  inspect::InfoTable("fuzz.exe", file);
  inspect::InfoJson("fuzz.exe", file);
  inspect::ExtractedShow extracted;
  std::string error;
  inspect::ExtractShow(file, "FUZZ", &extracted, &error);
  if (inspection.slides.size() <= 4) inspect::RenderContactSheet(file, "fuzz");
  return 0;
}
