// The power-on of the machine a user watches, whichever host is linked: the SDL window host on
// the desktop, the browser host in a web page. The player's executable calls it before the
// player starts; each host library defines it.
#pragma once

// The host's handlers for the signals that stop a show, as the executable's first act: a signal
// that comes before them ends the program by its default action. HostPowerOn installs them too.
void HostCatchSignals();
// The executable's arguments, which are the host's alone (the window host: the window to draw
// into); arguments it cannot use end the program with one line and exit code 2.
void HostTakeArguments(int argc, char** argv);
// show_name is the show's name from the player's name field, for the window or page title.
void HostPowerOn(const char* show_name);
