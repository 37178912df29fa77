// pictavo make from photographs rather than a manifest: the pictures of folders (and pictures
// named one by one) in name order become the slides of a show, and the manifest that says so is
// written beside the show, to be edited and made again.
#pragma once
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tools {

// What pictavo make was given: one manifest, or pictures and folders of them.
struct MakeRequest {
  std::vector<std::string> inputs;
  std::string dir;  // where NAME.exe, NAME and, for pictures, NAME.toml go
  std::optional<std::string> name;
  std::optional<double> duration;     // seconds a slide
  std::optional<std::string> effect;  // an effect's name, "cycle" or "random"
  unsigned threads = 0;               // 0: one per core
};

// The pictures of inputs in order: each folder's picture files (known by their first bytes,
// hidden ones left out) sorted by name with numbers in them compared as numbers, and each file
// given as it stands. skipped counts the files in the folders that are no pictures.
bool CollectPictures(const std::vector<std::string>& inputs, std::vector<std::string>* pictures, size_t* skipped,
                     std::string* error);
// True when a sorts before b: letters without regard to case, runs of digits by their value.
bool NameOrderLess(const std::string& a, const std::string& b);
// The manifest of a show of those pictures, named relative to manifest_dir.
bool PictureManifestText(const MakeRequest& request, const std::vector<std::string>& pictures,
                         const std::string& manifest_dir, std::string* text, std::string* error);

// pictavo make: a manifest when the one input is a file but not a picture, else pictures and
// folders; exit codes as the other commands.
int RunMakeCommand(const MakeRequest& request, const std::string& player, bool force, std::ostream& out,
                   std::ostream& err);

}  // namespace tools
