// Who the studio answers and what it hands out: the token exchange, requests without the cookie,
// from a foreign Host or without the token header, paths out of the folder, uploads over the
// limit, and a second studio on one folder.
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/tools/studio_fixture.h"
#include "tests/tools/tools_fixture.h"
#include "tools/studio/studio_access.h"
#include "tools/studio/studio_lock.h"
#include "tools/studio/studio_show.h"

namespace {

namespace fs = std::filesystem;
using namespace studio_test;
using tools::studio::FileInside;

// Starts a studio on a folder with one picture and two ways out of it: a link to a single outside
// file and a link to a whole outside folder.
class StudioAccess : public StudioTest {
 protected:
  void SetUp() override {
    StudioTest::SetUp();
    fs::create_directories(dir_.Path("pictures"));
    tools_test::WriteBytes(dir_.Path("pictures/one.png"), tools_test::FixturePng(1));
    // These words are a tell-tale: no answer may contain them, whatever its status.
    tools_test::WriteText(outside_.Path("secret.txt"), "not for the page\n");
    fs::create_symlink(outside_.Path("secret.txt"), dir_.Path("link.txt"));
    fs::create_directory_symlink(outside_.path, dir_.Path("away"));
    // Comes last so that the picture and both links are in place when the studio starts.
    StartStudio();
  }
  // The Host a browser on this machine would send. The port is part of it, so it is known only
  // once the studio runs.
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
};

struct Case {
  const char* what;
  const char* method;
  // A std::string, not a char pointer, because some paths are put together at run time from the
  // outside folder's name.
  std::string path;
  // Which of the page's three credentials the request brings, and whether its Host is foreign.
  bool cookie, token_header, foreign_host;
  // 403 when the credentials or the Host are wrong, 404 when they are right but the path is not
  // one the studio serves.
  int status;
};

// Apart from the first rows, which set the baseline, each row takes away a credential or asks for
// something off limits. Reading needs the cookie alone, while a POST needs the token header as
// well.
TEST_F(StudioAccess, RefusesEveryRequestWithoutItsCredentialsAndServesOnlyTheFolder) {
  // The ways up go through the parent to the outside folder by its real name, once plainly and
  // once with the dots as %2e, so a check made before decoding would miss the second. The lock
  // file lies in the folder itself and is still withheld. In "/files//etc/passwd" the part after
  // "/files/" begins with a slash, which makes it absolute.
  const Case cases[] = {
      {"the state with everything", "GET", "/api/state", true, true, false, 200},
      {"a GET needs no token header", "GET", "/api/state", true, false, false, 200},
      {"no cookie", "GET", "/api/state", false, true, false, 403},
      {"a foreign Host", "GET", "/api/state", true, true, true, 403},
      {"the page without the cookie", "GET", "/", false, false, false, 403},
      {"a check without the token header", "POST", "/api/check", true, false, false, 403},
      {"a save without the cookie", "POST", "/api/save", false, true, false, 403},
      {"a picture of the folder", "GET", "/files/pictures/one.png", true, false, false, 200},
      {"a picture of the folder, from a foreign Host", "GET", "/files/pictures/one.png", true, false, true, 403},
      {"a way up", "GET", "/files/../" + fs::path(outside_.path).filename().string() + "/secret.txt", true, false,
       false, 404},
      {"a way up, escaped", "GET", "/files/%2e%2e/" + fs::path(outside_.path).filename().string() + "/secret.txt", true,
       false, false, 404},
      {"a symlink out of the folder", "GET", "/files/link.txt", true, false, false, 404},
      {"a file behind a symlinked folder", "GET", "/files/away/secret.txt", true, false, false, 404},
      {"the lock file", "GET", std::string("/files/") + tools::studio::kLockFileName, true, false, false, 404},
      {"an absolute path", "GET", "/files//etc/passwd", true, false, false, 404},
      {"an unknown route", "GET", "/api/nothing", true, false, false, 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The foreign Host keeps the right port, so the name alone has to give it away.
    httplib::Headers headers{{"Host", c.foreign_host ? "pictavo.example:" + std::to_string(port_) : Host()}};
    // The studio's cookie stands behind another one, so it must be found by name and not by
    // position.
    if (c.cookie) headers.emplace("Cookie", "theme=dark; pictavo_studio=" + token_);
    if (c.token_header) headers.emplace("X-Pictavo-Token", token_);
    httplib::Result r = std::string(c.method) == "GET" ? Get(c.path, headers) : Post(c.path, "{}", headers);
    // False when no answer came at all; going on would then dereference an empty result.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << r->body;
    EXPECT_EQ(r->body.find("not for the page"), std::string::npos);
    if (c.status == 403) {
      // A newline before the last byte fails this, so a refusal cannot run over several lines.
      EXPECT_EQ(r->body.find('\n'), r->body.size() - 1) << "one line: " << r->body;
      // A refusal goes to someone who has not proved they hold the token, so it must not tell
      // them.
      EXPECT_EQ(r->body.find(token_), std::string::npos);
    }
  }
}

TEST_F(StudioAccess, WrongTokensAreRefusedWhereverTheyStand) {
  // Has the right length but cannot equal the token, because its first character differs: a token
  // starting with 0 gives all 1s, any other start gives all 0s.
  const std::string wrong(token_.size(), token_[0] == '0' ? '1' : '0');
  // Sixteen of the token's 32 characters must not pass as a match, and the full token does not
  // count under another cookie's name, even with a correct header beside it.
  const std::pair<const char*, httplib::Headers> cases[] = {
      {"a wrong cookie", {{"Cookie", "pictavo_studio=" + wrong}}},
      {"a cookie of the token's first half", {{"Cookie", "pictavo_studio=" + token_.substr(0, 16)}}},
      {"a wrong token header", {{"Cookie", "pictavo_studio=" + token_}, {"X-Pictavo-Token", wrong}}},
      {"the token in another cookie", {{"Cookie", "other=" + token_}, {"X-Pictavo-Token", token_}}},
  };
  for (const auto& [what, headers] : cases) {
    SCOPED_TRACE(what);
    httplib::Result r = Post("/api/autosave", R"({"name":"X","slides":[]})", headers);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
  }
  // The refusal must come before the work: an autosave that was carried out would have left its
  // file here.
  EXPECT_FALSE(fs::exists(dir_.Path("show.toml~")));
}

TEST_F(StudioAccess, TheTokenOfTheAddressBecomesAStrictCookieAndThePageCarriesIt) {
  // Thirty-two characters like a real token, so the length alone cannot be the reason for the
  // refusal.
  httplib::Result wrong = Get("/?token=" + std::string(32, 'f'), {{"Host", Host()}});
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 403);
  // A failed exchange must not hand out the cookie either.
  EXPECT_FALSE(wrong->has_header("Set-Cookie"));

  // localhost is accepted as a Host as well as 127.0.0.1.
  httplib::Result right = Get("/?token=" + token_, {{"Host", "localhost:" + std::to_string(port_)}});
  ASSERT_TRUE(right);
  // The redirect to "/" moves the browser to an address without the token, which from then on
  // travels in the cookie.
  EXPECT_EQ(right->status, 303);
  EXPECT_EQ(right->get_header_value("Location"), "/");
  // Compared as a whole, so dropping an attribute fails the test. HttpOnly hides the cookie from
  // the page's scripts and SameSite=Strict keeps it off requests that start from other sites.
  EXPECT_EQ(right->get_header_value("Set-Cookie"), "pictavo_studio=" + token_ + "; HttpOnly; SameSite=Strict; Path=/");

  httplib::Result page = Get("/", {{"Host", Host()}, {"Cookie", "pictavo_studio=" + token_}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  // Scripts cannot read an HttpOnly cookie, so the page gets the token a second time in a meta
  // tag, from which it can fill the X-Pictavo-Token header.
  EXPECT_NE(page->body.find("<meta name=\"pictavo-token\" content=\"" + token_ + "\">"), std::string::npos)
      << page->body;
  EXPECT_EQ(token_.size(), 32u);
  EXPECT_EQ(token_.find_first_not_of("0123456789abcdef"), std::string::npos);
}

// A raw request, so that its Content-Length can claim more than it sends.
std::string RawRequest(int port, const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A failed connection gives an empty answer, which the caller's check of the status line then
  // reports.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return "";
  }
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  // The head of the answer is enough; the server may wait a while before it closes.
  std::string answer;
  char buffer[4096];
  ssize_t n;
  // Stops at the blank line that ends the head, when the server closes (0) or on an error (-1).
  // What comes back may include the start of the body, since a read does not end at the blank
  // line.
  while (answer.find("\r\n\r\n") == std::string::npos && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
    answer.append(buffer, size_t(n));
  ::close(fd);
  return answer;
}

TEST_F(StudioAccess, AnUploadOverTheLimitIsRefusedBeforeAnythingIsStored) {
  // Claims one byte more than the limit but sends only four, so the studio has to refuse on the
  // Content-Length alone, without waiting for the rest.
  const std::string request = "POST /api/pictures HTTP/1.1\r\nHost: " + Host() +
                              "\r\nCookie: pictavo_studio=" + token_ + "\r\nX-Pictavo-Token: " + token_ +
                              "\r\nX-File-Name: huge.jpg\r\nContent-Type: application/octet-stream\r\n"
                              "Content-Length: " +
                              std::to_string(tools::studio::kUploadBytes + 1) + "\r\n\r\n\xFF\xD8\xFF\xE0";
  const std::string answer = RawRequest(port_, request);
  // rfind with position 0 only matches at the very start, so this tests the status line and not
  // some later mention of 413.
  EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer;
  EXPECT_EQ(tools_test::Listing(dir_.Path("pictures")), std::vector<std::string>{"one.png"});
}

TEST_F(StudioAccess, UploadsAreCopiedUnderNamesThatNeverOverwriteAndOnlyPicturesAreTaken) {
  const std::vector<uint8_t> first = tools_test::FixturePng(2), second = tools_test::FixturePng(3);
  // The folder already has a one.png, so the copy gets the first free number, which starts at 2.
  EXPECT_EQ(Upload("one.png", first), "pictures/one-2.png");
  // The folders in the name are dropped, leaving one.png; with one.png and one-2.png both taken,
  // the next is one-3.png.
  EXPECT_EQ(Upload("../../one.png", second), "pictures/one-3.png");
  // The leading dot goes, so an upload cannot become a hidden file.
  EXPECT_EQ(Upload(".hidden.png", second), "pictures/hidden.png");
  EXPECT_EQ(Upload("%C3%A9t%C3%A9.png", second), "pictures/\u00e9t\u00e9.png");
  // The escaped slashes have to be decoded before the folders are cut off; the other way round,
  // "../../up.png" would come out of the decoding whole.
  EXPECT_EQ(Upload("..%2F..%2Fup.png", second), "pictures/up.png");
  EXPECT_EQ(tools_test::ReadBytes(dir_.Path("pictures/one.png")), tools_test::FixturePng(1));
  EXPECT_EQ(tools_test::ReadBytes(dir_.Path("pictures/one-2.png")), first);
  EXPECT_EQ(tools_test::ReadBytes(dir_.Path("pictures/one-3.png")), second);

  httplib::Headers headers = Pass();
  headers.emplace("X-File-Name", "notes.jpg");
  // Both the .jpg name and the image/jpeg type claim a picture, so only the bytes can have led to
  // the refusal.
  json refused = JsonOf(Post("/api/pictures", "these are words, not a picture", headers, "image/jpeg"), 422);
  ASSERT_TRUE(refused.contains("errors"));
  EXPECT_NE(refused["errors"][0]["message"].get<std::string>().find("notes.jpg"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_.Path("pictures/notes.jpg")));
}

TEST(StudioPaths, FileInsideTakesOnlyFilesOfTheFolder) {
  test_support::TempDir dir("studio-paths"), outside("studio-paths-out");
  fs::create_directories(dir.Path("a/b"));
  tools_test::WriteText(dir.Path("a/b/c.png"), "x");
  tools_test::WriteText(outside.Path("d.png"), "x");
  // A relative target is resolved from the link's own folder, so this leads to a/b/c.png.
  fs::create_symlink("b/c.png", dir.Path("a/inside-link.png"));
  fs::create_symlink(outside.Path("d.png"), dir.Path("a/out-link.png"));
  // Links are judged by where they end: the one that stays inside is served, the one that leaves
  // is not. A ".." is refused even in "a/../a/b/c.png", which would arrive at a file that is
  // served.
  const std::pair<std::string, bool> cases[] = {
      {"a/b/c.png", true},
      {"./a/b/c.png", true},
      {"a/inside-link.png", true},
      {"a/out-link.png", false},
      {"a/../a/b/c.png", false},
      {"..", false},
      {"/etc/passwd", false},
      {"a/b/missing.png", false},
      {"show.toml~", false},
      {".pictavo-studio.lock", false},
      {"", false},
  };
  for (const auto& [relative, served] : cases) {
    // why serves only to explain a failing row.
    std::string path, why;
    EXPECT_EQ(FileInside(dir.path, relative, &path, &why), served) << relative << ": " << why;
  }
}

TEST(StudioCookies, TheStudioCookieIsFoundAmongOthers) {
  using tools::studio::CookieValue;
  EXPECT_EQ(CookieValue("pictavo_studio=abc", "pictavo_studio"), "abc");
  EXPECT_EQ(CookieValue("a=1; pictavo_studio=abc; b=2", "pictavo_studio"), "abc");
  // The whole name must match: here the wanted name is merely the end of a longer one, and in the
  // next line merely its beginning.
  EXPECT_EQ(CookieValue("xpictavo_studio=abc", "pictavo_studio"), std::nullopt);
  EXPECT_EQ(CookieValue("pictavo_studio_old=abc", "pictavo_studio"), std::nullopt);
  EXPECT_EQ(CookieValue("", "pictavo_studio"), std::nullopt);
}

// Falls back to the current folder when PICTAVO_BUILD_DIR is unset, so the test can be run from
// the build folder.
std::string BuiltPictavo() {
  const char* build = std::getenv("PICTAVO_BUILD_DIR");
  return std::string(build ? build : ".") + "/tools/pictavo";
}

// Tries the same folder twice: first through a Studio object in this process, where the message
// can be read directly, then through the real program, where the exit code counts.
TEST_F(StudioAccess, ASecondStudioOnTheFolderSaysTheFirstIsRunningAndEndsWithCode1) {
  tools::studio::Studio second;
  tools::studio::StudioOptions options;
  options.dir = dir_.path;
  options.page = page_.path;
  std::string error;
  EXPECT_FALSE(second.Start(options, &error));
  EXPECT_NE(error.find("open in another studio"), std::string::npos) << error;
  // The message names the first studio's port, so the user can find the one already running.
  EXPECT_NE(error.find(std::to_string(port_)), std::string::npos) << error;

  // The single quotes keep blanks in the paths from splitting them. The error output goes to the
  // outside folder, so the folder under test gains no file.
  const std::string command = "PICTAVO_STUDIO_PAGE='" + page_.path + "' '" + BuiltPictavo() + "' studio '" + dir_.path +
                              "' --no-browser 2>'" + outside_.Path("err") + "'";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, and WEXITSTATUS means something only if the process ended
  // by itself.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream err(outside_.Path("err"));
  std::string line, last;
  while (std::getline(err, line)) last = line;
  // The failed read that ends the loop leaves line empty, so the last line is taken from the copy.
  line = last;
  EXPECT_NE(line.find("open in another studio"), std::string::npos) << line;
}

// Needs a process id that surely belonged to a process and no longer does, so it forks a child
// that ends at once. Reaping it with waitpid matters: until then the dead child still holds its id
// and would look alive.
TEST(StudioLock, ALockWhoseProcessIsGoneIsTakenOver) {
  test_support::TempDir dir("studio-lock");
  pid_t gone = ::fork();
  // _exit skips the exit handlers and buffered output the child inherited, which would otherwise
  // run or be printed a second time.
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  // Written in the lock's own form, the process id and then the port, as a studio that was killed
  // would leave it.
  tools_test::WriteText(dir.Path(tools::studio::kLockFileName), std::to_string(gone) + " 8080\n");
  tools::studio::FolderLock lock;
  std::string error;
  ASSERT_TRUE(lock.Take(dir.path, 4321, &error)) << error;
  std::ifstream in(dir.Path(tools::studio::kLockFileName));
  // Zero is never this process's id, so a lock file that cannot be read fails the checks below.
  long pid = 0;
  int port = 0;
  in >> pid >> port;
  // The stale entry must be replaced, not just tolerated, or the next studio would again judge the
  // folder by the dead process.
  EXPECT_EQ(pid, ::getpid());
  EXPECT_EQ(port, 4321);
  lock.Release();
  EXPECT_FALSE(fs::exists(dir.Path(tools::studio::kLockFileName)));
}

}  // namespace
