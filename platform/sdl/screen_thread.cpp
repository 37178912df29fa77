// The screen thread and its two mailboxes: requests and pictures one way, input the other.
#include "platform/sdl/screen_thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <thread>

#include "platform/screen_changes.h"
#include "platform/sdl/lost_display.h"
#include "platform/sdl/sdl_library.h"
#include "platform/sdl/sdl_screen.h"
#include "platform/vga.h"

namespace {

constexpr int kKeyQueueSize = 64;
// A change of at most this many frame pixels (a wipe's or a sweep's step, an interleave's rows) is
// drawn by the machine itself while the screen thread sleeps: one wake-up a retrace instead of
// two, and even half the window is drawn in a small part of a retrace. Larger ones (a new
// palette, a whole picture) are drawn on the screen thread, beside the machine's work.
constexpr int kChangeDrawnAtOnceBytes = kFrameBytes / 2;
// Pictures and requests wake the screen thread (ScreenWake); it never wakes on its own.
constexpr int kEventWaitMs = -1;

enum class Request { None, Open, Close, Quit, Snapshot, Resize };

struct Shared {
  std::mutex lock;
  std::condition_variable to_screen;   // a request or a picture for the screen thread
  std::condition_variable to_machine;  // a request done, or input arrived
  Request request = Request::None;
  bool request_done = false;
  bool request_ok = false;
  char title[128] = "";
  char error[256] = "";
  bool window_open = false;
  bool opening = false;      // an Open asked for by ScreenThreadOpenLater is under way
  // That Open failed, with error, and the machine has not been told; read without the lock at
  // every retrace and tick.
  std::atomic<bool> open_failed{false};
  ScreenWindowInfo window{};
  bool picture_waiting = false;
  bool drawing = false;  // the screen thread draws outside the lock and looks for a picture after
  // The screen thread sleeps in its wait for events and makes no SDL or X call until it has the
  // lock again: the machine may draw a small change itself meanwhile, holding the lock.
  bool asleep = false;
  uint64_t wakes = 0;
  bool frame_current = false;  // frame is the last picture handed over, to be brought up to date by its changes
  uint8_t frame[kFrameBytes];
  uint8_t dac[kDacBytes];
  ScreenChanges changes{};  // of every picture handed over since the last one drawn
  // Where frame lags the pictures handed over: changes the machine drew itself, straight from
  // its own frame, are copied here only with the next picture the screen thread draws.
  ScreenChanges behind{};
  std::vector<uint32_t>* snapshot = nullptr;
  int size_w = 0, size_h = 0;  // a snapshot's size, or the size asked for
  uint16_t keys[kKeyQueueSize];
  int key_count = 0;
  int stops = 0;
  int breaks = 0;
  // Set with the lock held whenever keys, stops or breaks are added: the machine looks for input
  // at every retrace, and takes the lock only when there is some.
  std::atomic<bool> input_waiting{false};
};

// Never destroyed: a condition variable must not be torn down under a thread that waits on it.
Shared& g_shared = *new Shared;
std::thread* g_thread = nullptr;
void (*g_patience)(std::chrono::nanoseconds waited, bool opening) = nullptr;
constexpr std::chrono::milliseconds kPatienceSlice{100};

// The machine waits for input in ppoll() on this descriptor: one system call a wake-up, and a
// signal ends the wait at once.
int g_input_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

// Safe in a signal handler: one write to a descriptor.
void WakeInputWait() {
  uint64_t one = 1;
  if (g_input_fd >= 0 && ::write(g_input_fd, &one, sizeof one) < 0) {
    // The counter is full: the machine has been told already.
  }
}

void InputArrived() {
  g_shared.input_waiting = true;
  WakeInputWait();
  g_shared.to_machine.notify_all();
}

void QueueKey(uint16_t word) {
  std::lock_guard<std::mutex> guard(g_shared.lock);
  // A full queue drops the key, as the BIOS buffer would.
  if (g_shared.key_count < kKeyQueueSize) g_shared.keys[g_shared.key_count++] = word;
  InputArrived();
}

void QueueStop() {
  std::lock_guard<std::mutex> guard(g_shared.lock);
  ++g_shared.stops;
  InputArrived();
}

void QueueBreak() {
  std::lock_guard<std::mutex> guard(g_shared.lock);
  ++g_shared.breaks;
  InputArrived();
}

const ScreenInput kQueueInput{QueueKey, QueueStop, QueueBreak};

void FinishRequest(bool ok) {
  g_shared.request = Request::None;
  g_shared.request_ok = ok;
  g_shared.request_done = true;
  g_shared.to_machine.notify_all();
}

ScreenWindowInfo Describe() {
  ScreenWindowInfo info{};
  ScreenWindowSize(&info.w, &info.h);
  info.fullscreen = ScreenIsFullscreen();
  std::snprintf(info.title, sizeof info.title, "%s", ScreenTitle());
  std::snprintf(info.path, sizeof info.path, "%s", ScreenPathName());
  return info;
}

// The waiting picture, drawn outside the lock; the lock is held on entry and on return.
void DrawWaiting(std::unique_lock<std::mutex>& held) {
  static ScreenChanges changes;
  ScreenTakePicture(g_shared.frame, g_shared.dac, &g_shared.changes);
  changes = g_shared.changes;
  std::memset(&g_shared.changes, 0, sizeof g_shared.changes);
  g_shared.picture_waiting = false;
  g_shared.drawing = true;
  held.unlock();
  ScreenDrawTaken(&changes);
  held.lock();
  g_shared.drawing = false;
}

// SDL loaded, the lost display watched while the window opens and once more after, in case SDL
// set a handler of its own, and the window opened.
bool OpenWindow(const char* title, char* error, size_t error_size) {
  if (!SdlLibraryLoad(error, error_size)) return false;
  WatchForLostDisplay();
  bool ok = ScreenOpen(title, error, error_size);
  WatchForLostDisplay();
  return ok;
}

void SleepBegins() {
  std::lock_guard<std::mutex> guard(g_shared.lock);
  g_shared.asleep = true;
}

// Waits for a change the machine is drawing to be done.
void SleepEnds() {
  std::lock_guard<std::mutex> guard(g_shared.lock);
  g_shared.asleep = false;
  ++g_shared.wakes;
}

const ScreenSleepWatch kSleepWatch{SleepBegins, SleepEnds};

// Frame pixels the changed rows and columns cover.
int ChangedBytes(const ScreenChanges& changes) {
  int rows = 0, columns = 0;
  for (bool row : changes.rows) rows += row;
  for (bool column : changes.columns) columns += column;
  return rows * kFrameWidth + columns * (kFrameHeight - rows);
}

// The lock is held; frame is the machine's picture, a change to the last one handed over.
bool DrawChangeAtOnce(const uint8_t* frame, const uint8_t* dac, const ScreenChanges& changes) {
  if (!g_shared.asleep || g_shared.picture_waiting || g_shared.request != Request::None || changes.all) return false;
  if (!g_shared.frame_current || ChangedBytes(changes) > kChangeDrawnAtOnceBytes) return false;
  return ScreenDrawChangeAtOnce(frame, dac, changes);
}

void ScreenLoop() {
  std::unique_lock<std::mutex> held(g_shared.lock);
  for (;;) {
    if (!g_shared.window_open) g_shared.to_screen.wait(held, [] { return g_shared.request != Request::None; });
    switch (g_shared.request) {
      case Request::Open: {
        char title[sizeof g_shared.title];
        std::memcpy(title, g_shared.title, sizeof title);
        char error[sizeof g_shared.error] = "";
        held.unlock();
        bool ok = OpenWindow(title, error, sizeof error);
        ScreenWindowInfo window = Describe();
        held.lock();
        g_shared.window = window;
        std::memcpy(g_shared.error, error, sizeof error);
        g_shared.window_open = ok;
        g_shared.open_failed = g_shared.opening && !ok;
        g_shared.opening = false;
        FinishRequest(ok);
        break;
      }
      case Request::Close:
        held.unlock();
        ScreenClose();
        held.lock();
        g_shared.window_open = false;
        g_shared.picture_waiting = false;
        g_shared.frame_current = false;
        std::memset(&g_shared.changes, 0, sizeof g_shared.changes);
        std::memset(&g_shared.behind, 0, sizeof g_shared.behind);
        FinishRequest(true);
        continue;
      case Request::Quit:
        held.unlock();
        ScreenShutdown();
        held.lock();
        g_shared.window_open = false;
        FinishRequest(true);
        return;
      case Request::Snapshot: {
        if (g_shared.picture_waiting) DrawWaiting(held);
        std::vector<uint32_t>* out = g_shared.snapshot;
        int w = 0, h = 0;
        held.unlock();
        bool ok = ScreenSnapshot(out, &w, &h);
        held.lock();
        g_shared.size_w = w;
        g_shared.size_h = h;
        FinishRequest(ok);
        continue;
      }
      case Request::Resize: {
        int w = g_shared.size_w, h = g_shared.size_h;
        held.unlock();
        ScreenSetWindowSize(w, h);
        held.lock();
        FinishRequest(true);
        continue;
      }
      case Request::None: break;
    }
    if (g_shared.picture_waiting) DrawWaiting(held);
    if (g_shared.window_open && g_shared.request == Request::None && !g_shared.picture_waiting) {
      held.unlock();
      ScreenHandleEvents(kEventWaitMs, kQueueInput, kSleepWatch);
      ScreenWindowInfo window = Describe();
      held.lock();
      g_shared.window = window;
    }
  }
}

// Signals go to the machine's thread, whose handlers expect to run there.
void StartThread() {
  if (g_thread) return;
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  g_thread = new std::thread(ScreenLoop);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// Waits until the request in hand is done; the lock is held.
bool AwaitRequest(std::unique_lock<std::mutex>& held, bool opening) {
  auto started = std::chrono::steady_clock::now();
  while (!g_shared.to_machine.wait_for(held, kPatienceSlice, [] { return g_shared.request_done; }))
    if (g_patience) g_patience(std::chrono::steady_clock::now() - started, opening);
  return g_shared.request_ok;
}

// Lets a window still opening (ScreenThreadOpenLater) finish, so that a request after it sees it
// open or failed; the lock is held.
void FinishOpening(std::unique_lock<std::mutex>& held) {
  if (g_shared.opening) AwaitRequest(held, true);
}

// Hands a request to the screen thread and waits until it is done; the lock is held.
bool Ask(std::unique_lock<std::mutex>& held, Request request) {
  FinishOpening(held);
  g_shared.request = request;
  g_shared.request_done = false;
  g_shared.to_screen.notify_all();
  if (g_shared.window_open) ScreenWake();
  return AwaitRequest(held, request == Request::Open);
}

// An exit begun on the screen thread itself must not wait for that thread.
bool OnScreenThread() { return g_thread && std::this_thread::get_id() == g_thread->get_id(); }

bool InputWaiting() { return g_shared.key_count > 0 || g_shared.stops > 0 || g_shared.breaks > 0; }

// The lock is held.
bool Deliver(const ScreenInput& sink) {
  bool any = InputWaiting();
  for (int i = 0; i < g_shared.key_count; ++i) sink.key(g_shared.keys[i]);
  g_shared.key_count = 0;
  for (; g_shared.stops > 0; --g_shared.stops) sink.stop();
  for (; g_shared.breaks > 0; --g_shared.breaks) sink.break_key();
  g_shared.input_waiting = false;
  return any;
}

}  // namespace

bool ScreenThreadOpen(const char* title, char* error, size_t error_size) {
  StartThread();
  std::unique_lock<std::mutex> held(g_shared.lock);
  FinishOpening(held);
  g_shared.open_failed = false;  // told here instead
  if (g_shared.window_open) return true;
  std::strncpy(g_shared.title, title, sizeof g_shared.title - 1);
  bool ok = Ask(held, Request::Open);
  if (!ok) std::snprintf(error, error_size, "%s", g_shared.error);
  return ok;
}

void ScreenThreadOpenLater(const char* title) {
  StartThread();
  std::unique_lock<std::mutex> held(g_shared.lock);
  if (g_shared.window_open || g_shared.opening) return;
  std::strncpy(g_shared.title, title, sizeof g_shared.title - 1);
  g_shared.opening = true;
  g_shared.open_failed = false;
  g_shared.request = Request::Open;
  g_shared.request_done = false;
  g_shared.to_screen.notify_all();
}

bool ScreenThreadOpenFailed(char* error, size_t error_size) {
  if (!g_shared.open_failed.load()) return false;
  std::lock_guard<std::mutex> guard(g_shared.lock);
  if (!g_shared.open_failed.load()) return false;
  g_shared.open_failed = false;
  std::snprintf(error, error_size, "%s", g_shared.error);
  return true;
}

void ScreenThreadClose() {
  if (!g_thread || OnScreenThread()) return;
  std::unique_lock<std::mutex> held(g_shared.lock);
  FinishOpening(held);
  if (g_shared.window_open) Ask(held, Request::Close);
}

bool ScreenThreadWindowOpen() {
  std::unique_lock<std::mutex> held(g_shared.lock);
  FinishOpening(held);
  return g_shared.window_open;
}

bool ScreenThreadWindowInfo(ScreenWindowInfo* info) {
  std::unique_lock<std::mutex> held(g_shared.lock);
  FinishOpening(held);
  *info = g_shared.window;
  return g_shared.window_open;
}

void ScreenThreadSubmit(const uint8_t* frame, const uint8_t* dac, const ScreenChanges& changes) {
  if (!changes.any) return;
  std::lock_guard<std::mutex> guard(g_shared.lock);
  if (!g_shared.window_open && !g_shared.opening) return;
  ScreenChangesMerge(&g_shared.behind, changes);
  if (DrawChangeAtOnce(frame, dac, changes)) return;
  CopyChangedPixels(g_shared.frame_current ? &g_shared.behind : nullptr, frame, g_shared.frame);
  std::memset(&g_shared.behind, 0, sizeof g_shared.behind);
  g_shared.frame_current = true;
  std::memcpy(g_shared.dac, dac, kDacBytes);
  ScreenChangesMerge(&g_shared.changes, changes);
  // A screen thread already woken, or still drawing, takes the merged picture when it looks
  // next: one wake-up for all the pictures handed over meanwhile.
  bool idle = !g_shared.picture_waiting && !g_shared.drawing;
  g_shared.picture_waiting = true;
  if (!idle) return;
  g_shared.to_screen.notify_all();
  if (g_shared.window_open) ScreenWake();
}

bool ScreenThreadSnapshot(std::vector<uint32_t>* argb, int* w, int* h) {
  std::unique_lock<std::mutex> held(g_shared.lock);
  if (!g_shared.window_open) return false;
  g_shared.snapshot = argb;
  bool ok = Ask(held, Request::Snapshot);
  *w = g_shared.size_w;
  *h = g_shared.size_h;
  return ok;
}

uint64_t ScreenThreadWakeCount() {
  std::lock_guard<std::mutex> guard(g_shared.lock);
  return g_shared.wakes;
}

void ScreenThreadSetWindowSize(int w, int h) {
  std::unique_lock<std::mutex> held(g_shared.lock);
  if (!g_shared.window_open) return;
  g_shared.size_w = w;
  g_shared.size_h = h;
  Ask(held, Request::Resize);
}

bool ScreenThreadTakeInput(const ScreenInput& sink) {
  if (!g_shared.input_waiting.load()) return false;
  std::lock_guard<std::mutex> guard(g_shared.lock);
  return Deliver(sink);
}

bool ScreenThreadWaitInput(int64_t max_ns, const ScreenInput& sink) {
  std::unique_lock<std::mutex> held(g_shared.lock);
  if (g_input_fd < 0) {
    g_shared.to_machine.wait_for(held, std::chrono::nanoseconds(max_ns), InputWaiting);
    return Deliver(sink);
  }
  bool told = InputWaiting();
  if (!told) {
    held.unlock();
    pollfd fd{g_input_fd, POLLIN, 0};
    timespec timeout{time_t(max_ns / 1'000'000'000), long(max_ns % 1'000'000'000)};
    // A signal ends it early, as input does.
    told = ::ppoll(&fd, 1, &timeout, nullptr) > 0;
    held.lock();
  }
  if (told) {
    uint64_t count;
    ssize_t ignored = ::read(g_input_fd, &count, sizeof count);
    (void)ignored;
  }
  return Deliver(sink);
}

void ScreenThreadWakeForSignal() { WakeInputWait(); }

void ScreenThreadSetPatience(void (*patience)(std::chrono::nanoseconds waited, bool opening)) { g_patience = patience; }

void ScreenThreadQuit() {
  if (!g_thread || OnScreenThread()) return;
  {
    std::unique_lock<std::mutex> held(g_shared.lock);
    Ask(held, Request::Quit);
  }
  g_thread->join();
  delete g_thread;
  g_thread = nullptr;
}
