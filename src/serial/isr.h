// The driver's two interrupt handlers: standardIsr for the 8250 and 16450, fifoIsr
// for the 16550 family.
#pragma once

void standardIsr();
void fifoIsr();
