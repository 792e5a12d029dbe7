// The door hangs up the caller's modem itself.
#include "door_io/hang_up.h"

void hangUp() {}
void sendPaced(const CountedString&) {}
void sendModemCommand(const CountedString&) {}
void waitSeconds(double) {}
void pulseDtr() {}
