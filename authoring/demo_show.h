// The demo show GALVORN: thirteen slides drawn by code, using every effect, both kinds of
// change, the F option and both block forms.
#pragma once
#include <string>
#include <vector>

#include "authoring/manifest.h"
#include "authoring/show_builder.h"

namespace authoring {

inline constexpr char kDemoName[] = "GALVORN";

// The demo as a manifest and the pictures it names.
struct DemoShow {
  Manifest manifest;
  std::vector<std::pair<std::string, SlidePicture>> pictures;
};

DemoShow MakeDemoShow();
// The demo's show file, built through the same path as a manifest's.
bool BuildDemoShowFile(std::vector<uint8_t>* show, std::string* error);

}  // namespace authoring
