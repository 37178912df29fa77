// Shared pieces of the companion's tests: scratch directories, small pictures and manifests,
// and shows written the way other programs might write them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/show_writer.h"
#include "tests/support/temp_dir.h"
#include "authoring/show_builder.h"

namespace tools_test {

using test_support::TempDir;

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteText(const std::string& path, const std::string& text);
// Sorted names of the files in a directory.
std::vector<std::string> Listing(const std::string& dir);

// A picture of fixture id: bands of a few colours that tell it apart from every other id.
authoring::SlidePicture FixturePicture(int id);
// The same picture as an indexed PNG.
std::vector<uint8_t> FixturePng(int id);
// A file that stands in for the player: the marker and a template name field amid filler.
std::vector<uint8_t> FakePlayerTemplate();
// The player the build made, $PICTAVO_BUILD_DIR/player/pictavo-player.
std::string BuiltPlayer();

// The SlideEntry of fixture id, its picture in the smallest form.
authoring::SlideEntry FixtureEntry(int id, double duration = 3.0);
// The 12 bytes behind the marker in a stamped player.
std::vector<uint8_t> StampedNameField(const std::vector<uint8_t>& player);

}  // namespace tools_test
