// QUANDREL_COMn: each port's settings, the one-line error, and the machine built from
// them at reset.
#include "platform/pc/machine_config.h"

#include <cstdlib>
#include <string>

#include "platform/calls/clock.h"
#include "platform/pc/pc_fixture.h"
#include "support/named_cases.h"

namespace pc_test {
namespace {

using test_support::PrintTo;

using pc::UartType;

// Checks how a port's textual settings become a configuration and then a running machine. The
// table rows go straight to parsePortConfig and compare the UART type and pacing it writes. The
// Environment tests set QUANDREL_COMn variables and call configureFromEnvironment, which returns
// an error text or an empty string. The last of them also resets the machine, since that is where
// the UARTs take up their types. The configuration outlives a test, so TearDown clears it.
struct SettingCase {
  const char* name;
  const char* value;
  bool ok;
  UartType type;
  bool pace;
};
class Settings : public ::testing::TestWithParam<SettingCase> {};

TEST_P(Settings, ParseAsDocumented) {
  const SettingCase& c = GetParam();
  pc::PortConfig config;
  // The preset also shows that success overwrites the type: the empty value must turn uart8250
  // into uart16550A.
  config.type = UartType::uart8250;  // left alone on failure
  EXPECT_EQ(pc::parsePortConfig(c.value, config), c.ok);
  if (!c.ok) {
    EXPECT_EQ(config.type, UartType::uart8250);
    return;
  }
  EXPECT_EQ(config.type, c.type);
  EXPECT_EQ(config.options.pace, c.pace);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Settings,
    ::testing::Values(SettingCase{"Empty", "", true, UartType::uart16550A, false},
                      SettingCase{"Uart8250", "uart=8250", true, UartType::uart8250, false},
                      SettingCase{"Uart16450", "uart=16450", true, UartType::uart16450, false},
                      SettingCase{"Uart16550", "uart=16550", true, UartType::uart16550, false},
                      SettingCase{"Uart16550A", "uart=16550A", true, UartType::uart16550A, false},
                      SettingCase{"NoUart", "uart=none", true, UartType::none, false},
                      SettingCase{"PaceAndType", "pace,uart=16450", true, UartType::uart16450, true},
                      SettingCase{"UnknownType", "uart=16650", false, UartType::none, false},
                      SettingCase{"UnknownSetting", "uart=8250,fast", false, UartType::none, false},
                      SettingCase{"TrailingComma", "uart=8250,", false, UartType::none, false},
                      SettingCase{"EmptyTypeName", "uart=", false, UartType::none, false}),
    test_support::caseName);

class Environment : public PcTest {
 protected:
  void TearDown() override {
    for (const char* name : {"QUANDREL_COM1", "QUANDREL_COM2", "QUANDREL_COM3", "QUANDREL_COM4"}) unsetenv(name);
    // Has to follow the unsetenv loop: it reads the variables again, and with none set the ports
    // return to their defaults.
    pc::configureFromEnvironment();
    PcTest::TearDown();
  }
};

TEST_F(Environment, ABadValueNamesTheVariableAndWhatItAccepts) {
  setenv("QUANDREL_COM3", "uart=z80", 1);
  const std::string error = pc::configureFromEnvironment();
  EXPECT_EQ(error, "QUANDREL_COM3=uart=z80: \"uart=z80\": z80 is no UART type; expected uart=8250, uart=16450, "
                   "uart=16550, uart=16550a or uart=none");
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

TEST_F(Environment, TheMachineIsBuiltAsConfiguredAtTheNextReset) {
  setenv("QUANDREL_COM2", "uart=8250", 1);
  setenv("QUANDREL_COM4", "uart=none", 1);
  ASSERT_EQ(pc::configureFromEnvironment(), "");
  pc::resetMachine(platform::machineMicros());
  // COM1 has no variable, so it gets the default type.
  EXPECT_EQ(pc::uartType(1), UartType::uart16550A);
  EXPECT_EQ(pc::uartType(2), UartType::uart8250);
  EXPECT_EQ(pc::uartType(4), UartType::none);
  // An 8250 has no scratch register, so the 0x7B is lost and the read gives 0xFF; a UART with one
  // would return 0x7B.
  platform::outPort(com2 + scr, 0x7B);
  EXPECT_EQ(platform::inPort(com2 + scr), 0xFF) << "an 8250 at COM2";
  EXPECT_EQ(platform::inPort(com4 + lsr), 0xFF) << "nothing at COM4";
  // 0x60 is THRE (0x20) plus TEMT (0x40): a present, idle transmitter, unlike the 0xFF of the
  // empty COM4.
  EXPECT_EQ(platform::inPort(com1 + lsr), 0x60);
}

}  // namespace
}  // namespace pc_test
