// The render routes: a render of the saved show into the folder, and its events.
#include <filesystem>

#include "tools/studio/studio_outputs.h"
#include "tools/studio/studio_show.h"
#include "tools/studio/studio_state.h"

namespace fs = std::filesystem;

namespace tools::studio {

using namespace authoring;

namespace {

// How often an event stream without news says it is still there.
constexpr auto kEventWait = std::chrono::seconds(10);

void StartRender(Studio::State* s, const httplib::Request& req, httplib::Response& res) {
  const json body = RequestJson(req.body).value_or(json());
  // A body that is no JSON, no object or has no string format ends as "", which the next check
  // refuses. contains comes first because a const json may not be indexed by an absent key.
  const std::string format = body.is_object() && body.contains("format") && body["format"].is_string()
                                 ? body["format"].get<std::string>()
                                 : "";
  if (format != "mp4" && format != "gif") return SendError(res, "pictavo studio: a render makes an mp4 or a gif");
  std::vector<uint8_t> text;
  std::string why;
  Manifest manifest;
  // The name comes from the saved show.toml, not from the request, so the render matches the show
  // file that was built under that name.
  if (!ReadWholeFile((fs::path(s->dir) / kManifestName).string(), kManifestInput, &text, &why) ||
      !ParseManifest(std::string(text.begin(), text.end()), kManifestName, &manifest, &why))
    return SendError(res, "pictavo studio: save the show before rendering it");
  const fs::path show = fs::path(s->output) / (manifest.name + ".exe");
  std::error_code ec;
  if (!fs::is_regular_file(show, ec)) return SendError(res, "pictavo studio: save the show before rendering it");
  const std::string output = manifest.name + "." + format;
  const std::string path = (fs::path(s->dir) / output).string();
  std::string id, error;
  // Held from the check until Start returns, so no other holder of files can change the output or
  // the note in between. made takes the same lock later, on the follower's thread.
  std::lock_guard<std::mutex> lock(s->files);
  if (std::string refusal = OutputRefusal(s->dir, path, s->options.force); !refusal.empty())
    return SendError(res, refusal);
  // The render is noted as the studio's own before the page hears it is done.
  auto made = [s, path] {
    std::string unnoted;
    std::lock_guard<std::mutex> files(s->files);
    NoteOutputs(s->dir, {path}, &unnoted);
  };
  // Replacing is asked for only when something lies at path, which OutputRefusal has allowed by
  // now; symlink_status counts a dangling link as something too.
  if (!s->renders.Start(s->options.program, s->dir, show.string(), output, fs::exists(fs::symlink_status(path, ec)),
                        made, &id, &error))
    return SendError(res, error);
  res.status = 202;
  res.set_content(json{{"job", id}, {"output", output}}.dump(), "application/json");
}

// The blank line ends an event: half way, the page gets "event: progress", then "data:
// {"fraction":0.5}".
std::string Event(const RenderNews& news) {
  if (!news.done) return "event: progress\ndata: " + json{{"fraction", news.fraction}}.dump() + "\n\n";
  json data = news.ok ? json{{"ok", true}, {"output", news.output}} : json{{"ok", false}, {"message", news.message}};
  return "event: done\ndata: " + data.dump() + "\n\n";
}

void RenderEvents(Studio::State* s, const httplib::Request& req, httplib::Response& res) {
  const std::string id = req.matches[1];
  RenderNews news;
  // With -1 and no timeout this only asks whether the job exists, while the status can still be
  // 404; once the stream has begun it is fixed.
  if (!s->renders.Wait(id, -1, std::chrono::milliseconds(0), &news)) {
    res.status = 404;
    res.set_content("no render " + id + "\n", "text/plain; charset=utf-8");
    return;
  }
  res.set_header("Cache-Control", "no-store");
  // Shared, because the provider is called again for each event and must remember the last version
  // sent.
  auto seen = std::make_shared<int>(-1);
  res.set_chunked_content_provider("text/event-stream", [s, id, seen](size_t, httplib::DataSink& sink) {
    RenderNews now;
    // The first call returns at once with the present news; later ones wait for a newer version or
    // for kEventWait. A stop is looked for after that wait.
    if (!s->renders.Wait(id, *seen, kEventWait, &now)) return false;
    {
      std::lock_guard<std::mutex> lock(s->mutex);
      if (s->stopping) return false;
    }
    // An unchanged version means the wait timed out. A line that starts with a colon is a comment
    // to an event stream's reader, and writing it shows whether the page is still connected.
    std::string text = now.version == *seen ? std::string(": waiting\n\n") : Event(now);
    *seen = now.version;
    if (!sink.write(text.data(), text.size())) return false;
    if (now.done) {
      // done ends the chunked body properly; returning false would break the connection off
      // instead.
      sink.done();
      return true;
    }
    return true;
  });
}

}  // namespace

void AddRenderRoutes(Studio::State* s) {
  s->server.Post("/api/render", [s](const httplib::Request& req, httplib::Response& res) { StartRender(s, req, res); });
  s->server.Get(R"(/api/render/([0-9]+)/events)",
                [s](const httplib::Request& req, httplib::Response& res) { RenderEvents(s, req, res); });
}

}  // namespace tools::studio
