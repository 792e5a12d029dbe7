#include "platform/line/virtual_modem.h"

#include <algorithm>
#include <cctype>

namespace lines {

size_t VirtualModem::write(std::span<const uint8_t> bytes, uint64_t now) {
  if (!passOn(now)) return 0;
  size_t taken = 0;
  for (uint8_t byte : bytes) {
    settleEscapes(now);
    const bool quietBefore = !anySent_ || now - lastSentAt_ >= modemGuardMicros;
    anySent_ = true;
    lastSentAt_ = now;
    ++taken;
    if (commandMode_) {
      takeCommandByte(byte);
      continue;
    }
    // The first escape needs the guard time of silence before it, the next ones
    // follow within it; a fourth, or any other byte, shows it was data after all.
    if (byte == modemEscapeCharacter && escapesHeld_ < 3 && (escapesHeld_ > 0 || quietBefore)) {
      ++escapesHeld_;
      continue;
    }
    releaseEscapes();
    toLine_.push_back(static_cast<char>(byte));
    if (!passOn(now)) break;
  }
  return taken;
}

void VirtualModem::settleEscapes(uint64_t now) {
  if (escapesHeld_ == 0 || now - lastSentAt_ < modemGuardMicros) return;
  // A guard time of silence has followed the held escapes: three are the escape,
  // fewer were data.
  if (escapesHeld_ == 3) {
    escapesHeld_ = 0;
    commandMode_ = true;
    commandLine_.clear();
    reply("0");
    return;
  }
  releaseEscapes();
}

void VirtualModem::releaseEscapes() {
  toLine_.append(static_cast<size_t>(escapesHeld_), static_cast<char>(modemEscapeCharacter));
  escapesHeld_ = 0;
}

void VirtualModem::service(uint64_t now) {
  settleEscapes(now);
  LineWrapper::service(now);
}

void VirtualModem::serviceWaiting(std::span<const pollfd> seen, uint64_t now) {
  settleEscapes(now);
  LineWrapper::serviceWaiting(seen, now);
}

uint64_t VirtualModem::nextEventMicros() const {
  const uint64_t guardEnds = escapesHeld_ > 0 ? lastSentAt_ + modemGuardMicros : noLineEvent;
  return std::min(guardEnds, line_->nextEventMicros());
}

void VirtualModem::takeCommandByte(uint8_t byte) {
  if (byte == '\n') return;
  if (byte != '\r') {
    if (commandLine_.size() < 64) commandLine_.push_back(static_cast<char>(std::toupper(byte)));
    return;
  }
  const std::string command = commandLine_;
  commandLine_.clear();
  if (!command.empty()) runCommand(command);
}

void VirtualModem::runCommand(const std::string& command) {
  if (!command.starts_with("AT")) {
    reply("4");
    return;
  }
  const std::string_view rest = std::string_view(command).substr(2);
  if (rest == "H" || rest == "H0") {
    line_->hangUp();
    hungUp_ = true;
    reply("0");
    return;
  }
  if (rest == "O" || rest == "O0") {
    // Online again; a hung-up line has nothing to go back to.
    if (hungUp_) {
      reply("3");  // NO CARRIER
      return;
    }
    commandMode_ = false;
  }
  reply("0");
}

void VirtualModem::reply(const char* code) {
  for (const char* c = code; *c != '\0'; ++c) replies_.push_back(static_cast<uint8_t>(*c));
  replies_.push_back('\r');
}

ReadResult VirtualModem::read(Received& received, uint64_t now) {
  if (!replies_.empty()) {
    received = Received{.byte = replies_.front(), .marks = 0};
    replies_.pop_front();
    return ReadResult::good;
  }
  // In command mode what the caller sends waits in the line.
  if (commandMode_ && !hungUp_) return ReadResult::empty;
  return line_->read(received, now);
}

ModemInputs VirtualModem::modemInputs() {
  ModemInputs inputs = line_->modemInputs();
  if (commandMode_) inputs.cts = true;  // the modem itself takes the commands
  if (hungUp_) inputs.dcd = false;
  return inputs;
}

}  // namespace lines
