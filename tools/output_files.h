// The companion's inputs and outputs: inputs read whole within their limits, outputs refused
// where they would overwrite an input or a directory, or a file that exists already unless the
// command was given --force, directories made for them and taken away again on failure, and
// every output staged and renamed as one piece. Each failure is one "pictavo: ..." line on err.
#pragma once
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "authoring/whole_files.h"

namespace tools {

constexpr int kPlainFileMode = 0644;
constexpr int kProgramFileMode = 0755;

using Output = authoring::FileToWrite;

// The file whole within its limit, or the refusal as a line on err.
bool ReadInput(const std::string& path, const authoring::InputLimit& limit, std::vector<uint8_t>* bytes,
               std::ostream& err);
// True when both paths name one file that exists.
bool SamePath(const std::string& a, const std::string& b);
// True, with the refusal on err, when output is one of the inputs.
bool OutputIsInput(const std::string& output, const std::vector<std::string>& inputs, std::ostream& err);

// The directories a command made for its outputs, taken away again if the command fails.
struct MadeDirectories {
  std::vector<std::filesystem::path> made;  // innermost first
  void Undo();
};
// Makes dir and the directories above it that are missing, noting them in made.
bool MakeDirectory(const std::string& dir, MadeDirectories* made, std::ostream& err);

// Writes every output or none: a directory in the way of one, or without force a file that
// exists already, is named before anything is written, and the outputs are renamed into place
// only when all are complete.
bool WriteOutputs(const std::vector<Output>& outputs, bool force, std::ostream& err);
bool WriteOutput(const std::string& path, const std::vector<uint8_t>& bytes, bool force, std::ostream& err);

// dir/name as a path.
std::string PathIn(const std::string& dir, const std::string& name);

}  // namespace tools
