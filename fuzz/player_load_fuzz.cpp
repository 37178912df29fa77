// Any bytes as a show, loaded by the player itself: LoadShow reads the slide table and
// LoadSlideImage reads and decodes every slide's block, on the virtual host and through the
// platform's files on a real file (LF and the process number, .exe, in the current directory,
// removed at the end). The player's buffers lie in the stand-in PC's memory, where
// the sanitizers see no bounds, so guard bytes around them are checked after every load, and
// the stand-in PC's memory outside the buffers must be as it was. Each stop of the player must
// be the one pictavo info predicts, and each decoded frame the one pictavo extracts.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "authoring/show_writer.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/machine.h"
#include "platform/pc_memory.h"
#include "platform/virtual_host.h"
#include "player/configuration.h"
#include "player/show_file.h"
#include "player/slide_image.h"
#include "inspect/show_reader.h"

namespace {

constexpr uint32_t kGuardBytes = 4096;
constexpr uint8_t kGuard = 0x5A;
constexpr uint32_t kSlideTableBytes = kMaxSlides * sizeof(SlideRecord);
constexpr int kLoaded = -1;  // no stop: the load returned

struct PlayerStop {
  int exit_code;
};

// The player ends the program on every failure; here the end becomes an exception, so that
// the next input can be loaded in the same process.
void StopOnEnd(int exit_code) { throw PlayerStop{exit_code}; }
const HostPresenter kStopOnEnd{nullptr, nullptr, nullptr, nullptr, nullptr, StopOnEnd};

std::string g_root_file;  // in the current directory, named for this process
uint8_t g_field[kNameFieldBytes];

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "player_load_fuzz: %s\n", what.c_str());
  std::abort();
}

void RemoveRootFile() { ::unlink(g_root_file.c_str()); }

// The root file: 25000 zero bytes (a hole), then the fuzzer's bytes from the count byte on.
void WriteRootFile(const uint8_t* data, size_t size) {
  int fd = ::open(g_root_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::ftruncate(fd, SlideTableOffset) != 0) Fail("cannot write the root file");
  size_t done = 0;
  while (done < size) {
    ssize_t w = ::pwrite(fd, data + done, size - done, off_t(SlideTableOffset + done));
    if (w <= 0) Fail("cannot write the root file");
    done += size_t(w);
  }
  ::close(fd);
}

// A stop leaves the root file open (the process's end closes it in the player itself); the
// lowest free descriptor before the call is the one the player's open takes.
int LowestFreeDescriptor() {
  int fd = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) Fail("no free descriptor");
  ::close(fd);
  return fd;
}

template <typename F>
int RunUntilStop(F&& call) {
  int before = LowestFreeDescriptor();
  try {
    call();
  } catch (const PlayerStop& stop) {
    if (::fcntl(before, F_GETFD) != -1) ::close(before);
    IoResult();
    return stop.exit_code;
  }
  if (LowestFreeDescriptor() != before) Fail("a load that returned left a file open");
  return kLoaded;
}

struct Region {
  uint32_t begin, end;
};

// The heap as the fuzzer lays it out: a guard block, the player's three blocks with the gaps
// that rounding leaves between them, a guard block. The guards are everything but the blocks.
struct Layout {
  Region blocks[3];
  std::vector<Region> guards;     // within the heap
  std::vector<Region> elsewhere;  // the rest of the stand-in PC's memory, around the heap
};

// The parts of [begin, end) that none of the blocks cover, in address order.
std::vector<Region> Outside(const Region (&blocks)[3], uint32_t begin, uint32_t end) {
  std::vector<Region> parts;
  uint32_t at = begin;
  for (const Region& b : blocks) {  // blocks are in address order and lie within [begin, end)
    if (b.begin > at) parts.push_back({at, b.begin});
    at = b.end;
  }
  if (end > at) parts.push_back({at, end});
  return parts;
}

bool AllGuard(const uint8_t* p, uint32_t n) {
  static const std::vector<uint8_t> guard(kGuardBytes, kGuard);
  for (uint32_t done = 0; done < n; done += kGuardBytes)
    if (std::memcmp(p + done, guard.data(), std::min(kGuardBytes, n - done)) != 0) return false;
  return true;
}

void CheckGuards(const Layout& layout, const std::string& when) {
  for (const Region& g : layout.guards)
    if (!AllGuard(AddressSpace() + g.begin, g.end - g.begin))
      Fail("a guard byte between linear addresses " + std::to_string(g.begin) + " and " + std::to_string(g.end) +
           " changed " + when);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The player's banner and reports go nowhere; libFuzzer speaks on standard error.
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0) Fail("cannot silence standard output");
  ::close(null);
  // The player opens its root file in the current directory, by a name of at most 11 characters;
  // the process number in it keeps fuzzers that run side by side apart.
  std::string name = "LF";
  for (unsigned pid = unsigned(::getpid()); pid > 0; pid /= 36)
    name += "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[pid % 36];
  g_root_file = name + ".exe";
  std::atexit(RemoveRootFile);
  std::string error;
  if (!authoring::MakeNameField(name, g_field, &error)) Fail(error);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteRootFile(data, size);
  static std::vector<uint8_t> file;  // kept from run to run, as are the copies below
  file.assign(size_t(SlideTableOffset) + size, 0);
  if (size > 0) std::memcpy(file.data() + SlideTableOffset, data, size);
  inspect::ShowInspection inspection = inspect::InspectShow(file);

  VirtualHostPowerOn(&kStopOnEnd, 0);
  HeapReset(kHeapDefaultBytes);
  IoResult();
  Layout layout;
  uint32_t heap_begin = LinearAddress(GetMem(kGuardBytes));
  OverrideRootNameField(g_field);
  InitConfiguration();
  uint32_t heap_end = LinearAddress(GetMem(kGuardBytes)) + kGuardBytes;
  uint32_t slide_table = uint32_t(reinterpret_cast<uint8_t*>(SlideTable) - AddressSpace());
  layout.blocks[0] = {LinearAddress(WorkBuffer), LinearAddress(WorkBuffer) + kImageBufferBytes};
  layout.blocks[1] = {LinearAddress(NextImageBuffer), LinearAddress(NextImageBuffer) + kImageBufferBytes};
  layout.blocks[2] = {slide_table, slide_table + kSlideTableBytes};
  layout.guards = Outside(layout.blocks, heap_begin, heap_end);
  layout.elsewhere = {{0, heap_begin}, {heap_end, kAddressSpaceBytes}};
  std::memset(AddressSpace() + heap_begin, kGuard, heap_end - heap_begin);

  // LoadShow stops where info names a problem of the whole show, and nowhere else.
  int expected = kLoaded;
  for (const inspect::ShowProblem& p : inspection.problems)
    if (p.slide == 0) {
      expected = p.run_time_error;
      break;
    }
  int got = RunUntilStop([] { LoadShow(); });
  if (got != expected)
    Fail("LoadShow ended with " + std::to_string(got) + ", info predicts " + std::to_string(expected));
  CheckGuards(layout, "in LoadShow");
  if (got != kLoaded) return 0;
  if (size_t(SlideCount) != inspection.slides.size()) Fail("LoadShow and info count different slides");

  // Every slide in turn, as the presentation loads them; the table and the rest of the stand-in
  // PC's memory must come out of every load as they went in.
  static std::vector<uint8_t> table, memory, frame;
  table.assign(reinterpret_cast<uint8_t*>(SlideTable), reinterpret_cast<uint8_t*>(SlideTable) + kSlideTableBytes);
  memory.assign(AddressSpace(), AddressSpace() + kAddressSpaceBytes);
  for (const inspect::SlideInfo& slide : inspection.slides) {
    std::memset(FarBytes(NextImageBuffer), 0, kImageBufferBytes);
    int stop = RunUntilStop([&] { LoadSlideImage(int16_t(slide.number)); });
    std::string which = "slide " + std::to_string(slide.number);
    CheckGuards(layout, "loading " + which);
    if (std::memcmp(SlideTable, table.data(), kSlideTableBytes) != 0) Fail("loading " + which + " changed the table");
    int predicted = kLoaded;
    for (const inspect::ShowProblem& p : inspection.problems)
      if (p.slide == slide.number) {
        predicted = p.run_time_error;
        break;
      }
    if (stop != predicted)
      Fail(which + " ended with " + std::to_string(stop) + ", info predicts " + std::to_string(predicted));
    if (stop == kLoaded) {
      frame = inspect::DecodeSlide(file, slide);
      if (std::memcmp(frame.data(), FarBytes(NextImageBuffer), kImageBufferBytes) != 0)
        Fail(which + " decoded otherwise than extract decodes it");
    }
  }
  for (const Region& r : layout.elsewhere)
    if (std::memcmp(AddressSpace() + r.begin, memory.data() + r.begin, r.end - r.begin) != 0)
      Fail("the slide loads changed the stand-in PC's memory between linear addresses " + std::to_string(r.begin) +
           " and " + std::to_string(r.end));
  return 0;
}
