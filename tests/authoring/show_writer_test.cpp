// The show writer: block encodings, the file layout the player reads, name fields and stamping.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "authoring/show_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The empty braces make the end-of-stream iterator, so the whole file is taken, zero bytes
  // included.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The marker's 12 characters without the string's terminating NUL, which is not part of what
// stands in a player.
Bytes Marker() { return Bytes(kNameFieldMarker, kNameFieldMarker + 12); }

// Gives each test its own directory. The aliases further down reuse it under other names, because
// TEST_F takes the suite's name from the fixture.
class TempDir : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // The names come in whatever order the directory iterator gives, so callers compare only their
  // number.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename());
    return names;
  }
  // Must stay declared before dir_, whose initializer reads tmp_.path; members are initialized in
  // the order of their declaration.
  test_support::TempDir tmp_{"writer"};
  std::string dir_ = tmp_.path;
};

// Every expected block ends in two zero pairs, even that of an empty picture. A count is one byte,
// so 256 equal pixels split into 255 and 1. Because a run's count is never 0, a picture that
// starts with colour 1 begins 02 01 here and cannot be mistaken for the stored mark 00 01.
TEST(EncodeRunLength, PairsOfAtMost255AndTheClosingPairs) {
  struct Case {
    const char* what;
    Bytes pixels;
    Bytes block;
  } cases[] = {
      {"empty", {}, {0, 0, 0, 0}},
      {"one pixel", {7}, {1, 7, 0, 0, 0, 0}},
      {"alternating", {1, 2, 1}, {1, 1, 1, 2, 1, 1, 0, 0, 0, 0}},
      {"255 in one pair", Bytes(255, 9), {255, 9, 0, 0, 0, 0}},
      {"256 in two pairs", Bytes(256, 9), {255, 9, 1, 9, 0, 0, 0, 0}},
      {"colour 1 first, never read as stored", {1, 1}, {2, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(authoring::EncodeRunLength(c.pixels), c.block) << c.what;
}

TEST(EncodeBlock, FormsAndTheSmallestChoice) {
  Bytes flat(64000, 3);
  Bytes noisy(64000);
  // Neighbouring pixels differ by 7 modulo 256, so no run is longer than one pixel. Run-length
  // form would take 64000 * 2 + 4 = 128004 bytes against 64002 stored, which makes stored the
  // smallest choice below.
  for (size_t i = 0; i < noisy.size(); ++i) noisy[i] = uint8_t(i * 7);

  Bytes stored = authoring::EncodeBlock(noisy, BlockForm::Stored);
  ASSERT_EQ(stored.size(), 64002u);
  EXPECT_EQ(stored[0], 0);
  EXPECT_EQ(stored[1], 1);
  EXPECT_TRUE(std::equal(noisy.begin(), noisy.end(), stored.begin() + 2));

  EXPECT_EQ(authoring::EncodeSmallestBlock(flat), authoring::EncodeRunLength(flat));
  EXPECT_EQ(authoring::EncodeSmallestBlock(noisy), stored);
  // 250 full runs cover 63750 of the 64000 pixels and a 251st takes the last 250, so there are 251
  // pairs of two bytes and the four closing zeros.
  EXPECT_EQ(authoring::EncodeBlock(flat, BlockForm::RunLength).size(), 251u * 2 + 4);
}

// Entry a goes through the ordinary conversions, with texts too long for their fields; b and c
// replace derived values with ones that contradict their blocks. Checking raw offsets instead of
// SlideRecord members ties the writer to the bytes in the file, not to a struct that both sides
// share.
TEST(BuildShowFile, TableAt25000AndRecordsInTheFileLayout) {
  authoring::SlideEntry a;
  a.name = "FIRST";
  a.description = "a description longer than 25 characters";
  a.options = "FXABCDEF";
  a.palette[0] = 63;
  a.palette[767] = 21;
  a.in_effect = -2;
  a.out_effect = 7;
  a.direct_flag = 1;
  ASSERT_TRUE(Real6FromDouble(3.0, &a.duration));
  a.block = {10, 20, 30};
  authoring::SlideEntry b;
  b.block = {40, 50};
  // The block has two bytes; the stated size changes only the record, and the file still holds
  // just those two.
  b.image_size = 60000;
  authoring::SlideEntry c;
  c.block = {60};
  c.image_offset = -5;
  c.options = "F";
  // The length byte 9 is above the field's capacity of 5, which a text could not produce, since
  // texts are cut. SlideHasOption has to cope with such a field.
  c.options_field = std::array<uint8_t, 6>{9, 'X', 'F', 1, 2, 3};

  Bytes file = authoring::BuildShowFile({a, b, c});
  // The blocks start behind the count byte and three records, at 25001 + 2505 = 27506; the three
  // blocks add 3 + 2 + 1 bytes.
  const size_t first_block = 25001 + 3 * 835;
  ASSERT_EQ(file.size(), first_block + 6);
  EXPECT_TRUE(std::all_of(file.begin(), file.begin() + 25000, [](uint8_t x) { return x == 0; }));
  EXPECT_EQ(file[25000], 3);

  const uint8_t* r1 = &file[25001];
  EXPECT_EQ(r1[0], 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r1 + 1), 5), "FIRST");
  EXPECT_EQ(r1[10], 25) << "description cut to its capacity";
  EXPECT_EQ(ReadLe32(r1 + 36), first_block);
  EXPECT_EQ(ReadLe16(r1 + 40), 19);
  EXPECT_EQ(ReadLe16(r1 + 42), 3);
  EXPECT_EQ(r1[48], 63);
  EXPECT_EQ(r1[48 + 767], 21);
  // The effect is signed, so -2 is stored as its two's complement, 0xFFFE.
  EXPECT_EQ(ReadLe16(r1 + 816), 0xFFFE);
  EXPECT_EQ(ReadLe16(r1 + 818), 7);
  EXPECT_EQ(r1[820], 1);
  // Real6 keeps the exponent in the first byte with a bias of 129, so 0x82 means 2^1. The 0x40 in
  // the last byte adds one half to the implied leading 1, and 1.5 * 2 = 3.
  EXPECT_EQ(Bytes(r1 + 821, r1 + 827), (Bytes{0x82, 0, 0, 0, 0, 0x40}));
  EXPECT_EQ(r1[829], 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r1 + 830), 5), "FXABC");
  EXPECT_EQ(Bytes(file.begin() + first_block, file.begin() + first_block + 3), a.block);

  const uint8_t* r2 = r1 + 835;
  EXPECT_EQ(ReadLe32(r2 + 36), first_block + 3);
  EXPECT_EQ(ReadLe16(r2 + 42), 60000) << "an override replaces the block's size";
  const uint8_t* r3 = r2 + 835;
  EXPECT_EQ(int32_t(ReadLe32(r3 + 36)), -5);
  EXPECT_EQ(ReadLe16(r3 + 42), 1);
  EXPECT_EQ(Bytes(r3 + 829, r3 + 835), (Bytes{9, 'X', 'F', 1, 2, 3})) << "raw option bytes replace the text";
  // The false offset of -5 does not move c's block, which still follows b's as the last byte of
  // the file.
  EXPECT_EQ(file.back(), 60);

  // The second argument replaces the count byte without adding records; 71 is one more than
  // kMaxSlides.
  EXPECT_EQ(authoring::BuildShowFile({a}, uint8_t(71))[25000], 71);
  EXPECT_EQ(authoring::BuildShowFile({}).size(), 25001u);
}

// An accepted name is padded with blanks to 11 characters under a length byte of 11;
// NameFieldTextLength later drops the trailing blanks but keeps leading ones. The template prefix
// is compared with its case, so zzzshow passes and ZZZSHOW does not, while ZZ is too short to
// match.
TEST(MakeNameField, AcceptedAndRefusedNames) {
  struct Case {
    std::string name;
    bool ok;
    const char* field_text;  // the 11 characters when accepted
  } cases[] = {
      {"GALVORN", true, "GALVORN    "},
      {"ABCDEFGHIJK", true, "ABCDEFGHIJK"},
      {" A B", true, " A B       "},
      {"ZZ", true, "ZZ         "},
      {"zzzshow", true, "zzzshow    "},
      {"ABCDEFGHIJKL", false, nullptr},
      {"ZZZ", false, nullptr},
      {"ZZZSHOW", false, nullptr},
      {"a/b", false, nullptr},
      {"a\\b", false, nullptr},
      {"", false, nullptr},
      {"   ", false, nullptr},
      {std::string("A\0B", 3), false, nullptr},
  };
  for (const Case& c : cases) {
    uint8_t field[12];
    // Filled with a value that no expected field contains, so a byte left unwritten shows up in
    // the comparison.
    std::memset(field, 0xEE, sizeof field);
    std::string error;
    ASSERT_EQ(authoring::MakeNameField(c.name, field, &error), c.ok) << "\"" << c.name << "\"";
    if (c.ok) {
      EXPECT_EQ(field[0], 11);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(field + 1), 11), c.field_text);
    } else {
      EXPECT_FALSE(error.empty()) << c.name;
    }
  }
}

using StampPlayer = TempDir;

TEST_F(StampPlayer, WritesTheFieldBehindTheMarkerIntoAnExecutableCopy) {
  Bytes player(3000, 0x90);
  Bytes field = {11, 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z'};
  Bytes marker = Marker();
  std::copy(marker.begin(), marker.end(), player.begin() + 1000);
  // The marker takes bytes 1000 to 1011, so the field begins at 1012, directly behind it.
  std::copy(field.begin(), field.end(), player.begin() + 1012);
  WriteBytes(Path("template"), player);

  std::string error;
  ASSERT_TRUE(authoring::StampPlayer(Path("template"), Path("show"), "GALVORN", &error)) << error;
  Bytes stamped = ReadBytes(Path("show"));
  Bytes expected = player;
  // The escape ends before G because G is no hexadecimal digit; a name beginning with A to F would
  // be drawn into it.
  const char* text = "\x0bGALVORN    ";
  std::copy(text, text + 12, expected.begin() + 1012);
  EXPECT_EQ(stamped, expected);
  EXPECT_EQ(ReadBytes(Path("template")), player) << "the template stays as it was";
  struct stat st;
  ASSERT_EQ(stat(Path("show").c_str(), &st), 0);
  // The stream that wrote the template sets no execute bits, so they must come from the stamping.
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  // A stamped copy can be stamped again.
  ASSERT_TRUE(authoring::StampPlayer(Path("show"), Path("show"), "OTHER", &error)) << error;
  // Byte 1012 is the length, so 1013 holds the first character. Source and target are the same
  // path here, so the player has to be read before it is replaced.
  EXPECT_EQ(ReadBytes(Path("show"))[1013], 'O');
  EXPECT_EQ(Entries().size(), 2u) << "no temporary file is left behind";
}

TEST_F(StampPlayer, RefusesPlayersWithoutExactlyOneMarkerAndBadNames) {
  Bytes marker = Marker();
  Bytes none(100, 0);
  Bytes twice(100, 0);
  std::copy(marker.begin(), marker.end(), twice.begin() + 10);
  std::copy(marker.begin(), marker.end(), twice.begin() + 50);
  Bytes truncated(20, 0);
  std::copy(marker.begin(), marker.end(), truncated.begin() + 5);  // 3 bytes of field
  // One marker with room for a whole field, so the cases that use it must be refused for their
  // names.
  Bytes good(100, 0);
  std::copy(marker.begin(), marker.end(), good.begin() + 10);
  struct Case {
    const char* what;
    Bytes player;
    std::string name;
  } cases[] = {
      {"no marker", none, "SHOW"},          {"two markers", twice, "SHOW"},
      {"field cut off", truncated, "SHOW"}, {"name too long", good, "ABCDEFGHIJKL"},
      {"path separator", good, "../SHOW"},  {"template name", good, "ZZZSHOW"},
  };
  for (const Case& c : cases) {
    WriteBytes(Path("template"), c.player);
    std::string error;
    EXPECT_FALSE(authoring::StampPlayer(Path("template"), Path("show"), c.name, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    // The target is not removed between cases, so a refused stamping that left it behind would
    // fail the later cases as well.
    EXPECT_FALSE(std::filesystem::exists(Path("show"))) << c.what;
  }
  std::string error;
  EXPECT_FALSE(authoring::StampPlayer(Path("missing"), Path("show"), "SHOW", &error));
  EXPECT_NE(error.find("missing"), std::string::npos);
}

using WriteFileAtomically = TempDir;

TEST_F(WriteFileAtomically, ReplacesTheFileWholeOrReportsTheFailure) {
  std::string error;
  ASSERT_TRUE(authoring::WriteFileAtomically(Path("f"), {1, 2, 3}, 0644, &error)) << error;
  // Shorter content and a different mode show that neither the old tail nor the old permissions
  // survive.
  ASSERT_TRUE(authoring::WriteFileAtomically(Path("f"), {4}, 0600, &error)) << error;
  EXPECT_EQ(ReadBytes(Path("f")), Bytes{4});
  struct stat st;
  ASSERT_EQ(stat(Path("f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Entries().size(), 1u);

  // Missing parent directories are not created; the error has to name the path.
  EXPECT_FALSE(authoring::WriteFileAtomically(Path("no/such/dir/f"), {1}, 0644, &error));
  EXPECT_NE(error.find("no/such/dir"), std::string::npos);
}

// Without replacing, a file that is there already at the rename refuses the whole set: none of
// the outputs is put in place, whatever their order.
TEST_F(WriteFileAtomically, WithoutReplacingAFileThereRefusesEveryOutput) {
  // With b there, a comes earlier in the set and would already be in place if each output were
  // checked only at its turn.
  for (const char* there : {"a", "b"}) {
    // Clears the previous round; otherwise its file would still block the set, and
    // create_directory returns false for a directory that exists.
    std::filesystem::remove_all(Path("set"));
    ASSERT_TRUE(std::filesystem::create_directory(Path("set")));
    WriteBytes(Path(std::string("set/") + there), Bytes{9});
    std::string error;
    EXPECT_FALSE(
        authoring::WriteFilesAtomically({{Path("set/a"), {1}, 0644}, {Path("set/b"), {2}, 0644}}, false, &error));
    EXPECT_EQ(error, Path(std::string("set/") + there) + ": exists already; give --force to replace it");
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(Path("set"))) left.push_back(e.path().filename());
    // Comparing the whole listing rules out a leftover temporary file as well as the other output.
    EXPECT_EQ(left, std::vector<std::string>{there}) << "with " << there << " there";
    EXPECT_EQ(ReadBytes(Path(std::string("set/") + there)), Bytes{9});
  }
}

using ReadWholeFile = TempDir;

// The reader stops one byte past its limit, whatever the file's size says: /proc reports none.
TEST_F(ReadWholeFile, TakesUpToTheLimitAndRefusesTheByteBeyond) {
  const authoring::InputLimit ten{10, "a test input"};
  // Ten and eleven bytes stand on either side of the limit, which is itself still accepted.
  WriteBytes(Path("ten"), Bytes(10, 7));
  WriteBytes(Path("eleven"), Bytes(11, 7));
  Bytes bytes;
  std::string error;
  ASSERT_TRUE(authoring::ReadWholeFile(Path("ten"), ten, &bytes, &error)) << error;
  EXPECT_EQ(bytes, Bytes(10, 7));
  struct Case {
    std::string path;
    std::string message;
  };
  for (const Case& c : {Case{Path("eleven"), Path("eleven") + ": too large for a test input (more than 10 bytes)"},
                        Case{"/proc/self/status", "/proc/self/status: too large for a test input (more than 10 bytes)"},
                        Case{Path("missing"), Path("missing") + ": no such file"}}) {
    // Starts non-empty, so the check below proves that a failed read clears the caller's buffer.
    bytes = {1};
    EXPECT_FALSE(authoring::ReadWholeFile(c.path, ten, &bytes, &error)) << c.path;
    EXPECT_EQ(error, c.message);
    EXPECT_TRUE(bytes.empty()) << c.path;
  }
}

// Nothing that is not a regular file is opened, so a FIFO without a writer cannot hold it up.
TEST_F(ReadWholeFile, RefusesWhatIsNotARegularFileWithoutWaiting) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(Path("dir"));
  // The link is judged by what it points to, but the message names the path that was given.
  ASSERT_EQ(symlink("/dev/zero", Path("zero-link").c_str()), 0);
  struct Case {
    std::string path;
    std::string message;
  };
  for (const Case& c :
       {Case{Path("fifo"), ": not a regular file but a FIFO; only a regular file can be read"},
        Case{"/dev/zero", ": not a regular file but a character device; only a regular file can be read"},
        Case{Path("zero-link"), ": not a regular file but a character device; only a regular file can be read"},
        Case{Path("dir"), ": not a regular file but a directory; only a regular file can be read"}}) {
    Bytes bytes;
    std::string error;
    EXPECT_FALSE(authoring::ReadWholeFile(c.path, authoring::kShowFileInput, &bytes, &error)) << c.path;
    EXPECT_EQ(error, c.path + c.message);
  }
}

}  // namespace
