// The words every program of Pictavo uses for an input file it will not read: one that is not
// there, and one that is not a regular file (a directory, a FIFO that could hold the read for
// ever, a device that never ends).
#pragma once
#include <sys/types.h>

#include <string>

// "PATH: no such file" when errno_value is ENOENT, else "PATH: " and the system's text.
std::string MissingFileText(const std::string& path, int errno_value);
// "PATH: not a regular file but a FIFO; only a regular file can be read", and so on.
std::string NotRegularFileText(const std::string& path, mode_t mode);
