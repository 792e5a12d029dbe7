// The door hangs up the caller's modem itself.
#pragma once

#include "common/counted_string.h"

void hangUp();
void sendPaced(const CountedString& text);
void sendModemCommand(const CountedString& text);
void waitSeconds(double seconds);
void pulseDtr();
