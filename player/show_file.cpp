// The show file: the root-file check with its abort line, and the slide table read from byte
// 25000 of the root file into the storage obtained at start-up.
#include "player/show_file.h"

#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/run_error.h"

RootFileNameText RootFileName;
SlideRecord* SlideTable = nullptr;
int16_t SlideCount = 0;

namespace {
char g_root_file_cstring[13];
}  // namespace

const char* RootFileNameCString() {
  std::memcpy(g_root_file_cstring, RootFileName.chars, RootFileName.length);
  g_root_file_cstring[RootFileName.length] = '\0';
  return g_root_file_cstring;
}

void ObtainSlideTable() {
  SlideTable = reinterpret_cast<SlideRecord*>(FarBytes(GetMem(kMaxSlides * sizeof(SlideRecord))));
}

bool FileExists(const char* name) {
  DosFile file;
  FileOpen(&file, name);
  bool exists = IoResult() == 0;
  if (exists) {
    FileClose(&file);
    IoCheck();
  }
  return exists;
}

void LoadShow() {
  const char* name = RootFileNameCString();
  // The check comes before the banner: the clear would wipe it from the screen anyway, and
  // output that goes to a file or pipe then shows what the screen shows, the abort line alone.
  if (!FileExists(name)) {
    ConsoleClear();
    char line[80];
    std::snprintf(line, sizeof line, "Pictavo aborted.  Could not find root file \"%s\".", name);
    ConsoleWriteLine(line);
    // DOS's "file not found" number, so that a script can tell a missing show from a show
    // that played to its end.
    Halt(kErrorFileNotFound);
  }
  ConsoleWriteLine("Pictavo self-running slideshow");

  DosFile file;
  FileOpen(&file, name);
  IoCheck();
  FileSeek(&file, SlideTableOffset);
  IoCheck();
  uint8_t count;
  FileBlockRead(&file, &count, 1);
  IoCheck();
  SlideCount = count;
  for (int16_t i = 1; i <= SlideCount; ++i) {
    RangeCheck(i, 1, kMaxSlides);
    FileBlockRead(&file, &SlideTable[i - 1], sizeof(SlideRecord));
    IoCheck();
  }
  FileClose(&file);
  IoCheck();
}
