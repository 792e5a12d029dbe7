// What the emulated-PC tests share: a fresh test platform, a UART on COM1 (or any
// port) wired to a scripted line, and the registers by their hardware offsets.
// Register values in the tests are written as the hardware documents them, not
// through the model's own constants, so a wrong constant cannot hide itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/calls/call_step.h"
#include "platform/pc/machine.h"
#include "support/machine_setup.h"
#include "platform/platform.h"
#include "support/com_table.h"
#include "support/scripted_line.h"
#include "support/test_platform.h"

namespace pc_test {

using namespace com_table;

// Offsets within a UART.
inline constexpr uint16_t rbr = 0, thr = 0, dll = 0, ier = 1, dlm = 1, iir = 2, fcr = 2, lcr = 3,
                          mcr = 4, lsr = 5, msr = 6, scr = 7;

inline constexpr uint16_t masterCommand = 0x20, masterMask = 0x21;

// A handler on a vector that forwards to whatever the test sets, so each test can
// give its own body to the plain function pointer the vector table holds.
inline std::function<void()>& handlerBody() {
  static std::function<void()> body;
  return body;
}
inline void forwardingHandler() {
  if (handlerBody()) handlerBody()();
}

class PcTest : public ::testing::Test {
 protected:
  std::shared_ptr<lines::ScriptedLine> line = std::make_shared<lines::ScriptedLine>();

  void SetUp() override {
    platform::test::reset();
    handlerBody() = nullptr;
  }
  void TearDown() override { handlerBody() = nullptr; }

  void useUart(pc::UartType type, const pc::PortOptions& options = {}, int com = 1,
               std::shared_ptr<lines::ScriptedLine> on = nullptr) {
    // Wired first, then powered on: MSR starts with the line's inputs and no deltas.
    pc::setPortOptions(com, options);
    pc::attachLine(com, on != nullptr ? on : line);
    pc::setUartType(com, type);
  }

  static uint8_t in(uint16_t offset, uint16_t base = com1) { return platform::inPort(base + offset); }
  static void out(uint16_t offset, uint8_t value, uint16_t base = com1) {
    platform::outPort(base + offset, value);
  }

  // The machine's service step, as idle() runs it: the UART takes what the line has.
  static void service() { platform::serviceLines(); }
  void receive(std::string_view bytes) {
    line->send(bytes);
    service();
  }

  // COM1's interrupt path open: OUT2 on, IRQ 4 unmasked, a body on vector 0x0C.
  void hookCom1(std::function<void()> body, uint8_t mcrValue = 0x08) {
    handlerBody() = std::move(body);
    platform::setVector(com1Vector, forwardingHandler);
    out(mcr, mcrValue);
    platform::outPort(masterMask, static_cast<uint8_t>(platform::inPort(masterMask) & ~0x10));
  }
  static void endOfInterrupt() { platform::outPort(masterCommand, 0x20); }
  // A handler that counts its entries and takes one received character each time.
  void hookCountingEntries(int& entries) {
    hookCom1([&entries] {
      ++entries;
      in(rbr);
      endOfInterrupt();
    });
  }
  // A handler that empties the receiver into `ring`, as the driver's does.
  void hookReceivingInto(std::string& ring) {
    hookCom1([&ring] {
      while (in(lsr) & 0x01) ring.push_back(static_cast<char>(in(rbr)));
      endOfInterrupt();
    });
  }
};

}  // namespace pc_test
