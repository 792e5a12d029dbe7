// Which member of the 8250 family sits at the open port.
#pragma once

// Sets serialPort's five type flags; leaves a 16550's FIFO on.
void detectUart();
// Switches the FIFO off on a 16550 or 16550A.
void disableFifo();
