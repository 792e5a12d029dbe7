// The real door serving a caller: a telnet caller over loopback TCP (it listens on
// the port of QUANDREL_COM1 and says so on stderr), and a caller on its standard
// input and output. Each plays one question and quits.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>

#include "e2e/door_process.h"
#include "support/door_run.h"
#include "support/door_texts.h"
#include "support/loopback.h"
#include "support/named_cases.h"
#include "support/program_run.h"
#include "support/telnet_bytes.h"
#include "support/temp_dir.h"
#include "support/timed_reads.h"

namespace {

using door_e2e::DoorOptions;
using door_e2e::DoorProcess;
using test_support::PrintTo;
using test_support::readToEnd;
using test_support::readUntil;
using test_support::readUntilText;

// The door serving COM1 on `comSetting`; `input` and `output` become its standard
// input and output (-1: /dev/null, and the local screen is off then).
DoorOptions doorOn(const std::filesystem::path& directory, const std::string& comSetting, int input = -1,
                   int output = -1) {
  DoorOptions options;
  options.directory = directory;
  options.input = input;
  options.output = output;
  options.settings["QUANDREL_COM1"] = comSetting;
  // With standard output the caller's, the screen must keep off it by itself.
  if (output < 0) options.settings["QUANDREL_SCREEN"] = "none";
  return options;
}

bool endsWithAnswerPrompts(const std::string& got, size_t count) {
  return door_test::countOf(got, door_texts::answerPrompt) >= count;
}

// Reads onto `got` until it holds `text`; whether it does.
bool readOnto(int fd, std::string& got, const std::string& text) {
  got += readUntil(fd, [&](const std::string& more) { return (got + more).find(text) != std::string::npos; });
  return got.find(text) != std::string::npos;
}

// Reads onto `got` until `count` answer prompts have come; whether they have.
bool readToAnswerPrompt(int fd, std::string& got, size_t count) {
  got += readUntil(fd, [&](const std::string& more) { return endsWithAnswerPrompts(got + more, count); });
  return endsWithAnswerPrompts(got, count);
}

// A telnet caller declines colour and waits for the first question; all that came is
// added to `got`. A fatal failure where either does not come.
void toTheFirstQuestion(int caller, std::string& got) {
  ASSERT_TRUE(readOnto(caller, got, "[y/n]")) << got;
  EXPECT_EQ(send(caller, "n", 1, MSG_NOSIGNAL), 1);
  ASSERT_TRUE(readToAnswerPrompt(caller, got, 1)) << got;
}

// The caller's side of a run: no colour, answer 1, then quit; everything that
// arrived, to the end of the call.
std::string playOneQuestion(int input, int output) {
  // The whole question: its last space may come in a write of its own.
  std::string got = readUntilText(input, door_texts::colourQuestion);
  EXPECT_NE(got.find(door_texts::colourQuestion), std::string::npos) << got;
  EXPECT_EQ(write(output, "n", 1), 1);
  EXPECT_TRUE(readToAnswerPrompt(input, got, 1)) << got;
  EXPECT_EQ(write(output, "1", 1), 1);
  // Each wait of the door drops keys typed ahead: the next key waits for its prompt.
  EXPECT_TRUE(readToAnswerPrompt(input, got, 2)) << got;
  EXPECT_EQ(write(output, "q", 1), 1);
  bool closed = false;
  got += readToEnd(input, &closed);
  EXPECT_TRUE(closed) << "the door ends the call";
  EXPECT_NE(got.find(door_texts::thanks), std::string::npos) << got;
  EXPECT_EQ(got.find("\x1b["), std::string::npos) << "no colour was asked for, and no screen is drawn here";
  return got;
}

// A directory of its own with the bundled questions and a remote caller's drop file,
// for a door that the test starts.
class DoorCaller : public ::testing::Test {
 protected:
  void SetUp() override { door_e2e::prepareDirectory(directory.path()); }

  // Starts the door listening for a telnet caller on a free loopback port, checks
  // that it says so, and connects `caller`; a fatal failure when it cannot.
  void callOverTelnet(const std::string& moreOptions = "") {
    const uint16_t port = test_support::freePort();
    const std::string address = "127.0.0.1:" + std::to_string(port);
    door.emplace(doorOn(directory.path(), "tcp-listen:" + address + ",telnet" + moreOptions));
    ASSERT_TRUE(door->started());
    const std::string waiting = "quandrel: COM1 waiting for a caller on " + address + "\n";
    EXPECT_EQ(door->errorsUntil([&](const std::string& got) { return got.size() >= waiting.size(); }), waiting);
    caller = test_support::connectTo(port);
    ASSERT_GE(caller, 0);
  }

  TempDir directory;
  std::optional<DoorProcess> door;
  int caller = -1;  // the telnet caller's socket
};

TEST_F(DoorCaller, ATelnetCallerOverLoopback) {
  ASSERT_NO_FATAL_FAILURE(callOverTelnet());
  const std::string got = playOneQuestion(caller, caller);
  EXPECT_EQ(got.rfind(telnet_bytes::willEcho, 0), 0u) << "the door offers to echo first";
  close(caller);
  EXPECT_EQ(door->waitForExit(), 0);
}

TEST_F(DoorCaller, ACallerWhoDropsTheConnectionEndsTheRunNormally) {
  ASSERT_NO_FATAL_FAILURE(callOverTelnet());
  std::string got;
  ASSERT_NO_FATAL_FAILURE(toTheFirstQuestion(caller, got));
  close(caller);  // carrier lost while the first question waits for its answer
  EXPECT_EQ(door->waitForExit(), 0);
}

TEST_F(DoorCaller, ACallerOnStandardInputAndOutput) {
  test_support::StdioCaller pipes;
  ASSERT_TRUE(pipes.made());
  door.emplace(doorOn(directory.path(), "stdio", pipes.programInput(), pipes.programOutput()));
  ASSERT_TRUE(door->started());
  pipes.handOver();
  const std::string got = playOneQuestion(pipes.fromProgram(), pipes.toProgram());
  EXPECT_EQ(got.find("\xff"), std::string::npos) << "no telnet without the option";
  pipes.hangUp();
  EXPECT_EQ(door->waitForExit(), 0);
}

// ---- the caller's character set

// The telnet client's side of the terminal-type question (RFC 1091): it agrees to
// tell, and names `terminalType` when asked. What came before the question's end.
std::string answerTerminalType(int caller, const std::string& terminalType) {
  using namespace telnet_bytes;
  std::string got = readUntilText(caller, doTerminalType);
  EXPECT_NE(got.find(doTerminalType), std::string::npos) << "the door asks";
  EXPECT_EQ(send(caller, willTerminalType.data(), willTerminalType.size(), MSG_NOSIGNAL), 3);
  EXPECT_TRUE(readOnto(caller, got, sendTerminalType));
  const std::string is = terminalTypeIs(terminalType);
  EXPECT_EQ(send(caller, is.data(), is.size(), MSG_NOSIGNAL), static_cast<ssize_t>(is.size()));
  return got;
}

struct TerminalCase {
  const char* name;
  const char* terminalType;
  std::string boxTop;    // how the title box's ╔═ arrives
  std::string notThere;  // the other form, which must not
};

class CallerTerminal : public DoorCaller, public ::testing::WithParamInterface<TerminalCase> {};

TEST_P(CallerTerminal, GetsTheBoxesInItsCharacterSet) {
  const TerminalCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(callOverTelnet());
  std::string got = answerTerminalType(caller, c.terminalType);
  readOnto(caller, got, "[y/n]");
  EXPECT_NE(got.find(c.boxTop), std::string::npos) << got;
  EXPECT_EQ(got.find(c.notThere), std::string::npos);
  close(caller);
  EXPECT_EQ(door->waitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, CallerTerminal,
                         ::testing::Values(TerminalCase{"Xterm", "xterm-256color", "\xe2\x95\x94\xe2\x95\x90",
                                                        "\xc9\xcd"},
                                           TerminalCase{"AnsiBbs", "ansi-bbs", "\xc9\xcd", "\xe2\x95\x94"}),
                         test_support::caseName);

TEST_F(DoorCaller, AUtf8CallersKeysAreTakenAsCp437) {
  ASSERT_NO_FATAL_FAILURE(callOverTelnet());
  std::string got = answerTerminalType(caller, "xterm");
  ASSERT_NO_FATAL_FAILURE(toTheFirstQuestion(caller, got));
  // é (CP437 0x82, no answer key) then a digit: the digit answers.
  EXPECT_EQ(send(caller, "\xc3\xa9" "1", 3, MSG_NOSIGNAL), 3);
  ASSERT_TRUE(readToAnswerPrompt(caller, got, 2)) << got;
  const bool judged =
      got.find(door_texts::right) != std::string::npos || got.find(door_texts::wrong) != std::string::npos;
  EXPECT_TRUE(judged) << "the 1 was an answer";
  EXPECT_EQ(got.find(door_texts::timedOut), std::string::npos);
  close(caller);
  EXPECT_EQ(door->waitForExit(), 0);
}

// ---- a caller who is gone

TEST_F(DoorCaller, ACallerWhoHalfClosesAfterABurstEndsTheDoorAtOnce) {
  ASSERT_NO_FATAL_FAILURE(callOverTelnet(",charset=cp437"));
  std::string got;
  ASSERT_NO_FATAL_FAILURE(toTheFirstQuestion(caller, got));
  // As many answers as the connection takes at once, then the caller's side closes.
  const std::string burst(64 * 1024, '1');
  size_t sent = 0;
  for (ssize_t n; sent < 4 * burst.size() && (n = send(caller, burst.data(), burst.size(), MSG_DONTWAIT | MSG_NOSIGNAL)) > 0;) {
    sent += static_cast<size_t>(n);
  }
  ASSERT_GT(sent, 16u * 1024) << "a burst of keys";
  shutdown(caller, SHUT_WR);
  const auto halfClosed = std::chrono::steady_clock::now();
  bool closed = false;
  const std::string after = readToEnd(caller, &closed);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - halfClosed);
  EXPECT_TRUE(closed) << "the door ends the call";
  EXPECT_EQ(door->waitForExit(), 0) << "a carrier loss";
  // Played on, each queued key would bring a question back: a kilobyte or so each.
  EXPECT_LT(after.size(), 8u * 1024) << "the door played on " << sent << " queued keys";
  std::cout << "half-closed after " << sent << " keys: the door ended the call after " << took.count() << " ms and "
            << after.size() << " bytes\n";
  close(caller);
}

}  // namespace
