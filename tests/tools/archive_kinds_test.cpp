// Every kind of archive the tests can make, alone and inside a ZIP (where it is read as the ZIP
// decompresses it), holding a show under its own name and under an odd one: each member lists as
// the loose file does behind its member line, the scan finds them all, and play hands the
// member to the real player.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/tools/archive_fixture.h"
#include "tools/exit_codes.h"

namespace {

using namespace archive_test;
using namespace tools_test;
namespace fs = std::filesystem;

const char* const kKinds[] = {"zip", "tar", "7z", "iso", "lha"};
const char* const kOddName = "shows/Sunset at dusk (1994).pic";

// Writes a ZIP of the show as a program that cannot seek writes one: each member followed by a
// descriptor of its sizes, stored or deflated.
const char* const kStreamedZip =
    "import io,sys,zipfile\n"
    "class Pipe(io.RawIOBase):\n"
    " def __init__(s,f): s.f=f\n"
    " def writable(s): return True\n"
    " def write(s,b): return s.f.write(b)\n"
    "with open(sys.argv[1],'wb') as f:\n"
    " z=zipfile.ZipFile(Pipe(f),'w',zipfile.ZIP_DEFLATED if sys.argv[3]=='deflated' else zipfile.ZIP_STORED)\n"
    " z.write(sys.argv[2],'SUNSET.EXE'); z.close()\n";

struct Kinds {
  TempDir dir;
  Kinds() {
    UseUtc();
    Put(dir.Path("SUNSET.EXE"), Show(1));
    Put(dir.Path("stage/SUNSET.EXE"), Show(1));
    Put(dir.Path(std::string("stage/") + kOddName), Show(1));
    Put(dir.Path("stage/README.TXT"), {'t', 'e', 'x', 't'});
    fs::create_directories(dir.Path("inner"));
    for (const char* kind : kKinds) {
      Pack(dir.Path("stage"), dir.Path("inner/PACK." + Upper(kind)), kind);
      fs::copy_file(dir.Path("inner/PACK." + Upper(kind)), dir.Path(std::string("pack.") + kind));
    }
    for (const char* how : {"stored", "deflated"})
      Python(kStreamedZip, {dir.Path("inner/STREAMED-" + Upper(how) + ".ZIP"), dir.Path("SUNSET.EXE"), how});
    Pack(dir.Path("inner"), dir.Path("outer.zip"), "zip");
  }
  static std::string Upper(std::string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }
};

std::string AfterFirstLine(const std::string& text) { return text.substr(std::min(text.size(), text.find('\n') + 1)); }

TEST(ArchiveKinds, EveryKindAloneAndInsideAZipListsAsTheLooseFile) {
  Kinds k;
  const std::string loose = Info(k.dir.Path("SUNSET.EXE")).out;
  std::vector<std::pair<std::string, std::string>> cases;  // archive, member
  for (const char* kind : kKinds) {
    cases.push_back({std::string("pack.") + kind, "SUNSET.EXE"});
    cases.push_back({"outer.zip", "PACK." + Kinds::Upper(kind) + "!SUNSET.EXE"});
  }
  cases.push_back({"outer.zip", "STREAMED-STORED.ZIP!SUNSET.EXE"});
  cases.push_back({"outer.zip", "STREAMED-DEFLATED.ZIP!SUNSET.EXE"});
  for (const auto& [archive, member] : cases) {
    const std::string path = k.dir.Path(archive) + "!" + member;
    Said s = Info(path);
    EXPECT_EQ(s.code, tools::kExitOk) << path << ": " << s.err;
    EXPECT_EQ(AfterFirstLine(s.out), loose) << path;
    EXPECT_EQ(s.out.rfind("member: " + member + " in " + k.dir.Path(archive), 0), 0u) << s.out;
  }
}

TEST(ArchiveKinds, TheScanFindsTheOddlyNamedShowInEveryKindAndNesting) {
  Kinds k;
  Ran scan = RunPictavo(k.dir.Path(""), {"scan", k.dir.Path("outer.zip")});
  EXPECT_EQ(scan.code, tools::kExitOk);
  EXPECT_EQ(scan.err, "");
  for (const char* kind : kKinds) {
    for (const std::string& member : {std::string("SUNSET.EXE"), std::string(kOddName)}) {
      const std::string line =
          k.dir.Path("outer.zip") + "!PACK." + Kinds::Upper(kind) + "!" + member + "\t-\t2 slides\t0:07\twhole\n";
      EXPECT_NE(scan.out.find(line), std::string::npos) << line << "in\n" << scan.out;
    }
  }
  Said odd = Info(k.dir.Path("pack.iso!") + kOddName);
  EXPECT_EQ(odd.code, tools::kExitOk) << odd.err;
}

TEST(ArchiveKinds, PlayHandsTheMemberToTheRealPlayerAndLeavesNothing) {
  Kinds k;
  // A show cut inside its first picture: the real player stops on it with its run-time error.
  std::vector<uint8_t> cut = Show(1);
  cut.resize(25001 + sizeof(SlideRecord));
  Put(k.dir.Path("cut/CUT.EXE"), cut);
  Pack(k.dir.Path("cut"), k.dir.Path("cut.7z"), "7z");
  fs::create_directories(k.dir.Path("tmp"));
  const std::string command = "cd " + Quoted(k.dir.Path("")) + " && TMPDIR=" + Quoted(k.dir.Path("tmp")) +
                              " SDL_VIDEODRIVER=dummy " +
                              Quoted(std::string(std::getenv("PICTAVO_BUILD_DIR")) + "/tools/pictavo") +
                              " play --player " + Quoted(BuiltPlayer()) + " 'cut.7z!CUT.EXE' > /dev/null 2>&1";
  int status = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 100);
  EXPECT_EQ(Listing(k.dir.Path("tmp")), std::vector<std::string>{});
}

}  // namespace

namespace {

TEST(ArchiveKinds, AnEncryptedMemberIsToldOfAndTheMembersBehindItAreStillSearched) {
  TempDir dir;
  Put(dir.Path("SECRET.DAT"), std::vector<uint8_t>(100000, 7));
  Put(dir.Path("SUNSET.EXE"), Show(1));
  // The first member is written with a password, the show behind it without one.
  Shell("cd " + Quoted(dir.Path("")) + " && 7z a -bd -tzip -psecret enc.zip SECRET.DAT > /dev/null && " +
        "7z a -bd -tzip enc.zip SUNSET.EXE > /dev/null");
  Ran scan = RunPictavo(dir.Path(""), {"scan", dir.Path("enc.zip")});
  EXPECT_EQ(scan.code, tools::kExitOk);
  EXPECT_EQ(scan.out, dir.Path("enc.zip") + "!SUNSET.EXE\t-\t2 slides\t0:07\twhole\n");
  EXPECT_EQ(scan.err.rfind("pictavo: " + dir.Path("enc.zip") + "!SECRET.DAT: ", 0), 0u) << scan.err;
  EXPECT_EQ(std::count(scan.err.begin(), scan.err.end(), '\n'), 1) << scan.err;
  Said named = Info(dir.Path("enc.zip!SUNSET.EXE"));
  EXPECT_EQ(named.code, tools::kExitOk) << named.err;
}

}  // namespace

namespace {

TEST(ArchiveKinds, ADamagedArchiveInsideAnotherIsToldOfAndTheOuterOneSearchedOn) {
  TempDir dir;
  Put(dir.Path("SUNSET.EXE"), Show(1));
  // A tar cut short inside its second member, stored in a ZIP in front of a show.
  const char* const cut =
      "import io,sys,tarfile,zipfile\n"
      "b=io.BytesIO(); t=tarfile.open(fileobj=b,mode='w')\n"
      "i=tarfile.TarInfo('A.DAT'); i.size=4000; t.addfile(i,io.BytesIO(bytes(4000)))\n"
      "i=tarfile.TarInfo('B.DAT'); i.size=100000; t.addfile(i,io.BytesIO(bytes(100000))); t.close()\n"
      "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
      "z.writestr('BROKEN.TAR',b.getvalue()[:20000]); z.write(sys.argv[2],'SUNSET.EXE'); z.close()\n";
  Python(cut, {dir.Path("outer.zip"), dir.Path("SUNSET.EXE")});
  Ran scan = RunPictavo(dir.Path(""), {"scan", dir.Path("outer.zip")});
  EXPECT_EQ(scan.code, tools::kExitOk);
  EXPECT_EQ(scan.out, dir.Path("outer.zip") + "!SUNSET.EXE\t-\t2 slides\t0:07\twhole\n");
  EXPECT_EQ(scan.err.rfind("pictavo: " + dir.Path("outer.zip") + "!BROKEN.TAR!B.DAT: ", 0), 0u) << scan.err;
  EXPECT_EQ(std::count(scan.err.begin(), scan.err.end(), '\n'), 1) << scan.err;
}

}  // namespace
