// The telnet sequences the tests send and expect, by name (RFC 854, 857, 858, 856 and
// 1091 give the numbers): the door's opening offers and the terminal-type exchange.
#pragma once

#include <string>
#include <string_view>

namespace telnet_bytes {

// IAC WILL ECHO: the door echoes; the first thing it says on a telnet line.
inline const std::string willEcho("\xff\xfb\x01", 3);
// IAC WILL ECHO, IAC WILL SGA, IAC DO SGA: character mode with the door echoing.
inline const std::string characterMode("\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03", 9);
// Character mode, then IAC WILL BINARY, IAC DO BINARY: all the door offers at first.
inline const std::string openingOffers = characterMode + std::string("\xff\xfb\x00\xff\xfd\x00", 6);

// The terminal-type option (24): the door asks with DO, the client agrees with WILL
// or refuses with WONT; a WILL the door did not ask for it refuses with DONT.
inline const std::string doTerminalType("\xff\xfd\x18", 3);
inline const std::string willTerminalType("\xff\xfb\x18", 3);
inline const std::string wontTerminalType("\xff\xfc\x18", 3);
inline const std::string dontTerminalType("\xff\xfe\x18", 3);
// IAC SB TERMINAL-TYPE SEND IAC SE: the door's request for the name.
inline const std::string sendTerminalType("\xff\xfa\x18\x01\xff\xf0", 6);
// IAC SB TERMINAL-TYPE IS `name` IAC SE: the client's answer.
inline std::string terminalTypeIs(std::string_view name) {
  return std::string("\xff\xfa\x18\x00", 4) + std::string(name) + "\xff\xf0";
}

}  // namespace telnet_bytes
