// The player's executable: the real machine is powered on, then the player runs to its end.
#include "platform/host_power_on.h"
#include "player/configuration.h"
#include "player/main_sequence.h"

int main(int argc, char** argv) {
  HostCatchSignals();
  HostTakeArguments(argc, argv);
  uint8_t field[kNameFieldBytes];
  ReadRootNameField(field);
  int length = NameFieldTextLength(field);
  char show_name[12];
  for (int i = 0; i < length; ++i) show_name[i] = char(field[i + 1]);
  show_name[length] = '\0';
  HostPowerOn(show_name);
  PlayerMain();
}
