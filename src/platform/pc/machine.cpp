// The emulated PC: the port bus with its PICs and COM ports, interrupt delivery
// between platform calls, and the service step that wires the UARTs to their lines.
//
// Delivery: at the start of every platform call, while the interrupt flag is set and
// the PICs present a request, the CPU acknowledges it, clears the flag, runs the
// vector's handler and sets the flag again, as INTA, the interrupt entry and IRET do.
// A handler's own platform calls find the flag clear, so nothing nests unless the
// handler re-enables interrupts itself.
#include "platform/pc/machine.h"

#include <algorithm>
#include <array>

#include "platform/line/open_line.h"
#include "platform/pc/bus.h"
#include "platform/pc/machine_config.h"
#include "platform/pc/machine_wiring.h"
#include "platform/pc/pic.h"
#include "platform/pc/uart.h"
#include "platform/pc/vectors.h"

namespace pc {
namespace {

struct Machine {
  PicPair pics;
  std::array<Uart, comPortCount> uarts;
  std::array<uint8_t, comPortCount> irqs{};  // the IRQ line each port's adapter drives
  // Bit n: IRQ n is or was a port's line since reset, so updateIrqLines drives it (a
  // port wired away leaves its old line low).
  uint16_t portIrqLines = 0;
  // The levels updateIrqLines gave the controllers last, so that it gives only changes;
  // unknown after a reset or a rewiring.
  uint16_t irqLevels = 0;
  bool irqLevelsKnown = false;
  // No UART has changed since updateIrqLines last computed their outputs: every
  // access to a UART's state outside the machine's own steps clears it.
  bool irqOutputsCurrent = false;
  MachineConfig config;
  uint64_t now = 0;  // the time of the last step, for the set-up calls
  uint64_t handlersRun = 0;
  // Where each port's descriptors begin and end in the last addWaitDescriptors.
  struct DescriptorRange {
    size_t begin = 0;
    size_t end = 0;
  };
  std::array<DescriptorRange, comPortCount> waitDescriptors{};
  // Wired ports whose DTR has not come on yet, and those whose DTR just did.
  std::array<bool, comPortCount> awaitingDtr{};
  std::array<bool, comPortCount> lineRequested{};
};

Machine machine;

bool validCom(int com) { return com >= 1 && com <= comPortCount; }

// The bus hands devices no time: a port access sets the machine's time first.
uint8_t readUartPort(int unit, uint16_t offset) {
  return uartRead(machine.uarts[unit], static_cast<UartRegister>(offset), machine.now);
}

void writeUartPort(int unit, uint16_t offset, uint8_t value) {
  uartWrite(machine.uarts[unit], static_cast<UartRegister>(offset), value, machine.now);
}

uint8_t readPicPort(int unit, uint16_t offset) {
  return picRead(machine.pics, unit == 1, static_cast<PicPort>(offset));
}

void writePicPort(int unit, uint16_t offset, uint8_t value) {
  picWrite(machine.pics, unit == 1, static_cast<PicPort>(offset), value);
}

// The interrupt entry and IRET around a handler: the flag is clear while it runs and
// comes back however the handler is left (endProgram included).
void runHandler(uint8_t vector) {
  struct ReturnFromInterrupt {
    ~ReturnFromInterrupt() { setCpuInterruptFlag(true); }
  } iret;
  setCpuInterruptFlag(false);
  ++machine.handlersRun;
  platform::InterruptHandler handler = vectorHandler(vector);
  if (handler != nullptr) handler();
}

bool attached(const Uart& uart) { return uart.type != UartType::none && uart.line != nullptr; }

// The driver's open raises DTR: that is when a wired port wants its line.
void noteLineRequests() {
  for (int i = 0; i < comPortCount; ++i) {
    if (!machine.awaitingDtr[i] || !machine.uarts[i].appliedOutputs.dtr) continue;
    machine.awaitingDtr[i] = false;
    machine.lineRequested[i] = true;
  }
}

}  // namespace

void mapComPorts() {
  clearBus();
  mapDevice({.base = masterPicWiring.portBase, .size = picPortCount, .unit = 0, .read = readPicPort,
             .write = writePicPort});
  mapDevice({.base = slavePicWiring.portBase, .size = picPortCount, .unit = 1, .read = readPicPort,
             .write = writePicPort});
  for (int i = 0; i < comPortCount; ++i) {
    if (machine.uarts[i].type == UartType::none) continue;
    mapDevice({.base = comPortFacts[i].base, .size = uartPortCount, .unit = i,
               .read = readUartPort, .write = writeUartPort});
  }
}

// Each COM IRQ line is the OR of the UARTs on it whose OUT2 passes their INTR.
// NOTE: this is the lenient model. On a real ISA bus an enabled but idle adapter
// holds a shared line low and the two fight; drivers avoid it by clearing OUT2 of
// the other port, and here that simply takes the idle port off the line.
void updateIrqLines() {
  uint16_t high = 0;
  for (int i = 0; i < comPortCount; ++i) {
    const Uart& uart = machine.uarts[i];
    if (uart.type == UartType::none || !uartOut2Set(uart) || !uartIrqOutput(uart)) continue;
    high = static_cast<uint16_t>(high | 1u << machine.irqs[i]);
  }
  machine.irqOutputsCurrent = true;
  // Called after every port access and step: the lines rarely change between two.
  if (machine.irqLevelsKnown && high == machine.irqLevels) return;
  machine.irqLevels = high;
  machine.irqLevelsKnown = true;
  for (int irq = 0; irq < irqLineCount; ++irq) {
    if (machine.portIrqLines & (1u << irq)) setIrqLevel(machine.pics, irq, (high & (1u << irq)) != 0);
  }
}

Uart* comUart(int com) {
  machine.irqOutputsCurrent = false;  // the caller may change the UART
  return validCom(com) ? &machine.uarts[com - 1] : nullptr;
}

uint64_t machineTime() { return machine.now; }

void wireComIrq(int com, uint8_t irq) {
  machine.irqs[com - 1] = irq;
  machine.portIrqLines = static_cast<uint16_t>(machine.portIrqLines | 1u << irq);
  machine.irqLevelsKnown = false;
  machine.irqOutputsCurrent = false;
}

std::string configureFromEnvironment() { return readMachineConfig(machine.config); }

void resetMachine(uint64_t now) {
  machine.now = now;
  resetPics(machine.pics);
  resetVectors();
  machine.portIrqLines = 0;
  machine.irqLevelsKnown = false;
  machine.awaitingDtr = {};
  machine.lineRequested = {};
  for (int i = 0; i < comPortCount; ++i) {
    wireComIrq(i + 1, comPortFacts[i].irq);
    machine.uarts[i] = Uart{};
    machine.uarts[i].options = machine.config.ports[i].options;
    resetUart(machine.uarts[i], machine.config.ports[i].type, now);
  }
  mapComPorts();
  updateIrqLines();
}

void deliverInterrupts() {
  while (cpuInterruptFlag()) {
    const std::optional<uint8_t> vector = acknowledgeInterrupt(machine.pics);
    if (!vector) return;
    runHandler(*vector);
  }
}

uint64_t handlersRun() { return machine.handlersRun; }

bool interruptPending() { return interruptRequested(machine.pics); }

uint8_t readPort(uint16_t port, uint64_t now) {
  machine.now = now;
  const uint8_t value = busRead(port);
  updateIrqLines();
  return value;
}

void writePort(uint16_t port, uint8_t value, uint64_t now) {
  machine.now = now;
  busWrite(port, value);
  updateIrqLines();
  noteLineRequests();
}

// Every platform call steps the machine, several times for each character the door
// writes, and mostly nothing has moved since the last step: the IRQ lines are worked
// out again only when a UART may have changed in this step or since the last time.
void stepMachine(uint64_t now) {
  machine.now = now;
  bool changed = false;
  for (Uart& uart : machine.uarts) {
    if (uart.type == UartType::none) continue;
    if (!uartAtRest(uart)) {
      advanceUart(uart, now);
      changed = true;
    }
    // Without a line the inputs change only with MCR (loopback), which follows them.
    if (uart.line == nullptr) continue;
    if (uart.line->nextEventMicros() <= now) {
      uart.line->serviceWaiting({}, now);
      changed = true;
    }
    const uint8_t msrBefore = uart.msr;
    followLineInputs(uart);
    changed = changed || uart.msr != msrBefore;
  }
  if (changed || !machine.irqOutputsCurrent || !machine.irqLevelsKnown) updateIrqLines();
}

// Each port in the same order: what its transmitter has due goes onto the line first,
// so that the line's system work sends it in the same write.
void serviceLines(uint64_t now) {
  machine.now = now;
  for (Uart& uart : machine.uarts) {
    if (uart.type == UartType::none) continue;
    advanceUart(uart, now);
    if (uart.line != nullptr) uart.line->service(now);
    takeFromLine(uart, now);
  }
  updateIrqLines();
}

void addWaitDescriptors(std::vector<pollfd>& descriptors) {
  for (int i = 0; i < comPortCount; ++i) {
    Machine::DescriptorRange& range = machine.waitDescriptors[i];
    range.begin = descriptors.size();
    if (attached(machine.uarts[i])) machine.uarts[i].line->addWaitDescriptors(descriptors);
    range.end = descriptors.size();
  }
}

void serviceWaitingLines(std::span<const pollfd> seen, uint64_t now) {
  machine.now = now;
  for (int i = 0; i < comPortCount; ++i) {
    Uart& uart = machine.uarts[i];
    if (uart.type == UartType::none) continue;
    advanceUart(uart, now);
    if (uart.line != nullptr) {
      const Machine::DescriptorRange& range = machine.waitDescriptors[i];
      const bool covered = range.end <= seen.size();
      uart.line->serviceWaiting(covered ? seen.subspan(range.begin, range.end - range.begin) : seen.first(0), now);
    }
    takeFromLine(uart, now);
  }
  updateIrqLines();
}

uint64_t nextEventMicros() {
  uint64_t next = noTimedEvent;
  for (const Uart& uart : machine.uarts) {
    if (uart.type == UartType::none) continue;
    next = std::min(next, nextUartEvent(uart));
    if (uart.line != nullptr) next = std::min(next, uart.line->nextEventMicros());
  }
  return next;
}

void shutdownMachine(uint64_t now) {
  machine.now = now;
  for (Uart& uart : machine.uarts) {
    if (uart.line == nullptr) continue;
    uart.line->service(now);  // what the program wrote last still goes out
    uart.line->close();
  }
}

std::string checkConfiguredLines() {
  for (int i = 0; i < comPortCount; ++i) {
    const lines::LineConfig& wanted = machine.config.ports[i].line;
    if (wanted.kind == lines::LineKind::none) continue;
    if (std::string error = lines::checkLine(wanted, "QUANDREL_COM" + std::to_string(i + 1)); !error.empty()) {
      return error;
    }
  }
  return {};
}

void wireConfiguredLines() {
  for (int i = 0; i < comPortCount; ++i) {
    machine.awaitingDtr[i] = machine.uarts[i].type != UartType::none;
    machine.lineRequested[i] = false;
  }
}

int takeLineRequest() {
  for (int i = 0; i < comPortCount; ++i) {
    if (!machine.lineRequested[i]) continue;
    machine.lineRequested[i] = false;
    return i + 1;
  }
  return 0;
}

const lines::LineConfig& configuredLine(int com) {
  static const lines::LineConfig nothing;
  return validCom(com) ? machine.config.ports[com - 1].line : nothing;
}

bool portOpenOnALine() {
  for (const Uart& uart : machine.uarts) {
    if (uart.type != UartType::none && uart.line != nullptr && uart.appliedOutputs.dtr) return true;
  }
  return false;
}

bool lineSpeaksUtf8(int com) {
  if (com < 1 || com > comPortCount) return false;
  const Uart& uart = machine.uarts[static_cast<size_t>(com - 1)];
  return uart.line != nullptr && uart.line->speaksUtf8();
}

bool standardIoIsALine() {
  for (const PortConfig& port : machine.config.ports) {
    if (port.line.kind == lines::LineKind::stdio) return true;
  }
  return false;
}

void attachLine(int com, std::shared_ptr<lines::Line> line) {
  Uart* uart = comUart(com);
  if (uart == nullptr) return;
  // A line attached by hand takes the place of the configured one.
  machine.awaitingDtr[com - 1] = false;
  attachUartLine(*uart, std::move(line), machineTime());
  updateIrqLines();
}

}  // namespace pc
