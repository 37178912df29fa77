// What the studio built into its folder: NAME.exe, its player and the renders, each noted by
// the file it became (device, inode, size and time), in a hidden file beside the lock. The
// studio replaces a file only when it is still what the studio wrote there last; a show or a
// video of that name that it never made stays, unless the studio was given --force.
#pragma once
#include <string>
#include <vector>

namespace tools::studio {

inline constexpr char kOutputsFileName[] = ".pictavo-studio-outputs";

// Empty when path may be written: it is absent, or the file the studio noted there, or force;
// otherwise the one line that refuses it. A folder in the way is refused even with force.
std::string OutputRefusal(const std::string& dir, const std::string& path, bool force);
// Notes the files at paths as the studio's own, keeping what was noted of others; false with
// the line to tell when the note cannot be written.
bool NoteOutputs(const std::string& dir, const std::vector<std::string>& paths, std::string* error);

}  // namespace tools::studio
