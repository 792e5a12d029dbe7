// The driver's interrupt handlers.
#include "serial/isr.h"

void standardIsr() {}
void fifoIsr() {}
