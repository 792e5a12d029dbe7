// Compiled into every test program: the variables the tests read, unless the caller
// set them already. Tests never draw on the sysop's terminal.
#include <cstdlib>

namespace {

struct TestEnvironment {
  TestEnvironment() {
    setenv("QUANDREL_SCREEN", "none", 0);
    setenv("QTEST_SOURCE_DIR", QTEST_SOURCE_DIR_DEFAULT, 0);
    setenv("QTEST_BINARY_DIR", QTEST_BINARY_DIR_DEFAULT, 0);
  }
};

const TestEnvironment testEnvironment;

}  // namespace
