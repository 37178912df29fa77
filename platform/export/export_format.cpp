// Output names to formats and frame-file patterns.
#include "platform/export/export_format.h"

#include <sys/stat.h>

#include <cstdio>
#include <strings.h>

namespace exporter {

namespace {

// The size test comes first because the pointer arithmetic below would otherwise start before the
// text. Case is ignored, so "A.PNG" ends with ".png".
bool EndsWith(const std::string& s, const char* suffix) {
  size_t n = std::char_traits<char>::length(suffix);
  return s.size() >= n && ::strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

// Checks that the file-name part holds exactly one %d or %0Nd and no other per cent sign.
bool ValidPattern(const std::string& pattern, std::string* error) {
  size_t slash = pattern.rfind('/');
  std::string name = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  // Each per cent sign in the name must open a complete conversion, so "%%" is refused too.
  int conversions = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '%') continue;
    size_t j = i + 1;
    if (j < name.size() && name[j] == '0') {
      ++j;
      while (j < name.size() && name[j] >= '0' && name[j] <= '9') ++j;
    }
    // From the sign to the d there may be at most four places: "%010d" has j - i = 4 and passes,
    // "%0100d" has 5 and is refused.
    if (j >= name.size() || name[j] != 'd' || j - i > 4) {
      *error = pattern + ": a frame pattern takes one %d or %0Nd (N up to 2 digits) and no other %";
      return false;
    }
    ++conversions;
    i = j;
  }
  if (conversions != 1) {
    *error = pattern + ": a frame pattern takes exactly one %d or %0Nd";
    return false;
  }
  // Reached only when the name has its one conversion, so this catches a second sign further up,
  // as in "a%d/b%d.png". With none in the name, the count above has already refused it.
  if (slash != std::string::npos && pattern.find('%') < slash) {
    *error = pattern + ": the frame number goes into the file name, not into a directory";
    return false;
  }
  if (!EndsWith(name, ".png")) {
    *error = pattern + ": frames are PNG files; end the pattern with .png";
    return false;
  }
  return true;
}

}  // namespace

// The tests run in order: pattern, directory, extension. An existing directory called "x.mp4"
// therefore receives frames instead of being taken for a video. On failure *format is left alone,
// though *pattern already holds the output name.
bool FormatForOutput(const std::string& output, Format* format, std::string* pattern, std::string* error) {
  *pattern = output;
  if (output.empty()) {
    *error = "the output name is empty";
    return false;
  }
  size_t slash = output.rfind('/');
  std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
  // A per cent sign anywhere asks for numbered frames, which a still or a video cannot be.
  if (output.find('%') != std::string::npos) {
    *format = Format::PngFrames;
    return ValidPattern(output, error);
  }
  struct stat st;
  // A name ending in a slash need not exist yet; without the slash it must be a directory already.
  // Both "out/" and an existing "out" become "out/%06d.png".
  if (name.empty() || (::stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
    *format = Format::PngFrames;
    *pattern = output + (name.empty() ? "" : "/") + "%06d.png";
    return true;
  }
  static const struct {
    const char* extension;
    Format format;
  } kExtensions[] = {{".mp4", Format::Mp4},       {".mkv", Format::Mkv},        {".webm", Format::Webm},
                     {".gif", Format::Gif},       {".apng", Format::Apng},      {".png", Format::StillPng},
                     {".jpg", Format::StillJpeg}, {".jpeg", Format::StillJpeg}, {".webp", Format::StillWebp}};
  for (const auto& e : kExtensions)
    if (EndsWith(name, e.extension)) {
      *format = e.format;
      return true;
    }
  *error = output +
           ": cannot tell the format; name a .mp4, .mkv, .webm, .gif or .apng file, a still .png, .jpg or "
           ".webp, a directory (ending in /) or a pattern such as frames/%06d.png";
  return false;
}

bool FormatForStream(const std::string& name, Format* format, std::string* error) {
  static const struct {
    const char* name;
    Format format;
  } kStreams[] = {
      {"mkv", Format::Mkv}, {"webm", Format::Webm}, {"gif", Format::Gif}, {"nut", Format::Nut}, {"y4m", Format::Y4m}};
  // The comparison is exact, unlike that of file extensions: "MKV" is refused.
  for (const auto& s : kStreams)
    if (name == s.name) {
      *format = s.format;
      return true;
    }
  *error = "--format: \"" + name + "\" cannot go to standard output; give mkv, webm, gif, nut or y4m";
  return false;
}

// GIF and PNG frames are neither video nor still here, so a caller has to handle them apart.
bool IsVideo(Format format) {
  return format == Format::Apng || format == Format::Mp4 || format == Format::Mkv || format == Format::Webm ||
         format == Format::Nut || format == Format::Y4m;
}

bool IsStill(Format format) {
  return format == Format::StillPng || format == Format::StillJpeg || format == Format::StillWebp;
}

const char* FormatLabel(Format format) {
  switch (format) {
    case Format::PngFrames: return "PNG frames";
    case Format::Gif: return "GIF";
    case Format::Apng: return "APNG";
    case Format::Mp4: return "MP4";
    case Format::Mkv: return "Matroska";
    case Format::Webm: return "WebM";
    case Format::StillPng: return "PNG";
    case Format::StillJpeg: return "JPEG";
    case Format::StillWebp: return "WebP";
    case Format::Nut: return "NUT";
    case Format::Y4m: return "Y4M";
  }
  return "?";
}

// Expects a pattern that ValidPattern accepts; without a per cent sign the substr calls would
// throw. The d is replaced by lld to match the 64-bit argument: "frames/%06d.png" with 42 is
// formatted through "%06lld" and gives "frames/000042.png".
std::string FrameFileName(const std::string& pattern, int64_t number) {
  size_t at = pattern.rfind('%');
  size_t end = pattern.find('d', at);
  std::string conversion = pattern.substr(at, end - at) + "lld";
  char digits[48];
  std::snprintf(digits, sizeof digits, conversion.c_str(), static_cast<long long>(number));
  return pattern.substr(0, at) + digits + pattern.substr(end + 1);
}

int64_t FixedRateFrameNs(FrameRate rate, int64_t index) {
  int64_t fps = rate == FrameRate::Fps60 ? 60 : 30;
  // Multiplying before dividing keeps rounding from adding up: at 60 a second frame 1 falls at
  // 16,666,666 ns and frame 3 at exactly 50,000,000. Any rate other than Fps60 counts as 30, so
  // Native must be dealt with by the caller.
  return index * 1'000'000'000 / fps;
}

}  // namespace exporter
