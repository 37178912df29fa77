// A studio serving a scratch folder inside the test process, on a free port, and requests to it
// as the page makes them: with the cookie, the Host it expects and the token header.
#pragma once
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/temp_dir.h"
#include "tools/studio/studio_server.h"

namespace studio_test {

using nlohmann::json;

class StudioTest : public ::testing::Test {
 protected:
  // A page of one file and a fake player to stamp; the studio itself starts with StartStudio.
  void SetUp() override;
  void TearDown() override;

  // Starts the studio on dir_ (or the given options' folder); fails the test when it cannot.
  void StartStudio(tools::studio::StudioOptions options = {});
  // The same, without the thread that serves: for tests that run the studio themselves.
  void OpenStudio(tools::studio::StudioOptions options);
  void StopStudio();

  // Headers of a request the page makes: Host, cookie and token.
  httplib::Headers Pass() const;
  httplib::Result Get(const std::string& path, const httplib::Headers& headers);
  httplib::Result Get(const std::string& path) { return Get(path, Pass()); }
  httplib::Result Post(const std::string& path, const std::string& body, const httplib::Headers& headers,
                       const char* type = "application/json");
  httplib::Result Post(const std::string& path, const json& body) { return Post(path, body.dump(), Pass()); }
  // The body of a 200 as JSON; fails the test otherwise.
  json JsonOf(const httplib::Result& result, int status = 200);
  // Uploads a file as the page does; the stored image's name.
  std::string Upload(const std::string& name, const std::vector<uint8_t>& bytes);

  test_support::TempDir dir_{"studio"};
  test_support::TempDir page_{"studio-page"};
  test_support::TempDir outside_{"studio-outside"};
  std::unique_ptr<tools::studio::Studio> studio_;
  std::thread serving_;
  int port_ = 0;
  std::string token_;
};

}  // namespace studio_test
