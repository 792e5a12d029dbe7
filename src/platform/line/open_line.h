// Opening the line the host configured for a COM port, once the door opens the port
// (the driver's open raises DTR). A tcp-listen line listens then and waits for its
// one caller; a WebSocket line reads the caller's opening request first, up to
// handshakeWaitMicros: an upgrade makes the call, while a plain GET gets the terminal
// page and a bad request its HTTP error, and a tcp-listen line then listens on for
// the caller (another line has no other caller: the opening fails); a telnet line that asks its client's terminal type waits up to a
// second for the answer, so that the door's very first byte goes out in the
// caller's character set. The waiting is not done here: LineOpening says what it
// waits on and until when, and the platform sleeps on its host meanwhile, taking
// the end signals as at any other wait. Internal to the platform.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/line/line.h"
#include "platform/line/line_config.h"
#include "platform/line/telnet_codec.h"

namespace lines {

// How long a telnet client may take to say its terminal type (machine time).
inline constexpr uint64_t terminalTypeWaitMicros = 1'000'000;

// What can be checked before the door starts without touching the line: a
// descriptor that is not open, a device that is not there, a host name that does
// not resolve. An empty text, or one line starting with `name` (the variable).
std::string checkLine(const LineConfig& wanted, const std::string& name);

class LineOpening {
 public:
  // `name` is the variable's name (QUANDREL_COM1), for the messages.
  LineOpening(const LineConfig& wanted, std::string name);
  ~LineOpening();
  LineOpening(const LineOpening&) = delete;
  LineOpening& operator=(const LineOpening&) = delete;

  // Does what needs no waiting (`now`: machine time); then done(), or a wait is due.
  void start(uint64_t now);
  // After a wait: takes a caller who came, reads the client's answers.
  void step(uint64_t now);
  bool done() const { return stage_ == Stage::done; }

  // What the next wait sleeps on (-1: nothing) and its deadline (machine time).
  int waitDescriptor() const;
  uint64_t waitDeadline() const;
  // Once done: the line, or nullptr and error() says why in one line.
  std::shared_ptr<Line> line() const { return line_; }
  const std::string& error() const { return error_; }
  // For the host's log while a caller is awaited ("COM1 waiting for a caller on
  // 127.0.0.1:2323"); empty otherwise.
  std::string waitingNotice() const;
  // What the opening did that the host's log should tell (a page sent, a request
  // refused), once; empty when nothing.
  std::string takeNotice();

 private:
  enum class Stage : uint8_t { notStarted, listening, upgrading, askingTerminalType, done };

  void listen();
  void acceptCaller(uint64_t now);
  void beginStream(int inputFd, int outputFd, bool closeOnEnd, uint64_t now);
  // A WebSocket line: reads the request on these descriptors first.
  void beginUpgrade(int inputFd, int outputFd, bool closeOnEnd, uint64_t now);
  void readRequest(uint64_t now);
  // Sends a page or a refusal, lets go of the caller, and listens on if it can.
  void answerAndDrop(const std::string& response, std::string notice);
  void finish(std::shared_ptr<Line> line, bool onASocket);
  void fail(std::string error);

  LineConfig wanted_;
  std::string name_;
  Stage stage_ = Stage::notStarted;
  int listener_ = -1;
  // While a telnet client is asked for its terminal type: its line (the stream, or the
  // WebSocket the telnet runs in) and what the client said so far.
  std::shared_ptr<Line> asked_;
  std::function<TerminalTypeAnswer()> askedAnswer_;
  bool streamOnASocket_ = false;
  uint64_t askedUntil_ = 0;
  struct Upgrade {
    int inputFd = -1;
    int outputFd = -1;
    bool closeOnEnd = true;
    std::string request;
    uint64_t until = 0;  // the request must have come by then
  };
  Upgrade upgrade_;
  std::string notice_;
  std::shared_ptr<Line> line_;
  std::string error_;
};

}  // namespace lines
