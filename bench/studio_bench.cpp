// pictavo studio with 20 photographs of 1920 x 1200: the time from a field change to the
// rebuilt preview's bytes (goal: under 300 ms), for a field that keeps every converted frame
// and for a fit that converts one slide again; and the time to add 20 dropped photographs (the
// uploads six at once as a browser makes them, then the preview and every card's thumbnail in
// one batch beside it, as the page asks for them) against
// pictavo make on the same photographs (goal: about as fast).
// usage: studio_bench PICTAVO PLAYER
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/photo_pictures.h"
#include "tools/studio/studio_server.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr int kPhotos = 20, kW = 1920, kH = 1200, kBrowserConnections = 6;
constexpr double kPreviewGoalMs = 300;

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Page {
  int port;
  std::string token;
  httplib::Headers Pass() const { return {{"Cookie", "pictavo_studio=" + token}, {"X-Pictavo-Token", token}}; }
  httplib::Result Post(const std::string& path, const std::string& body, httplib::Headers extra = {}) const {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(300, 0);
    httplib::Headers headers = Pass();
    headers.insert(extra.begin(), extra.end());
    return client.Post(path, headers, body, "application/json");
  }
};

// Runs n jobs on kBrowserConnections threads.
void AtOnce(int n, const std::function<void(int)>& job) {
  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kBrowserConnections; ++t)
    threads.emplace_back([&] {
      for (int i; (i = next++) < n;) job(i);
    });
  for (std::thread& t : threads) t.join();
}

double MakeMs(const std::string& pictavo, const std::string& player, const fs::path& photos, const fs::path& out) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    execl(pictavo.c_str(), pictavo.c_str(), "make", photos.c_str(), "-o", out.c_str(), "--player", player.c_str(),
          "--name", "BENCH", "--force", nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Since(start) : -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: studio_bench PICTAVO PLAYER\n");
    return 2;
  }
  char scratch[] = "/tmp/pictavo-studio-bench-XXXXXX";
  if (!mkdtemp(scratch)) return 1;
  const fs::path root = scratch, photos = root / "photos", dir = root / "show", page = root / "page";
  fs::create_directories(photos);
  fs::create_directories(dir);
  fs::create_directories(page);
  std::ofstream(page / "index.html") << "<html><head></head></html>\n";
  std::vector<std::string> jpegs;
  for (int i = 0; i < kPhotos; ++i) {
    std::vector<uint8_t> jpeg = bench::Jpeg(bench::PhotoLike(kW, kH, uint32_t(i + 1)), kW, kH);
    jpegs.emplace_back(jpeg.begin(), jpeg.end());
    std::ofstream(photos / ("photo" + std::to_string(100 + i) + ".jpg"), std::ios::binary) << jpegs.back();
  }
  setenv("PICTAVO_PLAYER", argv[2], 1);
  const double make_ms = MakeMs(argv[1], argv[2], photos, root / "made");

  tools::studio::Studio studio;
  tools::studio::StudioOptions options;
  options.dir = dir.string();
  options.page = page.string();
  std::string error;
  if (!studio.Start(options, &error)) {
    std::fprintf(stderr, "studio_bench: %s\n", error.c_str());
    return 1;
  }
  std::thread serving([&] { studio.Run(); });
  const Page p{studio.port(), studio.token()};

  auto start = std::chrono::steady_clock::now();
  json show = {{"name", "BENCH"}, {"slides", json::array()}};
  std::vector<std::string> images(kPhotos);
  AtOnce(kPhotos, [&](int i) {
    httplib::Result r = p.Post("/api/pictures", jpegs[size_t(i)], {{"X-File-Name", "photo.jpg"}});
    if (r && r->status == 201) images[size_t(i)] = json::parse(r->body)["image"];
  });
  const double upload_ms = Since(start);
  for (const std::string& image : images) show["slides"].push_back({{"image", image}, {"duration", 3.0}});
  // As the page asks: the preview of the show and every card's thumbnail in one batch, at once.
  std::atomic<int> thumbnails{0};
  std::thread previewing([&] { p.Post("/api/preview", json{{"show", show}}.dump()); });
  json requests = json::array();
  for (int i = 0; i < kPhotos; ++i) {
    json alone = {{"name", "BENCH"}, {"slides", json::array()}};
    alone["slides"].push_back(show["slides"][i]);
    requests.push_back({{"show", alone}, {"slide", 0}});
  }
  httplib::Result batch = p.Post("/api/thumbnails", json{{"requests", requests}}.dump());
  const json answer = batch && batch->status == 200 ? json::parse(batch->body) : json::object();
  if (answer.contains("thumbnails"))
    for (const json& t : answer["thumbnails"]) thumbnails += t.contains("png");
  const double add_ms = Since(start);
  previewing.join();

  auto preview = [&](const json& s) {
    auto t = std::chrono::steady_clock::now();
    httplib::Result r = p.Post("/api/preview", json{{"show", s}}.dump());
    return r && r->status == 200 ? Since(t) : -1.0;
  };
  preview(show);
  std::vector<double> kept, refit;
  // Each round a gravity not asked before, so each converts the slide again.
  const char* const gravities[] = {"top", "bottom", "left", "right", "top-left", "top-right", "bottom-left"};
  for (const char* gravity : gravities) {
    show["slides"][7]["duration"] = double(kept.size()) + 2;
    kept.push_back(preview(show));
    show["slides"][7]["fit"] = "cover";
    show["slides"][7]["gravity"] = gravity;
    refit.push_back(preview(show));
  }
  studio.Stop();
  serving.join();
  fs::remove_all(root);

  const unsigned cores = std::thread::hardware_concurrency();
  std::printf(
      "add %d photographs: %.0f ms (uploads %.0f ms, then %d thumbnails); pictavo make on them: %.0f ms "
      "(%u cores)\n",
      kPhotos, add_ms, upload_ms, thumbnails.load(), make_ms, cores);
  std::printf("field change to preview (duration, frames kept): median %.1f ms\n", Median(kept));
  std::printf("field change to preview (fit, one slide converted): median %.1f ms\n", Median(refit));
  const bool met = thumbnails == kPhotos && Median(kept) >= 0 && Median(refit) >= 0 && Median(kept) < kPreviewGoalMs &&
                   Median(refit) < kPreviewGoalMs && make_ms > 0 && add_ms < 1.5 * make_ms;
  if (!met) std::printf("a goal was not met: previews under %.0f ms, adding within 1.5x of make\n", kPreviewGoalMs);
  return met ? 0 : 1;
}
