// The note is JSON, a path to the identity of the file written there; a file copied or moved
// over one the studio wrote has another inode or time, and so is no longer the studio's.
#include "tools/studio/studio_outputs.h"

#include <sys/stat.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "authoring/whole_files.h"

namespace fs = std::filesystem;

namespace tools::studio {

namespace {

// The note names a few files; more than this is no note of the studio's.
constexpr authoring::InputLimit kNoteInput{uint64_t(1) << 20, "the studio's note of its files"};

std::string NotePath(const std::string& dir) { return (fs::path(dir) / kOutputsFileName).string(); }

std::string Absolute(const std::string& path) {
  std::error_code ec;
  return fs::absolute(path, ec).lexically_normal().string();
}

// The file at path as it is now; empty when there is none.
std::string Identity(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "";
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

// What the note holds; nothing for a note that is missing or is no note.
nlohmann::json ReadNote(const std::string& dir) {
  std::vector<uint8_t> bytes;
  std::string why;
  std::error_code ec;
  if (!fs::exists(NotePath(dir), ec) || !authoring::ReadWholeFile(NotePath(dir), kNoteInput, &bytes, &why))
    return nlohmann::json::object();
  nlohmann::json note = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  return note.is_object() ? note : nlohmann::json::object();
}

}  // namespace

std::string OutputRefusal(const std::string& dir, const std::string& path, bool force) {
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(path, ec)))
    return "pictavo studio: " + path + " is a folder; give the show another name";
  const std::string now = Identity(path);
  if (now.empty() || force) return "";
  const nlohmann::json note = ReadNote(dir);
  const auto at = note.find(Absolute(path));
  if (at != note.end() && at->is_string() && *at == now) return "";
  return "pictavo studio: " + path +
         " exists already and was not made by this studio; rename the show, or start pictavo studio --force to "
         "replace it";
}

bool NoteOutputs(const std::string& dir, const std::vector<std::string>& paths, std::string* error) {
  nlohmann::json note = ReadNote(dir);
  for (const std::string& path : paths) {
    const std::string now = Identity(path);
    if (now.empty())
      note.erase(Absolute(path));
    else
      note[Absolute(path)] = now;
  }
  const std::string text = note.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  return authoring::WriteFileAtomically(NotePath(dir), std::vector<uint8_t>(text.begin(), text.end()), 0644, error);
}

}  // namespace tools::studio
