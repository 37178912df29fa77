// From a show file back to a manifest and its pictures, which make rebuilds byte for byte.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/manifest.h"

namespace inspect {

struct ExtractedFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

struct ExtractedShow {
  authoring::Manifest manifest;
  std::vector<ExtractedFile> files;  // show.toml is not among them
  std::vector<std::string> notes;
};

// Refuses a show the player could not play; fallback_name names the show when the file holds
// no name field. Checks that the manifest rebuilds the records and blocks byte for byte.
bool ExtractShow(const std::vector<uint8_t>& show, const std::string& fallback_name, ExtractedShow* out,
                 std::string* error);
// True when the two files hold the same slide count, records and blocks.
bool SameRecordsAndBlocks(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, std::string* difference);

}  // namespace inspect
