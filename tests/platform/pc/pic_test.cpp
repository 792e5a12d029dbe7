// The 8259A pair on its own: priority, in-service blocking, end of interrupt, edges,
// masking, the status reads and initialisation.
#include "platform/pc/pic.h"
#include "support/named_cases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pc_test {
namespace {

using test_support::PrintTo;

using pc::PicPair;
using pc::PicPort;

// Written to a command port, this ends the in-service level of highest priority without naming it.
// When interrupts are nested, the innermost handler's level is therefore the one that ends.
constexpr uint8_t nonSpecificEoi = 0x20;

// Both masks have to be opened by hand, because a reset leaves the COM interrupts and the whole
// slave masked. Outside the initialisation sequence a write to the data port sets the mask, where
// a 1 bit blocks its input.
PicPair allUnmasked() {
  PicPair pics;
  pc::resetPics(pics);
  pc::picWrite(pics, false, PicPort::data, 0x00);
  pc::picWrite(pics, true, PicPort::data, 0x00);
  return pics;
}

// Ends the interrupt of a vector as a driver does: the slave first for IRQ 8-15.
void endInterrupt(PicPair& pics, uint8_t vector) {
  // IRQ 0-7 arrive on vectors 0x08-0x0F and IRQ 8-15 on 0x70-0x77. A slave interrupt is in service
  // on both chips, since it also occupies the master's IR2, so vector 0x72 needs two writes and
  // 0x0C one.
  if (vector >= 0x70) pc::picWrite(pics, true, PicPort::command, nonSpecificEoi);
  pc::picWrite(pics, false, PicPort::command, nonSpecificEoi);
}

struct PriorityCase {
  const char* name;
  // Raised in the order given, which differs from the order of service so that first come, first
  // served would fail.
  std::vector<int> raised;
  std::vector<uint8_t> vectorsInOrder;
};
class Priority : public ::testing::TestWithParam<PriorityCase> {};

TEST_P(Priority, RequestsAreServedInFullyNestedOrder) {
  PicPair pics = allUnmasked();
  for (int irq : GetParam().raised) pc::setIrqLevel(pics, irq, true);
  std::vector<uint8_t> served;
  // Everything is raised before the first acknowledge, so only priority decides the order. Each
  // interrupt must be ended inside the loop, or the first one would block the lower ones and stop
  // the loop early. Lines stay high throughout, but without a new edge they do not request again,
  // so the loop ends.
  while (auto vector = pc::acknowledgeInterrupt(pics)) {
    served.push_back(*vector);
    endInterrupt(pics, *vector);
  }
  EXPECT_EQ(served, GetParam().vectorsInOrder);
}

// In the second row IRQ 1 is first, then IRQ 10, because the slave enters through IR2, and then 3,
// 4 and 7. Within the slave the lower number wins again: 8, 12, 15.
INSTANTIATE_TEST_SUITE_P(
    Table, Priority,
    ::testing::Values(PriorityCase{"Com2BeforeCom1", {4, 3}, {0x0B, 0x0C}},
                      PriorityCase{"SlaveSitsAtIr2", {7, 4, 3, 10, 1}, {0x09, 0x72, 0x0B, 0x0C, 0x0F}},
                      PriorityCase{"WithinTheSlave", {15, 8, 12}, {0x70, 0x74, 0x77}},
                      PriorityCase{"Nothing", {}, {}}),
    test_support::caseName);

TEST(Pic, AnIrqInServiceBlocksItselfAndLowerOnesButNotHigher) {
  PicPair pics = allUnmasked();
  pc::setIrqLevel(pics, 4, true);
  EXPECT_EQ(pc::acknowledgeInterrupt(pics), 0x0C);
  pc::setIrqLevel(pics, 5, true);
  EXPECT_FALSE(pc::acknowledgeInterrupt(pics).has_value());
  pc::setIrqLevel(pics, 3, true);
  // IRQ 3 outranks the IRQ 4 still in service and nests inside it, while IRQ 5 keeps waiting.
  EXPECT_EQ(pc::acknowledgeInterrupt(pics), 0x0B);
  pc::picWrite(pics, false, PicPort::command, nonSpecificEoi);  // ends IRQ 3, the highest
  EXPECT_FALSE(pc::acknowledgeInterrupt(pics).has_value()) << "IRQ 4 still in service";
  pc::picWrite(pics, false, PicPort::command, nonSpecificEoi);
  // IRQ 5's request stayed latched while it was blocked and is delivered once both higher levels
  // have ended.
  EXPECT_EQ(pc::acknowledgeInterrupt(pics), 0x0D);
}

TEST(Pic, SpecificEoiEndsTheNamedLevelAndAnEoiWithNothingInServiceDoesNothing) {
  PicPair pics = allUnmasked();
  // Nothing is in service yet. The later steps show that this stray write left the state intact.
  pc::picWrite(pics, false, PicPort::command, nonSpecificEoi);
  pc::setIrqLevel(pics, 4, true);
  pc::setIrqLevel(pics, 3, true);
  ASSERT_EQ(pc::acknowledgeInterrupt(pics), 0x0B);
  pc::picWrite(pics, false, PicPort::command, 0x0B);  // OCW3: read ISR
  EXPECT_EQ(pc::picRead(pics, false, PicPort::command), 0x08);
  // The low three bits name the level: 0x60 with 3 gives 0x63. Bit 3 of the ISR, read as 0x08
  // above, is cleared by it.
  pc::picWrite(pics, false, PicPort::command, 0x63);  // specific EOI for IR3
  EXPECT_EQ(pc::picRead(pics, false, PicPort::command), 0x00);
  EXPECT_EQ(pc::acknowledgeInterrupt(pics), 0x0C);
}

TEST(Pic, Ocw3PicksIrrOrIsrForTheCommandPortRead) {
  PicPair pics = allUnmasked();
  pc::setIrqLevel(pics, 3, true);
  pc::setIrqLevel(pics, 4, true);
  // Selects the IRR, and the choice holds for later reads until another OCW3. Bits 3 and 4 give
  // 0x18; acknowledging IRQ 3 moves its bit to the ISR, so the IRR then reads 0x10 and the ISR
  // 0x08.
  pc::picWrite(pics, false, PicPort::command, 0x0A);
  EXPECT_EQ(pc::picRead(pics, false, PicPort::command), 0x18);
  pc::acknowledgeInterrupt(pics);
  EXPECT_EQ(pc::picRead(pics, false, PicPort::command), 0x10);
  pc::picWrite(pics, false, PicPort::command, 0x0B);
  EXPECT_EQ(pc::picRead(pics, false, PicPort::command), 0x08);
}

TEST(Pic, SlaveIrqsNeedBothEndsOfInterruptBeforeTheyAreServedAgain) {
  PicPair pics = allUnmasked();
  pc::setIrqLevel(pics, 10, true);
  ASSERT_EQ(pc::acknowledgeInterrupt(pics), 0x72);
  // The line has to fall and rise again to make a new edge, since staying high requests nothing.
  pc::setIrqLevel(pics, 10, false);
  pc::setIrqLevel(pics, 10, true);  // a second request while the first is in service
  EXPECT_FALSE(pc::acknowledgeInterrupt(pics).has_value());
  pc::picWrite(pics, true, PicPort::command, nonSpecificEoi);
  EXPECT_FALSE(pc::acknowledgeInterrupt(pics).has_value()) << "the master's IR2 is still in service";
  pc::picWrite(pics, false, PicPort::command, nonSpecificEoi);
  EXPECT_EQ(pc::acknowledgeInterrupt(pics), 0x72);
}

TEST(Pic, OnlyARisingEdgeRequests) {
  PicPair pics = allUnmasked();
  pc::setIrqLevel(pics, 4, true);
  ASSERT_EQ(pc::acknowledgeInterrupt(pics), 0x0C);
  pc::picWrite(pics, false, PicPort::command, nonSpecificEoi);
  pc::setIrqLevel(pics, 4, true);  // still high: no new edge
  EXPECT_FALSE(pc::acknowledgeInterrupt(pics).has_value());
  pc::setIrqLevel(pics, 4, false);
  pc::setIrqLevel(pics, 4, true);
  EXPECT_EQ(pc::acknowledgeInterrupt(pics), 0x0C);
}

TEST(Pic, ARequestWithdrawnBeforeAcknowledgeIsNotDelivered) {
  PicPair pics = allUnmasked();
  pc::setIrqLevel(pics, 4, true);
  pc::setIrqLevel(pics, 4, false);
  // No vector comes out at all, not even a spurious one.
  EXPECT_FALSE(pc::acknowledgeInterrupt(pics).has_value());
}

TEST(Pic, AMaskedRequestWaitsInIrrAndIsDeliveredWhenUnmasked) {
  PicPair pics;
  pc::resetPics(pics);
  EXPECT_EQ(pc::picRead(pics, false, PicPort::data) & 0x18, 0x18) << "the BIOS leaves COM IRQs masked";
  pc::setIrqLevel(pics, 4, true);
  EXPECT_FALSE(pc::interruptRequested(pics));
  // No OCW3 was written since the reset, so the command port gives the IRR by default.
  EXPECT_EQ(pc::picRead(pics, false, PicPort::command) & 0x10, 0x10);
  // Clears bit 4 alone and keeps the other mask bits as the reset left them.
  pc::picWrite(pics, false, PicPort::data, static_cast<uint8_t>(pc::picRead(pics, false, PicPort::data) & ~0x10));
  EXPECT_EQ(pc::acknowledgeInterrupt(pics), 0x0C);
  EXPECT_FALSE(pc::acknowledgeInterrupt(pics).has_value());
}

TEST(Pic, AMaskedSlaveInputDoesNotReachTheMaster) {
  PicPair pics;
  pc::resetPics(pics);  // slave all masked
  pc::setIrqLevel(pics, 10, true);
  EXPECT_FALSE(pc::interruptRequested(pics));
  // 0xFB has only bit 2 clear, which opens IRQ 10. The master's IR2 is not touched here, so the
  // reset must leave it open.
  pc::picWrite(pics, true, PicPort::data, 0xFB);
  EXPECT_EQ(pc::acknowledgeInterrupt(pics), 0x72);
}

TEST(Pic, InitialisationClearsTheMaskAndSetsTheVectorBase) {
  PicPair pics;
  pc::resetPics(pics);
  // From here the data port takes initialisation words, not masks, until ICW4 has been written.
  pc::picWrite(pics, false, PicPort::command, 0x11);  // ICW1: edge, cascade, ICW4 follows
  pc::picWrite(pics, false, PicPort::data, 0x50);     // ICW2
  pc::picWrite(pics, false, PicPort::data, 0x04);     // ICW3
  EXPECT_EQ(pc::picRead(pics, false, PicPort::data), 0x00);
  pc::picWrite(pics, false, PicPort::data, 0x01);     // ICW4
  pc::picWrite(pics, false, PicPort::data, 0xEF);     // now the mask again
  EXPECT_EQ(pc::picRead(pics, false, PicPort::data), 0xEF);
  pc::setIrqLevel(pics, 4, true);
  // The new base 0x50 plus IRQ 4. The mask 0xEF left only that input open.
  EXPECT_EQ(pc::acknowledgeInterrupt(pics), 0x54);
}

TEST(Pic, PollAcknowledgesTheWinningRequest) {
  PicPair pics = allUnmasked();
  pc::setIrqLevel(pics, 3, true);
  pc::picWrite(pics, false, PicPort::command, 0x0C);
  // Bit 7 says a request was found and the low bits give its level, 3. The read itself
  // acknowledges it, so no vector is delivered afterwards.
  EXPECT_EQ(pc::picRead(pics, false, PicPort::command), 0x83);
  EXPECT_FALSE(pc::acknowledgeInterrupt(pics).has_value()) << "IR3 is in service now";
}

TEST(Pic, RotationMovesTheLowestPriority) {
  PicPair pics = allUnmasked();
  // 0xC0 with level 3. Without the rotation IRQ 3 would win this pair.
  pc::picWrite(pics, false, PicPort::command, 0xC3);  // set priority: IR3 lowest, IR4 highest
  pc::setIrqLevel(pics, 3, true);
  pc::setIrqLevel(pics, 4, true);
  EXPECT_EQ(pc::acknowledgeInterrupt(pics), 0x0C);
}

}  // namespace
}  // namespace pc_test
