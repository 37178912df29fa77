// The thumbnail shows the screen as a monitor shows it, at 4:3: the 320 x 200 pixels are spread
// over width x height by area, so a large thumbnail keeps the pixels crisp and a small one
// averages them in true colour, as the contact sheet does.
#include "tools/thumbnail_command.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>

#include "platform/vga.h"
#include "platform/vga_sizes.h"
#include "tools/commands.h"
#include "tools/messages.h"
#include "tools/output_files.h"
#include "authoring/png_io.h"
#include "inspect/show_reader.h"

namespace tools {

using namespace authoring;
using namespace inspect;

namespace {

// Overlap of output cell i (of n over a source of length m) with source cell j, in units of
// 1/n of a source cell; the weights of one output cell add up to m.
uint32_t Overlap(int i, int n, int j, int m) {
  const int64_t lo = std::max(int64_t(i) * m, int64_t(j) * n), hi = std::min(int64_t(i + 1) * m, int64_t(j + 1) * n);
  return hi > lo ? uint32_t(hi - lo) : 0;
}

}  // namespace

std::vector<uint8_t> ScaledSlide(const std::vector<uint8_t>& frame, const uint8_t* dac_levels, int width, int height) {
  // The screen in 8-bit colour, then its rows spread across, then the columns down.
  std::vector<uint32_t> rgb(size_t(kFrameWidth) * kFrameHeight * 3);
  for (size_t p = 0; p < size_t(kFrameWidth) * kFrameHeight; ++p)
    for (int c = 0; c < 3; ++c) rgb[3 * p + size_t(c)] = DacLevelTo8Bit(dac_levels[3 * frame[p] + size_t(c)] & 0x3F);
  std::vector<uint32_t> across(size_t(width) * kFrameHeight * 3, 0);
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < width; ++x) {
      const int first = int(int64_t(x) * kFrameWidth / width), last = int((int64_t(x + 1) * kFrameWidth - 1) / width);
      for (int sx = first; sx <= last; ++sx) {
        const uint32_t w = Overlap(x, width, sx, kFrameWidth);
        for (int c = 0; c < 3; ++c)
          across[(size_t(y) * width + size_t(x)) * 3 + size_t(c)] +=
              w * rgb[(size_t(y) * kFrameWidth + size_t(sx)) * 3 + size_t(c)];
      }
    }
  const uint32_t total = uint32_t(kFrameWidth) * kFrameHeight;
  std::vector<uint8_t> out(size_t(width) * size_t(height) * 3);
  for (int y = 0; y < height; ++y) {
    const int first = int(int64_t(y) * kFrameHeight / height), last = int((int64_t(y + 1) * kFrameHeight - 1) / height);
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        uint32_t sum = 0;
        for (int sy = first; sy <= last; ++sy)
          sum += Overlap(y, height, sy, kFrameHeight) * across[(size_t(sy) * width + size_t(x)) * 3 + size_t(c)];
        out[(size_t(y) * width + size_t(x)) * 3 + size_t(c)] = uint8_t((sum + total / 2) / total);
      }
  }
  return out;
}

Command AddThumbnailCommand(CLI::App& app) {
  auto request = std::make_shared<ThumbnailRequest>();
  CLI::App* command = app.add_subcommand("thumbnail", "Draw a show's first slide as a PNG thumbnail at 4:3");
  command->add_option("SHOW", request->show, "The show file")->required();
  AddOutputArgument(command, "OUT", &request->output, "The PNG to write");
  command
      ->add_option("-s,--size", request->size,
                   "The thumbnail's longest side in pixels (default " + std::to_string(kDefaultThumbnailSize) + ")")
      ->type_name("N")
      ->check(WholeNumber())
      ->check(CLI::Range(1, kLargestThumbnailSize));
  AddForceFlag(command, &request->force);
  command->footer(
      "A file that is no show, or a show whose first slide cannot be drawn, gives no thumbnail:\n"
      "exit code 1 and nothing written. File managers run this command through\n"
      "share/thumbnailers/pictavo.thumbnailer.");
  return {command, [request] { return RunThumbnail(*request, std::cerr); }, nullptr};
}

int RunThumbnail(const ThumbnailRequest& request, std::ostream& err) {
  std::vector<uint8_t> bytes;
  if (!ReadShowInput(request.show, &bytes, err)) return kExitBadInput;
  ShowInspection show = InspectShow(bytes);
  if (show.slides.empty() || show.slides[0].has_problem) {
    Say(err, "pictavo: ", request.show,
        ": no thumbnail: ", show.slides.empty() ? "the show has no slides" : "its first slide cannot be drawn");
    return kExitBadInput;
  }
  if (OutputIsInput(request.output, {request.show}, err)) return kExitBadInput;
  const int width = request.size, height = std::max(1, (request.size * 3 + 2) / 4);
  const SlideInfo& first = show.slides[0];
  std::vector<uint8_t> rgb = ScaledSlide(DecodeSlide(bytes, first), first.record.Palette.levels, width, height);
  std::vector<uint8_t> png;
  std::string error;
  if (!EncodeRgbPng(uint32_t(width), uint32_t(height), rgb, &png, &error)) {
    Say(err, "pictavo: ", request.output, ": ", error);
    return kExitBadInput;
  }
  return WriteOutput(request.output, png, request.force, err) ? kExitOk : kExitBadInput;
}

}  // namespace tools
