// pictavo gallery in-process: the files of a site, copies merged into one card with every
// place, a scan's NDJSON as a source, and the later runs: only the changed show's files are
// written again (by inode and time stamp), a show gone takes its files with it, and a file the
// gallery did not write is never touched, or refused in the way without --force, while the
// files of a run stopped half-way are its own.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "authoring/png_io.h"
#include "authoring/show_writer.h"
#include "inspect/catalogue.h"
#include "tests/tools/tools_fixture.h"
#include "tools/gallery_command.h"
#include "tools/scan_command.h"

namespace {

using namespace tools;
using namespace tools_test;
namespace fs = std::filesystem;

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The search goes on one character behind the last hit, so hits that overlap are counted each.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The bytes depend on the two arguments alone, so a test can call this again instead of keeping
// the file: Show(1) is equal to src/A.EXE wherever it is compared or hashed. Slides take the
// fixtures from first on, so Show(4, 3) holds fixtures 4, 5 and 6. There must be at least one
// slide, as entries[0] is named without a check.
std::vector<uint8_t> Show(int first, int slides = 2) {
  std::vector<authoring::SlideEntry> entries;
  for (int i = 0; i < slides; ++i) entries.push_back(FixtureEntry(first + i));
  entries[0].name = "TITLE" + std::to_string(first);
  entries[0].description = "Opening of show " + std::to_string(first);
  return authoring::BuildShowFile(entries);
}

// The name of a show's folder under shows/ in the site: the first 16 hexadecimal digits of the
// hash of its bytes. A changed show therefore moves to another folder, while copies under other
// names share one.
std::string Id(const std::vector<uint8_t>& show) { return inspect::Sha256Hex(show).substr(0, 16); }

// Where every file of a tree is and when it was last written.
struct Stamp {
  // Read together with the time: a file overwritten in place keeps its inode but gets a new time,
  // and one replaced by a new file normally shows another inode as well.
  ino_t inode;
  int64_t mtime_ns;
  bool operator==(const Stamp&) const = default;
};
// Keys are paths relative to dir, and the map holds them sorted, which the comparison with a
// sorted list of names relies on. Folders and symbolic links are left out, since lstat does not
// follow a link and only regular files are kept.
std::map<std::string, Stamp> Stamps(const std::string& dir) {
  std::map<std::string, Stamp> stamps;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // Zeroed first, so that an entry whose lstat fails has mode 0 and is skipped as no regular
    // file.
    struct stat st {};
    ::lstat(entry.path().c_str(), &st);
    if (S_ISREG(st.st_mode))
      stamps[fs::relative(entry.path(), dir).string()] = {st.st_ino,
                                                          int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  }
  return stamps;
}

// Every test starts with three source files that hold two shows: A.EXE and "copy of a.bin" have
// the same bytes, B.EXE has its own. The counts of cards and files in the tests follow from this.
class Gallery : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.Path("player"));
    WriteBytes(dir_.Path("player/pictavo-show.js"), {'/', '/'});
    // The four bytes that open a WebAssembly module, with no module behind them; these tests look
    // at the files of the site and never run the player.
    WriteBytes(dir_.Path("player/pictavo-web.wasm"), {0, 'a', 's', 'm'});
    fs::create_directories(dir_.Path("src/cd"));
    WriteBytes(dir_.Path("src/A.EXE"), Show(1));
    WriteBytes(dir_.Path("src/B.EXE"), Show(4, 3));
    WriteBytes(dir_.Path("src/cd/copy of a.bin"), Show(1));
  }
  // Both streams are emptied first, so out_ and err_ hold the words of the last run only. The site
  // folder is the same for every call, which makes a second call in a test a later run over the
  // first one's files.
  int Run(std::vector<std::string> sources, bool force = false) {
    out_.str("");
    err_.str("");
    GalleryRequest request{std::move(sources), dir_.Path("site"), false, force, dir_.Path("player"), 2};
    return RunGallery(request, out_, err_);
  }
  std::string Site(const std::string& path) { return Text(ReadBytes(dir_.Path("site/" + path))); }
  TempDir dir_;
  std::ostringstream out_, err_;
};

TEST_F(Gallery, WritesTheIndexAPageForEveryShowAndTheCatalogueWithCopiesMerged) {
  // A second source: B once more, inside a ZIP.
  fs::create_directories(dir_.Path("zip/SHOWS"));
  WriteBytes(dir_.Path("zip/SHOWS/B2.EXE"), Show(4, 3));
  // The member is stored as SHOWS/B2.EXE, not under its path on the disk, because the page must
  // name it as the archive does. The script uses single quotes only, since the shell gets it
  // inside double quotes.
  const std::string zip =
      "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\nz.write(sys.argv[2],'SHOWS/B2.EXE')\n";
  ASSERT_EQ(std::system(
                ("python3 -c \"" + zip + "\" " + dir_.Path("pack.zip") + " " + dir_.Path("zip/SHOWS/B2.EXE")).c_str()),
            0);
  // A fixed time for A.EXE, so that the date on its page can be compared word for word.
  const timespec times[2] = {{763467600, 0}, {763467600, 0}};  // 1994-03-12T10:20:00Z
  ::utimensat(AT_FDCWD, dir_.Path("src/A.EXE").c_str(), times, 0);
  ASSERT_EQ(Run({dir_.Path("src"), dir_.Path("pack.zip")}), kExitOk) << err_.str();
  EXPECT_EQ(err_.str(), "");
  // Five files for the whole site (index, catalogue, script and two player files) and four for
  // each of the two shows make 5 + 2 * 4 = 13. The manifest .pictavo-gallery.json is on the disk
  // too but is not counted.
  EXPECT_EQ(out_.str(), "gallery of 2 shows in " + dir_.Path("site") + ": 13 written, 0 unchanged, 0 removed\n");
  const std::string a = "shows/" + Id(Show(1)) + "/", b = "shows/" + Id(Show(4, 3)) + "/";
  std::vector<std::string> expected = {".pictavo-gallery.json", "catalogue.json",  "gallery.js", "index.html",
                                       "pictavo-show.js",       "pictavo-web.wasm"};
  for (const std::string& folder : {a, b})
    for (const char* file : {"index.html", "poster.png", "sheet.png"}) expected.push_back(folder + file);
  // The download bears the name of the first place a show was found in: A.EXE and not "copy of
  // a.bin", B.EXE and not B2.EXE.
  expected.push_back(a + "A.EXE");
  expected.push_back(b + "B.EXE");
  std::vector<std::string> written;
  for (const auto& [path, stamp] : Stamps(dir_.Path("site"))) written.push_back(path);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(written, expected);

  const std::string index = Site("index.html");
  // Four places, but two cards: copies are told by their bytes, whatever their names and whether
  // they lie in a folder or an archive.
  EXPECT_EQ(Occurrences(index, "<li class=\"card\""), 2u) << index;
  EXPECT_NE(index.find("alt=\"First slide of A \u2014 TITLE1: Opening of show 1\""), std::string::npos) << index;
  EXPECT_NE(index.find("2 slides \u00b7"), std::string::npos);
  EXPECT_NE(index.find("\u00b7 found in 2 places"), std::string::npos);
  const std::string page = Site(a + "index.html");
  EXPECT_NE(page.find("<pictavo-show class=\"player\" role=\"application\" aria-label=\"A, slideshow"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("src=\"A.EXE\" name=\"A\" poster=\"poster.png\" controls></pictavo-show>"), std::string::npos);
  EXPECT_NE(page.find("<code>" + dir_.Path("src/A.EXE") +
                      "</code>, dated <time datetime=\"1994-03-12T10:20:00Z\">1994-03-12 10:20:00 UTC</time></li>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<code>" + dir_.Path("src/cd/copy of a.bin") + "</code>"), std::string::npos) << page;
  EXPECT_EQ(ReadBytes(dir_.Path("site/" + a + "A.EXE")), Show(1));
  EXPECT_NE(Site(b + "index.html")
                .find("<li>in the archive <code>" + dir_.Path("pack.zip") +
                      "</code> as <code>SHOWS/B2.EXE</code>, dated <time datetime=\""),
            std::string::npos)
      << Site(b + "index.html");

  authoring::PngHeader header;
  std::string error;
  ASSERT_EQ(authoring::ReadPngHeader(ReadBytes(dir_.Path("site/" + a + "poster.png")), &header, &error),
            authoring::PngReadStatus::Ok)
      << error;
  // Multiplied crosswise to stay exact in whole numbers: 640 x 480 would give 1920 on both sides.
  EXPECT_EQ(header.width * 3, header.height * 4) << "the poster is at 4:3";

  const nlohmann::json catalogue = nlohmann::json::parse(Site("catalogue.json"));
  // The catalogue keeps an entry for every place, so four where the index has two cards. Copies
  // follow their original, which puts "copy of a.bin" ahead of B.EXE, and same_as names the first
  // place of the show.
  ASSERT_EQ(catalogue.size(), 4u);
  EXPECT_EQ(catalogue[3]["member"], "SHOWS/B2.EXE");
  EXPECT_EQ(catalogue[3]["same_as"], dir_.Path("src/B.EXE"));
  EXPECT_EQ(catalogue[0]["path"], dir_.Path("src/A.EXE"));
  EXPECT_EQ(catalogue[1]["path"], dir_.Path("src/cd/copy of a.bin"));
  EXPECT_EQ(catalogue[1]["same_as"], dir_.Path("src/A.EXE"));
  EXPECT_EQ(catalogue[2]["slide_count"], 3);
}

TEST_F(Gallery, ALaterRunWritesOnlyWhatChangedAndLeavesForeignFilesAlone) {
  ASSERT_EQ(Run({dir_.Path("src")}), kExitOk) << err_.str();
  const std::string a = "shows/" + Id(Show(1)) + "/", b = "shows/" + Id(Show(4, 3)) + "/";
  WriteText(dir_.Path("site/README.txt"), "mine");
  WriteText(dir_.Path("site/" + b + "notes.txt"), "mine too");
  // Taken after the two foreign files are written, so the comparisons below cover them as well.
  const auto first = Stamps(dir_.Path("site"));

  ASSERT_EQ(Run({dir_.Path("src")}), kExitOk) << err_.str();
  EXPECT_EQ(out_.str(), "gallery of 2 shows in " + dir_.Path("site") + ": 0 written, 13 unchanged, 0 removed\n");
  // Paths, inodes and times must all agree, so writing the same bytes once more would fail here
  // too.
  EXPECT_EQ(Stamps(dir_.Path("site")), first);

  // B changes: its folder goes (but for the file that is not the gallery's), a new one comes,
  // the index and the catalogue follow, and A's files stay as they were.
  WriteBytes(dir_.Path("src/B.EXE"), Show(7, 2));
  ASSERT_EQ(Run({dir_.Path("src")}), kExitOk) << err_.str();
  const std::string c = "shows/" + Id(Show(7, 2)) + "/";
  const auto second = Stamps(dir_.Path("site"));
  for (const auto& [path, stamp] : first) {
    // The old folder of B goes file by file: notes.txt is not the gallery's and has to stay, and
    // the folder with it. rfind from position 0 asks whether the path begins with the folder.
    const bool ours_of_b = path.rfind(b, 0) == 0 && path != b + "notes.txt";
    // These three describe the whole site, so they change with any show; all that is neither here
    // nor in B's old folder must keep its stamp.
    const bool follows = path == "index.html" || path == "catalogue.json" || path == ".pictavo-gallery.json";
    if (ours_of_b) {
      EXPECT_FALSE(second.count(path)) << path;
    } else if (!follows) {
      ASSERT_TRUE(second.count(path)) << path;
      EXPECT_EQ(second.at(path), stamp) << path;
    } else {
      EXPECT_NE(second.at(path), stamp) << path;
    }
  }
  for (const char* file : {"index.html", "poster.png", "sheet.png", "B.EXE"})
    EXPECT_TRUE(second.count(c + file)) << file;
  EXPECT_EQ(Site("README.txt"), "mine");
  EXPECT_EQ(Site(b + "notes.txt"), "mine too");

  // A copy of A disappears: only A's page and the lists change; A itself gone takes its folder.
  fs::remove(dir_.Path("src/cd/copy of a.bin"));
  ASSERT_EQ(Run({dir_.Path("src")}), kExitOk) << err_.str();
  // The show's bytes are the same, so its folder and pictures stay; the page alone loses a place.
  EXPECT_EQ(Stamps(dir_.Path("site")).at(a + "poster.png"), first.at(a + "poster.png"));
  EXPECT_EQ(Site(a + "index.html").find("copy of a.bin"), std::string::npos);
  fs::remove(dir_.Path("src/A.EXE"));
  ASSERT_EQ(Run({dir_.Path("src")}), kExitOk) << err_.str();
  // Nothing foreign lies in this folder, so it goes as a whole, unlike B's old one.
  EXPECT_FALSE(fs::exists(dir_.Path("site/" + a)));
  EXPECT_EQ(Occurrences(Site("index.html"), "<li class=\"card\""), 1u);
  // Written are the index and the catalogue. Unchanged are gallery.js, the two player files and
  // the four files of B's show, 7 in all. Removed are A's page, poster, sheet and program.
  EXPECT_EQ(out_.str(), "gallery of 1 show in " + dir_.Path("site") + ": 2 written, 7 unchanged, 4 removed\n");
}

TEST_F(Gallery, AForeignFileInTheWayIsRefusedWithoutForceAndAStoppedRunsFilesAreItsOwn) {
  fs::create_directories(dir_.Path("site"));
  WriteText(dir_.Path("site/index.html"), "my own page");
  EXPECT_EQ(Run({dir_.Path("src")}), kExitBadInput);
  EXPECT_EQ(err_.str(), "pictavo: " + dir_.Path("site/index.html") +
                            " exist already and are not the gallery's own; give --force to replace them\n");
  // The refusal comes before anything is written: the folder still holds the foreign page and
  // nothing else, not even a manifest.
  EXPECT_EQ(Listing(dir_.Path("site")), std::vector<std::string>{"index.html"});
  EXPECT_EQ(Run({dir_.Path("src")}, true), kExitOk) << err_.str();
  EXPECT_NE(Site("index.html"), "my own page");

  // A run stopped half-way leaves its files listed without their keys: the next one takes them
  // as its own and writes them again.
  nlohmann::json manifest = nlohmann::json::parse(Site(".pictavo-gallery.json"));
  // key refers into the manifest itself, so this blanks every entry there while the file names
  // stay.
  for (auto& [file, key] : manifest["files"].items()) key = "";
  WriteText(dir_.Path("site/.pictavo-gallery.json"), manifest.dump());
  WriteText(dir_.Path("site/gallery.js"), "half a scr");
  EXPECT_EQ(Run({dir_.Path("src")}), kExitOk) << err_.str();
  // All 13 are written again, though only gallery.js was spoilt: without a key nothing tells a
  // whole file from half a one. No force is needed, because the manifest lists them as the
  // gallery's.
  EXPECT_EQ(out_.str(), "gallery of 2 shows in " + dir_.Path("site") + ": 13 written, 0 unchanged, 0 removed\n");
  EXPECT_EQ(Site("gallery.js").rfind("// The index's search", 0), 0u);

  // A file where the shows' folder goes: the first file that cannot be written ends the run.
  fs::remove_all(dir_.Path("site/shows"));
  WriteText(dir_.Path("site/shows"), "mine");
  EXPECT_EQ(Run({dir_.Path("src")}), kExitBadInput);
  const std::string said = err_.str();
  // One line of complaint although several files belong below shows/: the run ends at the first
  // and does not go on to the others.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("Not a directory"), std::string::npos) << said;
  EXPECT_EQ(Site("shows"), "mine");
  fs::remove(dir_.Path("site/shows"));

  // A later run removes listed files that it no longer makes, so a list whose paths climb out of
  // the site by ".." is refused as a whole.
  WriteText(dir_.Path("site/.pictavo-gallery.json"), "{\"format\":1,\"files\":{\"../../src/A.EXE\":\"\"}}");
  EXPECT_EQ(Run({dir_.Path("src")}), kExitBadInput);
  EXPECT_NE(err_.str().find("not a gallery's manifest"), std::string::npos) << err_.str();
  EXPECT_TRUE(fs::exists(dir_.Path("src/A.EXE")));
}

TEST_F(Gallery, AScansNdjsonGivesTheSameSiteAndAStaleOneIsTold) {
  std::ostringstream scan, said;
  ASSERT_EQ(RunScan({{dir_.Path("src")}, true, false, 1}, scan, said), kExitOk);
  WriteText(dir_.Path("scan.ndjson"), scan.str());
  ASSERT_EQ(Run({dir_.Path("scan.ndjson")}), kExitOk) << err_.str();
  // Kept in memory, as the site is removed before it is made again from the folder itself.
  const std::string from_scan = Site("index.html");
  fs::remove_all(dir_.Path("site"));
  ASSERT_EQ(Run({dir_.Path("src")}), kExitOk) << err_.str();
  EXPECT_EQ(Site("index.html"), from_scan);

  fs::remove_all(dir_.Path("site"));
  // The show changes while the saved scan still describes the old bytes.
  WriteBytes(dir_.Path("src/B.EXE"), Show(9));
  EXPECT_EQ(Run({dir_.Path("scan.ndjson")}), kExitBadInput);
  EXPECT_EQ(err_.str(), "pictavo: " + dir_.Path("src/B.EXE") + ": changed since it was scanned; scan it again\n");

  WriteText(dir_.Path("bad.ndjson"), "{\"path\": 3}\n");
  // The bad list is told with the number of its line and spoils the exit code, but the other
  // source is still used: the index has the one card of A.
  EXPECT_EQ(Run({dir_.Path("bad.ndjson"), dir_.Path("src/A.EXE")}), kExitBadInput);
  EXPECT_EQ(err_.str().rfind("pictavo: " + dir_.Path("bad.ndjson") + ": line 1: ", 0), 0u) << err_.str();
  EXPECT_EQ(Occurrences(Site("index.html"), "<li class=\"card\""), 1u);
}

TEST_F(Gallery, ADamagedShowHasItsBadgeAndItsWarnings) {
  std::vector<uint8_t> cut = Show(4, 3);
  // The 50 bytes come off the end of the file, where the block of the last slide lies, so the
  // warning is about slide 3.
  cut.resize(cut.size() - 50);
  WriteBytes(dir_.Path("src/B.EXE"), cut);
  ASSERT_EQ(Run({dir_.Path("src")}), kExitOk) << err_.str();
  const std::string index = Site("index.html");
  EXPECT_EQ(Occurrences(index, "data-damaged=\"1\""), 1u);
  EXPECT_EQ(Occurrences(index, "<span class=\"badge\">damaged</span>"), 1u);
  // The folder is named by the bytes as they are now, cut, not by those of the whole show.
  const std::string page = Site("shows/" + Id(cut) + "/index.html");
  EXPECT_NE(page.find("<ul class=\"warnings\">\n<li>slide 3"), std::string::npos) << page;
}

// The program would land on the gallery's own index.html or poster.png in the same folder. It gets
// .exe behind its whole name instead, as in index.html.exe, and the page and the picture keep
// their places.
TEST_F(Gallery, AShowUnderTheNameOfAPageOrPictureIsDownloadedAsAProgram) {
  fs::create_directories(dir_.Path("odd"));
  WriteBytes(dir_.Path("odd/index.html"), Show(10));
  WriteBytes(dir_.Path("odd/poster.png"), Show(20));
  ASSERT_EQ(Run({dir_.Path("odd/index.html"), dir_.Path("odd/poster.png")}), kExitOk) << err_.str();
  for (const auto& [show, name] : {std::pair{Show(10), "index.html"}, std::pair{Show(20), "poster.png"}}) {
    const std::string folder = "shows/" + Id(show) + "/";
    EXPECT_EQ(ReadBytes(dir_.Path("site/" + folder + name + ".exe")), show) << name;
    EXPECT_EQ(Site(folder + "index.html").rfind("<!DOCTYPE html>", 0), 0u) << name;
    // The second byte of a PNG signature is the letter P.
    EXPECT_EQ(ReadBytes(dir_.Path("site/" + folder + "poster.png"))[1], 'P') << name;
  }
}

}  // namespace
