// quandrel: the door's program entry on Linux.
#include <string>
#include <vector>

#include "platform/host/posix_host.h"
#include "run/program.h"

int main(int argc, char** argv) {
  host::installHostServices(host::posixHostServices());
  std::vector<std::string> arguments(argv, argv + argc);
  return runQuandrel(arguments);
}
