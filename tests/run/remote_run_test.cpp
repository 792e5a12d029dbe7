// Whole remote runs in-process: a caller on COM1 through the emulated UART, scripted
// from the far side of the line, and the port as the door leaves it on every end.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/door_texts.h"
#include "support/scripted_line.h"
#include "platform/pc/machine.h"
#include "support/machine_setup.h"
#include "platform/platform.h"
#include "support/test_platform.h"
#include "serial/serial_fixture.h"
#include "support/com_table.h"
#include "support/door_run.h"
#include "support/named_cases.h"

namespace {

using test_support::PrintTo;

using door_test::contains;
using door_test::countOf;
using door_test::DoorRun;
using com_table::com1;
using com_table::com1Vector;
using com_table::com3;

const std::string colourQuestion = "[y/n] ";
using door_texts::answerPrompt;
const std::string blue = "\x1b[34;40;1m";
const std::string cyan = "\x1b[36;40;1m";
const std::string reset = "\x1b[00;40m";

using Line = std::shared_ptr<lines::ScriptedLine>;

// One reply of the caller: once `prompt` has reached the caller's terminal (after
// the previous reply's prompt), `keys` go down the line; `action` may act instead.
struct Reply {
  std::string prompt;
  std::string keys;
  std::function<void()> action = nullptr;
};

void callerReplies(const Line& line, std::vector<Reply> replies) {
  struct Progress {
    std::vector<Reply> replies;
    std::size_t next = 0;
    std::size_t searchFrom = 0;
  };
  auto progress = std::make_shared<Progress>(Progress{std::move(replies)});
  platform::test::everyIdle([line, progress]() {
    if (progress->next >= progress->replies.size()) return false;
    const Reply& reply = progress->replies[progress->next];
    const auto at = line->transmitted().find(reply.prompt, progress->searchFrom);
    if (at != std::string::npos) {
      if (!reply.keys.empty()) line->send(reply.keys);
      if (reply.action) reply.action();
      progress->searchFrom = at + reply.prompt.size();
      ++progress->next;
    }
    return progress->next < progress->replies.size();
  });
}

// A modem that answers its escape with "0" and drops the carrier on "ATH" CR.
void actAsModem(const Line& line) {
  line->onTransmit([raw = line.get(), escapes = 0, command = std::string()](uint8_t byte) mutable {
    if (byte == 0x01 && ++escapes % 3 == 0) raw->send("0");
    if (byte != 0x01) command.push_back(static_cast<char>(byte));
    if (command.ends_with("ATH\r")) raw->setCarrier(false);
  });
}

// The caller's modem drops the line in the middle of a text: right after `text` has
// gone to the local screen, while the next character is on its way.
void dropCarrierAfter(const Line& line, const std::string& text) {
  platform::test::afterOutputChars(1, [line, text] {
    if (platform::test::dosOutput().ends_with(text))
      line->hangUp();
    else
      dropCarrierAfter(line, text);
  });
}

// What the door must give back: COM1 as the host left it, COM3 (on the same IRQ) with
// its OUT2, IRQ 4 masked, the vector untouched.
const serial_test::FoundState found{.ier = 0x00, .mcr = 0x01, .lcr = 0x03, .divisor = 12, .irqMasked = true};
constexpr uint8_t com3FoundMcr = 0x0B;

// The UART of the caller's port and how its line sends. Unpaced, THRE comes back at
// once and the door never waits for the transmitter; paced at the programmed bit rate
// it waits as on a real line, and the caller's bytes arrive while it writes.
struct LineKind {
  const char* name;
  pc::UartType type;
  bool paced;
};

const LineKind lineKinds[] = {
    {"Uart16550A", pc::UartType::uart16550A, false},
    {"Uart8250", pc::UartType::uart8250, false},
    {"Uart16550APaced", pc::UartType::uart16550A, true},
    {"Uart8250Paced", pc::UartType::uart8250, true},
};

class RemoteCall {
 public:
  explicit RemoteCall(pc::UartType type, door_test::DropFileCaller caller = {})
      : RemoteCall(LineKind{"", type, false}, std::move(caller)) {}

  explicit RemoteCall(const LineKind& kind, door_test::DropFileCaller caller = {}) {
    pc::setUartType(1, kind.type);
    pc::setPortOptions(1, {.pace = kind.paced});
    pc::setUartType(3, pc::UartType::uart16550A);
    line->setCarrier(true);
    line->setCts(true);
    line->setDsr(true);
    pc::attachLine(1, line);
    serial_test::leaveUartAs(com1, 4, found);
    platform::outPort(com3 + 4, com3FoundMcr);
    maskFound = serial_test::masterMask();
    vectorFound = platform::getVector(com1Vector);
    door.writeDropFile(door_test::dropFileLines(caller));
    std::vector<door_test::Question> questions;
    for (int n = 1; n <= 5; ++n) questions.push_back(door_test::sampleQuestion(n, '1'));
    door.writeQuestionFile(questions);
  }

  void expectPortAsFound() const {
    EXPECT_EQ(serial_test::ierOf(com1), found.ier);
    EXPECT_EQ(serial_test::mcrOf(com1), found.mcr);  // DTR on, as found
    EXPECT_EQ(serial_test::lcrOf(com1), found.lcr);
    EXPECT_EQ(serial_test::divisorOf(com1), found.divisor);
    EXPECT_EQ(platform::inPort(com1 + 2) & 0xC0, 0) << "FIFO left on";
    EXPECT_EQ(serial_test::mcrOf(com3), com3FoundMcr);
    EXPECT_EQ(serial_test::masterMask(), maskFound);
    EXPECT_EQ(platform::getVector(com1Vector), vectorFound);
    EXPECT_TRUE(pc::interruptFlag());
  }

  // Lets the machine hand over what the door wrote last.
  std::string sent() const {
    platform::idle();
    return line->transmitted();
  }

  DoorRun door;
  Line line = std::make_shared<lines::ScriptedLine>();

 private:
  uint8_t maskFound = 0;
  platform::InterruptHandler vectorFound = nullptr;
};

class RemoteGames : public ::testing::TestWithParam<LineKind> {};

TEST_P(RemoteGames, SendTheCallerWhatTheSysopSees) {
  RemoteCall run(GetParam());
  std::string screenAtStart;
  platform::test::afterOutputChars(1, [&screenAtStart] {
    for (int row = 1; row <= 25; ++row) screenAtStart += platform::test::rowText(row);
  });
  // With colour on, the prompt is whole once its reset has gone too: on a paced line
  // a key sent before that would come ahead of the answer wait's purge.
  const std::string colourPrompt = answerPrompt + reset;
  callerReplies(run.line, {{colourQuestion, "Y"}, {colourPrompt, "1"}, {colourPrompt, "2"}, {colourPrompt, "q"}});
  ASSERT_EQ(run.door.run(), 0);

  const std::string sent = run.sent();
  EXPECT_EQ(sent, run.door.dosOutput());
  EXPECT_TRUE(contains(sent, door_texts::right));
  EXPECT_TRUE(contains(sent, door_texts::wrong));
  // Coloured lines: the sequence, the text, CR LF, then the reset.
  EXPECT_TRUE(contains(sent, cyan + door_texts::question + "\r\n" + reset));
  EXPECT_TRUE(contains(sent, blue + door_texts::thanks + "\r\n" + reset));
  EXPECT_EQ(countOf(sent, "\n"), countOf(sent, "\r\n"));
  // The UART line and the status line are the sysop's alone.
  EXPECT_FALSE(contains(sent, "UART detected"));
  EXPECT_TRUE(contains(screenAtStart, "UART detected.")) << screenAtStart;
  EXPECT_TRUE(run.line->dtr());
  run.expectPortAsFound();
}

INSTANTIATE_TEST_SUITE_P(Lines, RemoteGames, ::testing::ValuesIn(lineKinds), test_support::caseName);

// Noise on the caller's line: the colour answer arrives with a framing error. The
// byte counts as any other, and the keys after it still reach the door: the line
// error and the received byte are served in the same interrupt.
class LineNoise : public ::testing::TestWithParam<LineKind> {};

TEST_P(LineNoise, LeavesTheDoorHearingTheCaller) {
  RemoteCall run(GetParam());
  const Line line = run.line;
  callerReplies(line, {{colourQuestion, "", [line] {
                          line->markNextByte(lines::receivedFramingError);
                          line->send("Y");
                        }},
                       {answerPrompt + reset, "1"},
                       {answerPrompt + reset, "Q"}});
  ASSERT_EQ(run.door.run(), 0);
  const std::string sent = run.sent();
  EXPECT_TRUE(contains(sent, cyan + door_texts::question + "\r\n" + reset)) << "the Y was taken";
  EXPECT_EQ(countOf(sent, answerPrompt), 2u);
  EXPECT_TRUE(contains(sent, door_texts::right));
  EXPECT_FALSE(contains(sent, door_texts::timedOut));
  run.expectPortAsFound();
}

INSTANTIATE_TEST_SUITE_P(Lines, LineNoise, ::testing::ValuesIn(lineKinds), test_support::caseName);

// With the line paced at its bit rate the door waits for the transmitter between
// characters, so the caller's keys arrive while it writes: a space silences what
// follows, up to the colour question, which speaks again.
TEST(RemoteAbortKey, FromTheCallerSilencesBothSides) {
  RemoteCall run(pc::UartType::uart16550A);
  pc::setPortOptions(1, {.pace = true});
  callerReplies(run.line, {{"- Top Ten Review -", " "}, {colourQuestion, "N"}, {answerPrompt, "Q"}});
  ASSERT_EQ(run.door.run(), 0);

  const std::string sent = run.sent();
  EXPECT_EQ(sent, run.door.dosOutput());
  EXPECT_TRUE(contains(sent, "- Top Ten Review -"));
  EXPECT_FALSE(contains(sent, door_texts::tooFewAnswers));
  EXPECT_TRUE(contains(sent, colourQuestion));
  run.expectPortAsFound();
}

// A space while a question is on its way silences the rest of that screen, but not
// its prompt: the caller can answer the question it never saw whole.
TEST(RemoteAbortKey, DuringAQuestionLeavesItsPrompt) {
  RemoteCall run(pc::UartType::uart16550A);
  pc::setPortOptions(1, {.pace = true});
  callerReplies(run.line,
                {{colourQuestion, "N"}, {door_texts::question, " "}, {answerPrompt, "1"}, {answerPrompt, "Q"}});
  ASSERT_EQ(run.door.run(), 0);

  const std::string sent = run.sent();
  EXPECT_EQ(sent, run.door.dosOutput());
  EXPECT_EQ(countOf(sent, door_texts::question), 2u);
  EXPECT_EQ(countOf(sent, answerPrompt), 2u);
  EXPECT_EQ(countOf(sent, door_texts::right), 1u);
  // Nothing timed out unseen: the second screen counts the answer as right.
  EXPECT_TRUE(contains(sent, door_texts::rightCount + "1"));
  EXPECT_FALSE(contains(sent, door_texts::wrongCount + "1"));
  run.expectPortAsFound();
}

// The ways a remote run ends, each of which must leave the port as it was found.
struct EndCase {
  const char* name;
  std::function<std::vector<Reply>(const Line&)> script;
  int exitCode;
  std::function<void(const std::string& sent, const RemoteCall&)> check;
};

std::vector<EndCase> endCases() {
  return {
      {"CallerQuits",
       [](const Line&) { return std::vector<Reply>{{colourQuestion, "N"}, {answerPrompt, "Q"}}; }, 0,
       [](const std::string& sent, const RemoteCall&) {
         EXPECT_TRUE(contains(sent, door_texts::standBy));
       }},
      {"CarrierLostInTheMiddleOfALine",
       [](const Line& line) {
         dropCarrierAfter(line, " first");
         return std::vector<Reply>{{colourQuestion, "N"}};
       },
       0,
       [](const std::string& sent, const RemoteCall& run) {
         EXPECT_EQ(sent, run.door.dosOutput());
         // The character being written when the line dropped still reached both sides.
         EXPECT_TRUE(sent.ends_with(" first ")) << sent.substr(sent.size() - 40);
         EXPECT_FALSE(contains(sent, door_texts::thanks));
       }},
      {"CarrierLostAtTheColourQuestion",
       [](const Line& line) {
         return std::vector<Reply>{{colourQuestion, "", [line] { line->hangUp(); }}};
       },
       0,
       [](const std::string& sent, const RemoteCall&) { EXPECT_TRUE(sent.ends_with(colourQuestion)); }},
      {"CarrierLostWhileWaitingForAnAnswer",
       [](const Line& line) {
         return std::vector<Reply>{{colourQuestion, "N"}, {answerPrompt, "", [line] { line->hangUp(); }}};
       },
       0,
       [](const std::string& sent, const RemoteCall&) { EXPECT_TRUE(sent.ends_with(answerPrompt)); }},
      {"SysopHangsUpWithShiftF9",
       [](const Line& line) {
         actAsModem(line);
         return std::vector<Reply>{{colourQuestion, "N"},
                                   {answerPrompt, "", [] { platform::test::typeExtendedKey(92); }}};
       },
       0,
       [](const std::string& sent, const RemoteCall& run) {
         EXPECT_TRUE(sent.ends_with(answerPrompt + "\r\n\x01\x01\x01" "ATH\r")) << sent.substr(sent.size() - 60);
         EXPECT_FALSE(run.line->inputs().dcd);
       }},
      {"SysopEndsWithShiftF1",
       [](const Line&) {
         return std::vector<Reply>{{colourQuestion, "N"},
                                   {answerPrompt, "", [] { platform::test::typeExtendedKey(84); }}};
       },
       1,
       [](const std::string& sent, const RemoteCall&) {
         EXPECT_TRUE(sent.ends_with("\r\n\r\n" + door_texts::sysopReturns + "\r\n"));
       }},
  };
}

class RemoteEnds : public ::testing::TestWithParam<std::tuple<EndCase, LineKind>> {};

TEST_P(RemoteEnds, GiveThePortBackAsFound) {
  const auto& [end, kind] = GetParam();
  RemoteCall run(kind);
  callerReplies(run.line, end.script(run.line));
  EXPECT_EQ(run.door.run(), end.exitCode);
  run.line->onTransmit(nullptr);
  const std::string sent = run.sent();
  end.check(sent, run);
  run.expectPortAsFound();
}

INSTANTIATE_TEST_SUITE_P(Table, RemoteEnds,
                         ::testing::Combine(::testing::ValuesIn(endCases()), ::testing::ValuesIn(lineKinds)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "On" + std::get<1>(info.param).name;
                         });

// The two 45-second prompts watch the carrier as the answer wait does: a caller who
// hangs up there ends the run at once, not 45 seconds later.
struct PromptCase {
  const char* name;
  std::function<std::vector<Reply>(std::function<void()> hangUp)> script;
  std::string prompt;
};

std::vector<PromptCase> promptCases() {
  return {
      {"ColourQuestion",
       [](std::function<void()> hangUp) { return std::vector<Reply>{{colourQuestion, "", hangUp}}; },
       colourQuestion},
      {"EnterPause",
       [](std::function<void()> hangUp) {
         std::vector<Reply> replies = {{colourQuestion, "N"}};
         for (int answer = 0; answer < 20; ++answer) replies.push_back({answerPrompt, "1"});
         replies.push_back({answerPrompt, "Q"});
         replies.push_back({door_texts::enterPause, "", hangUp});
         return replies;
       },
       door_texts::promptIndent + door_texts::enterPause},
  };
}

class CarrierLostAtAPrompt : public ::testing::TestWithParam<std::tuple<PromptCase, LineKind>> {};

TEST_P(CarrierLostAtAPrompt, EndsTheRunAtOnce) {
  const auto& [prompt, kind] = GetParam();
  RemoteCall run(kind);
  uint64_t droppedAt = 0;
  const Line line = run.line;
  callerReplies(line, prompt.script([line, &droppedAt] {
    droppedAt = platform::test::nowMs();
    line->hangUp();
  }));
  EXPECT_EQ(run.door.run(), 0);
  ASSERT_NE(droppedAt, 0u);
  EXPECT_LT(platform::test::nowMs() - droppedAt, 1000u);
  EXPECT_TRUE(run.sent().ends_with(prompt.prompt));
  run.expectPortAsFound();
}

INSTANTIATE_TEST_SUITE_P(Prompts, CarrierLostAtAPrompt,
                         ::testing::Combine(::testing::ValuesIn(promptCases()), ::testing::ValuesIn(lineKinds)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "On" + std::get<1>(info.param).name;
                         });

TEST(RemotePortWithoutAddress, EndsTheRunBeforeTouchingTheMachine) {
  door_test::DropFileCaller caller;
  caller.comPort.assign(1, '5');  // not = "5": GCC 12 warns of a false overlap there
  RemoteCall run(pc::UartType::uart16550A, caller);
  std::vector<platform::InterruptHandler> vectors;
  for (uint8_t v = 0x08; v < 0x10; ++v) vectors.push_back(platform::getVector(v));

  EXPECT_EQ(run.door.run(), 1);

  EXPECT_TRUE(contains(run.door.screenText(), "COM5"));
  EXPECT_EQ(run.sent(), "");
  for (uint8_t v = 0x08; v < 0x10; ++v) EXPECT_EQ(platform::getVector(v), vectors[v - 0x08]);
  run.expectPortAsFound();
}

}  // namespace
