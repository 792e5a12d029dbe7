/*
 * Opens a COM port on a simulated UART, releases it and compares registers, interrupt mask, vector
 * and modem lines with what stood before the open. Cases that care about the earlier state write
 * it with leaveUartAs first, because the open saves it and the release restores from it. Full
 * releases go through closePort; the quick release calls releasePort directly and leaves the saved
 * state valid for the next open.
 */
#include <ostream>
#include <string>

#include "serial/port_release.h"
#include "serial/rings.h"
#include "serial/serial_fixture.h"
#include "serial/transmit.h"
#include "support/named_cases.h"

namespace serial_test {
namespace {

using test_support::PrintTo;

using Release = SerialFixture;

// `found` is written to the UART before the open, and the register fields at the end are
// expectations. They differ from `found` in two respects: the DTR bit follows hangUpOnRelease, and
// DLAB comes back clear.
struct ReleaseCase {
  const char* name;
  pc::UartType type;
  FoundState found;
  bool hangUpOnRelease;
  // What the port must look like afterwards.
  uint8_t mcr, ier, lcr;
  uint16_t divisor;
};

class ReleasesAfterARun : public SerialFixture, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(ReleasesAfterARun, GiveThePortBackAsFound) {
  const ReleaseCase& c = GetParam();
  attachUart(1, c.type);
  leaveUartAs(com1, 4, c.found);
  // Read after leaveUartAs, which writes the mask itself, and before the open, which changes both
  // mask and vector.
  const uint8_t mask = masterMask();
  const platform::InterruptHandler vector = platform::getVector(com1Vector);

  openCom(1, 19200);
  // Has to follow openCom, which sets the flag to false.
  serialPort.hangUpOnRelease = c.hangUpOnRelease;
  sendString("some text");
  flushTransmit();
  flushReceive();
  closePort(true);

  EXPECT_EQ(mcrOf(com1), c.mcr);
  EXPECT_EQ(ierOf(com1), c.ier);
  EXPECT_EQ(lcrOf(com1), c.lcr);
  EXPECT_EQ(divisorOf(com1), c.divisor);
  EXPECT_EQ(masterMask(), mask);
  EXPECT_EQ(platform::getVector(com1Vector), vector);
  // Bits 6 and 7 of the interrupt identification register read as ones while a 16550A has its FIFO
  // enabled.
  EXPECT_EQ(platform::inPort(com1 + 2) & 0xC0, 0) << "FIFO left on";
  EXPECT_EQ(line->dtr(), !c.hangUpOnRelease);
  EXPECT_FALSE(serialPort.isOpen);
  EXPECT_FALSE(serialPort.savedValid);
  EXPECT_TRUE(pc::interruptFlag());
}

// Without a hang-up, MCR 0x02 comes back as 0x03, so DTR ends on even where it was found off; with
// one, 0x0B becomes 0x0A. LCR 0x83 comes back as 0x03.
INSTANTIATE_TEST_SUITE_P(
    Table, ReleasesAfterARun,
    ::testing::Values(
        ReleaseCase{"IdleAt2400Masked", pc::UartType::uart16550A, {0x00, 0x03, 0x03, 48, true}, false, 0x03, 0x00, 0x03, 48},
        ReleaseCase{"FoundWithDtrOff", pc::UartType::uart16550A, {0x00, 0x02, 0x03, 12, false}, false, 0x03, 0x00, 0x03, 12},
        ReleaseCase{"FoundWithDlabSet", pc::UartType::uart16450, {0x00, 0x01, 0x83, 6, true}, false, 0x01, 0x00, 0x03, 6},
        ReleaseCase{"FoundInUse", pc::UartType::uart8250, {0x0F, 0x0B, 0x1A, 96, false}, false, 0x0B, 0x0F, 0x1A, 96},
        ReleaseCase{"HangUpOnRelease", pc::UartType::uart16550A, {0x00, 0x0B, 0x03, 48, true}, true, 0x0A, 0x00, 0x03, 48}),
    test_support::caseName);

TEST_F(Release, HangUpOnReleaseDropsDtrBeforeTheRelease) {
  attachUart(1);
  openCom(1);
  serialPort.hangUpOnRelease = true;
  bool dtrDroppedWhileOpen = false;
  // The final DTR level cannot show the order, so the callback notes whether DTR fell while isOpen
  // was still true.
  line->onModemOutputs([&dtrDroppedWhileOpen](const lines::ModemOutputs& outputs) {
    if (!outputs.dtr && serialPort.isOpen) dtrDroppedWhileOpen = true;
  });
  closePort(true);
  // The callback refers to a local variable, so it must be gone before the test body returns.
  line->onModemOutputs(nullptr);
  EXPECT_TRUE(dtrDroppedWhileOpen);
  EXPECT_FALSE(line->dtr());
}

TEST_F(Release, AQuickReleaseEndsOnlyTheInterruptService) {
  attachUart(1);
  pc::setUartType(3, pc::UartType::uart16550A);
  platform::outPort(com3 + 4, 0x0B);
  leaveUartAs(com1, 4, {.ier = 0x00, .mcr = 0x00, .lcr = 0x03, .divisor = 48, .irqMasked = true});
  const platform::InterruptHandler vector = platform::getVector(com1Vector);
  openCom(1);

  releasePort(true, true, true, true);
  EXPECT_FALSE(serialPort.isOpen);
  // The found state stays on record although the port is closed.
  EXPECT_TRUE(serialPort.savedValid);
  EXPECT_EQ(platform::getVector(com1Vector), vector);
  EXPECT_EQ(ierOf(com1), 0x00);
  EXPECT_EQ(mcrOf(com1), 0x03);  // DTR and RTS kept, OUT2 off
  EXPECT_EQ(masterMask() & 0x10, 0x10);
  EXPECT_EQ(mcrOf(com3), 0x03);  // still taken
  EXPECT_TRUE(serialPort.sharedOut2Taken[3]);

  // The next open keeps what the first one saved; the full release gives it back.
  openCom(1, 9600);
  // MCR held 0x03 at this open, so saving afresh would have replaced the 0x00 first found.
  EXPECT_EQ(serialPort.savedMcr, 0x00);
  closePort(true);
  // The found 0x00 plus the DTR bit, since no hang-up was asked for.
  EXPECT_EQ(mcrOf(com1), 0x01);
  EXPECT_EQ(divisorOf(com1), 48);
  EXPECT_EQ(mcrOf(com3), 0x0B);
}

class PacedLines : public SerialFixture, public ::testing::WithParamInterface<pc::UartType> {};

// The door's last line leaves the UART before the release clears the FIFO and
// reprograms the divisor.
TEST_P(PacedLines, KeepTheirLastCharactersAtTheRelease) {
  attachUart(1, GetParam());
  pc::setPortOptions(1, {.pace = true});
  // A 10-bit character takes about 33 ms at 300 bit/s, so a release that did not wait would cut
  // off the last one.
  openCom(1, 300);
  sendString("Bye!\r\n");
  closePort(true);
  platform::idle();
  EXPECT_EQ(line->transmitted(), "Bye!\r\n");
}

INSTANTIATE_TEST_SUITE_P(Uarts, PacedLines, ::testing::Values(pc::UartType::uart16550A, pc::UartType::uart8250),
                         [](const auto& info) {
                           return info.param == pc::UartType::uart8250 ? std::string("Uart8250")
                                                                       : std::string("Uart16550A");
                         });

TEST_F(Release, ASecondReleaseDoesNothing) {
  attachUart(1);
  openCom(1);
  closePort(true);
  // Stands for a later user of the UART: both values differ from what the first release left, so a
  // repeated restore would show.
  platform::outPort(com1 + 4, 0x0F);
  platform::outPort(com1 + 1, 0x05);
  const uint8_t mask = masterMask();
  closePort(true);
  releasePort(false, false, true, true);
  EXPECT_EQ(mcrOf(com1), 0x0F);
  EXPECT_EQ(ierOf(com1), 0x05);
  EXPECT_EQ(masterMask(), mask);
}

}  // namespace
}  // namespace serial_test
