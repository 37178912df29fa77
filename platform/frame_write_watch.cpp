// The video memory's write watch: mprotect and a SIGSEGV handler that lets the faulting write
// through and passes every other fault on to the handler before it.
#include "platform/frame_write_watch.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace {

struct Watch {
  uint8_t* start = nullptr;
  size_t size = 0;
  std::atomic<bool> armed{false};  // the pages are read-only and no write has come since
  struct sigaction before {};
  bool handler_installed = false;
};

Watch g_watch;

bool Inside(const void* p) {
  auto a = reinterpret_cast<uintptr_t>(p), s = reinterpret_cast<uintptr_t>(g_watch.start);
  return g_watch.start && a >= s && a < s + g_watch.size;
}

void Unprotect() {
  if (!g_watch.armed.exchange(false)) return;
  ::mprotect(g_watch.start, g_watch.size, PROT_READ | PROT_WRITE);
}

void OnFault(int signal_number, siginfo_t* info, void* context) {
  if (g_watch.armed.load() && Inside(info->si_addr)) {
    Unprotect();  // the write is made again on return, now to writable pages
    return;
  }
  // Not a write to the watched pages: as if this handler were not there.
  const struct sigaction& before = g_watch.before;
  if (before.sa_flags & SA_SIGINFO) {
    before.sa_sigaction(signal_number, info, context);
    return;
  }
  if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(signal_number);
    return;
  }
  // The default action: the fault comes again on return and ends the program as it would have.
  ::sigaction(SIGSEGV, &before, nullptr);
}

}  // namespace

bool FrameWatchStart(uint8_t* start, size_t size) {
  FrameWatchStop();
  long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0 || reinterpret_cast<uintptr_t>(start) % size_t(page) != 0 || size % size_t(page) != 0) return false;
  if (!g_watch.handler_installed) {
    struct sigaction action {};
    action.sa_sigaction = OnFault;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_NODEFER;
    if (::sigaction(SIGSEGV, &action, &g_watch.before) != 0) return false;
    g_watch.handler_installed = true;
  }
  g_watch.start = start;
  g_watch.size = size;
  return true;
}

void FrameWatchStop() {
  Unprotect();
  g_watch.start = nullptr;
  g_watch.size = 0;
}

void FrameWatchArm() {
  if (!g_watch.start || g_watch.armed.load()) return;
  if (::mprotect(g_watch.start, g_watch.size, PROT_READ) == 0) g_watch.armed = true;
}

bool FrameWatchUnchanged() { return g_watch.armed.load(); }

void FrameWatchBeforeWrite(const void* p, size_t n) {
  if (!g_watch.armed.load() || n == 0) return;
  auto a = reinterpret_cast<uintptr_t>(p), s = reinterpret_cast<uintptr_t>(g_watch.start);
  if (a < s + g_watch.size && a + n > s) Unprotect();
}
