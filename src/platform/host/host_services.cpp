// The one set of host services in force.
#include "platform/host/host_services.h"

#include <cstdio>
#include <cstdlib>

namespace host {
namespace {

const HostServices* installed = nullptr;

}  // namespace

void installHostServices(const HostServices& services) { installed = &services; }

const HostServices& hostServices() {
  if (installed == nullptr) {
    // A program that calls the platform before it installs a host is wrong, not unlucky.
    std::fprintf(stderr, "quandrel: the platform was called before any host services were installed\n");
    std::abort();
  }
  return *installed;
}

}  // namespace host
