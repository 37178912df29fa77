// The JSON API: the state of the folder, checks, thumbnails, previews, uploads, saves and
// autosaves, and the stream that tells the studio a page is open.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "authoring/picture/picture.h"
#include "authoring/whole_files.h"
#include "base/staged_file.h"
#include "base/write_all.h"
#include "tools/folder_show.h"
#include "tools/output_files.h"
#include "tools/studio/studio_access.h"
#include "tools/studio/studio_outputs.h"
#include "tools/studio/studio_show.h"
#include "tools/studio/studio_state.h"

namespace fs = std::filesystem;

namespace tools::studio {

using namespace authoring;

namespace {

constexpr char kPicturesFolder[] = "pictures";
constexpr char kNoThumbnailRequest[] = "pictavo studio: a thumbnail request is a show and a slide's number from 0";
// How often the studio looks whether a page's stream has been closed.
constexpr auto kAliveLook = std::chrono::milliseconds(200);

void SendJson(httplib::Response& res, const json& value, int status = 200) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(value.dump(), "application/json");
}

void SendShowError(httplib::Response& res, const ShowError& error) { SendJson(res, ErrorsJson({error}), 422); }

// The body as JSON, or false with the 422 sent.
bool Body(const httplib::Request& req, httplib::Response& res, json* body) {
  std::optional<json> value = RequestJson(req.body);
  if (!value) {
    SendError(res, "pictavo studio: the request's body is no JSON of a show");
    return false;
  }
  *body = std::move(*value);
  return true;
}

// The body's show, checked; the body itself is the show unless key names it.
bool BodyShow(Studio::State* s, const httplib::Request& req, httplib::Response& res, const char* key,
              Manifest* manifest, json* body) {
  if (!Body(req, res, body)) return false;
  const json& show = key ? (body->is_object() && body->contains(key) ? (*body)[key] : json()) : *body;
  ShowError error;
  if (!ShowFromJson(show, s->dir, manifest, &error)) {
    SendShowError(res, error);
    return false;
  }
  return true;
}

// An optional slide number of the body; -1 when absent, false with the 422 sent when it is no
// whole number from 0.
bool SlideNumber(const json& body, const char* key, int* number, httplib::Response& res) {
  *number = -1;
  if (!body.contains(key) || body[key].is_null()) return true;
  if (!body[key].is_number_integer() || body[key].get<int64_t>() < 0 || body[key].get<int64_t>() > kMaxSlides) {
    SendError(res, std::string("pictavo studio: \"") + key + "\" must be a slide's number from 0");
    return false;
  }
  *number = body[key].get<int>();
  return true;
}

// A folder of pictures without show.toml starts as the show pictavo make makes of the folder:
// its pictures in name order (the first 70), each with make's defaults.
json FolderShow(const std::string& dir) {
  std::vector<std::string> pictures;
  size_t skipped = 0;
  std::string error, text;
  MakeRequest request;
  request.name = "SHOW";
  if (!CollectPictures({dir}, &pictures, &skipped, &error) || pictures.empty()) return EmptyShow();
  if (pictures.size() > size_t(kMaxSlides)) pictures.resize(size_t(kMaxSlides));
  Manifest manifest;
  if (!PictureManifestText(request, pictures, dir, &text, &error) ||
      !ParseManifest(text, kManifestName, &manifest, &error))
    return EmptyShow();
  return ShowJson(manifest);
}

// The show as saved: show.toml read by the manifest parser, or a new show where there is none.
bool SavedShow(Studio::State* s, json* show, ShowError* error) {
  const std::string path = (fs::path(s->dir) / kManifestName).string();
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    *show = FolderShow(s->dir);
    return true;
  }
  std::vector<uint8_t> text;
  std::string why;
  Manifest manifest;
  if (!ReadWholeFile(path, kManifestInput, &text, &why) ||
      !ParseManifest(std::string(text.begin(), text.end()), kManifestName, &manifest, &why)) {
    *error = ErrorOfLine(why);
    return false;
  }
  *show = ShowJson(manifest);
  return true;
}

json Autosave(Studio::State* s) {
  std::vector<uint8_t> text;
  std::string why;
  const std::string path = (fs::path(s->dir) / kAutosaveName).string();
  std::error_code ec;
  if (!fs::exists(path, ec) || !ReadWholeFile(path, kManifestInput, &text, &why)) return nullptr;
  std::optional<json> show = ShowOfAutosave(std::string(text.begin(), text.end()));
  return show ? *show : json(nullptr);
}

void GetState(Studio::State* s, httplib::Response& res) {
  json show;
  ShowError error;
  if (!SavedShow(s, &show, &error)) return SendShowError(res, error);
  SendJson(res, {{"dir", s->dir},
                 {"show", show},
                 {"autosave", Autosave(s)},
                 {"effects", EffectsJson()},
                 {"choices", ChoicesJson()},
                 {"limits", LimitsJson()}});
}

// The page's stream: while it is open the studio knows a page is.
void Alive(Studio::State* s, httplib::Response& res) {
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    ++s->pages;
    s->page_seen = true;
  }
  res.set_header("Cache-Control", "no-store");
  res.set_chunked_content_provider(
      "text/event-stream",
      [s](size_t, httplib::DataSink& sink) {
        if (!sink.write(": alive\n\n", 9)) return false;
        // A closed page is seen on its socket within a look, not at the next write.
        const auto next_write = std::chrono::steady_clock::now() + s->options.alive_interval;
        std::unique_lock<std::mutex> lock(s->mutex);
        while (!s->stopping && std::chrono::steady_clock::now() < next_write) {
          s->changed.wait_for(lock, std::min<std::chrono::steady_clock::duration>(
                                        kAliveLook, next_write - std::chrono::steady_clock::now()));
          lock.unlock();
          const bool open = sink.is_writable();
          lock.lock();
          if (!open) return false;
        }
        return !s->stopping;
      },
      [s](bool) {
        {
          std::lock_guard<std::mutex> lock(s->mutex);
          --s->pages;
          s->last_page_left = std::chrono::steady_clock::now();
        }
        s->changed.notify_all();
      });
}

// The name an uploaded picture is stored under: its own file name, without a way out of the
// folder, hidden or control characters. The page percent-encodes a name beyond ASCII, since a
// header carries only Latin-1; the server has decoded header values by now.
std::string UploadName(const std::string& given) {
  std::string name = fs::path(given).filename().string();
  std::string clean;
  for (char c : name)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F && c != '/' && c != '\\') clean.push_back(c);
  while (!clean.empty() && (clean[0] == '.' || clean[0] == ' ')) clean.erase(0, 1);
  while (!clean.empty() && clean.back() == '~') clean.pop_back();
  return clean.empty() ? "picture" : clean;
}

// Copies the bytes into the folder under name, or name-2, name-3... where name is taken.
bool StorePicture(Studio::State* s, const std::string& name, const std::string& bytes, std::string* stored,
                  std::string* error) {
  const fs::path folder = fs::path(s->dir) / kPicturesFolder;
  std::error_code ec;
  fs::create_directories(folder, ec);
  base::StagedFile staged;
  if (!staged.Create((folder / name).string(), false, error)) return false;
  if (!base::WriteAll(staged.fd(), bytes.data(), bytes.size())) {
    *error = name + ": cannot write the copy";
    return false;
  }
  ::fchmod(staged.fd(), mode_t(base::NewFileMode()));
  const fs::path stem = fs::path(name).stem(), ext = fs::path(name).extension();
  for (int n = 1; n < 10000; ++n) {
    const std::string candidate = n == 1 ? name : stem.string() + "-" + std::to_string(n) + ext.string();
    if (base::PutInPlace(staged.temp_path(), (folder / candidate).string(), false, error)) {
      *stored = std::string(kPicturesFolder) + "/" + candidate;
      return true;
    }
    if (!fs::exists(fs::symlink_status(folder / candidate, ec))) return false;
  }
  *error = name + ": too many pictures of that name";
  return false;
}

void AddPicture(Studio::State* s, const httplib::Request& req, httplib::Response& res) {
  const std::string name = UploadName(req.get_header_value("X-File-Name"));
  std::vector<uint8_t> head(req.body.begin(),
                            req.body.begin() + long(std::min(req.body.size(), picture::kPictureHeadBytes)));
  uint64_t working = 0;
  std::string reason;
  if (req.body.empty()) return SendError(res, "pictavo: " + name + ": the file is empty");
  if (picture::CheckPictureHead(head, req.body.size(), &working, &reason) != picture::DecodeStatus::Ok)
    return SendError(res, "pictavo: " + name + ": " + reason);
  std::string stored, error;
  std::lock_guard<std::mutex> lock(s->files);
  if (!StorePicture(s, name, req.body, &stored, &error)) return SendError(res, "pictavo studio: " + error);
  // The page makes a slide of the picture with the manifest's defaults: converted in those now,
  // while the page's other pictures are still on their way, it is ready for the slide's preview.
  Manifest slide;
  ShowError unused;
  if (ShowFromJson(json{{"name", "PICTURE"}, {"slides", json::array({{{"image", stored}}})}}, s->dir, &slide, &unused))
    s->cache.Warm(std::move(slide), s->dir);
  SendJson(res, {{"image", stored}}, 201);
}

std::string Base64(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t n = uint32_t(bytes[i]) << 16 | (i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0) |
                       (i + 2 < bytes.size() ? uint32_t(bytes[i + 2]) : 0);
    out += kDigits[n >> 18 & 63];
    out += kDigits[n >> 12 & 63];
    out += i + 1 < bytes.size() ? kDigits[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

// One thumbnail of a batch: {"png": BASE64} or {"errors": [...]}, as its own request would be.
json ThumbnailAnswer(Studio::State* s, const json& request) {
  Manifest manifest;
  ShowError error;
  if (!request.is_object() || !ShowFromJson(request.contains("show") ? request["show"] : json(), s->dir, &manifest,
                                            &error))
    return ErrorsJson({error.message.empty() ? ShowError{std::nullopt, std::nullopt, kNoThumbnailRequest} : error});
  const json slide = request.contains("slide") ? request["slide"] : json();
  if (!slide.is_number_integer() || slide.get<int64_t>() < 0 || slide.get<int64_t>() > kMaxSlides)
    return ErrorsJson({ShowError{std::nullopt, std::nullopt, kNoThumbnailRequest}});
  std::vector<uint8_t> png;
  std::string why;
  if (!Thumbnail(&s->cache, manifest, s->dir, slide.get<int>(), &png, &why)) return ErrorsJson({ErrorOfLine(why)});
  return {{"png", Base64(png)}};
}

// The thumbnails of several slides in one answer, each made on its own thread, so that a page
// adding many pictures waits once, for every conversion at the same time, instead of queueing
// its requests behind the browser's few connections.
void Thumbnails(Studio::State* s, const httplib::Request& req, httplib::Response& res) {
  json body;
  if (!Body(req, res, &body)) return;
  if (!body.is_object() || !body.contains("requests") || !body["requests"].is_array() ||
      body["requests"].size() > size_t(kMaxSlides))
    return SendError(res, std::string("pictavo studio: \"requests\" must be a list of at most ") +
                              std::to_string(kMaxSlides) + " thumbnail requests");
  const json& requests = body["requests"];
  std::vector<json> answers(requests.size());
  std::vector<std::thread> makers;
  for (size_t i = 0; i < requests.size(); ++i)
    makers.emplace_back([&, i] { answers[i] = ThumbnailAnswer(s, requests[i]); });
  for (std::thread& t : makers) t.join();
  // The server compresses plain application/json, and PNGs gain nothing from it but would take
  // seconds at the compressor's settings; the charset, which JSON has anyway, keeps it away.
  res.set_header("Cache-Control", "no-store");
  res.set_content(json{{"thumbnails", answers}}.dump(), "application/json; charset=utf-8");
}

void Save(Studio::State* s, const httplib::Request& req, httplib::Response& res) {
  Manifest manifest;
  json body;
  if (!BodyShow(s, req, res, nullptr, &manifest, &body)) return;
  std::vector<std::string> files;
  std::string error;
  std::lock_guard<std::mutex> lock(s->files);
  const std::vector<std::string> built{PathIn(s->output, manifest.name + ".exe"), PathIn(s->output, manifest.name)};
  for (const std::string& path : built)
    if (std::string refusal = OutputRefusal(s->dir, path, s->options.force); !refusal.empty())
      return SendShowError(res, ShowError{std::nullopt, "name", refusal});
  if (!SaveShow(&s->cache, manifest, s->dir, s->output, &files, &error)) return SendShowError(res, ErrorOfLine(error));
  if (!NoteOutputs(s->dir, built, &error)) return SendError(res, "pictavo studio: " + error);
  SendJson(res, {{"files", files}});
}

void WriteAutosave(Studio::State* s, const httplib::Request& req, httplib::Response& res) {
  json body;
  if (!Body(req, res, &body)) return;
  if (!body.is_object()) return SendError(res, "pictavo studio: a show is a JSON object with a name and slides");
  const std::string text = ShowToml(body);
  std::string error;
  std::lock_guard<std::mutex> lock(s->files);
  if (!WriteFileAtomically((fs::path(s->dir) / kAutosaveName).string(), std::vector<uint8_t>(text.begin(), text.end()),
                           0644, &error))
    return SendError(res, "pictavo studio: " + error);
  res.status = 204;
}

}  // namespace

void AddApiRoutes(Studio::State* s) {
  s->server.Get("/api/state", [s](const httplib::Request&, httplib::Response& res) { GetState(s, res); });
  s->server.Get("/api/alive", [s](const httplib::Request&, httplib::Response& res) { Alive(s, res); });
  s->server.Post("/api/check", [s](const httplib::Request& req, httplib::Response& res) {
    Manifest manifest;
    json body;
    if (!BodyShow(s, req, res, nullptr, &manifest, &body)) return;
    ShowTimes times = TimesOf(manifest);
    SendJson(res, {{"seconds", times.seconds}, {"starts", times.starts}, {"shows", times.shows}});
  });
  s->server.Post("/api/thumbnail", [s](const httplib::Request& req, httplib::Response& res) {
    Manifest manifest;
    json body;
    int slide = -1;
    if (!BodyShow(s, req, res, "show", &manifest, &body) || !SlideNumber(body, "slide", &slide, res)) return;
    std::vector<uint8_t> png;
    std::string error;
    if (!Thumbnail(&s->cache, manifest, s->dir, slide, &png, &error)) return SendShowError(res, ErrorOfLine(error));
    res.set_header("Cache-Control", "no-store");
    res.set_content(std::string(png.begin(), png.end()), "image/png");
  });
  s->server.Post("/api/thumbnails",
                 [s](const httplib::Request& req, httplib::Response& res) { Thumbnails(s, req, res); });
  s->server.Post("/api/preview", [s](const httplib::Request& req, httplib::Response& res) {
    Manifest manifest;
    json body;
    PreviewPart part;
    if (!BodyShow(s, req, res, "show", &manifest, &body) || !SlideNumber(body, "from", &part.from, res) ||
        !SlideNumber(body, "change", &part.change, res))
      return;
    std::vector<uint8_t> show;
    std::string error;
    if (!BuildFromCache(&s->cache, manifest, s->dir, part, &show, &error))
      return SendShowError(res, ErrorOfLine(error));
    res.set_header("Cache-Control", "no-store");
    res.set_content(std::string(show.begin(), show.end()), "application/octet-stream");
  });
  s->server.Post("/api/pictures",
                 [s](const httplib::Request& req, httplib::Response& res) { AddPicture(s, req, res); });
  s->server.Post("/api/save", [s](const httplib::Request& req, httplib::Response& res) { Save(s, req, res); });
  s->server.Post("/api/autosave",
                 [s](const httplib::Request& req, httplib::Response& res) { WriteAutosave(s, req, res); });
  s->server.Post("/api/autosave/discard", [s](const httplib::Request&, httplib::Response& res) {
    std::error_code ec;
    std::lock_guard<std::mutex> lock(s->files);
    fs::remove(fs::path(s->dir) / kAutosaveName, ec);
    res.status = 204;
  });
}

}  // namespace tools::studio
