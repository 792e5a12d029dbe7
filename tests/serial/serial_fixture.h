// What the serial driver's tests share: a fresh machine with a scripted far side on a
// COM port, the open the start-up makes, and readings of the registers that have no
// side effects on reading.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>

#include "door_state/caller_record.h"
#include "door_state/run_state.h"
#include "support/scripted_line.h"
#include "platform/pc/machine.h"
#include "support/machine_setup.h"
#include "platform/platform.h"
#include "support/test_platform.h"
#include "support/com_table.h"
#include "serial/isr.h"
#include "serial/modem_control.h"
#include "serial/port_release.h"
#include "serial/port_setup.h"
#include "serial/rings.h"
#include "serial/serial_port.h"

namespace pc {
// Rows over UART types print the type by name; GoogleTest finds this beside the type.
inline void PrintTo(UartType type, std::ostream* os) {
  switch (type) {
    case UartType::none: *os << "none"; return;
    case UartType::uart8250: *os << "uart8250"; return;
    case UartType::uart16450: *os << "uart16450"; return;
    case UartType::uart16550: *os << "uart16550"; return;
    case UartType::uart16550A: *os << "uart16550A"; return;
  }
  *os << "UartType " << static_cast<int>(type);
}
}  // namespace pc

namespace serial_test {

using namespace com_table;

inline uint8_t ierOf(uint16_t base) { return platform::inPort(base + 1); }
inline uint8_t lcrOf(uint16_t base) { return platform::inPort(base + 3); }
inline uint8_t mcrOf(uint16_t base) { return platform::inPort(base + 4); }
inline uint8_t masterMask() { return platform::inPort(0x21); }

// The divisor latch, read with DLAB set; LCR is left as it was.
inline uint16_t divisorOf(uint16_t base) {
  const uint8_t lcr = lcrOf(base);
  platform::outPort(base + 3, static_cast<uint8_t>(lcr | 0x80));
  const uint16_t divisor = static_cast<uint16_t>(platform::inPort(base) | platform::inPort(base + 1) << 8);
  platform::outPort(base + 3, lcr);
  return divisor;
}

// Puts a UART into the state a previous user left it in.
struct FoundState {
  uint8_t ier = 0x00;
  uint8_t mcr = 0x03;
  uint8_t lcr = 0x03;
  uint16_t divisor = 48;
  bool irqMasked = true;
};

inline void leaveUartAs(uint16_t base, uint8_t irq, const FoundState& found) {
  platform::outPort(base + 3, static_cast<uint8_t>(found.lcr | 0x80));
  platform::outPort(base, static_cast<uint8_t>(found.divisor & 0xFF));
  platform::outPort(base + 1, static_cast<uint8_t>(found.divisor >> 8));
  platform::outPort(base + 3, static_cast<uint8_t>(found.lcr & 0x7F));
  platform::outPort(base + 1, found.ier);
  platform::outPort(base + 3, found.lcr);
  platform::outPort(base + 4, found.mcr);
  const uint8_t bit = static_cast<uint8_t>(1u << irq);
  platform::outPort(0x21, static_cast<uint8_t>(found.irqMasked ? masterMask() | bit : masterMask() & ~bit));
}

class SerialFixture : public ::testing::Test {
 protected:
  std::shared_ptr<lines::ScriptedLine> line = std::make_shared<lines::ScriptedLine>();

  void SetUp() override { resetAll(); }

  void resetAll(const platform::test::Options& options = {}) {
    platform::test::reset(options);
    resetDriver();
    initPortTable();
  }

  // A run whose caller is remote on COM1, as the start-up leaves it; the port is
  // opened by the test. endRemoteCaller() closes the port and forgets the run.
  static void startRemoteCaller() {
    runState = RunState{};
    runState.remoteCaller = true;
    callerRecord = CallerRecord{};
    callerRecord.comPort = 1;
  }
  static void endRemoteCaller() {
    closePort(true);
    runState = RunState{};
    callerRecord = CallerRecord{};
  }

  // A UART of `type` on `com`, wired to the scripted line with carrier, CTS and DSR on.
  void attachUart(int com, pc::UartType type = pc::UartType::uart16550A) {
    pc::setUartType(com, type);
    line->setCarrier(true);
    line->setCts(true);
    line->setDsr(true);
    pc::attachLine(com, line);
  }

  // The configuration and the open that the start-up makes, without its message.
  void openCom(uint8_t com, int32_t speed = 2400) {
    SerialPort& sp = serialPort;
    sp.parityLetter = 'N';
    sp.dataBits = 8;
    sp.stopBits = 1;
    sp.portNumber = com;
    sp.chainForeignIrq = false;
    sp.flowControl = true;
    sp.rtsRaised = true;
    sp.hangUpOnRelease = false;
    sp.bufferedTransmit = false;
    clearOpenState();
    sp.lineSpeed = speed;
    applyLineSettings();
    raiseRtsForFlowControl();
    flushTransmit();
    flushReceive();
  }

  // Lets machine time pass until the far side has handed over all it queued.
  void receiveAll() {
    for (int pass = 0; pass < 100000 && line->pendingCount() > 0; ++pass) platform::idle();
    platform::idle();
  }
};

}  // namespace serial_test
