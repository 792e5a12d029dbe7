// quandrel: the door's program entry on Linux.
#include <string>
#include <vector>

#include "run/program.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  return runQuandrel(arguments);
}
