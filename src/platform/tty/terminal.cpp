// Placeholder terminal: none attached, until the renderer lands.
#include "platform/tty/terminal.h"

namespace tty {
bool startTerminal() { return false; }
bool terminalActive() { return false; }
void renderScreen() {}
int inputDescriptor() { return -1; }
void readInput() {}
void stopTerminal() {}
int takePendingSignal() { return 0; }
void installSignalHandlers() {}
}  // namespace tty
