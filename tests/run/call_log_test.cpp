// How the call log tells a call's end, for each way a call ends; and that a run which
// ends before its call begins has an error line instead of start and end lines.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "door_io/caller_line.h"
#include "run/sysop_notes.h"
#include "support/door_run.h"
#include "support/named_cases.h"
#include "support/test_platform.h"

namespace {

using door_test::contains;
using door_test::DoorRun;
using door_test::dropFileLines;
using door_test::localCaller;
using test_support::PrintTo;

// Runs the whole door program once for each way a call can end and checks the log file it leaves
// behind. A test first writes the question file and drop file and scripts the keys or events,
// because run() returns only with the finished program's exit code. It then splits the log into
// lines with logLines(). A call that began leaves exactly two lines, start and end, while a run
// stopped earlier leaves one error line. The last fields of the end line are compared as a suffix,
// so nothing may follow them.
std::vector<std::string> logLines(const DoorRun& door) {
  std::vector<std::string> lines;
  std::istringstream in(door.readFile("ZXQUANDR.LOG"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// All five are made with the answer '1', which is why the keys 1 and 2 in the CallerQuits row
// count as one right and one wrong.
std::vector<door_test::Question> someQuestions() {
  std::vector<door_test::Question> questions;
  for (int n = 1; n <= 5; ++n) questions.push_back(door_test::sampleQuestion(n, '1'));
  return questions;
}

struct EndCase {
  const char* name;
  bool remote;  // a caller without carrier on COM1
  // Passed to run() as the command line; /D1 cuts the wait for an answer to one second.
  std::vector<std::string> arguments;
  // Left empty, no limit file is written at all.
  std::string timeLimitRule;
  std::vector<std::string> keys;
  int exitCode;
  // Matched as a suffix, so a row may start at whichever field matters to it. The exit= value in
  // it has to agree with exitCode.
  std::string fields;  // the end line's last fields
};

class CallEnds : public testing::TestWithParam<EndCase> {};

TEST_P(CallEnds, TheEndLineSaysHow) {
  const EndCase& row = GetParam();
  DoorRun door;
  door.writeQuestionFile(someQuestions());
  // The default DropFileCaller is a remote one. No caller is attached to the port here, so that
  // row ends on the lost carrier before any key is needed.
  door.writeDropFile(dropFileLines(row.remote ? door_test::DropFileCaller{} : localCaller()));
  if (!row.timeLimitRule.empty()) door.writeFile("ZXQUANDR.LMT", row.timeLimitRule + "\r\n");
  door.typeAtIdles(row.keys);
  EXPECT_EQ(door.run(row.arguments), row.exitCode);
  const std::vector<std::string> lines = logLines(door);
  // An assertion that stops the test, since lines[0] and lines[1] are indexed next.
  ASSERT_EQ(lines.size(), 2u) << door.readFile("ZXQUANDR.LOG");
  EXPECT_TRUE(contains(lines[0], "\tstart\tname=Jane Caller\t")) << lines[0];
  EXPECT_TRUE(lines[1].ends_with(row.fields)) << lines[1];
}

// The percentage is right answers out of all given: 1 of 2 is 50, 0 of 13 is 0, and a call without
// answers also shows 0. The two-byte keys give their length explicitly, because a string built
// from the literal alone would end at its leading zero byte.
const EndCase endCases[] = {
    {"CallerQuits", false, {}, "", {"N", "1", "2", "Q"}, 0,
     "\tcaller=local\tport=-\tspeed=-\tcharset=cp437\tcolour=plain\tright=1\twrong=1\tpercent=50\tminutes=0"
     "\tend=quit\texit=0\tplace=-"},
    {"ThirteenTimeOuts", false, {"/D1"}, "", {"Y"}, 0,
     "\tcolour=ansi\tright=0\twrong=13\tpercent=0\tminutes=0\tend=time-outs\texit=0\tplace=-"},
    {"TimeUsedUp", false, {}, "10,-5", {"N"}, 0, "\tend=time-up\texit=0\tplace=-"},
    {"SysopsShiftF1", false, {}, "", {"N", std::string("\0\x54", 2)}, 1, "\tend=sysop-returned-caller\texit=1\tplace=-"},
    {"CarrierLost", true, {}, "", {}, 0,
     "\tcaller=remote\tport=COM1\tspeed=2400\tcharset=cp437\tcolour=plain\tright=0\twrong=0\tpercent=0\tminutes=0"
     "\tend=carrier-lost\texit=0\tplace=-"},
};

INSTANTIATE_TEST_SUITE_P(Table, CallEnds, testing::ValuesIn(endCases), test_support::caseName);

TEST(CallEnds, CtrlCOnTheLocalKeyboard) {
  DoorRun door;
  door.writeQuestionFile(someQuestions());
  door.writeDropFile(dropFileLines(localCaller()));
  // The key comes in the middle of output rather than at an idle. The count must fall after the
  // start line has been logged, or the two lines expected below would not both be there.
  platform::test::afterOutputChars(600, [] { platform::test::typeKeys("\x03"); });
  EXPECT_EQ(door.run({}), 255);
  const std::vector<std::string> lines = logLines(door);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[1].ends_with("\tend=ctrl-c\texit=255\tplace=-")) << lines[1];
}

TEST(CallEnds, ARunEndedBeforeItsCallHasItsErrorLineAlone) {
  DoorRun door;  // no question file
  // With /L a missing drop file is no error, so the missing question file is what ends this run.
  EXPECT_EQ(door.run({"/L"}), 1);
  const std::vector<std::string> lines = logLines(door);
  ASSERT_EQ(lines.size(), 1u) << door.readFile("ZXQUANDR.LOG");
  EXPECT_TRUE(contains(lines[0], "\tnode=-\terror\tZXQUANDR.DAT: the question file cannot be used (not found); looked in "))
      << lines[0];
}

TEST(CallEnds, TheSysopsHangUpIsTheEndAndNotTheCarrierItCosts) {
  DoorRun door;
  door.writeQuestionFile(someQuestions());
  door.writeDropFile(dropFileLines(door_test::DropFileCaller{}));
  const auto line = door_io_test::attachCaller(true);
  // The modem lets the call go once DTR has dropped.
  platform::test::everyIdle([line] {
    // DTR must have changed twice and be low, that is, have been raised and dropped again. A low
    // DTR alone would also fit the time before the door raises it.
    if (line->dtrChanges() < 2 || line->dtr()) return true;
    line->hangUp();
    return false;
  });
  door.typeAtIdles({"N", std::string("\0\x5C", 2)});
  EXPECT_EQ(door.run({}), 0);
  const std::vector<std::string> lines = logLines(door);
  ASSERT_EQ(lines.size(), 2u);
  // The carrier is lost here too, but only as a result of the hang-up, so the first cause must
  // stay in the log.
  EXPECT_TRUE(lines[1].ends_with("\tend=sysop-hung-up\texit=0\tplace=-")) << lines[1];
}

TEST(SysopText, IsUtf8WithEveryControlCharacterAQuestionMark) {
  // Bytes from 0x80 up are read as code page 437: C9 and CD become box-drawing characters and 82
  // becomes an accented e. Tab, CR, LF and 7F each become one question mark.
  EXPECT_EQ(shownToTheSysop("\xC9\xCD Caf\x82\tX\r\n\x7F"), "\xE2\x95\x94\xE2\x95\x90 Caf\xC3\xA9?X???");
}

TEST(CallEnds, ANameWithATabStaysOneFieldOfTheLog) {
  DoorRun door;
  door.writeQuestionFile(someQuestions());
  door_test::DropFileCaller caller = localCaller();
  // Fields are separated by tabs, so a raw tab in the name would shift each field after it; the
  // log shows a question mark in its place.
  caller.name = "Ann\tB\x8Ar";
  door.writeDropFile(dropFileLines(caller));
  door.typeAtIdles({"N", "Q"});
  EXPECT_EQ(door.run({}), 0);
  const std::vector<std::string> lines = logLines(door);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(contains(lines[0], "\tname=Ann?B\xC3\xA8r\tcaller=local\t")) << lines[0];
}

}  // namespace
