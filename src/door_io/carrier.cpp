// The caller's carrier, read straight from the UART's modem status register, so the
// test works whether or not the serial driver has opened the port.
#include "door_io/carrier.h"

#include <array>
#include <cstdint>

#include "platform/platform.h"
#include "run/caller_record.h"
#include "run/run_state.h"

namespace {

// Base addresses by COM port number; 0 marks a port without one.
constexpr std::array<uint16_t, 5> carrierPortBase = {0, 0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr uint16_t modemStatusOffset = 6;
constexpr uint8_t msrDcd = 0x80;  // Data Carrier Detect

}  // namespace

bool carrierPresent() {
  const uint8_t port = callerRecord.comPort;
  // NOTE: a COM port outside 1-4 has no address to read; it reports no carrier, so a
  // remote call on such a port ends at its first carrier check instead of reading
  // whatever sits at an arbitrary address.
  if (port < 1 || port >= carrierPortBase.size()) return false;
  const uint8_t status = platform::inPort(static_cast<uint16_t>(carrierPortBase[port] + modemStatusOffset));
  return (status & msrDcd) != 0;
}

bool carrierCheck() {
  if (!runState.remoteCaller) return true;
  if (carrierPresent()) return true;
  platform::endProgram(0);
}
