// pictavo web: the page of a show (stamped .wasm, the show under its name, the escaped title),
// the drop page, the refusals that leave the directory as it was, and where the player is found.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "tools/web_command.h"
#include "tests/tools/tools_fixture.h"
#include "tools/web_site.h"

namespace {

using namespace tools;
using namespace tools_test;

const char kShowTemplate[] = "<title>@TITLE@</title><body data-show=\"@SHOW_FILE@\">";
const char kOpenTemplate[] = "<title>Pictavo</title>";
const std::vector<uint8_t> kScript = {'/', '/', ' ', 'j', 's'};
const std::vector<uint8_t> kShow(25100, 7);

std::vector<uint8_t> Text(const char* text) { return std::vector<uint8_t>(text, text + std::strlen(text)); }

class Web : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir_.Path("player"));
    WriteBytes(dir_.Path("player/pictavo-web.js"), kScript);
    WriteBytes(dir_.Path("player/pictavo-web.wasm"), FakePlayerTemplate());
    WriteText(dir_.Path("player/show.html"), kShowTemplate);
    WriteText(dir_.Path("player/open.html"), kOpenTemplate);
    WriteBytes(dir_.Path("Show.EXE"), kShow);
  }
  int Run(WebRequest request) {
    out_.str("");
    err_.str("");
    request.web_player = dir_.Path("player");
    return RunWeb(request, out_, err_);
  }
  WebRequest ShowRequest() {
    WebRequest request;
    request.show = dir_.Path("Show.EXE");
    request.dir = dir_.Path("site");
    return request;
  }
  TempDir dir_;
  std::ostringstream out_, err_;
};

TEST_F(Web, ThePageOfAShowPlaysItUnderItsName) {
  ASSERT_EQ(Run(ShowRequest()), kExitOk) << err_.str();
  EXPECT_EQ(Listing(dir_.Path("site")),
            (std::vector<std::string>{"Show.exe", "index.html", "pictavo-web.js", "pictavo-web.wasm"}));
  EXPECT_EQ(ReadBytes(dir_.Path("site/Show.exe")), kShow);
  EXPECT_EQ(ReadBytes(dir_.Path("site/pictavo-web.js")), kScript);
  std::vector<uint8_t> wasm = FakePlayerTemplate();
  std::memcpy(wasm.data() + 1246, "\x0bShow       ", 12);
  EXPECT_EQ(ReadBytes(dir_.Path("site/pictavo-web.wasm")), wasm);
  EXPECT_EQ(ReadBytes(dir_.Path("site/index.html")), Text("<title>Show</title><body data-show=\"Show.exe\">"));
  EXPECT_EQ(ReadBytes(dir_.Path("player/pictavo-web.wasm")), FakePlayerTemplate()) << "the template stays";
  // 25100 bytes of 7 give no usable slide table, and the page would stop as the player does.
  EXPECT_NE(err_.str().find("pictavo: warning: "), std::string::npos) << err_.str();
}

TEST_F(Web, TheTitleIsEscaped) {
  WebRequest request = ShowRequest();
  request.name = "A&B<\"C'>";
  ASSERT_EQ(Run(request), kExitOk) << err_.str();
  EXPECT_EQ(ReadBytes(dir_.Path("site/index.html")),
            Text("<title>A&amp;B&lt;&quot;C&#39;&gt;</title><body data-show=\"A&amp;B&lt;&quot;C&#39;&gt;.exe\">"));
}

TEST_F(Web, TheDropPageHasNoShowAndAnUnstampedPlayer) {
  WebRequest request;
  request.open = true;
  request.dir = dir_.Path("drop");
  ASSERT_EQ(Run(request), kExitOk) << err_.str();
  EXPECT_EQ(Listing(dir_.Path("drop")), (std::vector<std::string>{"index.html", "pictavo-web.js", "pictavo-web.wasm"}));
  EXPECT_EQ(ReadBytes(dir_.Path("drop/pictavo-web.wasm")), FakePlayerTemplate());
  EXPECT_EQ(ReadBytes(dir_.Path("drop/index.html")), Text(kOpenTemplate));
}

TEST_F(Web, AnEarlierPageIsReplacedOnlyWithForce) {
  ASSERT_EQ(Run(ShowRequest()), kExitOk) << err_.str();
  WriteText(dir_.Path("site/index.html"), "mine");
  WebRequest request = ShowRequest();
  request.name = "OTHER";
  EXPECT_EQ(Run(request), kExitBadInput);
  EXPECT_NE(err_.str().find("index.html: exists already; give --force to replace it"), std::string::npos) << err_.str();
  EXPECT_EQ(Listing(dir_.Path("site")),
            (std::vector<std::string>{"Show.exe", "index.html", "pictavo-web.js", "pictavo-web.wasm"}));
  EXPECT_EQ(ReadBytes(dir_.Path("site/index.html")), Text("mine"));
  request.force = true;
  ASSERT_EQ(Run(request), kExitOk) << err_.str();
  EXPECT_EQ(StampedNameField(ReadBytes(dir_.Path("site/pictavo-web.wasm")))[1], 'O');
}

TEST_F(Web, AShowAlreadyInTheDirectoryIsLeftAsItIs) {
  std::filesystem::create_directory(dir_.Path("site"));
  WriteBytes(dir_.Path("site/SAME.exe"), kShow);
  std::filesystem::permissions(dir_.Path("site/SAME.exe"), std::filesystem::perms::owner_read);
  WebRequest request = ShowRequest();
  request.show = dir_.Path("site/SAME.exe");
  ASSERT_EQ(Run(request), kExitOk) << err_.str();
  EXPECT_EQ(Listing(dir_.Path("site")),
            (std::vector<std::string>{"SAME.exe", "index.html", "pictavo-web.js", "pictavo-web.wasm"}));
  EXPECT_EQ(ReadBytes(dir_.Path("site/SAME.exe")), kShow);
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
  WebRequest neither, both = ShowRequest(), bad_name = ShowRequest(), long_name = ShowRequest(),
      missing = ShowRequest();
  neither.dir = dir_.Path("site");
  both.open = true;
  bad_name.name = "ZZZSHOW";
  long_name.name = "LONGNAMES";
  missing.show = dir_.Path("absent.exe");
  const Case cases[] = {
      {"neither a show nor --open", neither, kExitUsage, "either a show file or --open"},
      {"a show and --open", both, kExitUsage, "either a show file or --open"},
      {"a template name", bad_name, kExitBadInput, "begins with ZZZ"},
      {"a name of 9 characters", long_name, kExitBadInput, "a show name has at most 8 characters"},
      {"a missing show", missing, kExitBadInput, "absent.exe: no such file"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.request), c.code) << c.label;
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << c.label << ": " << err_.str();
    EXPECT_FALSE(std::filesystem::exists(dir_.Path("site"))) << c.label;
  }
  WriteBytes(dir_.Path("player/pictavo-web.wasm"), std::vector<uint8_t>(100, 0));
  EXPECT_EQ(Run(ShowRequest()), kExitBadInput);
  EXPECT_NE(err_.str().find("not a web player that can be stamped (no name field marker"), std::string::npos)
      << err_.str();
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("site")));
}

TEST_F(Web, AGivenPlayerDirectoryMustHoldEveryFile) {
  std::filesystem::remove(dir_.Path("player/open.html"));
  std::string found, error;
  EXPECT_FALSE(FindWebPlayer(dir_.Path("player"), &found, &error));
  EXPECT_NE(error.find("no web player there"), std::string::npos) << error;
  EXPECT_NE(error.find("--web-player"), std::string::npos) << error;
}

}  // namespace
