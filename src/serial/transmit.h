// The transmit path: everything for the caller leaves through sendString.
#pragma once

#include <cstdint>

#include "common/counted_string.h"

void sendString(const CountedString& text);
void sendBytes(const uint8_t* bytes, uint16_t count);
// Each byte written to THR by the foreground, after CTS (with flow control) and THRE.
void sendPolled(const uint8_t* bytes, uint16_t count);
// Probes CTS up to `probes` times, 20 ms apart; true as soon as it is seen.
bool waitForCts(uint16_t probes);
// The wait after CTS stayed low for 5 s: flow control is given up after one more
// second, and the wait goes on until CTS, a local key or a received byte.
void ctsStallWait();
