// pictavo-export, the program behind `pictavo render`: the player itself runs on the export host,
// and every retrace it presents in the 256-colour mode becomes a frame of a video, an animated
// GIF or PNG frames. The player opens its show under its own name in the current directory, so
// the export runs in a private directory that holds only a link to the show, with the name
// field set to that link's name. The player's console goes to a memory file; its last line
// names a run-time error when the show stops on one. A stop (SIGINT, SIGTERM, SIGHUP) in any
// phase ends the export at once with exit code 130: the measuring run is killed, the temporary
// output and the private directory are removed, and an earlier output stays as it was.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "base/child_process.h"
#include "base/private_directory.h"
#include "base/standard_descriptors.h"
#include "base/stops.h"
#include "base/write_all.h"
#include "exporter/render_options.h"
#include "platform/export/export_host.h"
#include "platform/export/output_staging.h"
#include "platform/digits_text.h"
#include "platform/files.h"
#include "platform/input_file_refusal.h"
#include "platform/machine.h"
#include "platform/machine_time.h"
#include "platform/printable_text.h"
#include "platform/real6.h"
#include "platform/run_error.h"
#include "platform/vga.h"
#include "player/configuration.h"
#include "player/cycle_time.h"
#include "player/main_sequence.h"
#include "player/presentation.h"
#include "player/show_file.h"
#include "player/slide_record.h"

namespace fs = std::filesystem;
using namespace exporter;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr uint16_t kSpaceKey = 0x3920;
constexpr int kMeasureTimeoutMs = 3000;
// A cycle longer than this renders for days by default, so the render asks for --until.
constexpr double kLongestDefaultCycleSeconds = 24 * 3600;
constexpr char kLinkName[] = "SHOW.exe";
const uint8_t kNameField[kNameFieldBytes] = {11, 'S', 'H', 'O', 'W', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

struct State {
  std::string show_label, output_label;
  base::PrivateDirectory work_dir;
  int out_fd = -1;      // the program's own standard output, for its closing line
  int console_fd = -1;  // the player's console
  bool quiet = false;
  int cycles = 1;     // 0: no end by cycles
  int64_t loads = 0;  // slide loads since the first picture
  int64_t key_at_ns = -1;
  int64_t until_ns = -1;
  int64_t from_ns = 0;       // show time the output starts at
  int64_t measured_ns = -1;  // show time of the whole render, from a run without output
  int measure_fd = -1;       // in that run: where its show time goes
  SinkSettings sink;
};
State g;

// What the line quotes of a file name or the player's console is escaped, as in every message.
void Say(int fd, const std::string& line) { base::WriteAll(fd, (PrintableText(line) + "\n").c_str()); }

void Error(const std::string& line) { Say(STDERR_FILENO, "pictavo: " + line); }

void RemoveWorkDirectory() {
  if (g.work_dir.path().empty()) return;
  if (::chdir("/") != 0) {
  }
  g.work_dir.Remove();
}

// The last line the player wrote to its console.
std::string LastConsoleLine() {
  std::string text;
  char buffer[4096];
  if (::lseek(g.console_fd, 0, SEEK_SET) < 0) return text;
  for (ssize_t n; (n = ::read(g.console_fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  // The line is quoted inside a sentence of ours, so its own full stop goes.
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '.')) text.pop_back();
  size_t nl = text.rfind('\n');
  std::string line = nl == std::string::npos ? text : text.substr(nl + 1);
  // The place of a run-time error is an offset in this program, which holds the player: named,
  // addr2line finds the line in it.
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (line.rfind("Runtime error ", 0) == 0 && !ec) line += " in " + self.string();
  return line;
}

const char* ErrorMeaning(int code) {
  switch (code) {
    case kErrorFileNotFound: return "the show file is not found";
    case kErrorPathNotFound: return "the path is not found";
    case kErrorNoFreeHandle: return "too many open files";
    case kErrorAccessDenied: return "access to the show file is denied";
    case kErrorShortRead: return "the show file ends too early";
    case kErrorRange: return "a value out of range";
    case kErrorHeapOverflow: return "out of memory";
    default: return IsDeviceError(code) ? "a device fault" : "a run-time error";
  }
}

std::string Seconds(int64_t ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", double(ns) / 1e9);
  return text;
}

std::string Summary(const ExportResult& r) {
  std::string s = std::to_string(r.retraces) + " retraces, " + Seconds(r.show_ns) + " of show";
  if (r.stored != r.retraces) s += ", " + std::to_string(r.stored) + " frames stored";
  return s;
}

[[noreturn]] void Ended(const ExportResult& r) {
  RemoveWorkDirectory();
  if (r.written) base::SetStopLine("pictavo: stopped after " + g.output_label + " was complete and in place");
  if (!r.error.empty()) {
    Error(r.error);
    std::_Exit(kExitFailed);
  }
  bool error_stop = r.reason == EndReason::ProgramEnd && r.exit_code != 0;
  if (!r.written) {
    if (error_stop)
      Error(g.show_label + ": the player stops with run-time error " + std::to_string(r.exit_code) + " (" +
            ErrorMeaning(r.exit_code) + ") before the first picture: " + LastConsoleLine() + "; nothing written");
    else
      Error(g.show_label + ": the show ends before its first picture (" + LastConsoleLine() + "); nothing written");
    std::_Exit(kExitFailed);
  }
  // A render to standard output keeps its closing line out of the stream.
  int closing_fd = g.sink.output_fd >= 0 ? STDERR_FILENO : g.out_fd;
  if (!g.quiet) Say(closing_fd, "wrote " + g.output_label + " (" + Summary(r) + ")");
  if (error_stop) {
    Error(g.show_label + ": the player stops with run-time error " + std::to_string(r.exit_code) + " (" +
          ErrorMeaning(r.exit_code) + ") after " + Seconds(r.show_ns) + ": " + LastConsoleLine() + "; " +
          g.output_label + " holds the show up to there");
    std::_Exit(kExitFailed);
  }
  std::_Exit(kExitOk);
}

// Every slide load after the first picture starts one pass of the presentation loop; the last
// pass of the last cycle ends where its slide leaves the screen.
void OnFileOpen(const char*) {
  if (g.cycles <= 0 || !ExportHostPictureStarted()) return;
  ++g.loads;
  int64_t last = int64_t(g.cycles) * SlideCount;
  if (g.loads == last) ExportHostEndAtNextChange();
  if (g.loads > last) ExportHostEnd(EndReason::Cycles);
}

void OnPictureStarts(int64_t origin_ns) {
  if (g.key_at_ns >= 0) MachineScheduleKey(origin_ns + g.key_at_ns, kSpaceKey);
  int64_t expected = 0;
  if (g.until_ns >= 0) {
    expected = g.until_ns;
  } else if (g.key_at_ns >= 0) {
    expected = g.key_at_ns + int64_t(kStopPauseMs) * 1'000'000;
  } else {
    double total = ::CycleSeconds(SlideTable, SlideCount);
    if (std::isfinite(total) && total < 1e7) expected = int64_t(total * g.cycles * 1e9);
  }
  if (g.measured_ns >= 0) expected = g.measured_ns + g.from_ns;  // measured from the output's start
  ExportHostSetExpected(std::max<int64_t>(0, expected - g.from_ns));
}

[[noreturn]] void Measured(const ExportResult& r) {
  base::WriteAll(g.measure_fd, &r.show_ns, sizeof r.show_ns);
  std::_Exit(0);
}

void StartPlayer(std::unique_ptr<FrameSink> sink, const ExportRun& run, int32_t start_ticks) {
  ExportHostPowerOn(std::move(sink), run, start_ticks);
  OverrideRootNameField(kNameField);
  SetFileOpenObserver(OnFileOpen);
  PlayerMain();
}

// The show time the render will reach, from the same run with nothing kept, in a child process
// (the player ends the process it runs in). Nothing of the show's time is spent on output, so
// it takes a small part of the render's time; the progress bar then counts towards it. The run
// is part of the work: a stop kills it.
int64_t MeasureShowTime(const ExportRun& run, int32_t start_ticks) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  base::ChildProcess child;
  std::string error;
  bool started = child.Fork(
      [&] {
        ::close(fds[0]);
        g.measure_fd = fds[1];
        int console = ::memfd_create("pictavo-console", MFD_CLOEXEC);
        if (console < 0 || ::dup2(console, STDOUT_FILENO) < 0) return 1;
        ExportRun dry = run;
        dry.progress = false;
        dry.ended = Measured;
        StartPlayer(OpenNullSink(), dry, start_ticks);
        return 1;
      },
      base::ChildOnStop::Kill, &error);
  ::close(fds[1]);
  int64_t ns = -1;
  // A show whose slides last for ever would keep the run going for ever: after a few seconds
  // the bar counts towards the slides' durations instead.
  struct pollfd wait_for {
    fds[0], POLLIN, 0
  };
  int ready;
  do ready = started ? ::poll(&wait_for, 1, kMeasureTimeoutMs) : 0;
  while (ready < 0 && errno == EINTR);
  if (ready == 1) {
    if (::read(fds[0], &ns, sizeof ns) != sizeof ns) ns = -1;
  } else {
    child.Kill();
  }
  ::close(fds[0]);
  child.Wait();
  return ns;
}

// The show must be a regular file, and is looked at before it is opened: opening a FIFO would
// wait for a writer that never comes.
bool CheckShowFile(const std::string& show) {
  struct stat st;
  if (::stat(show.c_str(), &st) != 0) {
    Error(MissingFileText(show, errno));
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    Error(NotRegularFileText(show, st.st_mode));
    return false;
  }
  int fd = ::open(show.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    Error(MissingFileText(show, errno));
    return false;
  }
  // The name may stand for another file by now: what was opened is looked at once more.
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  if (!regular) Error(NotRegularFileText(show, st.st_mode));
  return regular;
}

// The private directory with the link to the show, made the current one, and the player's
// console in memory; the program's own standard output is kept for its closing line.
bool PrepareWorkDirectory(const fs::path& show_path) {
  std::string error;
  if (!g.work_dir.Make(base::TemporaryRoot(), "pictavo-export", &error)) {
    Error(error);
    return false;
  }
  const std::string& work = g.work_dir.path();
  if (::symlink(show_path.c_str(), g.work_dir.Holds(kLinkName).c_str()) != 0 || ::chdir(work.c_str()) != 0) {
    Error("cannot prepare the working directory " + work + ": " + std::strerror(errno));
    RemoveWorkDirectory();
    return false;
  }
  if (g.out_fd < 0) g.out_fd = ::dup(STDOUT_FILENO);
  g.console_fd = ::memfd_create("pictavo-console", MFD_CLOEXEC);
  if (g.out_fd < 0 || g.console_fd < 0 || ::dup2(g.console_fd, STDOUT_FILENO) < 0) {
    Error("cannot set up the player's console: " + std::string(std::strerror(errno)));
    RemoveWorkDirectory();
    return false;
  }
  return true;
}

// One cycle of the show in seconds, from the show's table as the player reads it; 0 when the
// table cannot be read (the player then says why).
double CycleSeconds(const std::string& show) {
  int fd = ::open(show.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  uint8_t count = 0;
  std::vector<SlideRecord> records;
  if (::pread(fd, &count, 1, SlideTableOffset) == 1 && count <= kMaxSlides) {
    records.resize(count);
    ssize_t bytes = ssize_t(count * sizeof(SlideRecord));
    if (::pread(fd, records.data(), size_t(bytes), SlideTableOffset + 1) != bytes) records.clear();
  }
  ::close(fd);
  double total = ::CycleSeconds(records.data(), int(records.size()));
  return std::isfinite(total) ? total : 0;
}

}  // namespace

// What the command line says, as given.
struct Options {
  std::string show, output, start_time = "00:00:00", aspect = "4:3", fps = "native";
  std::optional<std::string> until, key_at, size, at, preset, pix_fmt, from, stream_format, audio;
  std::optional<int> crf, cycles, scale;
  bool lossless = false, force = false, quiet = false, audio_loop = false;
};

void AddOptions(CLI::App& app, Options& o) {
  auto& [show, output, start_time, aspect, fps, until, key_at, size, at, preset, pix_fmt, from, stream_format, audio,
         crf, cycles, scale, lossless, force, quiet, audio_loop] = o;
  app.description(
      "Renders a show as the player shows it, retrace by retrace: to .mp4 (H.264), .mkv or .webm (VP9),\n"
      ".gif, .apng, or indexed PNG frames in a directory or a pattern such as frames/%06d.png; or one\n"
      "picture of the screen at a show time (--at) to .png, .jpg or .webp.\n"
      "By default one cycle: until slide 1 would come back, or until a slide with the X option ends it.\n"
      "Times are seconds of show time, counted from the first picture.");
  app.name("pictavo render");
  app.set_version_flag("--version", "pictavo render " PICTAVO_VERSION);
  app.add_option("SHOW", show, "The show file")->required();
  CLI::Option* output_positional =
      app.add_option("OUTPUT", output, "The output; its extension chooses the format; - for standard output");
  app.add_option("-o,--output", output, "The output, as OUTPUT")->type_name("OUTPUT")->excludes(output_positional);
  // Digits alone for whole numbers: CLI11 would take a sign, a base prefix or an exponent too.
  static const CLI::Validator digits(
      [](const std::string& text) { return IsDigits(text) ? std::string() : NotDigitsText(text); }, "", "digits");
  app.add_option("--format", stream_format,
                 "For - (standard output): mkv, webm, gif, nut (exact pictures) or y4m "
                 "(raw frames for any encoder)");
  app.add_option("--cycles", cycles, "Cycles of the show to render (default 1)")
      ->check(digits)
      ->check(CLI::Range(1, 1000));
  app.add_option("--until", until, "Stop at this show time, in seconds")->type_name("SECONDS");
  app.add_option("--key-at", key_at, "Press a key at this show time, so the stop is rendered")->type_name("SECONDS");
  app.add_option("--at", at, "A still (.png, .jpg, .webp): the show time it shows, in seconds (default 0)")
      ->type_name("SECONDS");
  app.add_option("--from", from, "Start the output at this show time, in seconds (the show plays up to it unseen)")
      ->type_name("SECONDS");
  app.add_option("--clock,--start-time", start_time,
                 "Time of day at power-on, HH:MM:SS[.cc]; it seeds the random orders (default 00:00:00)")
      ->type_name("TIME");
  app.add_option("--scale", scale,
                 "Enlarge by a whole factor, nearest neighbour (default 1; 2 for a lossy .mp4, .mkv or .webm)")
      ->check(digits)
      ->check(CLI::Range(1, 16));
  app.add_option("--size", size,
                 "Video, GIF, still: the picture's size WIDTHxHEIGHT, nearest neighbour, e.g. 1440x1080\n"
                 "(largest 7680x4320)")
      ->type_name("WxH");
  app.add_option("--aspect", aspect,
                 "Video, GIF, still: 4:3 (default; a video's sample aspect makes it show at 4:3, a GIF is stored at\n"
                 "320 x 240 a scale) or 1:1 (pixels as stored, 320 x 200 a scale)")
      ->check(CLI::IsMember({"4:3", "1:1"}));
  app.add_option("--fps", fps, "Video only: native (70.0863 Hz, every retrace), 60 or 30")
      ->check(CLI::IsMember({"native", "60", "30"}));
  app.add_flag("--lossless", lossless, "Video only: every pixel kept (FFV1 in .mkv, RGB H.264 in .mp4, VP9 in .webm)");
  app.add_option("--crf", crf,
                 "Lossy video: the encoder's quality, lower is better (x264 0-51, default a constant\n"
                 "quantiser of 18; VP9 0-63, default 12)")
      ->check(digits)
      ->check(CLI::Range(0, 63));
  app.add_option("--preset", preset,
                 "Lossy video: the encoder's speed, x264's preset names from ultrafast to veryslow (default\n"
                 "veryfast with trellis; VP9 takes the same names for its own speeds, default superfast)")
      ->check(CLI::IsMember(
          {"ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow", "slower", "veryslow"}));
  app.add_option("--pix-fmt", pix_fmt, "Lossy video: yuv420p (default) or yuv444p (no colour subsampling)")
      ->check(CLI::IsMember({"yuv420p", "yuv444p"}));
  app.add_option("--audio", audio,
                 "Video (.mp4, .mkv, .webm): an audio file (MP3, FLAC, Ogg, WAV, M4A...) as the sound track,\n"
                 "AAC in .mp4 and Opus in .mkv and .webm, cut at the show's end with a one-second fade-out")
      ->type_name("FILE");
  app.add_flag("--audio-loop", audio_loop, "With --audio: repeat the audio file when the show is longer");
  app.add_flag("-y,--force", force, "Replace an output that exists");
  app.add_flag("-q,--quiet", quiet, "No progress bar and no closing line");
  app.footer(
      "Exit codes: 0 done, 1 the show or the output failed (a show that stops with a run-time error is\n"
      "rendered up to there), 2 bad usage, 130 stopped by SIGINT, SIGTERM or SIGHUP (nothing written,\n"
      "an earlier output kept).\n"
      "Examples:\n"
      "  pictavo render SHOW.exe show.mp4\n"
      "  pictavo render SHOW.exe show.gif --scale 2\n"
      "  pictavo render SHOW.exe frames/ --until 10\n"
      "  pictavo render SHOW.exe poster.png --at 12.5\n"
      "  pictavo render SHOW.exe archive.mkv --lossless --cycles 2\n"
      "  pictavo render SHOW.exe show.mp4 --audio music.mp3 --audio-loop");
}

// A lossy video is enlarged twice by default: each pixel is then a 2 x 2 block, which keeps its
// own colour through 4:2:0 chroma and the encoder's transforms, so the show's hard edges and
// dissolve patterns stay sharp (the README gives the measurements).
int DefaultScale(Format format, bool lossless) {
  bool lossy_video = format == Format::Mp4 || format == Format::Mkv || format == Format::Webm;
  return lossy_video && !lossless ? 2 : 1;
}

// Fills the render's settings from the options; false with the line to tell when they do not
// go together.
bool ApplyOptions(const Options& o, int32_t* start_ticks, std::string* pattern, std::string* error) {
  [[maybe_unused]] const auto& [show, output, start_time, aspect, fps, until, key_at, size, at, preset, pix_fmt, from,
                                stream_format, audio, crf, cycles, scale, lossless, force, quiet, audio_loop] = o;
  auto usage = [&](const std::string& line) {
    *error = line;
    return false;
  };
  SinkSettings& s = g.sink;
  bool streaming = output == "-";
  if (output.empty()) return usage("give the output: a file, a directory, a pattern or - (see --help)");
  if (streaming && !stream_format) return usage("-: standard output takes --format mkv, webm, gif, nut or y4m");
  if (!streaming && stream_format)
    return usage("--format is for standard output (-); a file's name chooses its format");
  if (streaming ? !FormatForStream(*stream_format, &s.format, error)
                : !FormatForOutput(output, &s.format, pattern, error))
    return false;
  if (streaming && ::isatty(STDOUT_FILENO) == 1)
    return usage("-: standard output is a terminal; send it to a pipe or a file");
  bool raw = s.format == Format::Nut || s.format == Format::Y4m;
  if (raw && lossless) return usage("--lossless: NUT holds the exact pictures already, Y4M raw YUV frames");
  if (raw && (crf || preset)) return usage("--crf and --preset are for the encoders of .mp4, .mkv and .webm");
  if (s.format == Format::Nut && pix_fmt) return usage("--pix-fmt: NUT holds the pictures in RGB");
  bool movie = s.format == Format::Mp4 || s.format == Format::Mkv || s.format == Format::Webm || raw;
  bool still = IsStill(s.format);
  bool gif = s.format == Format::Gif || still;  // a still is sized as a GIF is
  if (!movie && (fps != "native" || lossless))
    return usage(std::string("--fps and --lossless are for .mp4, .mkv and .webm; ") + FormatLabel(s.format) +
                 " keeps every pixel and change at its own times");
  if (!movie && !gif && (size || aspect != "4:3"))
    return usage(std::string("--size and --aspect are for .mp4, .mkv, .webm, .gif and stills; ") +
                 FormatLabel(s.format) + " keeps every pixel as stored; use --scale");
  if ((crf || preset || pix_fmt) && (!movie || lossless))
    return usage("--crf, --preset and --pix-fmt are for lossy .mp4, .mkv and .webm videos");
  if (crf && s.format == Format::Mp4 && *crf > 51) return usage("--crf: x264 takes 0 to 51");
  bool sound = s.format == Format::Mp4 || s.format == Format::Mkv || s.format == Format::Webm;
  if (audio && !sound)
    return usage(std::string("--audio is for .mp4, .mkv and .webm videos; ") + FormatLabel(s.format) +
                 " holds no sound");
  if (audio && audio->empty()) return usage("--audio: give the name of an audio file");
  if (audio_loop && !audio) return usage("--audio-loop repeats the file of --audio; give --audio FILE");
  if (at && !still) return usage("--at is for a still (.png, .jpg, .webp); use --until to stop a render");
  if (still && until) return usage("--until is for a render of frames; a still takes --at");
  if (size && scale) return usage("--size and --scale: give one of them");
  if (!ParseStartTime(start_time, start_ticks, error)) return false;
  if (until && !ParseSeconds(*until, "--until", &g.until_ns, error)) return false;
  if (until && g.until_ns <= 0) return usage("--until: the show time must be more than 0");
  if (from && !ParseSeconds(*from, "--from", &g.from_ns, error)) return false;
  if (from && still) return usage("--from is for a render of frames; a still takes --at");
  if (from && until && g.until_ns <= g.from_ns) return usage("--until: the show time must be after --from");
  if (key_at && !ParseSeconds(*key_at, "--key-at", &g.key_at_ns, error)) return false;
  // A still is the last frame shown at or before its time: the render stops just after it.
  int64_t at_ns = 0;
  if (at && !ParseSeconds(*at, "--at", &at_ns, error)) return false;
  if (still) g.until_ns = at_ns + 1;
  // A GIF has no pixel aspect of its own: it is stored at 4:3 by repeating every fifth row, the
  // same rows in every frame, unless its pixels are to stay as stored.
  bool stored_at_4_3 = gif && aspect == "4:3";
  int factor = scale ? *scale : DefaultScale(s.format, lossless);
  s.width = kFrameWidth * factor;
  s.height = (stored_at_4_3 ? kFrameWidth * 3 / 4 : kFrameHeight) * factor;
  if (size && !ParseSize(*size, &s.width, &s.height, error)) return false;
  if (movie && !lossless && (s.width % 2 || s.height % 2))
    return usage("--size: the width and height of a " + std::string(FormatLabel(s.format)) + " video must be even");
  s.square_pixels = aspect == "1:1";
  s.rate = fps == "60" ? FrameRate::Fps60 : fps == "30" ? FrameRate::Fps30 : FrameRate::Native;
  s.lossless = lossless;
  s.crf = crf ? *crf : -1;
  s.preset = preset ? *preset : "";
  s.full_chroma = pix_fmt && *pix_fmt == "yuv444p";
  // The export runs in a directory of its own, so a relative name is made absolute now.
  std::error_code ec;
  if (audio) s.audio_path = fs::absolute(*audio, ec).lexically_normal().string();
  s.audio_loop = audio_loop;
  // The cycle ends the render unless a time or a key is given without it.
  g.cycles = cycles ? *cycles : (until || key_at || still) ? 0 : 1;
  g.quiet = quiet;
  g.show_label = show;
  g.output_label = streaming ? "standard output" : output;
  return true;
}

// The show must be a file the player can read, of a length the default render can take, and the
// output must be free and not the show itself. False once the line is told; *usage_error says
// the options were at fault.
bool CheckShowAndOutput(const Options& o, const std::string& pattern, fs::path* show_path, bool* usage_error) {
  [[maybe_unused]] const auto& [show, output, start_time, aspect, fps, until, key_at, size, at, preset, pix_fmt, from,
                                stream_format, audio, crf, cycles, scale, lossless, force, quiet, audio_loop] = o;
  SinkSettings& s = g.sink;
  bool streaming = output == "-";
  bool still = IsStill(s.format);
  std::string error;
  // The show: a file the player can read. Nothing ever writes to it.
  if (!CheckShowFile(show)) return false;
  std::error_code ec;
  *show_path = fs::canonical(show, ec);
  if (ec) {
    Error(show + ": " + ec.message());
    return false;
  }
  if (!cycles && !until && !key_at && !still) {
    double cycle = CycleSeconds(show);
    if (cycle > kLongestDefaultCycleSeconds) {
      char hours[32];
      std::snprintf(hours, sizeof hours, "%.0f", cycle / 3600);
      *usage_error = true;
      Error(show + ": one cycle of the show lasts " + hours +
            " hours of show time; give --until SECONDS to render part of it (or --cycles 1 for all of it)");
      return false;
    }
  }
  s.path = streaming ? "standard output" : fs::absolute(pattern, ec).lexically_normal().string();
  if (!streaming && s.format != Format::PngFrames && fs::equivalent(s.path, *show_path, ec)) {
    Error(output + " is the show itself; choose another output");
    return false;
  }

  if (!streaming && s.format != Format::PngFrames && !CheckOutputFree(s.path, force, &error)) {
    Error(error);
    return false;
  }
  return true;
}

int main(int argc, char** argv) {
  base::OpenClosedStandardDescriptors();
  base::WatchStops();
  base::SetStopLine("pictavo: interrupted; nothing written");
  CLI::App app;
  Options o;
  AddOptions(app, o);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e) == 0 ? kExitOk : kExitUsage;
    // One line like every other message of the render, rather than CLI11's two.
    Say(STDERR_FILENO, std::string("pictavo render: ") + e.what() + " (pictavo render --help tells more)");
    return kExitUsage;
  }
  int32_t start_ticks = 0;
  std::string pattern, error;
  if (!ApplyOptions(o, &start_ticks, &pattern, &error)) {
    Error(error);
    return kExitUsage;
  }
  fs::path show_path;
  bool usage_error = false;
  if (!CheckShowAndOutput(o, pattern, &show_path, &usage_error)) return usage_error ? kExitUsage : kExitFailed;
  SinkSettings& s = g.sink;
  bool streaming = o.output == "-";
  bool quiet = o.quiet, force = o.force;

  if (!PrepareWorkDirectory(show_path)) return kExitFailed;

  ExportRun run;
  run.rate = s.rate;
  run.until_ns = g.until_ns;
  run.from_ns = g.from_ns;
  run.progress = !quiet && ::isatty(STDERR_FILENO) == 1;
  // A stop clears the bar's line first.
  base::SetStopLine(std::string(run.progress ? "\r\x1b[K" : "") + "pictavo: interrupted; nothing written");
  run.picture_starts = OnPictureStarts;
  run.ended = Ended;
  if (run.progress) g.measured_ns = MeasureShowTime(run, start_ticks);

  if (streaming) s.output_fd = g.out_fd;
  std::unique_ptr<FrameSink> sink = OpenSink(s, force, &error);
  if (!sink) {
    Error(error);
    RemoveWorkDirectory();
    return kExitFailed;
  }
  StartPlayer(std::move(sink), run, start_ticks);
}
