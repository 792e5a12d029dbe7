// What the line tests share: a connected loopback TCP pair (support/loopback.h) and
// reads bounded in real time (support/timed_reads.h), waits that service the machine
// while they wait, and a COM1 UART wired to a line under test.
#pragma once

#include <poll.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/calls/call_step.h"
#include "platform/calls/clock.h"
#include "platform/line/line.h"
#include "platform/line/open_line.h"
#include "platform/pc/pc_fixture.h"
#include "support/line_configs.h"
#include "support/loopback.h"
#include "support/timed_reads.h"

namespace line_test {

using namespace std::chrono_literals;
using test_support::fdLine;
using test_support::hostDeadline;
using test_support::peerClosed;
using test_support::readCount;
using test_support::readToEnd;
using test_support::readUntil;
using test_support::takeWaiting;
using test_support::TcpPair;

// Services the machine, as idle() does, until `done` or the deadline.
inline bool serviceUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + hostDeadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    platform::serviceLines();
    poll(nullptr, 0, 1);
  }
  return true;
}

// Opens a line that needs no waiting (no listening, no client to ask), as the
// platform does when the port opens; nullptr and `error` when it cannot be opened.
inline std::shared_ptr<lines::Line> openAtOnce(const lines::LineConfig& wanted, const std::string& name,
                                               std::string& error) {
  lines::LineOpening opening(wanted, name);
  opening.start(0);
  EXPECT_TRUE(opening.done()) << "this line should open without waiting";
  error = opening.error();
  return opening.line();
}

// COM1 as a 16550A wired to `line`: 8N1, MCR as given (DTR, RTS and OUT2 on).
inline void wireCom1(std::shared_ptr<lines::Line> line, uint8_t modemControl = 0x0B) {
  using namespace pc_test;
  pc::attachLine(1, std::move(line));
  pc::setUartType(1, pc::UartType::uart16550A);
  platform::outPort(com1 + lcr, 0x03);
  platform::outPort(com1 + mcr, modemControl);
}

// Received bytes the UART holds, taken through RBR while LSR shows data ready, until
// `count` have come (servicing meanwhile).
inline std::string receiveThroughUart(size_t count) {
  using namespace pc_test;
  std::string got;
  serviceUntil([&] {
    while (platform::inPort(com1 + lsr) & 0x01) got.push_back(static_cast<char>(platform::inPort(com1 + rbr)));
    return got.size() >= count;
  });
  return got;
}

// Sends bytes through THR, each once the transmitter has room.
inline void transmitThroughUart(const std::string& bytes) {
  using namespace pc_test;
  for (char c : bytes) {
    serviceUntil([] { return (platform::inPort(com1 + lsr) & 0x20) != 0; });
    platform::outPort(com1 + thr, static_cast<uint8_t>(c));
  }
  platform::serviceLines();  // the gathered bytes go out at the service step
}

}  // namespace line_test
