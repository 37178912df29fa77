// pictavo studio's web server: the page, the web player and the folder's files, and the JSON
// API over the authoring library, on 127.0.0.1 only, to a browser that holds the token.
#pragma once
#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>

namespace tools::studio {

struct StudioOptions {
  std::string dir;         // the show's folder
  std::string output;      // where NAME.exe and its player go; empty: dir
  std::string page;        // the page's files
  std::string web_player;  // the web player's files; empty: none served
  std::string program;     // pictavo itself, run for renders
  int port = 0;            // 0: a free one
  bool force = false;      // Save and Export may replace files the studio did not make
  // How long the studio waits for a page once the last one has gone.
  std::chrono::milliseconds idle = std::chrono::seconds(30);
  // How often a page's stream hears from the studio; a page that has gone is noticed on its
  // socket well before that.
  std::chrono::milliseconds alive_interval = std::chrono::seconds(10);
};

class Studio {
 public:
  Studio();
  ~Studio();
  Studio(const Studio&) = delete;
  Studio& operator=(const Studio&) = delete;

  // Binds the port and takes the folder; error is the line to tell when it cannot.
  bool Start(const StudioOptions& options, std::string* error);
  int port() const;
  const std::string& token() const;
  // http://127.0.0.1:PORT/?token=T
  std::string Address() const;
  // Serves until Stop or until no page has been open for the idle time; true for the latter.
  bool Run();
  void Stop();

  // What the routes share (tools/studio/studio_state.h).
  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace tools::studio
