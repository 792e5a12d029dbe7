// The end of a good game: the caller put into the list, both bulletin files written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include "game/bulletins.h"
#include "game/top_ten.h"
#include "game/top_ten_winner.h"
#include "platform/dos/dos_sharing.h"
#include "game_fixture.h"
#include "share_file/shared_text_file.h"
#include "support/door_texts.h"
#include "support/named_cases.h"

namespace {

using namespace game_test;

const std::string title = "             - Top Ten Review -";
const std::string defaultLine = defaultTopTenLine;
const std::string enterPrompt = door_texts::promptIndent + door_texts::enterPause;
using door_texts::congratulations;

std::string plainFile(const std::vector<std::string>& entries) {
  std::string text = banner + "\r\n" + title + "\r\n";
  for (const std::string& entry : entries) text += entry + "\r\n";
  return text;
}

std::vector<std::string> withDefaults(std::vector<std::string> entries) {
  entries.resize(10, defaultLine);
  return entries;
}

// The texts of the colour file's lines, each checked for its colour form.
std::vector<std::string> colourFileTexts(const std::string& bytes) {
  static const std::regex form("\x1b\\[3[1-6];40;1m([^\x1b]*)\x1b\\[0;40m\r\n");
  std::vector<std::string> texts;
  std::size_t at = 0;
  std::smatch match;
  while (at < bytes.size()) {
    const std::string rest = bytes.substr(at);
    if (!std::regex_search(rest, match, form, std::regex_constants::match_continuous)) {
      ADD_FAILURE() << "colour line not in form at byte " << at << ": " << rest.substr(0, 60);
      break;
    }
    texts.push_back(match[1]);
    at += match.length(0);
  }
  return texts;
}

std::string johnSmith(int percentage) {
  std::string digits = std::to_string(percentage);
  return std::string(3 - digits.size(), ' ') + digits + "% JOHN SMITH" + std::string(22, '.') +
         "03-07-94";
}

class TopTenWinner : public GameTest {
 protected:
  // The list as the start of the run left it, then the winner check for the score.
  int finishGame(int16_t right, int16_t wrong) {
    runState.rightCount = right;
    runState.wrongCount = wrong;
    answerPrompts("\r", "continue ");
    return run([] {
      showTopTenList(false);
      checkTopTenWinner();
    });
  }
};

TEST_F(TopTenWinner, FirstWinnerWritesBothFiles) {
  ASSERT_EQ(finishGame(19, 1), 0);
  const std::vector<std::string> expected = withDefaults({johnSmith(95)});
  EXPECT_EQ(readFile("ZXQUANDR.TOP"), plainFile(expected));
  std::vector<std::string> colourTexts = {banner, title};
  colourTexts.insert(colourTexts.end(), expected.begin(), expected.end());
  EXPECT_EQ(colourFileTexts(readFile("ZXQUANDR.CLR")), colourTexts);
  EXPECT_EQ(readFile("ZXQUANDR.TOP").find('\x1b'), std::string::npos);
  // Congratulations, then the list read back and the pause for Enter.
  const std::string& out = output();
  const std::size_t congratulated = out.find(congratulations + "\r\n");
  ASSERT_NE(congratulated, std::string::npos);
  EXPECT_EQ(out.substr(congratulated + congratulations.size() + 2),
            "\r\n" + plainFile(expected) + "\r\n" + enterPrompt + "\r\n");
  EXPECT_EQ(topTenList[0].score, 95);
}

// A space as the list begins silences it; the pause speaks again all the same.
TEST_F(TopTenWinner, AnAbortKeyDuringTheListLeavesThePause) {
  std::function<void()> typeSpaceAfterCongratulations = [&typeSpaceAfterCongratulations] {
    if (platform::test::dosOutput().ends_with(congratulations + "\r\n"))
      platform::test::typeKeys(" ");
    else
      platform::test::afterOutputChars(1, typeSpaceAfterCongratulations);
  };
  platform::test::afterOutputChars(1, typeSpaceAfterCongratulations);
  ASSERT_EQ(finishGame(19, 1), 0);
  // The list's first empty line went out before the space was seen.
  EXPECT_TRUE(output().ends_with(congratulations + "\r\n\r\n" + enterPrompt + "\r\n")) << output();
  EXPECT_EQ(readFile("ZXQUANDR.TOP"), plainFile(withDefaults({johnSmith(95)})));
}

TEST_F(TopTenWinner, EqualScoreGoesBelowTheOlderOnes) {
  writeFile("ZXQUANDR.TOP", plainFile(withDefaults({" 90% A", " 80% B", " 80% C"})));
  ASSERT_EQ(finishGame(16, 4), 0);
  EXPECT_EQ(readFile("ZXQUANDR.TOP"),
            plainFile(withDefaults({" 90% A", " 80% B", " 80% C", johnSmith(80)})));
}

TEST_F(TopTenWinner, LowestEntryOfAnUnsortedFileIsReplaced) {
  // Edited by hand: the lowest score is not in position 10.
  writeFile("ZXQUANDR.TOP", plainFile({" 90% A", " 80% B", " 70% C", "  5% LOW", " 65% D", " 60% E",
                                       " 55% F", " 50% G", " 45% H", " 99% TOP"}));
  ASSERT_EQ(finishGame(12, 8), 0);
  EXPECT_EQ(readFile("ZXQUANDR.TOP"),
            plainFile({" 99% TOP", " 90% A", " 80% B", " 70% C", " 65% D", " 60% E", johnSmith(60),
                       " 55% F", " 50% G", " 45% H"}));
}

TEST_F(TopTenWinner, NotAboveTheLowestShowsTheListAgain) {
  std::vector<std::string> full;
  for (int i = 0; i < 10; ++i) full.push_back("100% FULL " + std::to_string(i));
  writeFile("ZXQUANDR.TOP", plainFile(full));
  ASSERT_EQ(finishGame(20, 0), 0);
  EXPECT_EQ(readFile("ZXQUANDR.TOP"), plainFile(full));
  EXPECT_FALSE(std::filesystem::exists("ZXQUANDR.CLR"));
  EXPECT_EQ(countOf(output(), congratulations), 0u);
  // The start-up form once more: the list, the note, the colour question.
  EXPECT_EQ(countOf(output(), door_texts::colourQuestion), 2u);
  EXPECT_EQ(countOf(output(), "100% FULL 9"), 2u);
}

// An entry outside 0-100 that the sysop wrote stays as read and sorts by its score
// (999 reads as 231); the caller's own entry is never over 100, whatever the counts.
TEST_F(TopTenWinner, ANewEntryIsNeverOver100) {
  writeFile("ZXQUANDR.TOP", plainFile(withDefaults({" 50% HALF", "999% EDITED"})));
  ASSERT_EQ(finishGame(16693, -14388), 0);
  EXPECT_EQ(readFile("ZXQUANDR.TOP"), plainFile(withDefaults({"999% EDITED", johnSmith(100), " 50% HALF"})));
  EXPECT_EQ(topTenList[1].score, 100);
}

TEST_F(TopTenWinner, PathGivenNamesTheBulletinFiles) {
  std::filesystem::create_directory("bbs");
  runState.topTenBase = CountedString("BBS\\BULL1");
  runState.topTenExtension = CountedString(".BBS");
  runState.topTenPathGiven = true;
  assignShared(topTenFile, CountedString("BBS\\BULL1.BBS"));
  EXPECT_EQ(colourTopTenName().view(), "BBS\\BULL1.CLR");
  ASSERT_EQ(finishGame(15, 5), 0);
  EXPECT_EQ(readFile("bbs/BULL1.BBS"),
            plainFile(withDefaults({johnSmith(75)})));
  EXPECT_EQ(colourFileTexts(readFile("bbs/BULL1.CLR")).size(), 12u);
}

TEST_F(TopTenWinner, ColourNumbersCoverRedToCyanOnly) {
  ASSERT_EQ(run([] {
              std::array<int, 37> drawn{};
              for (int i = 0; i < 600; ++i) ++drawn[drawColourNumber()];
              for (int colour = 0; colour < 31; ++colour) EXPECT_EQ(drawn[colour], 0) << colour;
              for (int colour = 31; colour <= 36; ++colour) EXPECT_GT(drawn[colour], 50) << colour;
            }),
            0);
}

// Another door holds the update lock while this one finishes: this one waits, then
// puts its winner in against the list the other one wrote.
TEST_F(TopTenWinner, WaitsForAnotherDoorsUpdate) {
  ASSERT_EQ(run([] { showTopTenList(false); }), 0);  // start of the run: empty list
  int16_t otherDoor = -1;
  ASSERT_EQ(platform::dosOpen("ZXQUANDR.TOP", 0x42, otherDoor), 0);
  ASSERT_EQ(platform::dosLockRegion(otherDoor, 0x7FFFFF00, 1, true), 0);
  bool otherDone = false;
  platform::test::at(platform::test::nowMs() + 5000, [otherDoor, &otherDone] {
    writeFile("ZXQUANDR.TOP", plainFile(withDefaults({" 97% OTHER DOOR"})));
    platform::dosLockRegion(otherDoor, 0x7FFFFF00, 1, false);
    platform::dosClose(otherDoor);
    otherDone = true;
  });
  runState.rightCount = 17;
  runState.wrongCount = 3;
  answerPrompts("\r", "continue ");
  ASSERT_EQ(run([] { checkTopTenWinner(); }), 0);
  EXPECT_TRUE(otherDone);
  EXPECT_EQ(readFile("ZXQUANDR.TOP"), plainFile(withDefaults({" 97% OTHER DOOR", johnSmith(85)})));
}

TEST_F(TopTenWinner, PushedOutByAnotherDoorsWinnersIsNotPutIn) {
  ASSERT_EQ(run([] { showTopTenList(false); }), 0);  // start of the run: empty list
  std::vector<std::string> full;
  for (int i = 0; i < 10; ++i) full.push_back(" 90% OTHER " + std::to_string(i));
  writeFile("ZXQUANDR.TOP", plainFile(full));
  runState.rightCount = 17;
  runState.wrongCount = 3;
  ASSERT_EQ(run([] { checkTopTenWinner(); }), 0);
  EXPECT_EQ(readFile("ZXQUANDR.TOP"), plainFile(full));
  EXPECT_EQ(countOf(output(), congratulations), 0u);
  // The output holds both runs: the start-up form, and the same form again at the end.
  EXPECT_EQ(countOf(output(), door_texts::colourQuestion), 2u);
  EXPECT_EQ(countOf(output(), " 90% OTHER 9"), 1u);
}

// Another program holds the colour bulletin open, denying everyone else: the plain
// file is written all the same and the colour file keeps its old text.
TEST_F(TopTenWinner, ColourFileThatCannotBeCreatedKeepsItsText) {
  writeFile("ZXQUANDR.CLR", "OLD COLOUR LIST\r\n");
  int16_t holder = -1;
  ASSERT_EQ(platform::dosOpen("ZXQUANDR.CLR", 0x12, holder), 0);  // read/write, deny all
  ASSERT_EQ(finishGame(19, 1), 0);
  EXPECT_EQ(readFile("ZXQUANDR.TOP"), plainFile(withDefaults({johnSmith(95)})));
  EXPECT_EQ(readFile("ZXQUANDR.CLR"), "OLD COLOUR LIST\r\n");
  platform::dosClose(holder);
}

// The plain file is held the same way: nothing is written, the colour file is not
// touched either, so it never shows a list newer than the plain one.
TEST_F(TopTenWinner, PlainFileThatCannotBeCreatedLeavesBothFilesAlone) {
  ASSERT_EQ(run([] { showTopTenList(false); }), 0);  // start of the run: empty list
  writeFile("ZXQUANDR.TOP", plainFile(withDefaults({" 99% HELD"})));
  writeFile("ZXQUANDR.CLR", "OLD COLOUR LIST\r\n");
  int16_t holder = -1;
  ASSERT_EQ(platform::dosOpen("ZXQUANDR.TOP", 0x12, holder), 0);  // read/write, deny all
  runState.rightCount = 17;
  runState.wrongCount = 3;
  ASSERT_EQ(run([] { checkTopTenWinner(); }), 0);
  EXPECT_EQ(readFile("ZXQUANDR.TOP"), plainFile(withDefaults({" 99% HELD"})));
  EXPECT_EQ(readFile("ZXQUANDR.CLR"), "OLD COLOUR LIST\r\n");
  platform::dosClose(holder);
}

// The sysop empties the list while a caller plays: the winner goes into the list
// as the file now holds it, and the entries read at start-up do not come back.
TEST_F(TopTenWinner, AListEmptiedDuringTheGameStaysEmptyButForTheWinner) {
  std::vector<std::string> old;
  for (int i = 0; i < 10; ++i) old.push_back(" 50% OLD " + std::to_string(i));
  writeFile("ZXQUANDR.TOP", plainFile(old));
  ASSERT_EQ(run([] { showTopTenList(false); }), 0);
  ASSERT_EQ(topTenList[9].line.view(), " 50% OLD 9");
  writeFile("ZXQUANDR.TOP", plainFile({" 40% NEW START"}));
  runState.rightCount = 17;
  runState.wrongCount = 3;
  answerPrompts("\r", "continue ");
  ASSERT_EQ(run([] { checkTopTenWinner(); }), 0);
  EXPECT_EQ(readFile("ZXQUANDR.TOP"),
            plainFile(withDefaults({johnSmith(85), " 40% NEW START"})));
}

// A board showing the bulletins holds them open, denying writes as sharing-aware
// boards do: the winner is kept all the same, and the board's open files stay whole.
TEST_F(TopTenWinner, ABoardReadingTheBulletinsDenyingWritesLosesNoWinner) {
  writeFile("ZXQUANDR.TOP", plainFile(withDefaults({})));
  writeFile("ZXQUANDR.CLR", "OLD COLOUR LIST\r\n");
  // The board is another program: its opens are its own, outside the door's handles.
  const int plainReader = open("ZXQUANDR.TOP", O_RDONLY | O_CLOEXEC);
  const int colourReader = open("ZXQUANDR.CLR", O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(dos::claimSharing(plainReader, dos::Access::read, dos::Sharing::denyWrite), 0);
  ASSERT_EQ(dos::claimSharing(colourReader, dos::Access::read, dos::Sharing::denyWrite), 0);
  ASSERT_EQ(finishGame(17, 3), 0);
  EXPECT_EQ(readFile("ZXQUANDR.TOP"), plainFile(withDefaults({johnSmith(85)})));
  EXPECT_EQ(colourFileTexts(readFile("ZXQUANDR.CLR")).size(), 12u);
  EXPECT_EQ(countOf(output(), congratulations), 1u);
  char seen[100];
  const ssize_t got = read(colourReader, seen, sizeof seen);
  EXPECT_EQ(std::string(seen, got > 0 ? static_cast<std::size_t>(got) : 0), "OLD COLOUR LIST\r\n");
  close(plainReader);
  close(colourReader);
}

// Sysops link the bulletins into a board's text directory: the links stay, their
// targets get the new lists.
TEST_F(TopTenWinner, LinkedBulletinsKeepTheirLinksAndGetTheNewLists) {
  std::filesystem::create_directory("board");
  writeFile("board/BULL1.TOP", plainFile(withDefaults({})));
  writeFile("board/BULL1.CLR", "OLD COLOUR LIST\r\n");
  std::filesystem::create_symlink("board/BULL1.TOP", "ZXQUANDR.TOP");
  std::filesystem::create_symlink("board/BULL1.CLR", "ZXQUANDR.CLR");
  ASSERT_EQ(finishGame(17, 3), 0);
  EXPECT_TRUE(std::filesystem::is_symlink("ZXQUANDR.TOP"));
  EXPECT_TRUE(std::filesystem::is_symlink("ZXQUANDR.CLR"));
  EXPECT_EQ(readFile("board/BULL1.TOP"), plainFile(withDefaults({johnSmith(85)})));
  EXPECT_EQ(colourFileTexts(readFile("board/BULL1.CLR")).size(), 12u);
}

// Door A holds the update lock while this door finishes; A replaces the list and lets
// go, and door C takes the lock on the new file at once. This door, which waited on
// the file A replaced, must wait for C too: its winner goes in against C's list.
TEST_F(TopTenWinner, AWaitingDoorLocksTheFileThatTookTheNameNotTheOneItWaitedOn) {
  writeFile("ZXQUANDR.TOP", plainFile(withDefaults({})));
  ASSERT_EQ(run([] { showTopTenList(false); }), 0);
  int16_t doorA = -1;
  ASSERT_EQ(platform::dosOpen("ZXQUANDR.TOP", 0x40, doorA), 0);
  ASSERT_EQ(platform::dosLockRegion(doorA, 0x7FFFFF00, 1, true), 0);
  const auto replaceList = [](const std::vector<std::string>& entries) {
    int16_t handle = -1;
    ASSERT_EQ(platform::dosCreateReplacement("ZXQUANDR.TOP", handle), 0);
    const std::string text = plainFile(withDefaults(entries));
    uint16_t put = 0;
    ASSERT_EQ(platform::dosWrite(handle, text.data(), static_cast<uint16_t>(text.size()), put), 0);
    ASSERT_EQ(platform::dosCommitReplacement(handle), 0);
  };
  const uint64_t start = platform::test::nowMs();
  int16_t doorC = -1;
  platform::test::at(start + 1000, [&] { replaceList({" 97% DOOR A"}); });
  platform::test::at(start + 2000, [&] {
    platform::dosClose(doorA);
    ASSERT_EQ(platform::dosOpen("ZXQUANDR.TOP", 0x40, doorC), 0);
    ASSERT_EQ(platform::dosLockRegion(doorC, 0x7FFFFF00, 1, true), 0);
  });
  bool doorCDone = false;
  platform::test::at(start + 5000, [&] {
    replaceList({" 97% DOOR A", " 96% DOOR C"});
    platform::dosClose(doorC);
    doorCDone = true;
  });
  runState.rightCount = 17;
  runState.wrongCount = 3;
  answerPrompts("\r", "continue ");
  ASSERT_EQ(run([] { checkTopTenWinner(); }), 0);
  EXPECT_TRUE(doorCDone);
  EXPECT_EQ(readFile("ZXQUANDR.TOP"), plainFile(withDefaults({" 97% DOOR A", " 96% DOOR C", johnSmith(85)})));
}

TEST_F(TopTenWinner, ALockNeverLetGoIsWaitedForThirtySeconds) {
  writeFile("ZXQUANDR.TOP", plainFile(withDefaults({})));
  int16_t stuckDoor = -1;
  ASSERT_EQ(platform::dosOpen("ZXQUANDR.TOP", 0x42, stuckDoor), 0);
  ASSERT_EQ(platform::dosLockRegion(stuckDoor, 0x7FFFFF00, 1, true), 0);
  runState.rightCount = 17;
  runState.wrongCount = 3;
  answerPrompts("\r", "continue ");
  const uint64_t before = platform::test::nowMs();
  ASSERT_EQ(run([] { checkTopTenWinner(); }), 0);
  EXPECT_GE(platform::test::nowMs() - before, 30000u);
  EXPECT_EQ(readFile("ZXQUANDR.TOP"), plainFile(withDefaults({johnSmith(85)})));
  platform::dosClose(stuckDoor);
}

// A disk that loses one write of the plain file: its n-th write-out fails with 39
// (disk full), as when another program fills the disk for a moment, and every other
// write goes through. The driver's own slots are the seam.
SharedFileSlot driverOpen = nullptr;
SharedFileSlot driverWriteOut = nullptr;
int writeOutsBeforeTheFailure = 0;

uint16_t writeOutThatFailsOnce(SharedTextFile& file) {
  // Only write-outs with bytes to write count (a close also writes out an empty buffer).
  if (file.bufferPos == 0 || --writeOutsBeforeTheFailure != 0) return driverWriteOut(file);
  file.bufferPos = 0;
  file.bufferEnd = 0;
  return 39;
}

uint16_t openWithAFailingWrite(SharedTextFile& file) {
  const uint16_t error = driverOpen(file);
  if (error == 0 && file.mode == SharedFileMode::replacing) {
    driverWriteOut = file.transferSlot;
    file.transferSlot = writeOutThatFailsOnce;
  }
  return error;
}

struct FailedWriteCase {
  const char* name;
  int failingWriteOut;  // 1-4 full buffers, 5 the rest at the close
};
using test_support::PrintTo;

class FailedBulletinWrite : public TopTenWinner, public testing::WithParamInterface<FailedWriteCase> {};

// Whatever write fails, the new list is dropped and the old one stays, whole, in both
// files. The caller is not congratulated and sees the list as it stands, then the
// colour question as after a game that did not qualify; the run goes on to its end.
TEST_P(FailedBulletinWrite, KeepsTheOldListWholeAndCongratulatesNoOne) {
  const std::string oldWinner = " 50% OLD WINNER" + std::string(22, '.') + "01-02-94";
  const std::string oldList = plainFile(withDefaults({oldWinner}));
  writeFile("ZXQUANDR.TOP", oldList);
  writeFile("ZXQUANDR.CLR", "OLD COLOUR LIST\r\n");
  driverOpen = topTenFile.openSlot;
  topTenFile.openSlot = openWithAFailingWrite;
  writeOutsBeforeTheFailure = GetParam().failingWriteOut;
  ASSERT_EQ(finishGame(19, 1), 0);
  const std::string whole = plainFile(withDefaults({johnSmith(95), oldWinner}));
  ASSERT_EQ(whole.size(), 4 * 128u + 33u);
  EXPECT_EQ(writeOutsBeforeTheFailure, 0) << "the failing write was never reached";
  EXPECT_EQ(readFile("ZXQUANDR.TOP"), oldList);
  EXPECT_EQ(readFile("ZXQUANDR.CLR"), "OLD COLOUR LIST\r\n");
  EXPECT_EQ(countOf(output(), congratulations), 0u);
  EXPECT_EQ(countOf(output(), oldWinner), 2u) << "the list at the start and as it stands";
  EXPECT_EQ(countOf(output(), "JOHN SMITH"), 0u);
  EXPECT_EQ(countOf(output(), door_texts::colourQuestion), 2u);
}

INSTANTIATE_TEST_SUITE_P(Writes, FailedBulletinWrite,
                         testing::Values(FailedWriteCase{"First", 1}, FailedWriteCase{"Second", 2},
                                         FailedWriteCase{"Third", 3}, FailedWriteCase{"AtTheClose", 5}),
                         test_support::caseName);

}  // namespace
