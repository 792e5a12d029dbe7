// The host services of a Linux process: POSIX clocks, ppoll, the signal handlers and
// the sysop's terminal. What the program installs.
#pragma once

#include "platform/host/host_services.h"

namespace host {

const HostServices& posixHostServices();

}  // namespace host
