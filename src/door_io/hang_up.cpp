// The door hangs up the caller's modem itself: it quiets the line, sends the escape
// and "ATH" at most twice, and drops DTR for half a second if the carrier is still
// there. It never ends the program; the caller's next carrier check does that.
#include "door_io/hang_up.h"

#include "door_io/carrier.h"
#include "door_io/key_input.h"
#include "door_state/call_clock.h"
#include "platform/platform.h"
#include "serial/modem_control.h"
#include "serial/rings.h"
#include "serial/serial_port.h"
#include "serial/transmit.h"

namespace {

constexpr uint16_t pacingMs = 10;
constexpr uint16_t quietStepMs = 50;
constexpr int quietMaxSteps = 3000 / quietStepMs;
constexpr uint16_t afterQuietMs = 100;
constexpr uint16_t dtrOffMs = 500;
constexpr double beforeAttemptSeconds = 2.0;
constexpr double replyWaitSeconds = 2.0;
constexpr double replyStepSeconds = 0.8;
constexpr double afterCommandSeconds = 0.3;
constexpr int maxAttempts = 2;

// The modem's escape character is 1 (not "+"), sent three times.
const CountedString escapeText("\x01");
constexpr uint8_t replyOk = '0';

// Discards what arrives until the line has been quiet for one step.
// NOTE: a line that never falls quiet (a modem or caller sending a byte at least every
// 50 ms) would hold the door here for ever; after 3 s the hang-up goes on regardless.
void waitForQuietLine() {
  for (int step = 0; step < quietMaxSteps && serialPort.rxHead != serialPort.rxTail; ++step) {
    flushReceive();
    flushTransmit();
    platform::delay(quietStepMs);
  }
}

void sendEscape() {
  sendPaced(escapeText);
  platform::delay(pacingMs);
  sendPaced(escapeText);
  platform::delay(pacingMs);
  sendPaced(escapeText);
}

// One byte per pass, so a modem that sends other bytes before its "0" may have the
// "0" missed; the command follows after the reply wait all the same.
void waitForReply() {
  const int32_t start = secondsOfDay();
  for (;;) {
    if (readRemoteByte() == replyOk) return;
    if (secondsSince(start) >= replyWaitSeconds) return;
    waitSeconds(replyStepSeconds);
  }
}

}  // namespace

void hangUp() {
  waitForQuietLine();
  platform::delay(afterQuietMs);
  for (int attempts = 0; attempts < maxAttempts && carrierPresent(); ++attempts) {
    waitSeconds(beforeAttemptSeconds);
    flushReceive();
    sendEscape();
    waitForReply();
    sendModemCommand("ATH");
    waitSeconds(afterCommandSeconds);
  }
  if (carrierPresent()) pulseDtr();
}

void sendPaced(const CountedString& text) {
  for (uint8_t i = 0; i < text.length; ++i) {
    CountedString one;
    one.append(text[i]);
    sendString(one);
    platform::delay(pacingMs);
  }
}

void sendModemCommand(const CountedString& text) { sendPaced(joined(text, "\r")); }

// The seconds-of-day clock counts whole seconds, so a wait of 0.3 lasts until it has
// advanced by one. The elapsed time counts on across midnight instead of stopping
// there.
void waitSeconds(double seconds) {
  const int32_t start = secondsOfDay();
  while (secondsSince(start) < seconds) platform::idle();
}

void pulseDtr() {
  setDtr(/*on=*/false);
  platform::delay(dtrOffMs);
  setDtr(/*on=*/true);
}
