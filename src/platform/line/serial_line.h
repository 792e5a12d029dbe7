// A line on a terminal device of the host (a serial port, or a pseudo-terminal in
// the tests), through termios. The frame format the program sets reaches the device
// when it writes LCR with DLAB clear; DTR and RTS go out through TIOCMBIS/TIOCMBIC,
// break through TIOCSBRK/TIOCCBRK, and DCD/CTS/DSR/RI come from TIOCMGET, read at
// each service step. Received errors come marked by PARMRK and are decoded here.
// A device without modem lines (a pty) has carrier while its other end is open, CTS
// and DSR on.
// A waiting program learns of a modem-line change without asking: a ModemWatch wakes
// its sleep (TIOCMIWAIT). A device with modem lines that cannot be watched so has
// them asked once a BIOS tick while the program waits; one without modem lines needs
// neither, its hang-up shows on its descriptor.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/line/line.h"
#include "platform/line/modem_watch.h"

struct termios;

namespace lines {

// Splits what a PARMRK device delivers back into characters: FF FF is a data 0xFF,
// FF 00 00 a break, FF 00 x the character x received with a parity or framing error
// (`parityEnabled` tells which the device meant). It keeps an incomplete mark between
// calls.
class ParmrkDecoder {
 public:
  void decode(uint8_t byte, bool parityEnabled, std::deque<Received>& out);

 private:
  int marked_ = 0;  // 0: plain, 1: after FF, 2: after FF 00
};

// Fills in the termios fields the frame format decides (speed, CSIZE, parity incl.
// mark/space through CMSPAR, CSTOPB) and raw mode with PARMRK. Exposed for tests.
void applyFrameFormat(const FrameFormat& format, termios& modes);

class SerialLine final : public Line {
 public:
  // Takes over `fd` (opened read-write, non-blocking) and puts it into raw mode.
  explicit SerialLine(int fd);
  ~SerialLine() override;
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  bool hasModemLines() const { return modemLines_; }

  size_t write(std::span<const uint8_t> bytes, uint64_t now) override;
  ReadResult read(Received& received, uint64_t now) override;
  void setFrameFormat(const FrameFormat& format) override;
  ModemInputs modemInputs() override { return inputs_; }
  void setModemOutputs(const ModemOutputs& outputs, uint64_t now) override;
  void setBreak(bool on) override;
  void service(uint64_t now) override;
  int pollDescriptor() const override { return gone_ ? -1 : fd_; }
  void close() override;
  void addWaitDescriptors(std::vector<pollfd>& descriptors) const override;
  void serviceWaiting(std::span<const pollfd> seen, uint64_t now) override;
  uint64_t nextEventMicros() const override;
  // True while a thread watches the modem lines for the waits (TIOCMIWAIT works).
  bool watchesModemLines() const { return watch_ != nullptr && watch_->watching(); }

 private:
  void flushOutput();
  void takeInput();
  void readModemLines(uint64_t now);

  int fd_;
  bool open_ = true;
  bool gone_ = false;        // the device failed or the pty's other end closed
  bool modemLines_ = false;  // TIOCMGET works
  bool parity_ = false;
  bool outputBlocked_ = false;  // the device refused the last write: wait for room
  ModemInputs inputs_;
  std::deque<Received> input_;
  std::string output_;
  ParmrkDecoder decoder_;
  std::unique_ptr<ModemWatch> watch_;  // with modem lines only
  uint64_t modemLinesAskedAt_ = 0;     // machine time, for the tick of an unwatched device
};

}  // namespace lines
