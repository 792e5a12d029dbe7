// A caller on COM1 for door_io tests: a scripted line with the modem's signals, and
// the port opened by the serial driver as a remote run opens it.
#pragma once

#include <memory>

#include "support/scripted_line.h"
#include "platform/pc/machine.h"
#include "support/machine_setup.h"
#include "platform/platform.h"
#include "door_state/caller_record.h"
#include "door_state/run_state.h"
#include "serial/port_setup.h"
#include "serial/serial_port.h"

namespace door_io_test {

inline std::shared_ptr<lines::ScriptedLine> attachCaller(bool carrier) {
  auto line = std::make_shared<lines::ScriptedLine>();
  line->setCarrier(carrier);
  line->setCts(true);
  line->setDsr(true);
  pc::setUartType(1, pc::UartType::uart16550A);
  pc::attachLine(1, line);
  return line;
}

// Inside a program run: the caller is remote on COM1 and its port is open.
inline void openCallerPort() {
  callerRecord.comPort = 1;
  callerRecord.callerSpeed = 2400;
  callerRecord.portSpeed = 2400;
  runState.localMode = false;
  runState.remoteCaller = true;
  startRemotePort(1, 2400);
}

// Idles until the driver's receive ring holds `count` bytes (or a bounded while).
inline bool waitForReceived(uint16_t count) {
  for (int pass = 0; pass < 10000 && serialPort.rxCount < count; ++pass) platform::idle();
  return serialPort.rxCount >= count;
}

}  // namespace door_io_test
