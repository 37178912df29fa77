// Slide images: the decoder's two forms and its limits, and LoadSlideImage against root files.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "platform/machine.h"
#include "platform/pc_memory.h"
#include "platform/virtual_host.h"
#include "player/configuration.h"
#include "player/show_file.h"
#include "player/slide_image.h"
#include "tests/player/player_fixture.h"

namespace {

using player_test::Bytes;
using player_test::PlayerTest;
using player_test::Slide;
using player_test::StdoutToStderr;

// Fills the destination before decoding, so bytes the decoder leaves alone can be told from bytes
// it wrote.
constexpr uint8_t kBefore = 0xAA;
constexpr uint32_t kBuffer = 65000;

// Anchored at the start only, so that a caller can append the line ReportWatch prints after the
// error message.
std::string ErrorPattern(int error) {
  char line[80];
  std::snprintf(line, sizeof line, "^Runtime error %03d at [0-9A-F]{4}:[0-9A-F]{4}\\.\n", error);
  return line;
}

Bytes Repeat(size_t n, uint8_t v) { return Bytes(n, v); }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Gradient() {
  Bytes frame(64000);
  // 251 divides neither 256 nor the row length of 320, so data shifted by a row or by 256 bytes
  // does not match: row 1 starts with 320 % 251 = 69, not 0.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i % 251);
  return frame;
}

// Run-length pairs producing exactly the whole 65000-byte buffer: 4 x 64770, then 5 x 230.
Bytes RunsOf65000() {
  // Each pair is a count and a colour. A count goes up to 255, so 254 * 255 = 64770 pixels plus a
  // last run of 230 make 65000, in 255 pairs or 510 bytes.
  Bytes block;
  for (int i = 0; i < 254; ++i) block.insert(block.end(), {255, 4});
  block.insert(block.end(), {230, 5});
  return block;
}

// Decodes into a 65000-byte destination that holds an old picture.
Bytes Decode(const Bytes& block, uint16_t n) {
  // The block must fit in 65000 bytes. Its length is not taken from the vector but passed as n, so
  // a case can give the decoder less than the block holds.
  Bytes source(kBuffer, 0);
  Bytes destination(kBuffer, kBefore);
  std::copy(block.begin(), block.end(), source.begin());
  DecodeImageBlock(source.data(), destination.data(), n);
  return destination;
}

// The bytes produced, then the old picture.
Bytes Expected(const Bytes& produced) {
  // Comparing all 65000 bytes also catches writes behind the last byte that should have been
  // produced.
  Bytes out(kBuffer, kBefore);
  std::copy(produced.begin(), produced.end(), out.begin());
  return out;
}

// A block starting with 0, 1 is stored: the n - 2 bytes after the header are copied, so n = 5
// gives three pixels. Anything else is read as pairs, where a zero count produces nothing and an
// odd last byte is dropped. The pair 0, 1 is a header only at the very start, and with n below 2
// nothing is written.
TEST(DecodeImageBlock, Cases) {
  Bytes frame = Gradient();
  Bytes runs = RunsOf65000();
  struct Case {
    const char* what;
    Bytes block;
    size_t n;
    Bytes produced;
  } cases[] = {
      {"stored", {0, 1, 5, 6, 7}, 5, {5, 6, 7}},
      {"stored full frame", Cat({{0, 1}, frame}), 64002, frame},
      {"stored, n shorter than the data", {0, 1, 5, 6, 7}, 4, {5, 6}},
      {"stored, header only", {0, 1}, 2, {}},
      {"stored, up to the buffer's end", Cat({{0, 1}, Repeat(64998, 3)}), 65000, Repeat(64998, 3)},
      {"run-length", {3, 9, 2, 8}, 4, {9, 9, 9, 8, 8}},
      {"odd length: the last byte is no pair", {3, 9, 2, 8, 7}, 3, {9, 9, 9}},
      {"odd length 5", {3, 9, 2, 8, 7, 7}, 5, {9, 9, 9, 8, 8}},
      {"zero counts anywhere", {0, 5, 2, 7, 0, 9, 1, 8, 0, 0, 0, 0}, 12, {7, 7, 8}},
      {"zero count of colour 1 after the first pair", {1, 3, 0, 1, 1, 4}, 6, {3, 4}},
      {"00 02 is a run-length block", {0, 2, 2, 6}, 4, {6, 6}},
      {"a run across rows", {255, 1, 64, 1, 100, 2}, 6, Cat({Repeat(319, 1), Repeat(100, 2)})},
      {"exactly 65000 bytes", runs, runs.size(), Cat({Repeat(64770, 4), Repeat(230, 5)})},
      {"65000 bytes, then zero counts", Cat({runs, {0, 7, 0, 0}}), runs.size() + 4,
       Cat({Repeat(64770, 4), Repeat(230, 5)})},
      {"0 bytes behind 00 01", {0, 1, 5}, 0, {}},
      {"1 byte behind 00 01", {0, 1, 5}, 1, {}},
      {"1 byte of a run", {9, 9}, 1, {}},
      {"0 bytes of a run", {9, 9}, 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.block, uint16_t(c.n)), Expected(c.produced)) << c.what;
}

TEST(DecodeImageBlock, ShowWriterBlocksGiveBackTheirFrames) {
  Bytes flat(64000, 17);
  Bytes rows(64000);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i / 320);
  // The fixed seed gives the same noise on every run, and the unsigned multiplication wraps by
  // definition.
  Bytes noisy(64000);
  uint32_t x = 12345;
  for (uint8_t& p : noisy) p = uint8_t((x = x * 1103515245 + 12345) >> 16);
  for (const Bytes* frame : {&flat, &rows, &noisy}) {
    for (std::optional<BlockForm> form :
         {std::optional(BlockForm::Stored), std::optional(BlockForm::RunLength), std::optional<BlockForm>()}) {
      Bytes block = authoring::EncodeBlock(*frame, form);
      // A larger block would overrun the source buffer in Decode, and from 65536 bytes on its
      // length would no longer fit the 16-bit argument.
      if (block.size() > kBuffer) continue;  // run-length noise does not fit a show
      // The message shows -1 for the round in which no form is named.
      EXPECT_EQ(Decode(block, uint16_t(block.size())), Expected(*frame)) << (form ? int(*form) : -1);
    }
  }
}

// What a stopped child checks just before its end: the bytes from one buffer it names.
struct Watch {
  // A function instead of a pointer, so the address is looked up when the report runs and not when
  // the watch is set.
  std::function<const uint8_t*()> where;
  Bytes expected;
};
// Global because the end callback receives nothing but the exit code. It is set only inside the
// child processes, so no watch carries over to another case.
Watch g_watch;

// Runs as the machine ends and writes to the error stream, where the death test looks for the
// verdict. Only as many bytes as expected holds are compared.
void ReportWatch(int) {
  if (!g_watch.where) return;
  bool same = std::equal(g_watch.expected.begin(), g_watch.expected.end(), g_watch.where());
  std::fputs(same ? "watched bytes as expected\n" : "watched bytes differ\n", stderr);
}

const HostPresenter kWatcher{nullptr, nullptr, nullptr, nullptr, nullptr, ReportWatch};

TEST(DecodeImageBlockDeath, The65001stByteStopsWithTheBufferFull) {
  Bytes source(kBuffer, 0);
  Bytes destination(kBuffer, kBefore);
  // The runs fill the buffer exactly, so the single pixel of the added pair is number 65001.
  Bytes block = Cat({RunsOf65000(), {1, 6}});
  std::copy(block.begin(), block.end(), source.begin());
  auto child = [&] {
    StdoutToStderr();
    VirtualHostPowerOn(&kWatcher, 0);
    // The watch has to be in place before the decoder runs, since that call does not return. It
    // expects the 65000 pixels ahead of the excess one to have been written already.
    g_watch = {[&] { return destination.data(); }, Cat({Repeat(64770, 4), Repeat(230, 5)})};
    DecodeImageBlock(source.data(), destination.data(), uint16_t(block.size()));
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(201), ErrorPattern(201) + "watched bytes as expected\n$");
  // A single pair far beyond the end stops the same way.
  source[0] = 255;
  source[1] = 8;
  EXPECT_EXIT(
      {
        StdoutToStderr();
        DecodeImageBlock(source.data(), destination.data(), 65000);
      },
      ::testing::ExitedWithCode(201), ErrorPattern(201));
}

using LoadSlideImageTest = PlayerTest;

// After LoadSlideImage this buffer holds the block as it stands in the file, header included, and
// the one below holds the decoded picture.
const uint8_t* Work() { return FarBytes(WorkBuffer); }
const uint8_t* Next() { return FarBytes(NextImageBuffer); }

TEST_F(LoadSlideImageTest, BlocksOfBothFormsLandInTheBuffers) {
  Bytes first = Gradient();
  Bytes third(64000);
  // Gives 22 colours in runs of up to 3000 pixels, which suits the run-length form.
  for (size_t i = 0; i < third.size(); ++i) third[i] = uint8_t(i / 3000);
  // Header and data together are 65000 bytes, the largest image size that is accepted.
  Bytes stored_max = Cat({{0, 1}, Repeat(64998, 9)});
  std::vector<authoring::SlideEntry> slides = {
      Slide(authoring::EncodeStored(first)),
      Slide({100, 2, 0, 0, 0, 0}),  // leaves the rest of the frame as it was
      Slide(authoring::EncodeRunLength(third)),
      Slide(stored_max),
      Slide({}),  // nothing read, nothing changed
  };
  WriteShow(slides);
  Bytes file_before = authoring::BuildShowFile(slides);
  if (!player_test::MakeReadOnly("SHOW.exe")) std::printf("note: the show stays writable for this user\n");
  LoadShow();

  // Slide numbers start at 1, so this loads slides[0]. The order of the loads matters, because
  // slides 2 and 5 are checked against what the load before them left.
  LoadSlideImage(1);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), Next()));
  EXPECT_TRUE(std::equal(slides[0].block.begin(), slides[0].block.end(), Work()));

  LoadSlideImage(2);
  // The block sets 100 pixels to colour 2 and its zero counts add nothing. Pixels 100 to 63999
  // must still be those of slide 1, as the buffer is not cleared between loads.
  Bytes second = first;
  std::fill(second.begin(), second.begin() + 100, 2);
  EXPECT_TRUE(std::equal(second.begin(), second.end(), Next()));

  LoadSlideImage(3);
  EXPECT_TRUE(std::equal(third.begin(), third.end(), Next()));

  LoadSlideImage(4);
  EXPECT_TRUE(std::equal(stored_max.begin(), stored_max.end(), Work()));
  // 64998 pixels are more than a 64000-pixel frame, and the decoder does not cut them off there.
  EXPECT_TRUE(std::all_of(Next(), Next() + 64998, [](uint8_t p) { return p == 9; }));

  Bytes next_before(Next(), Next() + kBuffer);
  LoadSlideImage(5);
  EXPECT_TRUE(std::equal(next_before.begin(), next_before.end(), Next()));

  // Loading must leave the root file byte for byte as it was.
  std::ifstream in("SHOW.exe", std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), file_before);
}

TEST_F(LoadSlideImageTest, FailureTable) {
  // Long enough to back the claimed sizes of 65001 and 65535 with real bytes, so those cases stop
  // at the size check and not at a short read.
  Bytes big(65535, 7);
  // An empty optional leaves the field to the show writer, which fits it to the block; a value
  // replaces it, even where it contradicts the block.
  auto with = [](Bytes block, std::optional<int32_t> offset, std::optional<uint16_t> size) {
    authoring::SlideEntry s = Slide(std::move(block));
    s.image_offset = offset;
    s.image_size = size;
    return s;
  };
  Bytes zeros(kBuffer, 0);  // power-on clears memory, so both buffers start as zeros
  Bytes full = Cat({Repeat(64770, 4), Repeat(230, 5)});
  // Zeros in the work buffer show that nothing was read before the stop. The two short reads watch
  // the other buffer instead, where zeros show that the decoder never ran. The exit code doubles
  // as the runtime error number in the expected message.
  struct Case {
    const char* what;
    authoring::SlideEntry slide;
    int16_t number;
    bool remove_root_file;
    int exit_code;
    const uint8_t* (*watch)();  // the buffer to look at after the stop
    // A reference, so zeros and full must outlive the table.
    const Bytes& expected;
  } cases[] = {
      {"slide 0", with({1, 1}, {}, {}), 0, false, 201, Work, zeros},
      {"slide -1", with({1, 1}, {}, {}), -1, false, 201, Work, zeros},
      {"slide 71", with({1, 1}, {}, {}), 71, false, 201, Work, zeros},
      {"image size 65001, nothing read", with(big, {}, 65001), 1, false, 201, Work, zeros},
      {"image size 65535, nothing read", with(big, {}, 65535), 1, false, 201, Work, zeros},
      {"negative offset", with({1, 1}, -1, {}), 1, false, 201, Work, zeros},
      {"most negative offset", with({1, 1}, INT32_MIN, {}), 1, false, 201, Work, zeros},
      {"block past the end of the file", with({0, 1, 2, 3}, {}, 5), 1, false, 100, Next, zeros},
      {"offset past the end of the file", with({1, 1}, 10000000, {}), 1, false, 100, Next, zeros},
      {"root file gone since the start", with({1, 1}, {}, {}), 1, true, 2, Work, zeros},
      {"slide 0 and the root file gone: the open comes first", with({1, 1}, {}, {}), 0, true, 2, Work, zeros},
      {"more than 65000 pixels", with(Cat({RunsOf65000(), {1, 6}}), {}, {}), 1, false, 201, Next, full},
  };
  for (const Case& c : cases) {
    WriteShow({c.slide});
    auto child = [&] {
      StdoutToStderr();
      VirtualHostPowerOn(&kWatcher, 0);
      g_watch = {c.watch, c.expected};
      LoadShow();
      // LoadShow has to succeed first, so that the missing file is met by LoadSlideImage, which
      // opens it again. The deletion is real for the parent too, and WriteShow puts the file back
      // for the next case.
      if (c.remove_root_file) std::filesystem::remove("SHOW.exe");
      LoadSlideImage(c.number);
    };
    // Cutting the first character removes the caret, which would be out of place behind the line
    // break. The message must therefore begin on a new line, and the verdict on the watched bytes
    // must come last.
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(c.exit_code),
                "\n" + ErrorPattern(c.exit_code).substr(1) + "watched bytes as expected\n$")
        << c.what;
  }
}

}  // namespace
