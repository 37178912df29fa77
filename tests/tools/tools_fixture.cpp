// Fixture pictures are built from bands so that each id differs from every other in pixels and
// colours, and each compresses to a small run-length block.
#include "tests/tools/tools_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/vga.h"
#include "authoring/png_io.h"

namespace fs = std::filesystem;

namespace tools_test {

// Supplies the tools' tests with byte-level file access and with made-up pictures, slides and
// players whose content follows from a small id. FixturePicture is the source: FixturePng and
// FixtureEntry wrap the same pixels and palette as a PNG and as a show slide. FakePlayerTemplate
// lays out a name field behind a marker, and StampedNameField finds such a field again in a
// player's bytes.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, not an error.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void WriteText(const std::string& path, const std::string& text) {
  WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

authoring::SlidePicture FixturePicture(int id) {
  authoring::SlidePicture p;
  p.pixels.resize(kFrameBytes);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      p.pixels[size_t(y) * 320 + size_t(x)] = uint8_t((id * 7 + x / (8 + id) + y / 20) % 16);
  for (int c = 0; c < 256; ++c) {
    // Palette components are kept below 64, the range of a VGA palette's 6 bits.
    p.palette[3 * c] = uint8_t((c * 4 + id * 3) % 64);
    p.palette[3 * c + 1] = uint8_t((c * 9 + id * 11) % 64);
    p.palette[3 * c + 2] = uint8_t((c * 13 + id * 5) % 64);
  }
  return p;
}

std::vector<uint8_t> FixturePng(int id) {
  authoring::SlidePicture p = FixturePicture(id);
  std::vector<uint8_t> png;
  std::string error;
  EXPECT_TRUE(authoring::EncodeIndexedPng(authoring::ImageOfFrame(p.pixels.data(), p.palette), &png, &error)) << error;
  return png;
}

std::vector<uint8_t> FakePlayerTemplate() {
  std::vector<uint8_t> bytes(3000, 0x90);
  const char marker[] = "PICTAVO-NAME";
  // Copies 12 characters, without the terminating zero. The field follows at 1234 + 12 = 1246: a
  // length byte of 11, then 11 letters.
  std::memcpy(bytes.data() + 1234, marker, 12);
  bytes[1246] = 11;
  std::memset(bytes.data() + 1247, 'Z', 11);
  return bytes;
}

std::string BuiltPlayer() {
  const char* build = std::getenv("PICTAVO_BUILD_DIR");
  return std::string(build ? build : ".") + "/player/pictavo-player";
}

authoring::SlideEntry FixtureEntry(int id, double duration) {
  authoring::SlidePicture p = FixturePicture(id);
  authoring::SlideEntry entry;
  entry.name = "S" + std::to_string(id);
  entry.description = "fixture " + std::to_string(id);
  std::memcpy(entry.palette, p.palette, kDacBytes);
  Real6FromDouble(duration, &entry.duration);
  entry.block = authoring::EncodeSmallestBlock(p.pixels);
  return entry;
}

std::vector<uint8_t> StampedNameField(const std::vector<uint8_t>& player) {
  const char marker[] = "PICTAVO-NAME";
  auto at = std::search(player.begin(), player.end(), marker, marker + 12);
  // Needs 24 bytes from the marker on, 12 for the marker and 12 for the field; without them the
  // result is empty.
  if (at == player.end() || player.end() - at < 24) return {};
  return std::vector<uint8_t>(at + 12, at + 24);
}

}  // namespace tools_test
