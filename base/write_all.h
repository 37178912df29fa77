// Writes that put every byte out or say why not: a short write or a signal's interruption is
// carried on from where it stopped.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace base {

// False with errno set when the descriptor takes no more (a full disk, a closed pipe). Safe in
// a signal handler and between fork and exec.
bool WriteAll(int fd, const void* data, size_t size);
bool WriteAll(int fd, const char* text);
bool WriteAll(int fd, const std::vector<uint8_t>& bytes);

}  // namespace base
