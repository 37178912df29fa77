// The export presenter and the end of an export.
#include "platform/export/export_host.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/export/progress_bar.h"
#include "platform/machine.h"
#include "platform/machine_time.h"
#include "platform/pc_memory.h"
#include "platform/vga.h"
#include "platform/virtual_host.h"

namespace exporter {

namespace {

struct Host {
  std::unique_ptr<FrameSink> sink;
  ExportRun run;
  bool started = false;
  int64_t origin_ns = 0;  // machine time of the first picture's retrace
  int64_t retraces = 0;
  int64_t frames = 0;  // frames handed to the sink
  int64_t show_ns = 0;
  bool have_last = false;
  // The last picture and its colours hold something only once have_last is set.
  uint8_t last_pixels[kFrameBytes];
  uint8_t last_dac[kDacBytes];
  int64_t last_retrace = 0;
  bool last_sent_repeat_base = false;  // at fixed rates: the last content went out already once
  bool end_at_change = false;
  // The picture to compare against while end_at_change is set.
  uint8_t kept_pixels[kFrameBytes];
  uint8_t kept_dac[kDacBytes];
  std::string failure;
  ProgressBar bar;
  std::chrono::steady_clock::time_point wall_start;
  bool ending = false;
};

// The one export host of the process, set back to its power-on state as a whole each time.
Host g_state;
Host* g_host = nullptr;

// The frame count doubles as the next frame's number and grows only after a successful write.
// After the first failure the sink gets no more frames; the message stays in failure until
// OnPresent or Finish acts on it.
bool SendFrame(int64_t retrace, int64_t time_ns, const uint8_t* pixels, const uint8_t* dac, bool repeat) {
  Host& h = *g_host;
  if (!h.failure.empty()) return false;
  SinkFrame f{h.frames, retrace, time_ns, pixels, dac, repeat};
  if (!h.sink->Write(f, &h.failure)) return false;
  ++h.frames;
  return true;
}

// Frames at 60 or 30 a second due before show time t show the content kept last.
void SendFixedRateFramesBefore(int64_t t) {
  Host& h = *g_host;
  if (!h.have_last) return;
  // A frame due exactly at t is left for the new content. At 60 a second from 0, a picture
  // arriving at 20 ms first sends the frames due at 0 and 16.7 ms with the old content, the second
  // marked as a repeat.
  for (;;) {
    int64_t at = h.run.from_ns + FixedRateFrameNs(h.run.rate, h.frames);
    if (at >= t) return;
    if (!SendFrame(h.last_retrace, at - h.run.from_ns, h.last_pixels, h.last_dac, h.last_sent_repeat_base)) return;
    h.last_sent_repeat_base = true;
  }
}

double Seconds(int64_t ns) { return double(ns) / 1e9; }

// The bar counts what the sink has encoded, which may lag behind the show time played.
void DrawProgress(bool final) {
  Host& h = *g_host;
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - h.wall_start).count();
  int64_t done = final ? h.frames : h.sink->FramesDone();
  // A negative count means the sink gives none, so the frames handed over stand in for it.
  if (done < 0) done = h.frames;
  int64_t frame_ns =
      h.run.rate == FrameRate::Native ? RetraceStartNs(1) - RetraceStartNs(0) : FixedRateFrameNs(h.run.rate, 1);
  double shown = std::min(Seconds(std::max<int64_t>(0, h.show_ns - h.run.from_ns)), Seconds(done * frame_ns));
  h.bar.Draw(shown, Seconds(h.run.expected_ns), final ? h.retraces : done, wall, final);
}

// Does not return, which relies on run.ended never returning; OnPresent goes on after its checks
// on that understanding. Setting ending first makes the presenter's callbacks do nothing from here
// on.
[[noreturn]] void Finish(EndReason reason, int exit_code, int64_t end_show_ns) {
  Host& h = *g_host;
  h.ending = true;
  ExportResult result;
  result.reason = reason;
  result.exit_code = exit_code;
  if (end_show_ns < h.show_ns) end_show_ns = h.show_ns;
  // At a fixed rate the last picture still has to fill the frames due up to the end, and this must
  // come before the sink is finished.
  if (h.run.rate != FrameRate::Native) SendFixedRateFramesBefore(end_show_ns);
  h.show_ns = end_show_ns;
  if (h.run.progress) DrawProgress(true);
  if (h.failure.empty() && h.frames > 0 && h.sink->Finish(end_show_ns - h.run.from_ns, &h.failure))
    result.written = true;
  // The stored count is read after the sink's Finish and before reset destroys it.
  result.stored = h.sink->FramesStored();
  h.sink.reset();
  result.retraces = h.retraces;
  result.show_ns = std::max<int64_t>(0, h.show_ns - h.run.from_ns);
  result.error = h.failure;
  h.run.ended(result);
}

// The first switch to the 256-colour mode starts the show, with time 0 at the next retrace.
// Setting that mode again changes nothing; any other mode after the start ends the export.
void OnModeSet(uint8_t mode) {
  Host& h = *g_host;
  if (h.ending) return;
  if (mode == kBiosMode256Colour && !h.started) {
    h.started = true;
    h.origin_ns = NextRetraceStartAfter(MachineNow());
    if (h.run.picture_starts) h.run.picture_starts(h.origin_ns);
    return;
  }
  if (mode != kBiosMode256Colour && h.started) Finish(EndReason::ShowStopped, 0, MachineNow() - h.origin_ns);
}

void OnPresent(const PresentedFrame& f) {
  Host& h = *g_host;
  if (h.ending) return;
  if (!h.started || f.bios_mode != kBiosMode256Colour || f.time_ns < h.origin_ns) return;
  int64_t t = f.time_ns - h.origin_ns;
  // The end is exclusive and exact: with until at 5 s, a picture at 5.007 s is not sent and the
  // output ends at 5 s.
  if (h.run.until_ns >= 0 && t >= h.run.until_ns) Finish(EndReason::Until, 0, h.run.until_ns);
  if (h.end_at_change &&
      (std::memcmp(f.frame, h.kept_pixels, kFrameBytes) != 0 || std::memcmp(f.dac, h.kept_dac, kDacBytes) != 0))
    Finish(EndReason::Cycles, 0, t);
  // A write that failed at an earlier picture ends the export here.
  if (!h.failure.empty()) Finish(EndReason::Failed, 0, t);

  bool repeat = h.have_last && std::memcmp(f.frame, h.last_pixels, kFrameBytes) == 0 &&
                std::memcmp(f.dac, h.last_dac, kDacBytes) == 0;
  bool output = t >= h.run.from_ns;
  if (h.run.rate == FrameRate::Native) {
    // The first frame sent is never marked as a repeat, even if it equals a picture shown before
    // from_ns, because the sink has nothing to repeat.
    if (output) SendFrame(f.retrace, t - h.run.from_ns, f.frame, f.dac, repeat && h.frames > 0);
  } else {
    // Must run before the copy below, since the frames due before t show the old picture.
    SendFixedRateFramesBefore(t);
    if (!repeat) h.last_sent_repeat_base = false;
  }
  // Pictures before from_ns are kept as well: at a fixed rate the first frame may need the one
  // already on screen.
  if (!repeat) {
    std::memcpy(h.last_pixels, f.frame, kFrameBytes);
    std::memcpy(h.last_dac, f.dac, kDacBytes);
  }
  h.have_last = true;
  h.last_retrace = f.retrace;
  if (output) ++h.retraces;
  h.show_ns = t;
  // Draws at every 64th counted retrace, and at each picture while the count is still 0.
  if (h.run.progress && (h.retraces & 63) == 0) DrawProgress(false);
}

void OnProgramEnd(int exit_code) {
  Host& h = *g_host;
  if (h.ending) return;
  Finish(EndReason::ProgramEnd, exit_code, h.started ? MachineNow() - h.origin_ns : 0);
}

const HostPresenter kExportPresenter{OnModeSet, OnPresent, nullptr, nullptr, nullptr, OnProgramEnd};

}  // namespace

void ExportHostPowerOn(std::unique_ptr<FrameSink> sink, const ExportRun& run, int32_t start_ticks) {
  g_state = Host();
  g_state.sink = std::move(sink);
  g_state.run = run;
  g_state.wall_start = std::chrono::steady_clock::now();
  // Set before the virtual host powers on, as the presenter's callbacks go through g_host.
  g_host = &g_state;
  VirtualHostPowerOn(&kExportPresenter, start_ticks);
}

bool ExportHostPictureStarted() { return g_host && g_host->started; }

void ExportHostSetExpected(int64_t show_ns) { g_host->run.expected_ns = show_ns; }

// Takes the picture now in video memory and the DAC; the first presented picture that differs, if
// only in its colours, ends the export and is left out. Needs ExportHostPowerOn first.
void ExportHostEndAtNextChange() {
  Host& h = *g_host;
  std::memcpy(h.kept_pixels, FarBytes(MakeFar(kGraphicsSegment, 0)), kFrameBytes);
  std::memcpy(h.kept_dac, DacLevels(), kDacBytes);
  h.end_at_change = true;
}

// With no retrace counted the end passed is 0, which Finish raises to the show time already
// reached.
void ExportHostEnd(EndReason reason) {
  Host& h = *g_host;
  // The last frame rendered lasts its whole retrace period.
  Finish(reason, 0, h.retraces > 0 ? RetraceStartNs(h.last_retrace + 1) - h.origin_ns : 0);
}

}  // namespace exporter
