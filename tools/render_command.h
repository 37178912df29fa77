// pictavo render: runs the exporter, pictavo-export, as a child process with the command's
// arguments. The exporter runs the player itself, so a show that stops with a run-time error ends
// the child, never pictavo; the child draws the progress bar and writes the messages.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "tools/commands.h"

namespace tools {

// render's options belong to the exporter, which reads them itself: the command takes any
// arguments, and --help is the exporter's.
Command AddRenderCommand(CLI::App& app);

// The exporter: $PICTAVO_EXPORT, else pictavo-export beside this program, in ../exporter (the
// build tree) or in ../libexec/pictavo.
bool FindExporter(std::string* path, std::string* error);

// Runs the exporter with args (everything after "render") and returns its exit code.
int RunRender(const std::vector<std::string>& args, std::ostream& err);

}  // namespace tools
