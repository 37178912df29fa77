// Archives made to exhaust a reader (a member declaring 100 GB, 5 GB of zeros, an inner archive far
// larger than memory should hold, nesting deeper than is read, a ZIP that holds itself), run
// through the pictavo the build made: each ends with its one line or its shows, and the child's
// peak memory stays small.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/tools/archive_fixture.h"
#include "tools/exit_codes.h"

namespace {

using namespace archive_test;
using namespace tools_test;
namespace fs = std::filesystem;

// Far below any of the archives below decompressed, far above what reading one needs.
constexpr long kHeldKilobytes = 160 << 10;

// Writes a ZIP of one member by hand, its sizes in ZIP64 fields: the member's header declares
// declared bytes while its deflated data is the first argument's file repeated count times and
// then the second argument's file, each a raw deflate stream without its final block.
const char* const kZip64 =
    "import struct,sys,zlib\n"
    "out,name,piece,count,declared=sys.argv[1],sys.argv[2].encode(),sys.argv[3],int(sys.argv[4]),int(sys.argv[5])\n"
    "raw=open(piece,'rb').read(); c=zlib.compressobj(9,zlib.DEFLATED,-15)\n"
    "block=c.compress(raw)+c.flush(zlib.Z_FULL_FLUSH); end=b'\\x03\\x00'\n"
    "crc=0\n"
    "for _ in range(count): crc=zlib.crc32(raw,crc)\n"
    "size=len(block)*count+len(end)\n"
    "z64=struct.pack('<HHQQ',1,16,declared,size)\n"
    "f=open(out,'wb')\n"
    "f.write(struct.pack('<IHHHHHIIIHH',0x04034b50,45,0,8,0,0,crc,0xFFFFFFFF,0xFFFFFFFF,len(name),len(z64))+name+z64)\n"
    "for _ in range(count): f.write(block)\n"
    "f.write(end); at=f.tell()\n"
    "cd=struct.pack('<IHHHHHHIIIHHHHHII',0x02014b50,45,45,0,8,0,0,crc,0xFFFFFFFF,0xFFFFFFFF,len(name),len(z64),0,0,0,0,"
    "0)+name+z64\n"
    "f.write(cd); f.write(struct.pack('<IHHHHIIH',0x06054b50,0,0,1,1,len(cd),at,0))\n";

// Writes a gzip-compressed tar of one member of size bytes of zeros, as gzip members one after
// another, each 64 MB of zeros compressed once.
const char* const kZeroTar =
    "import gzip,sys,tarfile\n"
    "out,size=sys.argv[1],int(sys.argv[2]); piece=64<<20\n"
    "i=tarfile.TarInfo('ZERO.BIN'); i.size=size; header=i.tobuf(tarfile.GNU_FORMAT)\n"
    "zeros=gzip.compress(bytes(piece),1)\n"
    "f=open(out,'wb'); f.write(gzip.compress(header))\n"
    "for _ in range(size//piece): f.write(zeros)\n"
    "f.write(gzip.compress(bytes(size%piece+1024)))\n";

struct Bombs {
  TempDir dir;
  std::string Path(const std::string& name) const { return dir.Path(name); }
};

size_t Lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

TEST(ArchiveBomb, AMemberDeclaringAHundredGigabytesIsNoShowAndOnlyItsHeadIsRead) {
  Bombs b;
  Put(b.Path("SUNSET.EXE"), Show(1));
  // The member's data is a whole show, while its header says 100 GB.
  Python(kZip64, {b.Path("huge.zip"), "HUGE.EXE", b.Path("SUNSET.EXE"), "1", std::to_string(100ull << 30)});
  Ran info = RunPictavo(b.Path(""), {"info", b.Path("huge.zip!HUGE.EXE")});
  EXPECT_EQ(info.code, tools::kExitBadInput);
  EXPECT_EQ(info.err, "pictavo: " + b.Path("huge.zip!HUGE.EXE") + ": too large for a show file (107374182400 bytes)\n");
  // The scan looks at its head alone, finds no show nor archive there, and tells of the lie.
  Ran scan = RunPictavo(b.Path(""), {"scan", b.Path("huge.zip")});
  EXPECT_EQ(scan.code, tools::kExitOk) << scan.err;
  EXPECT_EQ(scan.out, "");
  EXPECT_EQ(scan.err.rfind("pictavo: " + b.Path("huge.zip!HUGE.EXE") + ": ", 0), 0u) << scan.err;
  EXPECT_EQ(Lines(scan.err), 1u) << scan.err;
  EXPECT_EQ(scan.err.find("\\x0a"), std::string::npos) << scan.err;
  EXPECT_LT(scan.held_kilobytes, kHeldKilobytes);
}

TEST(ArchiveBomb, FiveGigabytesOfZerosEndAtTheBudgetOrAreSkippedUnread) {
  Bombs b;
  Python(kZeroTar, {b.Path("zeros.tar.gz"), std::to_string(5ull << 30)});
  ASSERT_LT(fs::file_size(b.Path("zeros.tar.gz")), 64u << 20);
  // In a compressed tar the zeros can only be passed by decompressing them.
  Ran tar = RunPictavo(b.Path(""), {"scan", b.Path("zeros.tar.gz")});
  EXPECT_EQ(tar.code, tools::kExitOk);
  EXPECT_EQ(tar.out, "");
  EXPECT_EQ(tar.err, "pictavo: " + b.Path("zeros.tar.gz") + "!ZERO.BIN: decompresses to more than 4 GB\n");
  EXPECT_LT(tar.held_kilobytes, kHeldKilobytes);
  Ran info = RunPictavo(b.Path(""), {"info", b.Path("zeros.tar.gz")});
  EXPECT_EQ(info.code, tools::kExitBadInput);
  EXPECT_EQ(Lines(info.err), 1u) << info.err;

  // A ZIP says where each member starts, so the zeros are passed over where they lie.
  WriteBytes(b.Path("zero64"), std::vector<uint8_t>(64 << 20));
  Python(kZip64, {b.Path("zeros.zip"), "ZERO.BIN", b.Path("zero64"), "80", std::to_string(80ull << 26)});
  fs::remove(b.Path("zero64"));
  Ran zip = RunPictavo(b.Path(""), {"scan", b.Path("zeros.zip")});
  EXPECT_EQ(zip.code, tools::kExitOk);
  EXPECT_EQ(zip.out + zip.err, "");
  EXPECT_LT(zip.held_kilobytes, kHeldKilobytes);

  // A tar in a ZIP, its one member 5 GB of zeros: the tar can only pass over it by having the
  // ZIP decompress it, and that counts against the same budget.
  const char* const tar_head =
      "import sys,tarfile\n"
      "i=tarfile.TarInfo('ZERO.BIN'); i.size=5<<30\n"
      "open(sys.argv[1],'wb').write(i.tobuf(tarfile.GNU_FORMAT).ljust(64<<20,b'\\0'))\n";
  Python(tar_head, {b.Path("piece")});
  Python(kZip64, {b.Path("tar.zip"), "ZEROS.TAR", b.Path("piece"), "80", std::to_string(80ull << 26)});
  fs::remove(b.Path("piece"));
  Ran nested = RunPictavo(b.Path(""), {"scan", b.Path("tar.zip")});
  EXPECT_EQ(nested.code, tools::kExitOk);
  EXPECT_EQ(nested.out, "");
  EXPECT_EQ(nested.err, "pictavo: " + b.Path("tar.zip") + "!ZEROS.TAR!ZERO.BIN: decompresses to more than 4 GB\n");
  EXPECT_LT(nested.held_kilobytes, kHeldKilobytes);
}

TEST(ArchiveBomb, AnInnerArchiveLargerThanMemoryShouldHoldIsSearchedAsItIsRead) {
  Bombs b;
  // A CD image of 300 MB, mostly a file of zeros (sparse on disk), in a ZIP of a few hundred KB.
  Put(b.Path("cd/SHOWS/SUNSET.EXE"), Show(1));
  { std::ofstream(b.Path("cd/FILLER.BIN")); }
  fs::resize_file(b.Path("cd/FILLER.BIN"), 300u << 20);
  fs::create_directories(b.Path("outer"));
  Pack(b.Path("cd"), b.Path("outer/BIG.ISO"), "iso");
  fs::remove_all(b.Path("cd"));
  Pack(b.Path("outer"), b.Path("outer.zip"), "zip");
  fs::remove_all(b.Path("outer"));
  Ran scan = RunPictavo(b.Path(""), {"scan", b.Path("outer.zip")});
  EXPECT_EQ(scan.code, tools::kExitOk) << scan.err;
  EXPECT_EQ(scan.out, b.Path("outer.zip") + "!BIG.ISO!SHOWS/SUNSET.EXE\t-\t2 slides\t0:07\twhole\n");
  EXPECT_EQ(scan.err, "");
  EXPECT_LT(scan.held_kilobytes, kHeldKilobytes);
  Ran info = RunPictavo(b.Path(""), {"info", b.Path("outer.zip!BIG.ISO!SHOWS/SUNSET.EXE")});
  EXPECT_EQ(info.code, tools::kExitOk) << info.err;
  EXPECT_EQ(info.out.rfind("member: BIG.ISO!SHOWS/SUNSET.EXE in " + b.Path("outer.zip"), 0), 0u) << info.out;
  EXPECT_LT(info.held_kilobytes, kHeldKilobytes);
}

TEST(ArchiveBomb, ASevenZipInsideAnotherArchiveIsReadWholeOnlyUpTo64Megabytes) {
  Bombs b;
  // 7z stores the zeros as they are (-mx0), so the inner archive is larger than it may be held.
  Put(b.Path("seven/SHOWS/SUNSET.EXE"), Show(1));
  { std::ofstream(b.Path("seven/FILLER.BIN")); }
  fs::resize_file(b.Path("seven/FILLER.BIN"), 80u << 20);
  fs::create_directories(b.Path("outer"));
  Shell("cd " + Quoted(b.Path("seven")) + " && 7z a -bd -mx0 " + Quoted(b.Path("outer/BIG.7Z")) + " . > /dev/null");
  fs::remove_all(b.Path("seven"));
  Put(b.Path("outer/SUNSET.EXE"), Show(2));
  Pack(b.Path("outer"), b.Path("outer.zip"), "zip");
  fs::remove_all(b.Path("outer"));
  // It is passed over, and the members behind it are still looked at.
  Ran scan = RunPictavo(b.Path(""), {"scan", b.Path("outer.zip")});
  EXPECT_EQ(scan.code, tools::kExitOk);
  EXPECT_EQ(scan.out, b.Path("outer.zip") + "!SUNSET.EXE\t-\t2 slides\t0:07\twhole\n");
  EXPECT_EQ(scan.err, "pictavo: " + b.Path("outer.zip") +
                          "!BIG.7Z: a 7z archive inside another is read whole, and this one holds more than 64 MB\n");
  EXPECT_LT(scan.held_kilobytes, kHeldKilobytes);
}

TEST(ArchiveBomb, ShowsAreFoundThreeArchivesDeepAndNoDeeper) {
  Bombs b;
  // Z1.ZIP holds the show, Z2.ZIP holds Z1.ZIP, and so on to Z12.ZIP.
  Put(b.Path("stage1/SUNSET.EXE"), Show(1));
  for (int level = 1; level <= 12; ++level) {
    const std::string zip = b.Path("Z" + std::to_string(level) + ".ZIP");
    Pack(b.Path("stage" + std::to_string(level)), zip, "zip");
    Put(b.Path("stage" + std::to_string(level + 1) + "/Z" + std::to_string(level) + ".ZIP"), ReadBytes(zip));
  }
  Ran three = RunPictavo(b.Path(""), {"scan", b.Path("Z3.ZIP")});
  EXPECT_EQ(three.out, b.Path("Z3.ZIP") + "!Z2.ZIP!Z1.ZIP!SUNSET.EXE\t-\t2 slides\t0:07\twhole\n");
  for (const char* deeper : {"Z4.ZIP", "Z12.ZIP"}) {
    Ran scan = RunPictavo(b.Path(""), {"scan", b.Path(deeper)});
    EXPECT_EQ(scan.code, tools::kExitOk) << deeper;
    EXPECT_EQ(scan.out + scan.err, "") << deeper;
  }
  Ran info = RunPictavo(b.Path(""), {"info", b.Path("Z4.ZIP!Z3.ZIP!Z2.ZIP!Z1.ZIP!SUNSET.EXE")});
  EXPECT_EQ(info.code, tools::kExitBadInput);
  EXPECT_EQ(info.err,
            "pictavo: " + b.Path("Z4.ZIP!Z3.ZIP!Z2.ZIP!Z1.ZIP") + ": archives nested more than 3 deep are not read\n");
}

TEST(ArchiveBomb, AZipThatHoldsItselfIsReadOnlyAsDeepAsArchivesNest) {
  Bombs b;
  // zip_quine.py checks that what it makes inflates to itself before writing it.
  Shell("python3 " + Quoted(PICTAVO_ZIP_QUINE) + " " + Quoted(b.Path("quine.zip")) + " QUINE.ZIP");
  const std::string quine = b.Path("quine.zip"), deepest = quine + "!QUINE.ZIP!QUINE.ZIP!QUINE.ZIP";
  const std::string no_show = ": not a show file: the file is " + std::to_string(fs::file_size(quine)) +
                              " bytes long and ends before the slide count at byte 25000\n";
  // Each reading ends in its one line, having opened the member no more often than archives nest.
  struct Case {
    std::vector<std::string> arguments;
    int code;
    std::string err;
  };
  const Case cases[] = {
      {{"scan", quine}, tools::kExitOk, ""},
      {{"info", quine}, tools::kExitBadInput, "pictavo: " + quine + ": an archive that holds no show\n"},
      {{"info", quine + "!QUINE.ZIP"}, tools::kExitBadInput, "pictavo: " + quine + "!QUINE.ZIP" + no_show},
      {{"info", deepest}, tools::kExitBadInput, "pictavo: " + deepest + no_show},
      {{"info", deepest + "!QUINE.ZIP"},
       tools::kExitBadInput,
       "pictavo: " + deepest + ": archives nested more than 3 deep are not read\n"},
  };
  for (const Case& c : cases) {
    Ran ran = RunPictavo(b.Path(""), c.arguments);
    EXPECT_EQ(ran.code, c.code) << c.arguments.back();
    EXPECT_EQ(ran.out, "") << c.arguments.back();
    EXPECT_EQ(ran.err, c.err) << c.arguments.back();
    EXPECT_LT(ran.held_kilobytes, kHeldKilobytes) << c.arguments.back();
  }
}

}  // namespace
