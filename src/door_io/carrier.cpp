// The caller's carrier, read straight from the UART's modem status register, so the
// test works whether or not the serial driver has opened the port.
#include "door_io/carrier.h"

#include <cstdint>

#include "door_state/caller_record.h"
#include "door_state/run_state.h"
#include "platform/platform.h"
#include "serial/uart_registers.h"

bool carrierPresent() {
  const uint8_t port = callerRecord.comPort;
  // NOTE: a COM port outside 1-4 has no address to read; it reports no carrier, so a
  // remote call on such a port ends at its first carrier check instead of reading
  // whatever sits at an arbitrary address.
  if (port >= uart::comPortTable.size() || uart::comPortTable[port].baseAddress == 0) return false;
  const uint16_t base = uart::comPortTable[port].baseAddress;
  const uint8_t status = platform::inPort(static_cast<uint16_t>(base + uart::msrOffset));
  return (status & uart::msrDcd) != 0;
}

bool carrierCheck() {
  if (!runState.remoteCaller) return true;
  if (carrierPresent()) return true;
  // After a hang-up the carrier's loss is its consequence, not the call's end.
  if (runState.callEnd == CallEnd::none) runState.callEnd = CallEnd::carrierLost;
  platform::endProgram(0);
}
