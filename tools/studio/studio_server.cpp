// The studio's server: bound to 127.0.0.1, every request checked before it is routed (Host,
// cookie, token header, upload size), the page with its token, and the static files.
#include "tools/studio/studio_server.h"

#include <exception>
#include <filesystem>
#include <new>
#include <thread>

#include "authoring/whole_files.h"
#include "tools/studio/studio_access.h"
#include "tools/studio/studio_show.h"
#include "tools/studio/studio_state.h"

namespace fs = std::filesystem;

namespace tools::studio {

namespace {

// Page streams, render streams and the requests of a busy page, each holding a thread.
constexpr size_t kServerThreads = 32;
// A file served whole: the largest a show or a picture can be.
constexpr authoring::InputLimit kServedFile{uint64_t(1) << 30, "a file"};
constexpr char kIndexFile[] = "index.html";

// The extension is compared in lower case, so PHOTO.JPG is sent as image/jpeg. The script types
// matter: a browser refuses a module script that is sent as anything but JavaScript. An unlisted
// extension falls to application/octet-stream.
const char* ContentType(const std::string& path) {
  static const std::pair<const char*, const char*> kTypes[] = {{".html", "text/html; charset=utf-8"},
                                                               {".js", "text/javascript; charset=utf-8"},
                                                               {".mjs", "text/javascript; charset=utf-8"},
                                                               {".css", "text/css; charset=utf-8"},
                                                               {".json", "application/json"},
                                                               {".wasm", "application/wasm"},
                                                               {".png", "image/png"},
                                                               {".jpg", "image/jpeg"},
                                                               {".jpeg", "image/jpeg"},
                                                               {".gif", "image/gif"},
                                                               {".webp", "image/webp"},
                                                               {".bmp", "image/bmp"},
                                                               {".svg", "image/svg+xml"},
                                                               {".toml", "text/plain; charset=utf-8"},
                                                               {".mp4", "video/mp4"},
                                                               {".webm", "video/webm"}};
  std::string ext = fs::path(path).extension().string();
  // The cast keeps a byte above 127 from reaching tolower as a negative number, which is
  // undefined.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (auto [e, type] : kTypes)
    if (ext == e) return type;
  return "application/octet-stream";
}

// Gate answers before a route has read the body, so the client is told not to use the connection
// again with those bytes still on it.
void Refuse(httplib::Response& res, int status, const std::string& line) {
  res.status = status;
  res.set_header("Connection", "close");
  res.set_content(line + "\n", "text/plain; charset=utf-8");
}

// An empty root, a path FileInside rejects, something other than a regular file and a failed read
// all give the same 404; the reason in why is not sent. The path used from there on is the one
// FileInside gave back, not the request's. The file is held in memory whole.
void SendFile(httplib::Response& res, const std::string& root, const std::string& relative) {
  std::string path, why;
  std::vector<uint8_t> bytes;
  if (root.empty() || !FileInside(root, relative, &path, &why) || !fs::is_regular_file(path) ||
      !authoring::ReadWholeFile(path, kServedFile, &bytes, &why)) {
    res.status = 404;
    res.set_content("not found: " + relative + "\n", "text/plain; charset=utf-8");
    return;
  }
  res.set_header("Cache-Control", "no-store");
  res.set_content(std::string(bytes.begin(), bytes.end()), ContentType(path));
}

// index.html with the token in its meta element, where the page reads it from.
std::string PageWithToken(std::string page, const std::string& token) {
  // Three cases: a pictavo-token element already in the page is replaced from its < through its >,
  // so one from 10 to 49 loses 40 characters; without one the new element goes right after <head>,
  // whose length is the 6 below; without that either it goes in front of the page.
  const std::string meta = "<meta name=\"pictavo-token\" content=\"" + token + "\">";
  size_t at = page.find("<meta name=\"pictavo-token\"");
  if (at != std::string::npos) {
    size_t end = page.find('>', at);
    return page.replace(at, end == std::string::npos ? page.size() - at : end + 1 - at, meta);
  }
  at = page.find("<head>");
  if (at != std::string::npos) return page.insert(at + 6, "\n" + meta);
  return meta + "\n" + page;
}

// The token of the printed address, given once, becomes the cookie.
httplib::Server::HandlerResponse TokenExchange(Studio::State* s, const httplib::Request& req, httplib::Response& res) {
  // The browser has no cookie yet, so cookie and header are left blank and a refusal over them is
  // expected. Only a line with the word Host in it counts here, so Refusal's wording for a wrong
  // host must keep that word.
  RequestPass pass{req.method, req.get_header_value("Host"), "", ""};
  std::string host_refusal = Refusal(pass, s->token, s->port);
  if (host_refusal.find("Host") != std::string::npos) {
    Refuse(res, 403, host_refusal);
  } else if (!SameSecret(req.get_param_value("token"), s->token)) {
    Refuse(res, 403, "refused: wrong token; open the address pictavo studio printed");
  } else {
    // The redirect takes the token out of the address bar. HttpOnly hides the cookie from scripts,
    // which is why the page gets the token from its meta element; SameSite=Strict keeps the cookie
    // off requests that other sites start.
    res.status = 303;
    res.set_header("Set-Cookie", std::string(kCookieName) + "=" + s->token + "; HttpOnly; SameSite=Strict; Path=/");
    res.set_header("Location", "/");
  }
  return httplib::Server::HandlerResponse::Handled;
}

// The Content-Length a request declares; one that is no number counts as too long.
uint64_t DeclaredLength(const httplib::Request& req) {
  // No header counts as 0 and passes Gate; the server's own payload limit, set in Start, still
  // bounds what such a request sends.
  if (!req.has_header("Content-Length")) return 0;
  const std::string text = req.get_header_value("Content-Length");
  uint64_t n = 0;
  for (char c : text) {
    // Up to this bound n * 10 + 9 still fits in 64 bits, so the sum below cannot wrap round to a
    // small number. "12a" and "-1" both end here as too long.
    if (c < '0' || c > '9' || n > (UINT64_MAX - 9) / 10) return UINT64_MAX;
    n = n * 10 + uint64_t(c - '0');
  }
  return text.empty() ? UINT64_MAX : n;
}

// Runs before every route. The token exchange comes first, since a browser that opens the printed
// address has no cookie to show yet. Handled ends the request with the answer already in res;
// Unhandled lets the server go on to the routes.
httplib::Server::HandlerResponse Gate(Studio::State* s, const httplib::Request& req, httplib::Response& res) {
  if (req.path == "/" && req.has_param("token")) return TokenExchange(s, req, res);
  RequestPass pass{req.method, req.get_header_value("Host"), req.get_header_value("Cookie"),
                   req.get_header_value(kTokenHeader)};
  if (std::string refusal = Refusal(pass, s->token, s->port); !refusal.empty()) {
    Refuse(res, 403, refusal);
    return httplib::Server::HandlerResponse::Handled;
  }
  if (DeclaredLength(req) > kUploadBytes) {
    Refuse(res, 413, "refused: more than " + std::to_string(kUploadBytes >> 20) + " MB, the largest picture");
    return httplib::Server::HandlerResponse::Handled;
  }
  return httplib::Server::HandlerResponse::Unhandled;
}

void AddStaticRoutes(Studio::State* s) {
  s->server.Get("/", [s](const httplib::Request&, httplib::Response& res) {
    std::vector<uint8_t> bytes;
    std::string why;
    if (!authoring::ReadWholeFile((fs::path(s->options.page) / kIndexFile).string(), kServedFile, &bytes, &why)) {
      res.status = 404;
      res.set_content("the studio's page is missing: " + why + "\n", "text/plain; charset=utf-8");
      return;
    }
    res.set_header("Cache-Control", "no-store");
    // The page carries the token, so it is put together for each request and marked no-store above
    // to keep it out of the browser's cache.
    res.set_content(PageWithToken(std::string(bytes.begin(), bytes.end()), s->token), "text/html; charset=utf-8");
  });
  s->server.Get("/page/(.+)", [s](const httplib::Request& req, httplib::Response& res) {
    SendFile(res, s->options.page, req.matches[1]);
  });
  s->server.Get("/player/(.+)", [s](const httplib::Request& req, httplib::Response& res) {
    SendFile(res, s->options.web_player, req.matches[1]);
  });
  s->server.Get("/files/(.+)",
                [s](const httplib::Request& req, httplib::Response& res) { SendFile(res, s->dir, req.matches[1]); });
}

// Ends the studio once no page has been open for the idle time, after the first page came; and
// ends the server for a stop, however early it comes, until the server has ended.
void WatchPages(Studio::State* s) {
  std::unique_lock<std::mutex> lock(s->mutex);
  while (!s->listen_done) {
    // page_seen keeps a studio whose first page has not opened from ending. A reload brings pages
    // to 0 for a moment, but ends nothing if the page is back within the idle time.
    if (!s->stopping && s->page_seen && s->pages == 0 &&
        std::chrono::steady_clock::now() - s->last_page_left >= s->options.idle) {
      s->stopping = true;
      s->idle_ended = true;
    }
    if (s->stopping) {
      // The mutex is let go around stop, so that requests which need it can go on. stop is
      // repeated on each pass until listen_done, because a single call may come before the server
      // listens.
      lock.unlock();
      s->server.stop();
      lock.lock();
    }
    // The wait is short because nothing signals that the idle time has run out; it has to be
    // looked at again.
    s->changed.wait_for(lock, std::chrono::milliseconds(100));
  }
}

}  // namespace

// A one-line refusal goes through ErrorsJson with both optional parts empty, so it has the same
// JSON shape as the errors that function writes for a show.
void SendError(httplib::Response& res, const std::string& message) {
  res.status = 422;
  res.set_content(ErrorsJson({ShowError{std::nullopt, std::nullopt, message}}).dump(), "application/json");
}

Studio::Studio() : state_(std::make_unique<State>()) {}

// Stop only asks for the end and does not wait for it, so a Run on another thread must have
// returned before the Studio is destroyed.
Studio::~Studio() { Stop(); }

// The order counts: the token exists before any request can be compared with it, and the port is
// bound before the lock is taken, because the lock file records the port. Requests are served only
// from Run on.
bool Studio::Start(const StudioOptions& options, std::string* error) {
  State* s = state_.get();
  s->options = options;
  std::error_code ec;
  s->dir = fs::absolute(options.dir, ec).lexically_normal().string();
  s->output = options.output.empty() ? s->dir : fs::absolute(options.output, ec).lexically_normal().string();
  if (!fs::is_directory(s->dir, ec)) {
    *error = options.dir + ": no such folder";
    return false;
  }
  if (!NewToken(&s->token, error)) return false;
  // The server takes ownership of the pool this returns and deletes it when listening ends.
  s->server.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
  // Bounds the body as it is read, which also covers one sent without a Content-Length.
  s->server.set_payload_max_length(size_t(kUploadBytes));
  // A response goes out in several writes (head, body); without this each small one after the
  // first waits for the browser's delayed acknowledgement, some 40 ms a request.
  s->server.set_tcp_nodelay(true);
  s->server.set_pre_routing_handler(
      [s](const httplib::Request& req, httplib::Response& res) { return Gate(s, req, res); });
  // What a route could not finish (out of memory, most likely) is one line, like every refusal.
  s->server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr e) {
    std::string what = "an unknown failure";
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      // bad_alloc is a std::exception as well, so its handler has to stand before the general one
      // to give this plainer text.
      what = "out of memory";
    } catch (const std::exception& x) {
      what = x.what();
    } catch (...) {
    }
    res.status = 500;
    res.set_content("pictavo studio: " + what + "\n", "text/plain; charset=utf-8");
  });
  AddStaticRoutes(s);
  AddApiRoutes(s);
  AddRenderRoutes(s);
  if (options.port > 0) {
    if (!s->server.bind_to_port("127.0.0.1", options.port)) {
      *error = "cannot listen on 127.0.0.1:" + std::to_string(options.port) + " (is the port taken?)";
      return false;
    }
    s->port = options.port;
  } else {
    // A port of 0 or below in the options lets the system pick a free one; the number it chose is
    // what Address and the lock file show.
    s->port = s->server.bind_to_any_port("127.0.0.1");
    if (s->port <= 0) {
      *error = "cannot listen on any port of 127.0.0.1";
      return false;
    }
  }
  return s->lock.Take(s->dir, s->port, error);
}

int Studio::port() const { return state_->port; }

const std::string& Studio::token() const { return state_->token; }

std::string Studio::Address() const {
  return "http://127.0.0.1:" + std::to_string(state_->port) + "/?token=" + state_->token;
}

// Blocks until the server ends, and is true only when the idle time ended it. The watcher starts
// before listening does, since it is what ends the server on idleness or on an early Stop.
bool Studio::Run() {
  State* s = state_.get();
  std::thread watcher(WatchPages, s);
  s->server.listen_after_bind();
  bool idle = false;
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    // stopping is set for either kind of end, so only idle_ended can tell them apart.
    idle = s->idle_ended;
    s->stopping = true;
    // Set under the mutex and followed by a notify, this lets the watcher leave its loop at once;
    // the join would never return without it.
    s->listen_done = true;
  }
  s->changed.notify_all();
  watcher.join();
  // Comes last, so another studio can take the folder only after this one has stopped serving it.
  s->lock.Release();
  return idle;
}

void Studio::Stop() {
  State* s = state_.get();
  {
    // The flag is set before the server is told: if it is not listening yet, the watcher finds the
    // flag and stops it later. A Stop before Run thus makes that Run end soon after it begins.
    std::lock_guard<std::mutex> lock(s->mutex);
    s->stopping = true;
  }
  s->changed.notify_all();
  s->server.stop();
}

}  // namespace tools::studio
