/*
 * Checks what opening a port does to a simulated UART, the interrupt controller and the vector
 * table, and how the driver's settings turn into register values. Most tests open through the
 * fixture's openCom; the start-up tests run startRemotePort as a program, because its exit code
 * and screen message matter too. The driver's state lives in the global serialPort, so settings
 * are written there before the call that uses them, and results are read from it and from the
 * registers.
 */
#include <ostream>
#include <string>

#include "serial/modem_control.h"
#include "serial/port_release.h"
#include "serial/port_setup.h"
#include "serial/rings.h"
#include "serial/serial_fixture.h"
#include "support/named_cases.h"

namespace serial_test {
namespace {

using test_support::PrintTo;

using PortSetup = SerialFixture;

TEST_F(PortSetup, OpenSavesTheFoundStateAndProgramsTheUart) {
  attachUart(1);
  leaveUartAs(com1, 4, {.ier = 0x00, .mcr = 0x03, .lcr = 0x03, .divisor = 48, .irqMasked = true});
  const platform::InterruptHandler found = platform::getVector(com1Vector);

  openCom(1, 9600);

  const SerialPort& sp = serialPort;
  EXPECT_TRUE(sp.savedValid);
  EXPECT_EQ(sp.savedMcr, 0x03);
  EXPECT_EQ(sp.savedIer, 0x00);
  EXPECT_EQ(sp.savedLcr, 0x03);
  EXPECT_EQ(sp.savedDll, 48);
  EXPECT_EQ(sp.savedDlm, 0);
  // The mask bit of IRQ 4, 1 << 4, which leaveUartAs had set.
  EXPECT_EQ(sp.savedPicBit, 0x10);
  EXPECT_EQ(sp.previousHandler, found);
  EXPECT_EQ(platform::getVector(com1Vector), &fifoIsr);
  EXPECT_TRUE(sp.isOpen);

  // Received data, line status and modem status interrupts are on; the transmitter-empty
  // interrupt, bit 1, is off.
  EXPECT_EQ(ierOf(com1), 0x0D);
  // DTR, RTS and OUT2. On a PC, OUT2 gates the UART's interrupt onto the IRQ line, so without it
  // the handler would not run.
  EXPECT_EQ(mcrOf(com1), 0x0B);
  EXPECT_EQ(lcrOf(com1), 0x03);
  // 115200 / 9600 = 12, in place of the 48 found.
  EXPECT_EQ(divisorOf(com1), 12);
  EXPECT_EQ(masterMask() & 0x10, 0);
  EXPECT_EQ(sp.lastMsr, 0xFF);
  EXPECT_TRUE(line->dtr());
  EXPECT_TRUE(line->rts());
  EXPECT_EQ(line->frameFormat(), (lines::FrameFormat{9600, 8, lines::Parity::none, lines::StopBits::one}));
}

TEST_F(PortSetup, Com2OpensOnIrq3AndVector0BAndLeavesTheOtherMaskBitsAlone) {
  attachUart(2, pc::UartType::uart8250);
  // With every IRQ masked, the open may clear bit 3 alone, which turns 0xFF into 0xF7.
  platform::outPort(0x21, 0xFF);
  const platform::InterruptHandler found = platform::getVector(com2Vector);
  const platform::InterruptHandler com1Found = platform::getVector(com1Vector);

  openCom(2);

  EXPECT_EQ(serialPort.baseAddress, com2);
  EXPECT_EQ(serialPort.irqLine, 3);
  EXPECT_EQ(masterMask(), 0xF7);
  // An 8250 has no FIFO and gets the standard handler, where the 16550A above gets fifoIsr.
  EXPECT_EQ(platform::getVector(com2Vector), &standardIsr);
  EXPECT_EQ(serialPort.previousHandler, found);
  EXPECT_EQ(platform::getVector(com1Vector), com1Found);
  EXPECT_EQ(ierOf(com2), 0x0D);
  EXPECT_EQ(mcrOf(com2), 0x0B);
}

// `speed` is the value put in lineSpeed, and `divisor` is what the latch must then hold.
struct SpeedCase {
  const char* name;
  int32_t speed;
  uint16_t divisor;
};

class Speeds : public SerialFixture, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(Speeds, ProgramTheirDivisor) {
  attachUart(1);
  openCom(1, GetParam().speed);
  EXPECT_EQ(divisorOf(com1), GetParam().divisor);
  // Integer division matches the truncated rate: 115200 / 1047 is 110.
  EXPECT_EQ(line->frameFormat().bitsPerSecond, 115200u / GetParam().divisor);
}

// A speed outside the driver's list gives divisor 1, not a computed one: 14400 would divide to 8
// and 150 to 768. The cut value is 115200 - 65536 = 49664, which is unlisted as well.
INSTANTIATE_TEST_SUITE_P(
    Table, Speeds,
    ::testing::Values(SpeedCase{"Speed110", 110, 1047}, SpeedCase{"Speed300", 300, 384},
                      SpeedCase{"Speed1200", 1200, 96}, SpeedCase{"Speed2400", 2400, 48},
                      SpeedCase{"Speed4800", 4800, 24}, SpeedCase{"Speed9600", 9600, 12},
                      SpeedCase{"Speed19200", 19200, 6}, SpeedCase{"Speed38400", 38400, 3},
                      SpeedCase{"Speed57600", 57600, 2}, SpeedCase{"Unlisted14400", 14400, 1},
                      SpeedCase{"Unlisted150", 150, 1},
                      // 115200 reaches the driver as its low 16 bits.
                      SpeedCase{"Speed115200Cut", 49664, 1}),
    test_support::caseName);

// In `lcr`, bits 0 and 1 give the word length (3 is eight bits, 2 is seven), bit 2 the second stop
// bit and bits 3 to 5 the parity.
struct LineCase {
  const char* name;
  char parity;
  int16_t dataBits;
  int16_t stopBits;
  uint8_t lcr;
};

class LineSettings : public SerialFixture, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineSettings, GiveTheLineControlValue) {
  attachUart(1);
  // The fields are set by hand because openCom would overwrite them with 8N1.
  serialPort.portNumber = 1;
  serialPort.lineSpeed = 2400;
  serialPort.parityLetter = GetParam().parity;
  serialPort.dataBits = GetParam().dataBits;
  serialPort.stopBits = GetParam().stopBits;
  applyLineSettings();
  EXPECT_EQ(lcrOf(com1), GetParam().lcr);
}

// TwoStopBits adds up as 0x02 for seven bits, 0x04 for the stop bits and 0x18 for even parity,
// giving 0x1E. The parity letter is case-sensitive, and data bits of 5 fall back to eight.
INSTANTIATE_TEST_SUITE_P(
    Table, LineSettings,
    ::testing::Values(LineCase{"NoParity", 'N', 8, 1, 0x03}, LineCase{"Even", 'E', 8, 1, 0x1B},
                      LineCase{"Odd", 'O', 8, 1, 0x0B}, LineCase{"Mark", 'M', 8, 1, 0x2B},
                      LineCase{"Space", 'S', 8, 1, 0x3B}, LineCase{"LowerCaseEIsNone", 'e', 8, 1, 0x03},
                      LineCase{"SevenBits", 'N', 7, 1, 0x02}, LineCase{"FiveBitsGiveEight", 'N', 5, 1, 0x03},
                      LineCase{"StopBitsZeroGiveTwo", 'N', 8, 0, 0x07}, LineCase{"TwoStopBits", 'E', 7, 2, 0x1E}),
    test_support::caseName);

// COM1 and COM3 share IRQ 4, so opening COM1 clears OUT2 (0x08) in COM3's MCR: 0x0B becomes 0x03.
// COM4 has OUT2 set too, but it sits on IRQ 3 and keeps its 0x09.
TEST_F(PortSetup, OpeningCom1TakesOut2FromCom3AndTheReleaseGivesItsMcrBack) {
  attachUart(1);
  pc::setUartType(3, pc::UartType::uart16550A);
  pc::setUartType(4, pc::UartType::uart16550A);
  platform::outPort(com3 + 4, 0x0B);
  platform::outPort(com4 + 4, 0x09);

  openCom(1);

  EXPECT_EQ(mcrOf(com3), 0x03);
  EXPECT_EQ(serialPort.sharedSavedMcr[3], 0x0B);
  EXPECT_TRUE(serialPort.sharedOut2Taken[3]);
  EXPECT_EQ(mcrOf(com4), 0x09);  // another IRQ
  EXPECT_FALSE(serialPort.sharedOut2Taken[4]);
  EXPECT_FALSE(serialPort.sharedOut2Taken[1]);

  // A new speed gives back and takes again; the value recorded stays the found one.
  setSpeed(9600);
  // COM3 reads 0x03 while taken, so recording it again without first giving it back would lose the
  // 0x0B.
  EXPECT_EQ(serialPort.sharedSavedMcr[3], 0x0B);
  EXPECT_EQ(mcrOf(com3), 0x03);

  closePort(true);
  EXPECT_EQ(mcrOf(com3), 0x0B);
  for (uint8_t port = 1; port <= 8; ++port) EXPECT_FALSE(serialPort.sharedOut2Taken[port]) << port;
}

TEST_F(PortSetup, DtrAndRtsFollowTheirCalls) {
  attachUart(1);
  openCom(1);
  setDtr(false);
  EXPECT_FALSE(line->dtr());
  EXPECT_EQ(mcrOf(com1), 0x0A);
  setDtr(true);
  EXPECT_TRUE(line->dtr());
  // Clears RTS behind the driver's back, leaving DTR and OUT2 on, so that only
  // raiseRtsForFlowControl can bring it back.
  platform::outPort(com1 + 4, 0x09);
  serialPort.flowControl = false;
  raiseRtsForFlowControl();
  EXPECT_FALSE(line->rts());
  serialPort.flowControl = true;
  raiseRtsForFlowControl();
  EXPECT_TRUE(line->rts());
}

// The UART starts with DTR and RTS off and two interrupts enabled, so a stray write from setDtr,
// the RTS call or the release would show in MCR or IER.
TEST_F(PortSetup, BeforeAnyOpenTheLineOperationsTouchNoPort) {
  attachUart(1);
  leaveUartAs(com1, 4, {.ier = 0x05, .mcr = 0x00, .lcr = 0x03, .divisor = 48, .irqMasked = true});
  serialPort.flowControl = true;
  setDtr(true);
  raiseRtsForFlowControl();
  flushReceive();
  flushTransmit();
  closePort(true);
  EXPECT_EQ(mcrOf(com1), 0x00);
  EXPECT_EQ(ierOf(com1), 0x05);
  // The flag is true although MCR still reads 0x00, so before an open it says nothing about the
  // line itself.
  EXPECT_TRUE(serialPort.rtsRaised);
}

// `message` is the type as printed on the screen, and `handler` is what the COM1 vector must point
// to after the start-up.
struct UartCase {
  const char* name;
  pc::UartType type;
  const char* message;
  platform::InterruptHandler handler;
};

class UartTypes : public SerialFixture, public ::testing::WithParamInterface<UartCase> {};

// The start-up names exactly one type on the local screen.
TEST_P(UartTypes, AreNamedOnTheLocalScreen) {
  attachUart(1, GetParam().type);
  const int exitCode = platform::test::run([] { startRemotePort(1, 2400); });
  EXPECT_EQ(exitCode, 0);

  std::string screen;
  for (int row = 1; row <= 25; ++row) screen += platform::test::rowText(row);
  const std::string expected = std::string("\xFE ") + GetParam().message + " UART detected.";
  EXPECT_NE(screen.find(expected), std::string::npos) << screen;
  int named = 0;
  // The leading block character and the trailing space make each search match a whole type name,
  // so `named` counts the distinct types shown.
  for (const char* type : {"\xFE 8250 ", "\xFE 16450 ", "\xFE 16550 "}) named += screen.find(type) != std::string::npos;
  EXPECT_EQ(named, 1);
  EXPECT_EQ(platform::getVector(com1Vector), GetParam().handler);
  EXPECT_TRUE(platform::test::dosOutput().empty());  // the caller does not see it
  EXPECT_TRUE(line->transmitted().empty());
  closePort(true);
}

// The 16550 and 16550A share one message and one handler. An empty address also passes for a
// 16550, so the start-up succeeds there.
INSTANTIATE_TEST_SUITE_P(
    Table, UartTypes,
    ::testing::Values(UartCase{"Uart8250", pc::UartType::uart8250, "8250", &standardIsr},
                      UartCase{"Uart16450", pc::UartType::uart16450, "16450", &standardIsr},
                      UartCase{"Uart16550", pc::UartType::uart16550, "16550", &fifoIsr},
                      UartCase{"Uart16550A", pc::UartType::uart16550A, "16550", &fifoIsr},
                      // Nothing answers: every read gives 0xFF.
                      UartCase{"EmptyAddress", pc::UartType::none, "16550", &fifoIsr}),
    test_support::caseName);

class PortsWithoutAddress : public SerialFixture, public ::testing::WithParamInterface<int> {};

TEST_P(PortsWithoutAddress, EndTheStartUpWithoutTouchingTheMachine) {
  attachUart(1);
  // The defaults set MCR 0x03 and IER 0x00, which differ from the 0x0B and 0x0D of an opened port.
  leaveUartAs(com1, 4, {});
  const uint8_t mask = masterMask();
  std::array<platform::InterruptHandler, 8> vectors{};
  // Vectors 0x08 to 0x0F belong to IRQ 0 to 7, so a handler installed on any line of the first
  // controller would be noticed.
  for (int irq = 0; irq < 8; ++irq) vectors[irq] = platform::getVector(static_cast<uint8_t>(0x08 + irq));
  const auto port = static_cast<uint8_t>(GetParam());

  // The start-up ends the program with exit code 1, and the message checked below must name the
  // port.
  EXPECT_EQ(platform::test::run([port] { startRemotePort(port, 2400); }), 1);

  std::string screen;
  for (int row = 1; row <= 25; ++row) screen += platform::test::rowText(row);
  EXPECT_NE(screen.find("COM" + std::to_string(GetParam())), std::string::npos) << screen;
  EXPECT_FALSE(serialPort.isOpen);
  EXPECT_EQ(serialPort.baseAddress, 0);
  EXPECT_EQ(masterMask(), mask);
  for (int irq = 0; irq < 8; ++irq) EXPECT_EQ(platform::getVector(static_cast<uint8_t>(0x08 + irq)), vectors[irq]);
  EXPECT_EQ(mcrOf(com1), 0x03);
  EXPECT_EQ(ierOf(com1), 0x00);
}

// 5 and 8 lie within the 1 to 8 range of the shared OUT2 flags yet have no base address; 0 and 9
// lie just outside it.
INSTANTIATE_TEST_SUITE_P(Table, PortsWithoutAddress, ::testing::Values(0, 5, 8, 9),
                         [](const auto& info) { return "Com" + std::to_string(info.param); });

}  // namespace
}  // namespace serial_test
