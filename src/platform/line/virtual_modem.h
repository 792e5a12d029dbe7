// A Hayes-style modem between the UART and a line, set up as the door expects its
// caller's modem: escape character (S2) 1, guard time (S12) one second, numeric
// result codes, no command echo. Online it passes data both ways. Three escape
// characters, with a second of silence before the first and after the last and less
// than a second between them, put it into command mode with the result "0" CR. There
// "ATH" (or "ATH0") hangs the line up, "ATO" goes back online, and any other AT
// command answers "0"; a line that is no AT command answers "4" (error). Escape
// characters that turn out not to be an escape are passed on late, but in order.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/line/line_wrapper.h"

namespace lines {

inline constexpr uint8_t modemEscapeCharacter = 0x01;
inline constexpr uint64_t modemGuardMicros = 1'000'000;

class VirtualModem final : public LineWrapper {
 public:
  explicit VirtualModem(std::shared_ptr<Line> line) : LineWrapper(std::move(line)) {}

  bool inCommandMode() const { return commandMode_; }

  size_t write(std::span<const uint8_t> bytes, uint64_t now) override;
  ReadResult read(Received& received, uint64_t now) override;
  ModemInputs modemInputs() override;
  void service(uint64_t now) override;
  void serviceWaiting(std::span<const pollfd> seen, uint64_t now) override;
  // The line's own, and the end of the guard time after held escape characters.
  uint64_t nextEventMicros() const override;

 private:
  // Decides about held escape characters once the guard time after them has passed.
  void settleEscapes(uint64_t now);
  void releaseEscapes();
  void takeCommandByte(uint8_t byte);
  void runCommand(const std::string& command);
  void reply(const char* code);

  bool commandMode_ = false;
  bool hungUp_ = false;
  int escapesHeld_ = 0;         // escape characters that may be an escape sequence
  bool anySent_ = false;
  uint64_t lastSentAt_ = 0;     // machine time of the last byte from the UART
  std::string commandLine_;
  std::deque<uint8_t> replies_;
};

}  // namespace lines
