// What the studio's routes share: the options, the token, the server, the folder's lock, the
// cache of converted frames, the renders and the count of open pages. Only the studio's own
// files include this.
#pragma once
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "tools/studio/studio_builds.h"
#include "tools/studio/studio_lock.h"
#include "tools/studio/studio_render.h"
#include "tools/studio/studio_server.h"

namespace tools::studio {

struct Studio::State {
  StudioOptions options;
  std::string dir;     // absolute
  std::string output;  // absolute
  std::string token;
  int port = 0;
  httplib::Server server;
  FolderLock lock;
  FrameCache cache;
  // Before the renders, whose last one may still note its file while they are taken down.
  std::mutex files;  // one save, autosave, upload naming or note of a render at a time
  RenderJobs renders;

  std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false;
  bool idle_ended = false;   // the last page left and none came back in time
  bool listen_done = false;  // the server has ended
  int pages = 0;
  bool page_seen = false;
  std::chrono::steady_clock::time_point last_page_left;
};

// The routes of the JSON API, and of the page's keep-alive stream.
void AddApiRoutes(Studio::State* state);
void AddRenderRoutes(Studio::State* state);
// A 422 with one error.
void SendError(httplib::Response& res, const std::string& message);

}  // namespace tools::studio
