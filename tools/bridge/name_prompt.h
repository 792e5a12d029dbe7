// Asking a guest on a telnet socket for a name, before the door starts.
#pragma once

#include <optional>
#include <string>

namespace guest {

// How long a caller may take to give a name; then the call ends.
inline constexpr int nameWaitSeconds = 120;

// Puts the caller's client in character mode with us echoing, asks for a name and
// reads it. Nothing when the caller hung up, cancelled (Ctrl-C, Ctrl-D) or gave no
// name in time.
std::optional<std::string> askName(int socket);

}  // namespace guest
