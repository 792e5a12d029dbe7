// What a COM port is wired to: the far side of a UART. One narrow contract for every
// kind of line (a socket, a terminal device, stdio, the scripted line of the tests):
// bytes out with backpressure, bytes in with their error marks, the frame format,
// the modem lines, break. The UART model pulls from the line when the machine
// services it, so a line never calls into the UART. Time comes in with the calls that
// depend on it (`now`, machine microseconds), as it comes into the UART: a line asks
// no clock. Internal to the platform.
#pragma once

#include <poll.h>

#include <cstdint>
#include <span>
#include <vector>

namespace lines {

enum class Parity : uint8_t { none, odd, even, mark, space };
enum class StopBits : uint8_t { one, oneAndHalf, two };

// How the UART frames characters; given to the line only when the program writes the
// line control register with DLAB clear, never the intermediate settings.
struct FrameFormat {
  uint32_t bitsPerSecond = 9600;
  uint8_t dataBits = 8;  // 5..8
  Parity parity = Parity::none;
  StopBits stopBits = StopBits::one;
  bool operator==(const FrameFormat&) const = default;
};

// What arrived with a received character. A break arrives as a character of its own
// (normally 0x00) marked `breakCondition`.
inline constexpr uint8_t receivedParityError = 0x01;
inline constexpr uint8_t receivedFramingError = 0x02;
inline constexpr uint8_t receivedBreak = 0x04;
// One or more characters were lost on the far side before this one.
inline constexpr uint8_t receivedAfterOverrun = 0x08;

struct Received {
  uint8_t byte = 0;
  uint8_t marks = 0;  // received* bits above
};

enum class ReadResult : uint8_t {
  good,    // `received` holds the next character
  empty,   // nothing now; ask again later
  closed,  // the far side has gone (carrier lost for good)
};

// The modem inputs of the UART, as the far side drives them (true = asserted).
struct ModemInputs {
  bool dcd = false;
  bool cts = false;
  bool dsr = false;
  bool ri = false;
  bool operator==(const ModemInputs&) const = default;
};

// The modem outputs of the UART as they reach the line (true = asserted).
struct ModemOutputs {
  bool dtr = false;
  bool rts = false;
  bool operator==(const ModemOutputs&) const = default;
};

// A line with no timed work to come.
inline constexpr uint64_t noLineEvent = UINT64_MAX;

class Line {
 public:
  virtual ~Line() = default;

  // Takes what it can of `bytes` and returns how many; the UART keeps the rest and
  // offers it again when serviced (THR stays full meanwhile).
  virtual size_t write(std::span<const uint8_t> bytes, uint64_t now) = 0;
  // The next received character, if there is one now.
  virtual ReadResult read(Received& received, uint64_t now) = 0;

  virtual void setFrameFormat(const FrameFormat& format) = 0;
  // Asked at every step of the machine (every platform call): must be cheap (no
  // system call); a line that has to ask the host refreshes what it reports in its
  // service.
  virtual ModemInputs modemInputs() = 0;
  virtual void setModemOutputs(const ModemOutputs& outputs, uint64_t now) = 0;
  // Holds the line in the spacing state while `on` (LCR bit 6).
  virtual void setBreak(bool on) = 0;

  // System work, all of it now: pushes out gathered output, takes in what the host
  // has. Called from the machine's service step only, never from port I/O.
  virtual void service(uint64_t /*now*/) {}
  // The descriptor a wait may sleep on for input, or -1.
  virtual int pollDescriptor() const { return -1; }
  // The program ends: the line lets go of what it holds. A connection someone handed
  // over (an inherited socket, standard input and output) stays theirs, open.
  virtual void close() {}
  // The program hangs up (DTR held off, a modem's ATH): the connection ends, for
  // whoever else holds it too, and carrier drops for good.
  virtual void hangUp() { close(); }
  // The caller's terminal takes UTF-8 (a character-set line is in the chain).
  virtual bool speaksUtf8() const { return false; }

  // ---- waits
  // A waiting program sleeps until one of these descriptors shows one of its events or
  // until the line's next timed event: each descriptor with the events that would give
  // the line work (input while it takes input, room while the host refuses output).
  virtual void addWaitDescriptors(std::vector<pollfd>& descriptors) const {
    if (const int fd = pollDescriptor(); fd >= 0) descriptors.push_back(pollfd{fd, POLLIN, 0});
  }
  // The system work of a wait: `seen` holds what the wait's poll saw on the descriptors
  // addWaitDescriptors gave, in that order (empty when no poll has looked, as before a
  // sleep). A line that can reads only what the poll showed is there, and sends
  // gathered output and does timed work when they are due. By default: all of it.
  virtual void serviceWaiting(std::span<const pollfd> /*seen*/, uint64_t now) { service(now); }
  // The machine time of the line's next timed work (gathered output due to leave, a
  // debounce, a guard time), at or before which serviceWaiting must run; noLineEvent
  // for none. Asked at every platform call: must be cheap.
  virtual uint64_t nextEventMicros() const { return noLineEvent; }
};

}  // namespace lines
