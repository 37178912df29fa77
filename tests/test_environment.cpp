// The environment every test program and the players it starts run in: no sound device, and a
// status object of the process's own, removed at its end, so that tests running side by side
// never read each other's byte (test discovery passes on only one ENVIRONMENT value).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {
struct TestEnvironment {
  char name[128] = {};
  TestEnvironment() {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (std::getenv("PICTAVO_STATUS_OBJECT")) return;
    std::snprintf(name, sizeof name, "%s-%d", PICTAVO_TEST_STATUS_OBJECT, int(getpid()));
    setenv("PICTAVO_STATUS_OBJECT", name, 1);
  }
  ~TestEnvironment() {
    if (name[0]) shm_unlink(name);
  }
} g_test_environment;
}  // namespace
