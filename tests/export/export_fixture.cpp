// The reference presenter, the fixture shows and the readers of rendered files.
#include "tests/export/export_fixture.h"

#include <gtest/gtest.h>
#include <spng.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/machine.h"
#include "platform/real6.h"
#include "platform/vga.h"
#include "platform/virtual_host.h"
#include "player/configuration.h"
#include "player/main_sequence.h"

namespace export_test {

// Builds small shows, runs the player or pictavo on them, and reads back what came out. MakeSlide
// derives pixels and palette from the slide's number, and WriteShow numbers the slides from 1 and
// writes the file. PresentedRetraces forks a child that runs the player on the virtual host;
// Capture appends records to a file, which the parent parses once the child has ended. Render runs
// the pictavo tool through the shell, and ReadIndexedPng, FrameNumbers and Probe examine rendered
// files.
std::vector<uint8_t> SlidePixels(int id) {
  std::vector<uint8_t> pixels(kFrameBytes);
  for (int p = 0; p < kFrameBytes; ++p)
    pixels[size_t(p)] = uint8_t(1 + ((p % 320) / 5 + (p / 320) / 7 + id * 41) % 255);
  return pixels;
}

// The remainders keep the levels in the six-bit range 0 to 63; for slide 1, colour 0 becomes 9, 13
// and 68 % 64 = 4.
void SlidePalette(int id, uint8_t levels[768]) {
  for (int c = 0; c < 256; ++c) {
    levels[3 * c] = uint8_t((c + id * 9) % 64);
    levels[3 * c + 1] = uint8_t((c / 4 + id * 13) % 64);
    levels[3 * c + 2] = uint8_t((63 - c / 4 + id * 5) % 64);
  }
}

authoring::SlideEntry MakeSlide(int id, const SlideSetup& setup) {
  authoring::SlideEntry slide;
  slide.name = "S" + std::to_string(id);
  slide.description = "render slide " + std::to_string(id);
  slide.options = setup.options;
  SlidePalette(id, slide.palette);
  std::vector<uint8_t> pixels = SlidePixels(id);
  slide.in_effect = setup.in_effect;
  slide.out_effect = setup.out_effect;
  slide.direct_flag = setup.direct;
  EXPECT_TRUE(Real6FromDouble(setup.duration, &slide.duration));
  slide.block = authoring::EncodeBlock(pixels, std::nullopt);
  if (setup.broken_image) slide.image_offset = 10'000'000;
  return slide;
}

std::string WriteShow(const TempDir& dir, const std::string& name, const std::vector<SlideSetup>& slides) {
  std::vector<authoring::SlideEntry> entries;
  for (size_t i = 0; i < slides.size(); ++i) entries.push_back(MakeSlide(int(i + 1), slides[i]));
  std::string path = dir.Path(name + ".exe"), error;
  EXPECT_TRUE(authoring::WriteFileAtomically(path, authoring::BuildShowFile(entries), 0644, &error)) << error;
  return path;
}

namespace {

FILE* g_capture = nullptr;

// A record is the retrace number, the time, 64000 pixels and 768 DAC levels with nothing between
// them, so PresentedRetraces must read the same fields in the same order and widths. Other video
// modes leave no record.
void Capture(const PresentedFrame& f) {
  if (f.bios_mode != kBiosMode256Colour) return;
  std::fwrite(&f.retrace, sizeof f.retrace, 1, g_capture);
  std::fwrite(&f.time_ns, sizeof f.time_ns, 1, g_capture);
  std::fwrite(f.frame, 1, 64000, g_capture);
  std::fwrite(f.dac, 1, 768, g_capture);
}

// The child ends here, without the exit handlers: it was forked from a process that may run
// other threads, and the leak checker's exit handler would wait for a lock one of them held at
// the fork.
void CaptureEnd(int exit_code) {
  // _exit does not flush stdio buffers, so without this the last records could be missing from the
  // file.
  std::fflush(g_capture);
  std::fflush(stdout);
  ::_exit(exit_code);
}

const HostPresenter kCapture{nullptr, Capture, nullptr, nullptr, nullptr, CaptureEnd};

}  // namespace

std::vector<Retrace> PresentedRetraces(const std::string& show_path, int64_t key_at_ns) {
  TempDir dir;
  std::string capture = dir.Path("capture.bin");
  std::filesystem::copy_file(show_path, dir.Path("REF.exe"));
  // Empties the stdio buffers before the fork; otherwise the child would inherit pending text and
  // its freopen would write it out a second time.
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    // The player's console and its end stay in the child.
    FILE* null = std::freopen("/dev/null", "w", stdout);
    (void)null;
    g_capture = std::fopen(capture.c_str(), "wb");
    if (!g_capture || ::chdir(dir.path.c_str()) != 0) ::_exit(99);
    // A first byte of 11, then REF padded with eight spaces to 11 characters, matching the REF.exe
    // copied above.
    static const uint8_t kField[12] = {11, 'R', 'E', 'F', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    VirtualHostPowerOn(&kCapture, 0);
    OverrideRootNameField(kField);
    MachineScheduleKey(key_at_ns, 0x3920);
    PlayerMain();
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  std::vector<Retrace> out;
  std::ifstream in(capture, std::ios::binary);
  for (;;) {
    Retrace r;
    r.pixels.resize(64000);
    r.dac.resize(768);
    // The normal end of the file shows here, between records; a record cut off later is dropped by
    // the check after the last read.
    if (!in.read(reinterpret_cast<char*>(&r.retrace), sizeof r.retrace)) break;
    in.read(reinterpret_cast<char*>(&r.time_ns), sizeof r.time_ns);
    in.read(reinterpret_cast<char*>(r.pixels.data()), 64000);
    in.read(reinterpret_cast<char*>(r.dac.data()), 768);
    if (!in) break;
    out.push_back(std::move(r));
  }
  return out;
}

RenderRun Render(const TempDir& dir, const std::string& arguments) {
  const char* build = std::getenv("PICTAVO_BUILD_DIR");
  std::string pictavo = std::string(build ? build : ".") + "/tools/pictavo";
  std::string out = dir.Path(".stdout"), err = dir.Path(".stderr");
  // The arguments go into the command unquoted, so the shell splits them. A PICTAVO_EXPORT set
  // around the tests is removed so that it cannot affect the render.
  std::string command = "cd '" + dir.path + "' && env -u PICTAVO_EXPORT '" + pictavo + "' render " + arguments + " >'" +
                        out + "' 2>'" + err + "' </dev/null";
  int status = std::system(command.c_str());
  // The code is -1 when the shell itself did not exit normally.
  RenderRun r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", ""};
  std::ifstream o(out), e(err);
  r.out.assign(std::istreambuf_iterator<char>(o), {});
  r.err.assign(std::istreambuf_iterator<char>(e), {});
  // Tests list the directory after a render, so the two capture files must be gone by then.
  std::remove(out.c_str());
  std::remove(err.c_str());
  return r;
}

// r keeps the first error and later steps run only while it is 0, so one call frees the context
// whatever failed. On failure pixels may already be resized.
bool ReadIndexedPng(const std::string& path, IndexedPicture* picture, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, bytes.data(), bytes.size());
  spng_ihdr ihdr{};
  spng_plte plte{};
  size_t size = 0;
  int r = spng_get_ihdr(ctx, &ihdr);
  if (!r && (ihdr.color_type != SPNG_COLOR_TYPE_INDEXED || ihdr.bit_depth != 8)) r = SPNG_EINTERNAL;
  if (!r) r = spng_get_plte(ctx, &plte);
  if (!r) r = spng_decoded_image_size(ctx, SPNG_FMT_RAW, &size);
  if (!r) {
    picture->pixels.resize(size);
    r = spng_decode_image(ctx, picture->pixels.data(), size, SPNG_FMT_RAW, 0);
  }
  spng_ctx_free(ctx);
  if (r) {
    *error = path + ": " + spng_strerror(r);
    return false;
  }
  picture->width = int(ihdr.width);
  picture->height = int(ihdr.height);
  // Colours that the file's palette lacks stay black: a PLTE of 5 entries fills the first 15 of
  // the 768 bytes.
  picture->palette.assign(768, 0);
  for (uint32_t i = 0; i < plte.n_entries && i < 256; ++i) {
    picture->palette[3 * i] = plte.entries[i].red;
    picture->palette[3 * i + 1] = plte.entries[i].green;
    picture->palette[3 * i + 2] = plte.entries[i].blue;
  }
  return true;
}

std::vector<int64_t> FrameNumbers(const std::string& dir, const std::string& prefix, const std::string& suffix) {
  std::vector<int64_t> numbers;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    // The name must be longer than prefix and suffix together, which leaves at least one character
    // for the number and keeps the two from overlapping.
    if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    numbers.push_back(std::stoll(digits));
  }
  // Directory order is unspecified; sorting by value also puts 9 before 10 when names are not
  // padded.
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

std::map<std::string, std::string> Probe(const std::string& file) {
  std::string command =
      "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
      "stream=codec_name,pix_fmt,width,height,r_frame_rate,display_aspect_ratio,nb_read_frames "
      "-of default=noprint_wrappers=1 '" +
      file + "'";
  std::map<std::string, std::string> fields;
  FILE* p = ::popen(command.c_str(), "r");
  char line[256];
  while (p && std::fgets(line, sizeof line, p)) {
    std::string text = line;
    size_t eq = text.find('=');
    // In "width=640" the = is at 5 and the line end at 9, so the value is the 3 characters 640.
    if (eq != std::string::npos) fields[text.substr(0, eq)] = text.substr(eq + 1, text.find('\n') - eq - 1);
  }
  if (p) ::pclose(p);
  return fields;
}

}  // namespace export_test
