// Everything for the caller leaves through sendString: polled, where the foreground
// writes each byte to THR itself, or buffered, through the transmit ring and the
// THRE interrupt. The polled sender also honours CTS, and gives flow control up when
// the modem keeps CTS low for too long.
#include "serial/transmit.h"

#include "platform/platform.h"
#include "serial/rings.h"
#include "serial/serial_port.h"
#include "serial/uart_registers.h"

namespace {

constexpr uint16_t ctsProbeMs = 20;
constexpr uint32_t ctsProbeHundredths = ctsProbeMs / 10;
constexpr uint16_t ctsFirstWaitProbes = 250;   // 5 s
constexpr uint16_t ctsSecondWaitProbes = 50;   // 1 s
constexpr uint16_t ctsStallStepProbes = 5;     // 100 ms
// The buffered sender waits for room no longer than the polled sender would wait for
// CTS before giving flow control up (5 s and then 1 s).
constexpr uint16_t roomWaitProbes = ctsFirstWaitProbes + ctsSecondWaitProbes;

bool ctsPresent() { return (platform::inPort(serialPort.msrReg) & uart::msrCts) != 0; }

bool transmitRoomFor(uint16_t count) { return ringMask - serialPort.txCount >= count; }

void discardLocalKeys() {
  while (platform::keyPressed()) platform::readKey();
}

uint32_t hundredthsNow() { return platform::hundredthsOfDay(platform::timeOfDay()); }

// Hundredths of a second from `start` (an hundredthsNow reading), across midnight.
uint32_t hundredthsSince(uint32_t start) {
  return (hundredthsNow() + platform::hundredthsPerDay - start) % platform::hundredthsPerDay;
}

// Sleeps until `ready` holds or `span` hundredths have passed since `start`; true when
// it holds. What it waits for (CTS, room in the ring) changes only through the line or
// an interrupt, and either wakes the sleep: the wait looks again then, and otherwise
// sleeps to its end.
template <typename Ready>
bool waitUntilReady(Ready ready, uint32_t start, uint32_t span) {
  const platform::TimeOfDay end = platform::timeOfDayAtHundredths(start + span);
  while (!ready()) {
    if (hundredthsSince(start) >= span) return false;
    platform::idleUntil(end);
  }
  return true;
}

// NOTE: with flow control on and CTS held low the handler never drains the ring, so
// the wait for room is bounded: after it, flow control is dropped as the polled
// sender drops it, the THRE interrupt is switched on again, and the ring drains at
// the line's pace.
void waitForTransmitRoom(uint16_t count) {
  if (waitUntilReady([count] { return transmitRoomFor(count); }, hundredthsNow(),
                     roomWaitProbes * ctsProbeHundredths)) {
    return;
  }
  serialPort.flowControl = false;
  platform::disableInterrupts();
  uart::setBits(serialPort.ierReg, uart::ierThre);
  platform::enableInterrupts();
  while (!transmitRoomFor(count)) platform::idle();
}

}  // namespace

void sendString(const CountedString& text) {
  if (text.length == 0) return;
  sendBytes(reinterpret_cast<const uint8_t*>(text.text.data()), text.length);
}

void sendBytes(const uint8_t* bytes, uint16_t count) {
  if (!serialPort.bufferedTransmit) {
    sendPolled(bytes, count);
    return;
  }
  waitForTransmitRoom(count);
  enqueueTransmit(bytes, count);
}

void sendPolled(const uint8_t* bytes, uint16_t count) {
  const SerialPort& sp = serialPort;
  for (uint16_t i = 0; i < count; ++i) {
    if (sp.flowControl && !ctsPresent() && !waitForCts(ctsFirstWaitProbes)) ctsStallWait();
    while ((platform::inPort(sp.lsrReg) & uart::lsrThre) == 0) platform::idle();
    platform::outPort(sp.dataReg, bytes[i]);
  }
}

// Between two probes CTS can only rise through the line, which wakes the sleep: so
// the wait sleeps through the probes that would see it low, and the probe that sees
// it is followed by its 20 ms as every probe is.
bool waitForCts(uint16_t probes) {
  if (probes == 0) return false;
  if (!waitUntilReady(ctsPresent, hundredthsNow(), probes * ctsProbeHundredths)) return false;
  platform::delay(ctsProbeMs);
  return true;
}

void ctsStallWait() {
  SerialPort& sp = serialPort;
  if (!sp.flowControl) return;
  sp.flowControl = waitForCts(ctsSecondWaitProbes);
  if (sp.flowControl) return;
  // Flow control is off now; wait in short steps for any sign of life: CTS back
  // (flow control on again), a key of the sysop, or a byte from the caller's side.
  do {
    sp.flowControl = waitForCts(ctsStallStepProbes);
  } while (!sp.flowControl && !platform::keyPressed() && !rxAvailable());
  discardLocalKeys();
}
