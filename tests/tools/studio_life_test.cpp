// A studio's life: killed, it leaves the last saved show.toml and the autosave, and the next
// studio takes its folder over and offers the autosave; stopped with Ctrl+C it says so and
// leaves no lock; and it ends by itself once the last page has gone.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/tools/studio_fixture.h"
#include "tests/tools/tools_fixture.h"
#include "tools/studio/studio_lock.h"

namespace {

namespace fs = std::filesystem;
using namespace studio_test;

// pictavo studio run by the test, its standard error read through a pipe.
class StudioChild {
 public:
  // path: the PATH the child is given; with it the child opens a browser through it.
  StudioChild(const std::string& dir, const std::string& page, const std::string& path = "") {
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return;
    const char* build = std::getenv("PICTAVO_BUILD_DIR");
    const std::string program = std::string(build ? build : ".") + "/tools/pictavo";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(pipe_ends[1], STDERR_FILENO);
      ::setenv("PICTAVO_STUDIO_PAGE", page.c_str(), 1);
      if (!path.empty()) ::setenv("PATH", path.c_str(), 1);
      ::execl(program.c_str(), program.c_str(), "studio", dir.c_str(), path.empty() ? "--no-browser" : nullptr,
              nullptr);
      ::_exit(127);
    }
    ::close(pipe_ends[1]);
    err_ = pipe_ends[0];
  }
  ~StudioChild() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (err_ >= 0) ::close(err_);
  }
  // Reads standard error until the address is printed; its port and token.
  bool Address(int* port, std::string* token) {
    static const std::regex kAddress(R"(http://127\.0\.0\.1:([0-9]+)/\?token=([0-9a-f]{32}))");
    char buffer[512];
    ssize_t n;
    std::smatch m;
    while (!std::regex_search(text_, m, kAddress) && (n = ::read(err_, buffer, sizeof buffer)) > 0)
      text_.append(buffer, size_t(n));
    if (!std::regex_search(text_, m, kAddress)) return false;
    *port = std::stoi(m[1].str());
    *token = m[2].str();
    return true;
  }
  // Signals the child and reaps it; what it wrote on standard error from then on.
  int End(int signal, std::string* rest) {
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(err_, buffer, sizeof buffer)) > 0) text_.append(buffer, size_t(n));
    *rest = text_;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int err_ = -1;
  bool reaped_ = false;
  std::string text_;
};

class StudioLife : public StudioTest {
 protected:
  void SetUp() override {
    StudioTest::SetUp();
    fs::create_directories(dir_.Path("pictures"));
    tools_test::WriteBytes(dir_.Path("pictures/a.png"), tools_test::FixturePng(1));
  }
};

TEST_F(StudioLife, AKilledStudioLeavesTheLastSaveAndTheAutosaveAndTheNextOneOffersIt) {
  StudioChild child(dir_.path, page_.path);
  ASSERT_TRUE(child.Address(&port_, &token_));
  const json saved = {{"name", "KEPT"}, {"slides", {{{"image", "pictures/a.png"}, {"duration", 4.0}}}}};
  const json unsaved = {{"name", "KEPT"}, {"slides", {{{"image", "pictures/a.png"}, {"duration", 9.5}}}}};
  ASSERT_TRUE(JsonOf(Post("/api/save", saved)).contains("files"));
  const std::vector<uint8_t> manifest = tools_test::ReadBytes(dir_.Path("show.toml"));
  ASSERT_EQ(Post("/api/autosave", unsaved)->status, 204);
  std::string err;
  const int status = child.End(SIGKILL, &err);
  ASSERT_TRUE(WIFSIGNALED(status));

  EXPECT_EQ(tools_test::ReadBytes(dir_.Path("show.toml")), manifest);
  EXPECT_TRUE(fs::exists(dir_.Path(tools::studio::kLockFileName)));
  StartStudio();
  json state = JsonOf(Get("/api/state"));
  EXPECT_EQ(state["show"]["slides"][0]["duration"], 4.0);
  EXPECT_EQ(state["autosave"], unsaved);
}

TEST_F(StudioLife, CtrlCEndsTheStudioSayingSoAndLeavesNoLock) {
  StudioChild child(dir_.path, page_.path);
  ASSERT_TRUE(child.Address(&port_, &token_));
  ASSERT_EQ(JsonOf(Get("/api/state"))["show"]["name"], "SHOW");
  std::string err;
  const int status = child.End(SIGINT, &err);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_NE(err.find("pictavo studio: stopped"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir_.Path(tools::studio::kLockFileName)));
}

TEST_F(StudioLife, TheAddressIsOpenedByXdgOpenInASessionOfItsOwn) {
  // An xdg-open that notes what it was given and the session it runs in.
  fs::create_directories(outside_.Path("bin"));
  const std::string noted = outside_.Path("opened");
  tools_test::WriteText(outside_.Path("bin/xdg-open"),
                        "#!/bin/sh\nprintf '%s %s' \"$1\" \"$(cut -d' ' -f6 /proc/$$/stat)\" > '" + noted +
                            ".part' && mv '" + noted + ".part' '" + noted + "'\n");
  fs::permissions(outside_.Path("bin/xdg-open"), fs::perms::owner_all);
  StudioChild child(dir_.path, page_.path, outside_.Path("bin") + ":/usr/bin:/bin");
  ASSERT_TRUE(child.Address(&port_, &token_));
  for (int i = 0; i < 500 && !fs::exists(noted); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::vector<uint8_t> text = tools_test::ReadBytes(noted);
  std::istringstream words(std::string(text.begin(), text.end()));
  std::string address;
  long session = 0;
  words >> address >> session;
  EXPECT_EQ(address, "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_);
  EXPECT_GT(session, 0);
  EXPECT_NE(session, long(::getsid(0)));
  std::string err;
  child.End(SIGINT, &err);
  EXPECT_EQ(err.find("xdg-open could not"), std::string::npos) << err;
}

TEST_F(StudioLife, TheStudioEndsOnceTheLastPageHasGoneAndNoneCame) {
  tools::studio::StudioOptions options;
  options.idle = std::chrono::milliseconds(200);
  options.alive_interval = std::chrono::milliseconds(20);
  ASSERT_NO_FATAL_FAILURE(OpenStudio(options));
  bool idle = false;
  serving_ = std::thread([&] { idle = studio_->Run(); });
  // A page opens its stream, hears the first comment and goes away.
  httplib::Client client("127.0.0.1", port_);
  std::string heard;
  client.Get("/api/alive", Pass(), [&](const char* data, size_t n) {
    heard.append(data, n);
    return false;
  });
  EXPECT_EQ(heard.rfind(":", 0), 0u) << heard;
  serving_.join();
  EXPECT_TRUE(idle);
  EXPECT_FALSE(fs::exists(dir_.Path(tools::studio::kLockFileName)));
}

TEST_F(StudioLife, AClosedPageIsNoticedWithoutWaitingForTheNextWrite) {
  tools::studio::StudioOptions options;
  options.idle = std::chrono::milliseconds(200);
  // Nothing is written to the page after the first comment while the test lasts.
  options.alive_interval = std::chrono::hours(1);
  ASSERT_NO_FATAL_FAILURE(OpenStudio(options));
  // Shared with the serving thread, which outlives the test's body when the studio does not end.
  auto ended = std::make_shared<std::promise<bool>>();
  std::future<bool> idle = ended->get_future();
  serving_ = std::thread([this, ended] { ended->set_value(studio_->Run()); });
  {
    httplib::Client client("127.0.0.1", port_);
    client.Get("/api/alive", Pass(), [](const char*, size_t) { return false; });
  }
  ASSERT_EQ(idle.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the closed page went unnoticed";
  EXPECT_TRUE(idle.get());
}

}  // namespace

namespace {

// A port of 127.0.0.1 held by the test while it lives.
class HeldPort {
 public:
  HeldPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 1) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &size) == 0)
      port_ = ntohs(addr.sin_port);
  }
  ~HeldPort() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(StudioLife, WhatTheStudioCannotOpenIsToldInOneLineWithCode1) {
  tools_test::WriteText(outside_.Path("show.toml"), "name = 3\n");
  HeldPort held;
  ASSERT_GT(held.port(), 0);
  const char* build = std::getenv("PICTAVO_BUILD_DIR");
  const std::string program = std::string(build ? build : ".") + "/tools/pictavo";
  const struct {
    std::string args, says;
  } cases[] = {
      {"'" + dir_.Path("missing") + "'", "missing: no such folder"},
      {"'" + outside_.path + "'", "show.toml:1: field \"name\": expected a string"},
      {"'" + dir_.path + "' --port " + std::to_string(held.port()), "is the port taken?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string err = page_.Path("err");
    const std::string command =
        "PICTAVO_STUDIO_PAGE='" + page_.path + "' '" + program + "' studio " + c.args + " --no-browser 2>'" + err + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::vector<uint8_t> text = tools_test::ReadBytes(err);
    const std::string said(text.begin(), text.end());
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  }
  EXPECT_FALSE(fs::exists(dir_.Path(tools::studio::kLockFileName)));
}

}  // namespace
