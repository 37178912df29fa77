// The staging itself is the authoring library's; here the companion's own refusals and messages.
#include "tools/output_files.h"

#include "tools/messages.h"

namespace fs = std::filesystem;

namespace tools {

using namespace authoring;

// Checks the paths of a command, reads its inputs and writes its outputs, turning each refusal
// into one line on err. Directories are noted before they are created, so that a failure can take
// them back. Paths are compared as files, not as text, so two spellings or a link match; a path
// that does not exist matches nothing.
bool SamePath(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

bool ReadInput(const std::string& path, const authoring::InputLimit& limit, std::vector<uint8_t>* bytes,
               std::ostream& err) {
  std::string error;
  if (!authoring::ReadWholeFile(path, limit, bytes, &error)) {
    Say(err, "pictavo: ", error);
    return false;
  }
  return true;
}

bool OutputIsInput(const std::string& output, const std::vector<std::string>& inputs, std::ostream& err) {
  for (const std::string& input : inputs)
    if (SamePath(output, input)) {
      Say(err, "pictavo: ", output, " is one of the inputs (", input, "); choose another output");
      return true;
    }
  return false;
}

// Removal errors are ignored, so a directory that has gained other files stays. Clearing the list
// makes a second call harmless.
void MadeDirectories::Undo() {
  std::error_code ec;
  for (const fs::path& dir : made) fs::remove(dir, ec);  // only while it is empty
  made.clear();
}

bool MakeDirectory(const std::string& dir, MadeDirectories* made, std::ostream& err) {
  std::error_code ec;
  // Walks up to the first directory that exists: for a/b/c with only a present it notes a/b/c,
  // then a/b, the order Undo needs.
  for (fs::path p = fs::path(dir).lexically_normal(); !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    made->made.push_back(p);
    // The root is its own parent, so the walk would not end without this.
    if (p == p.parent_path()) break;
  }
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir, ec)) {
    Say(err, "pictavo: ", dir, ": cannot create the directory", (ec ? ": " + ec.message() : ""));
    // Also takes back directories noted in made by earlier calls.
    made->Undo();
    return false;
  }
  return true;
}

// Checks all outputs before staging any, so a refusal of the last one leaves the first unwritten
// too.
bool WriteOutputs(const std::vector<Output>& outputs, bool force, std::ostream& err) {
  for (const Output& output : outputs) {
    std::error_code ec;
    // Holds with force as well, and for a link to a directory, since is_directory follows links.
    if (fs::is_directory(output.path, ec)) {
      Say(err, "pictavo: ", output.path, ": is a directory; choose another output");
      return false;
    }
    // A link counts as the file it stands for, a dangling one too: the rename would replace it.
    if (!force && fs::exists(fs::symlink_status(output.path, ec))) {
      Say(err, "pictavo: ", output.path, ": exists already; give --force to replace it");
      return false;
    }
  }
  std::string error;
  if (!authoring::WriteFilesAtomically(outputs, force, &error)) {
    Say(err, "pictavo: ", error);
    return false;
  }
  return true;
}

bool WriteOutput(const std::string& path, const std::vector<uint8_t>& bytes, bool force, std::ostream& err) {
  return WriteOutputs({{path, bytes, kPlainFileMode}}, force, err);
}

// An absolute name replaces dir altogether, as the path operator does.
std::string PathIn(const std::string& dir, const std::string& name) { return (fs::path(dir) / name).string(); }

}  // namespace tools
