// One run of a program, measured from outside by wait4: wall time, CPU time and peak memory.
#pragma once
#include <string>
#include <vector>

namespace bench {

struct Measured {
  int code = -1;  // the exit code, 128 + the signal that ended it, or -1 when it did not run
  double wall_s = 0, cpu_s = 0, peak_mb = 0;
};

// Runs args[0] with its standard output to out_path and its standard error to err_path (which
// may be the same file).
Measured RunMeasured(const std::vector<std::string>& args, const std::string& out_path, const std::string& err_path);

}  // namespace bench
