#include "platform/pc/pic.h"

namespace pc {
namespace {

uint8_t bitOf(int level) { return static_cast<uint8_t>(1u << level); }

// The input levels in priority order, highest first.
int levelAtRank(const Pic& pic, int rank) { return (pic.lowestPriority + 1 + rank) % picInputs; }

// The request the controller would present: the highest-priority unmasked one that
// no in-service level of equal or higher priority blocks. -1 for none.
int winningRequest(const Pic& pic) {
  const uint8_t requests = pic.irr & static_cast<uint8_t>(~pic.imr);
  // Asked at every platform call, and mostly nothing is requested: then nothing wins
  // whatever is in service, and the priority walk is skipped.
  if (requests == 0) return -1;
  for (int rank = 0; rank < picInputs; ++rank) {
    const int level = levelAtRank(pic, rank);
    if (pic.isr & bitOf(level)) return -1;
    if (requests & bitOf(level)) return level;
  }
  return -1;
}

int highestInService(const Pic& pic) {
  for (int rank = 0; rank < picInputs; ++rank) {
    const int level = levelAtRank(pic, rank);
    if (pic.isr & bitOf(level)) return level;
  }
  return -1;
}

void setInput(Pic& pic, int level, bool high) {
  const uint8_t bit = bitOf(level);
  if (high && !(pic.inputs & bit)) pic.irr |= bit;
  if (!high) pic.irr &= static_cast<uint8_t>(~bit);
  pic.inputs = high ? (pic.inputs | bit) : (pic.inputs & static_cast<uint8_t>(~bit));
}

// The slave's INT output drives the master's IR2.
void updateCascade(PicPair& pics) {
  setInput(pics.master, cascadeInput, winningRequest(pics.slave) >= 0);
}

void accept(Pic& pic, int level) {
  pic.irr &= static_cast<uint8_t>(~bitOf(level));
  if (!(pic.icw4 & icw4AutoEoi)) pic.isr |= bitOf(level);
}

void endOfInterrupt(Pic& pic, uint8_t value) {
  const int command = value >> 5;
  const int level = value & 7;
  int ended = -1;
  switch (command) {
    case 1:  // non-specific EOI
    case 5:  // rotate on non-specific EOI
      ended = highestInService(pic);
      break;
    case 3:  // specific EOI
    case 7:  // rotate on specific EOI
      ended = level;
      break;
    case 6:  // set priority
      pic.lowestPriority = static_cast<uint8_t>(level);
      return;
    default:  // no operation, rotate in automatic-EOI mode
      return;
  }
  if (ended < 0) return;  // nothing in service: nothing to end
  pic.isr &= static_cast<uint8_t>(~bitOf(ended));
  if (command == 5 || command == 7) pic.lowestPriority = static_cast<uint8_t>(ended);
}

void startInitialisation(Pic& pic, uint8_t icw1) {
  pic.icw1 = icw1;
  pic.imr = 0;
  pic.isr = 0;
  pic.irr = 0;
  pic.lowestPriority = 7;
  pic.readIsr = false;
  pic.pollNext = false;
  if (!(icw1 & icw1Icw4Needed)) pic.icw4 = 0;
  pic.initState = PicInitState::expectIcw2;
}

void writeData(Pic& pic, uint8_t value) {
  switch (pic.initState) {
    case PicInitState::ready:
      pic.imr = value;
      return;
    case PicInitState::expectIcw2:
      pic.vectorBase = value & icw2VectorBaseMask;
      if (!(pic.icw1 & icw1Single)) pic.initState = PicInitState::expectIcw3;
      else if (pic.icw1 & icw1Icw4Needed) pic.initState = PicInitState::expectIcw4;
      else pic.initState = PicInitState::ready;
      return;
    case PicInitState::expectIcw3:  // the cascade wiring is fixed on the PC/AT
      pic.initState = (pic.icw1 & icw1Icw4Needed) ? PicInitState::expectIcw4 : PicInitState::ready;
      return;
    case PicInitState::expectIcw4:
      pic.icw4 = value;
      pic.initState = PicInitState::ready;
      return;
  }
}

void writeCommand(Pic& pic, uint8_t value) {
  if (value & icw1Select) {
    startInitialisation(pic, value);
  } else if (value & ocw3Select) {
    if (value & ocw3Poll) pic.pollNext = true;
    if (value & ocw3ReadRegister) pic.readIsr = (value & ocw3ReadIsr) != 0;
  } else {
    endOfInterrupt(pic, value);
  }
}

// Poll: the winning level with bit 7 set, acknowledged as an INTA would; 0 for none.
uint8_t poll(Pic& pic) {
  const int level = winningRequest(pic);
  if (level < 0) return 0x00;
  accept(pic, level);
  return static_cast<uint8_t>(pollRequestPresent | level);
}

Pic biosPic(const PicWiring& wiring) {
  Pic pic;
  pic.vectorBase = wiring.vectorBase;
  pic.imr = wiring.biosMask;
  return pic;
}

}  // namespace

void resetPics(PicPair& pics) {
  pics.master = biosPic(masterPicWiring);
  pics.slave = biosPic(slavePicWiring);
}

void setIrqLevel(PicPair& pics, int irq, bool level) {
  if (irq < 0 || irq >= irqLineCount || irq == cascadeInput) return;
  if (irq < picInputs) {
    setInput(pics.master, irq, level);
  } else {
    setInput(pics.slave, irq - picInputs, level);
    updateCascade(pics);
  }
}

bool interruptRequested(const PicPair& pics) { return winningRequest(pics.master) >= 0; }

std::optional<uint8_t> acknowledgeInterrupt(PicPair& pics) {
  const int level = winningRequest(pics.master);
  if (level < 0) return std::nullopt;
  accept(pics.master, level);
  if (level != cascadeInput) return static_cast<uint8_t>(pics.master.vectorBase + level);
  const int slaveLevel = winningRequest(pics.slave);
  // NOTE: the slave lost its request between INT and INTA: it answers with its IR7
  // vector and sets no in-service bit (a spurious interrupt).
  if (slaveLevel < 0) return static_cast<uint8_t>(pics.slave.vectorBase + 7);
  accept(pics.slave, slaveLevel);
  updateCascade(pics);
  return static_cast<uint8_t>(pics.slave.vectorBase + slaveLevel);
}

uint8_t picRead(PicPair& pics, bool slave, PicPort port) {
  Pic& pic = slave ? pics.slave : pics.master;
  if (port == PicPort::data) return pic.imr;
  if (pic.pollNext) {
    pic.pollNext = false;
    const uint8_t value = poll(pic);
    if (slave) updateCascade(pics);
    return value;
  }
  return pic.readIsr ? pic.isr : pic.irr;
}

void picWrite(PicPair& pics, bool slave, PicPort port, uint8_t value) {
  Pic& pic = slave ? pics.slave : pics.master;
  if (port == PicPort::data) writeData(pic, value);
  else writeCommand(pic, value);
  updateCascade(pics);
}

}  // namespace pc
