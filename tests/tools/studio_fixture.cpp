// The in-process studio of the tests. The player stamped on save is the fixtures' fake one, so
// the tests need no player build.
#include "tests/tools/studio_fixture.h"

#include <cstdlib>

#include "tests/tools/tools_fixture.h"

namespace studio_test {

// Runs a studio inside the test process and sends it real HTTP requests. OpenStudio starts it and
// keeps the port and token that Pass puts into every request's headers, StartStudio adds the
// thread that serves, and StopStudio undoes both. The page folder and the player variable set here
// have to be in place before a studio is opened.
void StudioTest::SetUp() {
  tools_test::WriteText(page_.Path("index.html"), "<!doctype html><html><head><title>studio</title></head></html>\n");
  tools_test::WriteBytes(page_.Path("player"), tools_test::FakePlayerTemplate());
  ::setenv("PICTAVO_PLAYER", page_.Path("player").c_str(), 1);
}

// Harmless after a test that stopped the studio itself, as StopStudio returns at once when there
// is none.
void StudioTest::TearDown() { StopStudio(); }

void StudioTest::OpenStudio(tools::studio::StudioOptions options) {
  if (options.dir.empty()) options.dir = dir_.path;
  options.page = page_.path;
  studio_ = std::make_unique<tools::studio::Studio>();
  std::string error;
  ASSERT_TRUE(studio_->Start(options, &error)) << error;
  port_ = studio_->port();
  token_ = studio_->token();
}

void StudioTest::StartStudio(tools::studio::StudioOptions options) {
  OpenStudio(options);
  // A failed assertion in OpenStudio only leaves that function, so the check here keeps Run from
  // being called on a studio that did not start.
  if (!HasFatalFailure()) serving_ = std::thread([this] { studio_->Run(); });
}

void StudioTest::StopStudio() {
  if (!studio_) return;
  // The order matters: Stop lets Run return, the join waits for that, and only then may the object
  // go, since the thread still uses it. There is nothing to join when only OpenStudio was called
  // or the test has joined already.
  studio_->Stop();
  if (serving_.joinable()) serving_.join();
  studio_.reset();
}

httplib::Headers StudioTest::Pass() const {
  return {{"Host", "127.0.0.1:" + std::to_string(port_)},
          {"Cookie", "pictavo_studio=" + token_},
          {"X-Pictavo-Token", token_}};
}

httplib::Result StudioTest::Get(const std::string& path, const httplib::Headers& headers) {
  httplib::Client client("127.0.0.1", port_);
  return client.Get(path, headers);
}

httplib::Result StudioTest::Post(const std::string& path, const std::string& body, const httplib::Headers& headers,
                                 const char* type) {
  httplib::Client client("127.0.0.1", port_);
  // Leaves time for slow answers such as a save, which builds the show before it replies.
  client.set_read_timeout(120, 0);
  return client.Post(path, headers, body, type);
}

json StudioTest::JsonOf(const httplib::Result& result, int status) {
  if (!result) {
    ADD_FAILURE() << "no answer: " << httplib::to_string(result.error());
    return nullptr;
  }
  EXPECT_EQ(result->status, status) << result->body;
  // Parsing without exceptions turns a malformed body into a discarded value, reported below as a
  // test failure.
  json value = json::parse(result->body, nullptr, false);
  EXPECT_FALSE(value.is_discarded()) << result->body;
  return value;
}

std::string StudioTest::Upload(const std::string& name, const std::vector<uint8_t>& bytes) {
  httplib::Headers headers = Pass();
  headers.emplace("X-File-Name", name);
  json answer =
      JsonOf(Post("/api/pictures", std::string(bytes.begin(), bytes.end()), headers, "application/octet-stream"), 201);
  // JsonOf gives null when no answer came, so the type is checked before the key, and a failed
  // upload yields an empty name.
  return answer.is_object() && answer.contains("image") ? answer["image"].get<std::string>() : "";
}

}  // namespace studio_test
