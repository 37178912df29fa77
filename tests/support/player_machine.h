// The stand-in PC as a test of the player finds it: a fresh current directory, the whole PC
// powered on over the virtual host, and a show's name in the player's name field. At the end
// everything is put back in reverse: the name field is the program's own again, the current
// directory the one before, and the directory is gone.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/machine.h"
#include "platform/virtual_host.h"
#include "player/configuration.h"
#include "tests/support/temp_dir.h"

namespace test_support {

// A name field as a stamp writes it: length 11 and the name padded with blanks.
struct NameField {
  uint8_t bytes[kNameFieldBytes];
  explicit NameField(const std::string& name) {
    bytes[0] = uint8_t(kNameFieldLength);
    std::memset(bytes + 1, ' ', kNameFieldLength);
    std::memcpy(bytes + 1, name.data(), name.size() < kNameFieldLength ? name.size() : kNameFieldLength);
  }
};

class PlayerMachine {
 public:
  // The name field's bytes are copied, so the caller's may go; null leaves the program's own.
  PlayerMachine(const HostPresenter* presenter, int32_t start_ticks, const uint8_t* field)
      : dir("player"), cwd(dir.path) {
    VirtualHostPowerOn(presenter, start_ticks);
    if (field) {
      std::memcpy(field_, field, sizeof field_);
      OverrideRootNameField(field_);
    }
  }
  PlayerMachine(const HostPresenter* presenter, int32_t start_ticks, const std::string& show_name)
      : PlayerMachine(presenter, start_ticks, NameField(show_name).bytes) {}
  ~PlayerMachine() { OverrideRootNameField(nullptr); }
  PlayerMachine(const PlayerMachine&) = delete;
  PlayerMachine& operator=(const PlayerMachine&) = delete;

  TempDir dir;
  CurrentDirectory cwd;

 private:
  uint8_t field_[kNameFieldBytes];
};

}  // namespace test_support
