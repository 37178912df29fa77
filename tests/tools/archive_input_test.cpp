// Shows read from inside archives made here with Python's zipfile and tarfile, 7z and xorriso:
// every kind and nesting gives the loose file's listing, and every way a member or an archive
// goes wrong (missing, too deep, too large, lying, a bomb, several shows) ends in one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "authoring/show_writer.h"
#include "inspect/archive_input.h"
#include "tests/tools/archive_fixture.h"
#include "tests/tools/tools_fixture.h"
#include "tools/info_command.h"
#include "tools/scan_command.h"
#include "tools/stamp_command.h"

namespace {

using namespace archive_test;
using namespace tools;
using namespace tools_test;
namespace fs = std::filesystem;

// Builds one show in every wrapping the tests need: loose, in a zip, a tar and a 7z, and three
// archives deep in outer.zip. The tests then run the info, stamp and scan commands on paths of the
// form ARCHIVE!MEMBER and compare what is said with the loose file's listing or with an exact
// line. Everything is made anew for each test in its own directory, and the time zone is set
// before the first archive is packed, because a ZIP stores local time without a zone.
struct Fixture {
  TempDir dir;
  Fixture() {
    UseUtc();
    WriteBytes(dir.Path("SUNSET.EXE"), Show(1));
    // The archives hold the show under its own name, in a folder, and as WOW!.EXE.
    for (const char* kind : {"zip", "tar", "7z"}) {
      std::string stage = dir.Path(std::string("stage-") + kind);
      Put(stage + "/SUNSET.EXE", Show(1));
      // The name holds a bang, the character that also parts an archive from its member, so a path
      // to it cannot simply be cut at its last bang.
      Put(stage + "/SHOWS/WOW!.EXE", Show(1));
      Put(stage + "/README.TXT", {'t', 'e', 'x', 't'});
      Pack(stage, dir.Path(std::string("pack.") + kind), kind);
    }
    // Built from the inside out: PACK.ZIP goes into CD.ISO and that into outer.zip. With three
    // archives around the show this is the deepest nesting that is still read.
    Put(dir.Path("cd/PACK.ZIP"), ReadBytes(dir.Path("pack.zip")));
    fs::create_directories(dir.Path("inner"));
    Pack(dir.Path("cd"), dir.Path("inner/CD.ISO"), "iso");
    Pack(dir.Path("inner"), dir.Path("outer.zip"), "zip");
  }
};

// The listing's first line, and the rest of it.
std::pair<std::string, std::string> FirstLine(const std::string& text) {
  // The line end itself is dropped: "a\nb\n" gives "a" and "b\n". Text without a line end is all
  // first line.
  size_t end = text.find('\n');
  if (end == std::string::npos) return {text, ""};
  return {text.substr(0, end), text.substr(end + 1)};
}

TEST(ArchiveInput, AMemberListsAsTheLooseFileDoesInEveryKindAndNestingBehindItsMemberLine) {
  Fixture f;
  const Said loose = Info(f.dir.Path("SUNSET.EXE"));
  ASSERT_EQ(loose.code, kExitOk) << loose.err;
  // pack.tar is gzip-compressed in spite of its name, and its members are stored with a leading
  // "./", which the path asked for and the member line both go without.
  const std::pair<const char*, const char*> cases[] = {
      {"pack.zip", "SUNSET.EXE"},     {"pack.zip", "SHOWS/WOW!.EXE"}, {"pack.tar", "SUNSET.EXE"},
      {"pack.tar", "SHOWS/WOW!.EXE"}, {"pack.7z", "SUNSET.EXE"},      {"outer.zip", "CD.ISO!PACK.ZIP!SUNSET.EXE"}};
  for (const auto& [archive, member] : cases) {
    const std::string path = f.dir.Path(archive) + "!" + member;
    Said s = Info(path);
    EXPECT_EQ(s.code, kExitOk) << path << ": " << s.err;
    EXPECT_EQ(s.err, "") << path;
    auto [line, listing] = FirstLine(s.out);
    EXPECT_EQ(line, "member: " + std::string(member) + " in " + f.dir.Path(archive) + ", modified " + kStagedTimeText);
    // The listing is titled by the member's own file name.
    if (std::string(member).find("WOW") == std::string::npos)
      EXPECT_EQ(listing, loose.out) << path;
    else
      EXPECT_EQ(FirstLine(listing).second, FirstLine(loose.out).second) << path;
  }
}

TEST(ArchiveInput, TheJsonListingNamesTheArchiveTheMemberAndItsTime) {
  Fixture f;
  nlohmann::json loose = nlohmann::json::parse(Info(f.dir.Path("SUNSET.EXE"), true).out);
  Said s = Info(f.dir.Path("outer.zip!CD.ISO!PACK.ZIP!SUNSET.EXE"), true);
  // Stops here on failure, since parsing an empty output would throw and hide the message.
  ASSERT_EQ(s.code, kExitOk) << s.err;
  nlohmann::json listed = nlohmann::json::parse(s.out);
  EXPECT_EQ(listed["member"], nlohmann::json({{"archive", f.dir.Path("outer.zip")},
                                              {"path", "CD.ISO!PACK.ZIP!SUNSET.EXE"},
                                              {"modified", "1994-03-02T13:45:10Z"}}));
  // With the member entry gone nothing may tell the two listings apart. They are compared as
  // parsed values, so the order of the keys does not matter.
  listed.erase("member");
  EXPECT_EQ(listed, loose);
}

TEST(ArchiveInput, AMemberIsStampedUnderItsOwnName) {
  Fixture f;
  Put(f.dir.Path("template"), FakePlayerTemplate());
  fs::create_directories(f.dir.Path("out"));
  std::ostringstream out, err;
  ASSERT_EQ(RunStamp(f.dir.Path("outer.zip!CD.ISO!PACK.ZIP!SUNSET.EXE"), f.dir.Path("out"), std::nullopt,
                     f.dir.Path("template"), false, out, err),
            kExitOk)
      << err.str();
  // The player is named after the innermost member, SUNSET.EXE without its extension, and not
  // after outer.zip.
  EXPECT_TRUE(fs::exists(f.dir.Path("out/SUNSET"))) << out.str();
}

// The whole path names an existing file, so it must not be taken for a member ".EXE" of an archive
// "WOW".
TEST(ArchiveInput, AFileWhoseNameHoldsABangIsThatFile) {
  TempDir dir;
  WriteBytes(dir.Path("WOW!.EXE"), Show(3));
  Said s = Info(dir.Path("WOW!.EXE"));
  EXPECT_EQ(s.code, kExitOk) << s.err;
}

TEST(ArchiveInput, ABareArchiveGivesItsOnlyShowOrListsThemAll) {
  Fixture f;
  Put(f.dir.Path("one/SUNSET.EXE"), Show(1));
  Pack(f.dir.Path("one"), f.dir.Path("one.zip"), "zip");
  Said one = Info(f.dir.Path("one.zip"));
  EXPECT_EQ(one.code, kExitOk) << one.err;
  // The listing is titled by the archive, since no name is given for the member.
  const std::string loose = Info(f.dir.Path("SUNSET.EXE")).out;
  auto [line, listing] = FirstLine(one.out);
  EXPECT_EQ(line, "member: SUNSET.EXE in " + f.dir.Path("one.zip") + ", modified " + kStagedTimeText);
  // The titles differ, so both listings are compared from their first colon on. If either had no
  // colon, substr would throw and the test would fail.
  EXPECT_EQ(listing.substr(listing.find(':')), loose.substr(loose.find(':')));

  Said two = Info(f.dir.Path("pack.zip"));
  EXPECT_EQ(two.code, kExitBadInput);
  // README.TXT is not counted. SUNSET.EXE comes first because Pack's walk gives a folder's own
  // files before those of its subfolders.
  EXPECT_EQ(two.err, "pictavo: " + f.dir.Path("pack.zip") + ": an archive that holds 2 shows, name one as " +
                         f.dir.Path("pack.zip") + "!MEMBER: SUNSET.EXE, SHOWS/WOW!.EXE\n");
}

// A ZIP whose member says in both of its headers that it is 30000 bytes long while it holds far more.
void WriteLyingZip(const std::string& out, size_t real_size) {
  // Offset 22 is the uncompressed size in the local header at the start of the file, and offset 24
  // the same field in the central directory record, which rfind locates. Both must be changed, or
  // the two headers would contradict each other. The compressed data stays whole, so it still
  // inflates to real_size bytes.
  const std::string lie =
      "import sys,zipfile,struct\n"
      "z=zipfile.ZipFile(sys.argv[1],\"w\",zipfile.ZIP_DEFLATED)\n"
      "z.writestr(\"BIG.EXE\",bytes(int(sys.argv[2])))\n"
      "z.close()\n"
      "b=bytearray(open(sys.argv[1],\"rb\").read())\n"
      "struct.pack_into(\"<I\",b,22,30000)\n"
      "c=b.rfind(b\"PK\\x01\\x02\")\n"
      "struct.pack_into(\"<I\",b,c+24,30000)\n"
      "open(sys.argv[1],\"wb\").write(b)\n";
  Shell("python3 -c " + Quoted(lie) + " " + Quoted(out) + " " + std::to_string(real_size));
}

TEST(ArchiveInput, AMemberThatLiesAboutItsSizeIsCutAtTheLargestShow) {
  TempDir dir;
  WriteLyingZip(dir.Path("lie.zip"), 20u << 20);
  std::vector<uint8_t> bytes;
  std::string error;
  // Either outcome will do: bytes cut at the limit, or a refusal. The error text carries no line
  // end of its own; the command adds the single one counted below.
  if (inspect::ReadArchiveMember(dir.Path("lie.zip!BIG.EXE"), &bytes, &error))
    EXPECT_LE(bytes.size(), authoring::kShowFileInput.bytes);
  else
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 0) << error;
  Said s = Info(dir.Path("lie.zip!BIG.EXE"));
  EXPECT_EQ(s.code, kExitBadInput);
  EXPECT_EQ(std::count(s.err.begin(), s.err.end(), '\n'), 1) << s.err;
}

TEST(ArchiveInput, EveryWayToMissEndsInOneLine) {
  Fixture f;
  // A bomb: 200 MB of zeros packed into a few hundred kilobytes.
  const std::string bomb =
      "import sys,zipfile\n"
      "z=zipfile.ZipFile(sys.argv[1],\"w\",zipfile.ZIP_DEFLATED)\n"
      "z.writestr(\"ZERO.EXE\",bytes(200<<20))\n"
      "z.close()\n";
  Shell("python3 -c " + Quoted(bomb) + " " + Quoted(f.dir.Path("bomb.zip")));
  // One archive more around outer.zip makes PACK.ZIP the fourth, and the message names the path up
  // to that one.
  Put(f.dir.Path("deep/outer.zip"), ReadBytes(f.dir.Path("outer.zip")));
  Pack(f.dir.Path("deep"), f.dir.Path("deep.zip"), "zip");
  // Path("") ends in a slash, so names can be appended directly.
  const std::string d = f.dir.Path("");
  // Each message is compared only from its start, which leaves the reason after "not a show file:
  // " open. The bomb's 200 << 20 zeros are the 209715200 bytes in its message; asked for without a
  // member, the same archive counts as holding no show.
  const std::pair<std::string, std::string> cases[] = {
      {"pack.zip!GONE.EXE", d + "pack.zip: no member GONE.EXE"},
      {"pack.zip!README.TXT", d + "pack.zip!README.TXT: not a show file: "},
      {"nothing.zip!SUNSET.EXE", d + "nothing.zip!SUNSET.EXE: no such file"},
      {"bomb.zip!ZERO.EXE", d + "bomb.zip!ZERO.EXE: too large for a show file (209715200 bytes)"},
      {"bomb.zip", d + "bomb.zip: an archive that holds no show"},
      {"deep.zip!outer.zip!CD.ISO!PACK.ZIP!SUNSET.EXE",
       d + "deep.zip!outer.zip!CD.ISO!PACK.ZIP: archives nested more than 3 deep are not read"},
  };
  for (const auto& [path, said] : cases) {
    Said s = Info(d + path);
    EXPECT_EQ(s.code, kExitBadInput) << path;
    EXPECT_EQ(s.out, "") << path;
    EXPECT_EQ(s.err.rfind("pictavo: " + said, 0), 0u) << path << ": " << s.err;
    EXPECT_EQ(std::count(s.err.begin(), s.err.end(), '\n'), 1) << path << ": " << s.err;
  }
}

TEST(Scan, FindsEveryShowUnderAnyNameInFoldersAndArchivesAndGoesOnPastDamage) {
  Fixture f;
  const std::string d = f.dir.Path("");
  // The extension says nothing here: the show is to be found by its content, while the text file
  // beside it gives no line at all.
  Put(d + "tree/a/ODD.BIN", Show(5));
  Put(d + "tree/a/not-a-show.txt", {'x'});
  Put(d + "tree/b/outer.zip", ReadBytes(d + "outer.zip"));
  // A tar cut short inside its second member, behind a show.
  const std::string cut =
      "import io,random,sys,tarfile\n"
      "t=tarfile.open(sys.argv[1],\"w\")\n"
      "t.add(sys.argv[2],arcname=\"A.EXE\")\n"
      "b=random.Random(1).randbytes(1<<20); i=tarfile.TarInfo(\"FILLER\"); i.size=len(b)\n"
      "t.addfile(i,io.BytesIO(b)); t.close()\n"
      "b=open(sys.argv[1],\"rb\").read(); open(sys.argv[1],\"wb\").write(b[:len(b)//2])\n";
  fs::create_directories(d + "tree/c");
  // The cut at half the length falls inside the 1 MB filler as long as the show before it is
  // smaller than that, so A.EXE stays whole. The fixed seed makes the same bytes on every run.
  Shell("python3 -c " + Quoted(cut) + " " + Quoted(d + "tree/c/cut.tar") + " " + Quoted(d + "SUNSET.EXE"));
  // The link leads out of the tree, so its shows appear only when links are followed.
  fs::create_symlink(d + "pack.7z", d + "tree/outside.7z");

  std::ostringstream out, err;
  // With the second switch off the link is passed by, and the damaged tar does not change the exit
  // code. The first switch chooses JSON.
  EXPECT_EQ(RunScan({{d + "tree"}, false, false, 2}, out, err), kExitOk);
  // The whole text is compared, so the order counts too: by path through the folders, then as the
  // members lie in each archive.
  EXPECT_EQ(out.str(), d + "tree/a/ODD.BIN\t-\t2 slides\t0:07\twhole\n" + d +
                           "tree/b/outer.zip!CD.ISO!PACK.ZIP!SUNSET.EXE\t-\t2 slides\t0:07\twhole\n" + d +
                           "tree/b/outer.zip!CD.ISO!PACK.ZIP!SHOWS/WOW!.EXE\t-\t2 slides\t0:07\twhole\n" + d +
                           "tree/c/cut.tar!A.EXE\t-\t2 slides\t0:07\twhole\n");
  // A copy, because err is written to again by the next scan.
  const std::string said = err.str();
  EXPECT_EQ(said.rfind("pictavo: " + d + "tree/c/cut.tar!FILLER: ", 0), 0u) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;

  std::ostringstream followed, json, none;
  EXPECT_EQ(RunScan({{d + "tree/outside.7z"}, true, true, 1}, json, err), kExitOk);
  // Cuts the output from the SUNSET.EXE record on. If there is none, find gives npos and substr
  // throws, which fails the test.
  const std::string record =
      json.str().substr(json.str().find(R"({"path":")" + d + R"(tree/outside.7z","member":"SUNSET.EXE")"));
  EXPECT_EQ(record.rfind(R"({"path":")" + d + R"(tree/outside.7z","member":"SUNSET.EXE","modified":")", 0), 0u)
      << json.str();
  // The Z closes the time stamp, so this also checks that the size comes right after it.
  EXPECT_NE(record.find(R"(Z","size":)" + std::to_string(Show(1).size()) + R"(,"sha256":")"), std::string::npos)
      << record;
  EXPECT_NE(record.find(R"(,"name_field":null,"slide_count":2,"slides":[)"), std::string::npos) << record;
  EXPECT_NE(record.find(R"(,"warnings":[],"play_seconds":)"), std::string::npos) << record;
  // A path that is missing turns the exit code bad, yet the shows under the other one are still
  // listed, now with those behind the link.
  EXPECT_EQ(RunScan({{d + "tree", d + "gone"}, false, true, 0}, followed, none), kExitBadInput);
  EXPECT_NE(followed.str().find(d + "tree/outside.7z!SUNSET.EXE"), std::string::npos) << followed.str();
  // The line about the missing path has to open the messages, though that path is named second.
  EXPECT_EQ(none.str().rfind("pictavo: " + d + "gone: ", 0), 0u) << none.str();
}

}  // namespace
