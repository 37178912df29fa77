// pictavo web: the page of one show and of several (elements naming each show, the player left
// as built, the show and its poster beside the page, escaping), the drop page, the page of one
// file, the refusals that leave the directory as it was, and where the player is found.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "tools/web_command.h"
#include "authoring/show_writer.h"
#include "tests/support/quadrant_show.h"
#include "tests/tools/tools_fixture.h"
#include "tools/commands.h"
#include "authoring/png_io.h"
#include "tools/web_site.h"

namespace {

using namespace tools;
using namespace authoring;
using namespace tools_test;

const std::vector<uint8_t> kScript = {'/', '/', ' ', 'j', 's'};

// Built anew at each call. Tests compare files with a fresh result, so the build must give the
// same bytes every time.
std::vector<uint8_t> QuadrantShow() {
  using test_support::kQuadrantsFirst, test_support::MakeQuadrantSlide;
  return authoring::BuildShowFile({MakeQuadrantSlide({"ONE", kQuadrantsFirst, 2.0, ""}, "web test")});
}

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class Web : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory has to exist before the writes below, since opening a file for output does not
    // create its parent.
    std::filesystem::create_directory(dir_.Path("player"));
    WriteBytes(dir_.Path("player/pictavo-show.js"), kScript);
    // The template holds a name field that could be stamped, so a test can tell whether the
    // command altered the player on its way to the page.
    WriteBytes(dir_.Path("player/pictavo-web.wasm"), FakePlayerTemplate());
    // The extension is in capitals on purpose: the page directory is expected to hold Show.exe.
    WriteBytes(dir_.Path("Show.EXE"), QuadrantShow());
  }
  // Takes the request by value, so setting the player directory does not change the caller's copy.
  // Both streams are emptied first, so after a run they hold the text of that run alone.
  int Run(WebRequest request) {
    out_.str("");
    err_.str("");
    request.web_player = dir_.Path("player");
    return RunWeb(request, out_, err_);
  }
  WebRequest ShowRequest() {
    WebRequest request;
    request.shows = {dir_.Path("Show.EXE")};
    request.dir = dir_.Path("site");
    return request;
  }
  std::string Page(const char* dir = "site") { return Text(ReadBytes(dir_.Path(std::string(dir) + "/index.html"))); }
  TempDir dir_;
  std::ostringstream out_, err_;
};

TEST_F(Web, ThePageOfAShowHoldsItsElementAndThePlayerAsBuilt) {
  ASSERT_EQ(Run(ShowRequest()), kExitOk) << err_.str();
  EXPECT_EQ(Listing(dir_.Path("site")),
            (std::vector<std::string>{"Show.exe", "Show.png", "index.html", "pictavo-show.js", "pictavo-web.wasm"}));
  EXPECT_EQ(ReadBytes(dir_.Path("site/Show.exe")), QuadrantShow());
  EXPECT_EQ(ReadBytes(dir_.Path("site/pictavo-show.js")), kScript);
  EXPECT_EQ(ReadBytes(dir_.Path("site/pictavo-web.wasm")), FakePlayerTemplate()) << "the page names the show";
  std::string page = Page();
  EXPECT_NE(page.find("<title>Show</title>"), std::string::npos) << page;
  EXPECT_NE(page.find("<script type=\"module\" src=\"pictavo-show.js\"></script>"), std::string::npos) << page;
  EXPECT_NE(page.find("<pictavo-show class=\"page\" tabindex=\"0\" src=\"Show.exe\" name=\"Show\" poster=\"Show.png\" "
                      "controls></pictavo-show>"),
            std::string::npos)
      << page;
  // The embed snippet, in a comment ahead of the page's own element.
  size_t comment = page.find("<!-- "), snippet = page.find("  <pictavo-show src=\"Show.exe\"");
  // The search text starts with two spaces and goes straight to src, while the page's own element
  // has its class first, so this finds the snippet. If the comment or the snippet is missing, find
  // gives npos, the largest value, and the comparison fails.
  EXPECT_TRUE(comment < snippet && snippet < page.find("-->")) << page;
  EXPECT_EQ(err_.str(), "");
}

TEST_F(Web, ThePosterIsTheFirstSlideAt4By3) {
  ASSERT_EQ(Run(ShowRequest()), kExitOk) << err_.str();
  IndexedImage poster;
  std::string error;
  ASSERT_EQ(DecodeIndexedPng(ReadBytes(dir_.Path("site/Show.png")), &poster, &error), PngReadStatus::Ok) << error;
  // The slide's 320 by 200 pixels become 640 by 480: columns are doubled and rows stretched by
  // 2.4.
  EXPECT_EQ(poster.width, 640u);
  EXPECT_EQ(poster.height, 480u);
  // Quadrant centres, and the last row and column of the top-left quadrant (row 99 of 200 is
  // row 238 of 480, column 159 of 320 is column 319 of 640).
  struct Point {
    uint32_t x, y;
    std::array<uint8_t, 3> colour;
  };
  const std::array<uint8_t, 3> red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, yellow{255, 255, 0};
  // The last three points sit at the edges of the quadrants. Column 320 is the first of the right
  // half, as 320 / 2 = 160, and row 240 the first of the lower half, as 100 × 2.4 = 240. A scaling
  // that is off by a pixel fails here while the centres still pass.
  for (const Point& p : {Point{160, 120, red}, Point{480, 120, green}, Point{160, 360, blue}, Point{480, 360, yellow},
                         Point{319, 238, red}, Point{320, 238, green}, Point{319, 240, blue}}) {
    uint8_t index = poster.indices[size_t(p.y) * poster.width + p.x];
    // Checked before the palette is indexed, so a bad index ends the test rather than reading past
    // the end.
    ASSERT_LT(index, poster.palette.size());
    EXPECT_EQ(poster.palette[index], p.colour) << p.x << "," << p.y;
  }
}

TEST_F(Web, SeveralShowsGiveOnePageWithAnElementEach) {
  WriteBytes(dir_.Path("Other.exe"), QuadrantShow());
  WebRequest request = ShowRequest();
  request.shows.push_back(dir_.Path("Other.exe"));
  ASSERT_EQ(Run(request), kExitOk) << err_.str();
  EXPECT_EQ(Listing(dir_.Path("site")),
            (std::vector<std::string>{"Other.exe", "Other.png", "Show.exe", "Show.png", "index.html", "pictavo-show.js",
                                      "pictavo-web.wasm"}));
  std::string page = Page();
  size_t first = page.find("<figure><pictavo-show src=\"Show.exe\" name=\"Show\"");
  size_t second = page.find("<figure><pictavo-show src=\"Other.exe\" name=\"Other\"");
  // The elements follow the order of the request, Show before Other, and not the alphabetical
  // order of the listing above.
  EXPECT_TRUE(first != std::string::npos && second != std::string::npos && first < second) << page;
}

TEST_F(Web, NamesAreEscapedForHtmlAndTheUrl) {
  WebRequest request = ShowRequest();
  // Eight characters, the most a show name may have, so the request is refused for neither length
  // nor content.
  request.name = "A&B<\"C'>";
  ASSERT_EQ(Run(request), kExitOk) << err_.str();
  std::string page = Page();
  EXPECT_NE(page.find("<title>A&amp;B&lt;&quot;C&#39;&gt;</title>"), std::string::npos) << page;
  // The same name is written in two ways: percent-encoded in src, where & becomes %26, and with
  // HTML entities in the name attribute, where it becomes &amp;.
  EXPECT_NE(page.find("src=\"A%26B%3C%22C%27%3E.exe\" name=\"A&amp;B&lt;&quot;C&#39;&gt;\""), std::string::npos)
      << page;
  // On disk the file keeps the plain name; the escapes belong to the page.
  EXPECT_TRUE(std::filesystem::exists(dir_.Path("site/A&B<\"C'>.exe")));
}

TEST_F(Web, TheDropPageHasNoShow) {
  for (bool single : {false, true}) {
    // Starts from an empty request, not ShowRequest, because a show together with drop is refused.
    WebRequest request;
    request.drop = true;
    request.single_file = single;
    request.dir = dir_.Path(single ? "one" : "drop");
    ASSERT_EQ(Run(request), kExitOk) << err_.str();
    const std::vector<std::string> alone = {"index.html"},
                                   beside = {"index.html", "pictavo-show.js", "pictavo-web.wasm"};
    EXPECT_EQ(Listing(request.dir), single ? alone : beside);
    EXPECT_NE(Page(single ? "one" : "drop").find("openDropPage();"), std::string::npos);
  }
}

TEST_F(Web, ThePageOfOneFileCarriesThePlayerAndTheShows) {
  WebRequest request = ShowRequest();
  request.single_file = true;
  ASSERT_EQ(Run(request), kExitOk) << err_.str();
  EXPECT_EQ(Listing(dir_.Path("site")), (std::vector<std::string>{"index.html"}));
  std::string page = Page();
  // The script's text stands in the page itself, followed by a line that gives the player as a
  // data URL, so the page needs no file beside it.
  EXPECT_NE(page.find("<script type=\"module\">\n// js\nplayerSource.url = 'data:application/wasm;base64,"),
            std::string::npos)
      << page.substr(0, 2000);
  size_t src = page.find("src=\"data:application/octet-stream;base64,");
  ASSERT_NE(src, std::string::npos);
  // The text searched for is 42 characters long, so the base64 digits begin at src + 42. Eight
  // digits A are 48 zero bits, the first 6 bytes of the show.
  EXPECT_EQ(page.substr(src + 42, 8), "AAAAAAAA") << "the show's first bytes are zeros";
  // The snippet still names the files that a page of its own would put beside it.
  EXPECT_NE(page.find("  <pictavo-show src=\"Show.exe\""), std::string::npos);

  // A script element ends at the first </script in any mix of capitals, so a player script
  // containing one would be cut off inside the page. The command has to refuse it.
  WriteBytes(dir_.Path("player/pictavo-show.js"), std::vector<uint8_t>{'<', '/', 'S', 'c', 'r', 'i', 'p', 't'});
  // A directory of its own, so that the refusal cannot come from the page already written to site.
  request.dir = dir_.Path("broken");
  EXPECT_EQ(Run(request), kExitBadInput);
  EXPECT_NE(err_.str().find("cannot be inlined"), std::string::npos) << err_.str();
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("broken")));
}

TEST_F(Web, AnEarlierPageIsReplacedOnlyWithForce) {
  ASSERT_EQ(Run(ShowRequest()), kExitOk) << err_.str();
  // Replaces the page with known text, so any rewrite of it shows.
  WriteText(dir_.Path("site/index.html"), "mine");
  WebRequest request = ShowRequest();
  // With a new name, a run that copied its files before noticing the old page would leave
  // OTHER.exe in the listing.
  request.name = "OTHER";
  EXPECT_EQ(Run(request), kExitBadInput);
  EXPECT_NE(err_.str().find("index.html: exists already; give --force to replace it"), std::string::npos) << err_.str();
  EXPECT_EQ(Listing(dir_.Path("site")),
            (std::vector<std::string>{"Show.exe", "Show.png", "index.html", "pictavo-show.js", "pictavo-web.wasm"}));
  EXPECT_EQ(Page(), "mine");
  request.force = true;
  ASSERT_EQ(Run(request), kExitOk) << err_.str();
  EXPECT_NE(Page().find("name=\"OTHER\""), std::string::npos);
}

TEST_F(Web, AShowAlreadyInTheDirectoryIsLeftAsItIs) {
  std::filesystem::create_directory(dir_.Path("site"));
  WriteBytes(dir_.Path("site/SAME.exe"), QuadrantShow());
  // The source is also the destination here. A file written afresh in its place would normally
  // have other permissions, so the permissions checked at the end reveal a replacement that equal
  // bytes would not.
  std::filesystem::permissions(dir_.Path("site/SAME.exe"), std::filesystem::perms::owner_read);
  WebRequest request = ShowRequest();
  request.shows = {dir_.Path("site/SAME.exe")};
  ASSERT_EQ(Run(request), kExitOk) << err_.str();
  EXPECT_EQ(Listing(dir_.Path("site")),
            (std::vector<std::string>{"SAME.exe", "SAME.png", "index.html", "pictavo-show.js", "pictavo-web.wasm"}));
  EXPECT_EQ(ReadBytes(dir_.Path("site/SAME.exe")), QuadrantShow());
  EXPECT_EQ(std::filesystem::status(dir_.Path("site/SAME.exe")).permissions(), std::filesystem::perms::owner_read)
      << "the show file was not replaced";
}

TEST_F(Web, RefusalsWriteNothing) {
  struct Case {
    const char* label;
    WebRequest request;
    int code;
    const char* message;
  };
  WriteBytes(dir_.Path("Twin.exe"), QuadrantShow());
  WebRequest neither, both = ShowRequest(), bad_name = ShowRequest(), long_name = ShowRequest(),
                      missing = ShowRequest(), named_two = ShowRequest(), same_names = ShowRequest();
  // This request is not made from ShowRequest, so it needs the same directory set by hand for the
  // check on site to mean anything.
  neither.dir = dir_.Path("site");
  both.drop = true;
  bad_name.name = "ZZZSHOW";
  long_name.name = "LONGNAMES";
  missing.shows = {dir_.Path("absent.exe")};
  named_two.shows.push_back(dir_.Path("Twin.exe"));
  named_two.name = "TWO";
  // The same file twice: both would be written as Show.exe.
  same_names.shows.push_back(dir_.Path("Show.EXE"));
  // The exit codes fall into two kinds: kExitUsage for options that do not go together,
  // kExitBadInput for a name or a file that cannot be used.
  const Case cases[] = {
      {"neither a show nor --drop", neither, kExitUsage, "either show files or --drop"},
      {"a show and --drop", both, kExitUsage, "either show files or --drop"},
      {"a template name", bad_name, kExitBadInput, "begins with ZZZ"},
      {"a name of 9 characters", long_name, kExitBadInput, "a show name has at most 8 characters"},
      {"a missing show", missing, kExitBadInput, "absent.exe: no such file"},
      {"--name with two shows", named_two, kExitUsage, "--name names one show"},
      {"two shows of one name", same_names, kExitBadInput, "another show is named Show too"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.request), c.code) << c.label;
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << c.label << ": " << err_.str();
    // Checked after every case, so the case that wrote something is the one named, and no later
    // case can be refused because of an earlier page.
    EXPECT_FALSE(std::filesystem::exists(dir_.Path("site"))) << c.label;
  }
}

TEST_F(Web, AGivenPlayerDirectoryMustHoldEveryFile) {
  // The script stays behind, so the directory is there but incomplete. The lookup must fail, and
  // its error must name the option that sets the directory.
  std::filesystem::remove(dir_.Path("player/pictavo-web.wasm"));
  std::string found, error;
  EXPECT_FALSE(FindWebPlayer(dir_.Path("player"), &found, &error));
  EXPECT_NE(error.find("no web player there"), std::string::npos) << error;
  EXPECT_NE(error.find("--web-player"), std::string::npos) << error;
}

}  // namespace
