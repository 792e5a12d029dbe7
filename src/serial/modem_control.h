// The modem control lines of the open port: DTR and RTS.
#pragma once

// Raises DTR (on) or drops it; read, modify and write of MCR.
void setDtr(bool on);
void raiseRtsForFlowControl();
