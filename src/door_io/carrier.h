// The caller's carrier.
#pragma once

// DCD at the caller's port, read from the UART's modem status register.
bool carrierPresent();
// True in local mode or with carrier; ends the program (0) when a remote caller's
// carrier is gone.
bool carrierCheck();
