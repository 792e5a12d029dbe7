// What terminfo knows about the sysop's terminal: the byte sequences of its keys and
// how many colours it shows.
#pragma once

#include <string>

#include "platform/tty/key_decoder.h"

namespace tty {

struct TerminalDescription {
  std::string name;          // $TERM, or empty
  KeyTable keys;             // terminfo's sequences first, then the built-in ones
  int colours = 8;           // terminfo "colors"; 8 when unknown
  bool terminfoFound = false;
};

// Reads the terminfo entry of $TERM. Writes nothing to the terminal and changes none
// of its modes. Without an entry the built-in sequences alone are used.
TerminalDescription describeTerminal(int outputDescriptor);

}  // namespace tty
