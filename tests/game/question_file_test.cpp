/*
 * Checks how question records are counted, decoded, encoded and fetched from ZXQUANDR.DAT. The
 * first tests work on byte arrays and single lines in memory, with no file or program run. The
 * rest derive from GameTest: they write a data file into a temporary directory, then run
 * openQuestionFile and nextQuestion inside the test platform's program, so exit codes, output and
 * virtual time can be checked. These runs share the globals runState, questionPosition and
 * currentQuestion, and the file must be opened before nextQuestion is called.
 */
#include "game/question_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game_fixture.h"
#include "support/door_texts.h"
#include "support/named_cases.h"

namespace {

using test_support::PrintTo;

// A record with '#' in every byte, so a field read from the wrong offset shows up as stray '#'
// text. The length bytes are '#' too, which is 35: above an answer's capacity of 30, so a test
// that checks an answer must set its length byte first.
std::array<uint8_t, questionRecordSize> storedRecord() {
  std::array<uint8_t, questionRecordSize> bytes{};
  bytes.fill('#');
  return bytes;
}

// File size in bytes against the whole records it holds. The count is 16 bits wide while the size
// is 32, which is why the largest count matters.
struct CountCase {
  const char* name;
  int32_t size;
  int16_t records;
};
class QuestionRecordCount : public testing::TestWithParam<CountCase> {};

TEST_P(QuestionRecordCount, WholeRecordsOnly) {
  EXPECT_EQ(questionRecordCount(GetParam().size), GetParam().records);
}

// A record is 247 bytes, so 246 bytes hold none and 2470 + 246 still hold ten. The last case has
// room for 40000 records and must give 32767, the largest int16_t, not a wrapped number.
INSTANTIATE_TEST_SUITE_P(
    Sizes, QuestionRecordCount,
    testing::Values(CountCase{"Empty", 0, 0}, CountCase{"PartialOnly", 246, 0},
                    CountCase{"One", 247, 1}, CountCase{"Ten", 2470, 10},
                    CountCase{"TenAndThirtyBytes", 2470 + 30, 10},
                    CountCase{"TenAndAlmostEleven", 2470 + 246, 10},
                    CountCase{"Largest", 247 * 32767, 32767},
                    CountCase{"BeyondTheFormat", 247 * 40000 + 5, 32767}),
    test_support::caseName);

TEST(DecodeQuestionRecord, FieldsAtTheirOffsets) {
  auto bytes = storedRecord();
  bytes[0] = 3;
  bytes[1] = 'W';
  bytes[2] = 'h';
  bytes[3] = 'o';
  bytes[61] = 0;
  bytes[62] = '\\';
  bytes[122] = 2;
  bytes[123] = 'A';
  bytes[124] = 'b';
  bytes[215] = 1;
  bytes[216] = 'Z';
  bytes[246] = '4';
  const QuestionRecord record = decodeQuestionRecord(bytes);
  EXPECT_EQ(questionLineText(record.questionLines[0]).view(), "Who");
  EXPECT_EQ(questionLineText(record.questionLines[1]).view(), "");
  EXPECT_EQ(questionLineForm(record.questionLines[1]), QuestionLineForm::hidden);
  EXPECT_EQ(answerText(record.answers[0]).view(), "Ab");
  EXPECT_EQ(answerText(record.answers[3]).view(), "Z");
  EXPECT_EQ(record.answerKey, '4');
}

// Every byte of a record, high bytes and length bytes above capacity among them, is
// read into its field and written back at its offset: the file is bytes, whatever the
// host's char signedness or struct layout.
TEST(QuestionRecordBytes, EveryStoredByteComesBackAtItsOffset) {
  QuestionRecordBytes bytes{};
  // Since 7 is odd, i * 7 + 3 does not repeat modulo 256 within 247 bytes, so two swapped bytes
  // cannot go unnoticed. Byte 61 becomes 430 - 256 = 174, far above 60: questionRecordFromBytes
  // must keep such a length as stored, while decodeQuestionRecord cuts it.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  const QuestionRecord record = questionRecordFromBytes(bytes);
  EXPECT_EQ(record.questionLines[1].length, bytes[61]);
  EXPECT_EQ(static_cast<uint8_t>(record.questionLines[1].text[59]), bytes[121]);
  EXPECT_EQ(static_cast<uint8_t>(record.answers[3].text[29]), bytes[245]);
  EXPECT_EQ(static_cast<uint8_t>(record.answerKey), bytes[246]);
  EXPECT_EQ(questionRecordToBytes(record), bytes);
}

TEST(DecodeQuestionRecord, LengthAboveCapacityIsCutToTheField) {
  auto bytes = storedRecord();
  bytes[0] = 200;    // line 1: capacity 60
  bytes[61] = 61;    // line 2: one above capacity
  bytes[122] = 255;  // answer 1: capacity 30
  bytes[215] = 31;   // answer 4
  // Only the text bytes are filled. The bytes just after them, 122 and 153, are the length bytes
  // of the next fields, so reading too far would add a character that is not 'q' or 'a'.
  for (std::size_t i = 62; i < 122; ++i) bytes[i] = 'q';
  for (std::size_t i = 123; i < 153; ++i) bytes[i] = 'a';
  const QuestionRecord record = decodeQuestionRecord(bytes);
  EXPECT_EQ(record.questionLines[0].length, 60);
  EXPECT_EQ(questionLineText(record.questionLines[1]).view(), std::string(60, 'q'));
  // The text stops at the field's end: no byte of the next field joins it.
  EXPECT_EQ(answerText(record.answers[0]).view(), std::string(30, 'a'));
  EXPECT_EQ(record.answers[3].length, 30);
}

struct LineFormCase {
  const char* name;
  uint8_t length;
  char first;
  QuestionLineForm form;
};
class QuestionLineFormRule : public testing::TestWithParam<LineFormCase> {};

// The form comes from the first text byte even when the length is 0, so the rule must look at the
// stored bytes and not at the decoded text, which would be empty.
TEST_P(QuestionLineFormRule, FirstStoredByteDecides) {
  QuestionRecord::Line line{};
  line.length = GetParam().length;
  line.text.fill('x');
  line.text[0] = GetParam().first;
  EXPECT_EQ(questionLineForm(line), GetParam().form);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, QuestionLineFormRule,
    testing::Values(LineFormCase{"Backslash", 5, '\\', QuestionLineForm::hidden},
                    LineFormCase{"Semicolon", 5, ';', QuestionLineForm::blank},
                    LineFormCase{"Text", 5, 'W', QuestionLineForm::text},
                    LineFormCase{"EmptyBackslash", 0, '\\', QuestionLineForm::hidden},
                    LineFormCase{"EmptySemicolon", 0, ';', QuestionLineForm::blank},
                    LineFormCase{"EmptyOther", 0, 'W', QuestionLineForm::text}),
    test_support::caseName);

using namespace game_test;

class QuestionFile : public GameTest {};

// State of the data file before the open, and the exact output expected. `bytes` counts only when
// `present` is true.
struct RefusalCase {
  const char* name;
  bool present;
  std::size_t bytes;
  bool local;
  std::string output;
};
class QuestionFileRefused : public GameTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(QuestionFileRefused, MessageAndExitCodeOne) {
  if (GetParam().present) writeFile("ZXQUANDR.DAT", std::string(GetParam().bytes, 'x'));
  runState.localMode = GetParam().local;
  // Stays false when openQuestionFile ends the program itself; an exit code of 1 alone would not
  // show that the code after the call was never reached.
  bool returned = false;
  EXPECT_EQ(run([&returned] {
              openQuestionFile();
              returned = true;
            }),
            1);
  EXPECT_FALSE(returned);
  EXPECT_EQ(output(), GetParam().output);
}

const std::string notFound = door_texts::dataFileNotFound + "\r\n";

// A file without one whole record is refused with the same message as a missing one. A remote
// caller gets a second line about returning.
INSTANTIATE_TEST_SUITE_P(
    Files, QuestionFileRefused,
    testing::Values(RefusalCase{"MissingLocal", false, 0, true, notFound},
                    RefusalCase{"MissingRemote", false, 0, false, notFound + door_texts::returning + "\r\n"},
                    RefusalCase{"Empty", true, 0, true, notFound},
                    RefusalCase{"LessThanOneRecord", true, 246, true, notFound}),
    test_support::caseName);

TEST_F(QuestionFile, LastIndexCountsWholeRecords) {
  std::string bytes;
  for (int i = 0; i < 10; ++i) bytes += storedQuestion(numberedQuestion(i));
  // The 30 trailing bytes are no whole record, so ten records give 9 as the last index.
  writeFile("ZXQUANDR.DAT", bytes + std::string(30, 'x'));
  ASSERT_EQ(runWithQuestions([] {}), 0);
  EXPECT_EQ(runState.lastQuestionIndex, 9);
  // Opened for reading, others may not write; later opens are read/write again.
  EXPECT_EQ(fileOpenMode, 0x02);
}

TEST_F(QuestionFile, RecordsComeInFileOrderAndWrap) {
  writeQuestions({numberedQuestion(0), numberedQuestion(1), numberedQuestion(2)});
  std::vector<std::string> seen;
  ASSERT_EQ(runWithQuestions([&seen] {
              // nextQuestion steps on before it reads, so a position of 1 gives record 2 first,
              // then wraps to 0.
              questionPosition = 1;
              for (int i = 0; i < 5; ++i) {
                nextQuestion();
                seen.push_back(questionLineText(currentQuestion.questionLines[0]).str());
              }
            }),
            0);
  EXPECT_EQ(seen, (std::vector<std::string>{"Question number 2", "Question number 0",
                                            "Question number 1", "Question number 2",
                                            "Question number 0"}));
}

// With a single record the step from 0 wraps straight back to 0, so the position must never reach
// 1.
TEST_F(QuestionFile, OneRecordIsEveryQuestion) {
  writeQuestions({numberedQuestion(0)});
  int16_t positions[3] = {};
  ASSERT_EQ(runWithQuestions([&positions] {
              questionPosition = 0;
              for (int16_t& position : positions) {
                nextQuestion();
                position = questionPosition;
              }
            }),
            0);
  for (int16_t position : positions) EXPECT_EQ(position, 0);
}

// The first question is the record after a random start r (0 .. N-1), wrapping to 0.
TEST_F(QuestionFile, FirstQuestionFollowsTheRandomStart) {
  constexpr uint32_t records = 4;
  std::vector<Question> questions;
  for (int i = 0; i < int{records}; ++i) questions.push_back(numberedQuestion(i));
  bool sawWrap = false;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    platform::test::Options options;
    options.randomSeed = seed;
    platform::test::reset(options);
    // Draws the number the quiz loop will draw first from the same seed. With 4 records a start of
    // 1 makes record 2 the first question, and a start of 3 wraps to record 0.
    const uint32_t start = platform::randomBelow(records);
    // SetUp clears the state left by the previous seed, but it also resets the platform with the
    // fixture's own options. The second reset must follow it, to put the seed back and rewind the
    // random numbers to the draw made above.
    SetUp();
    platform::test::reset(options);
    writeQuestions(questions);
    answerPrompts("Q");
    ASSERT_EQ(runWithQuestions(runQuizLoop), 0);
    const uint32_t first = (start + 1) % records;
    EXPECT_NE(output().find("Question number " + std::to_string(first) + "\r\n"), std::string::npos)
        << "seed " << seed << ", start " << start;
    sawWrap = sawWrap || start == records - 1;
  }
  // Guards the test itself: without a start on the last record, the wrap would go unchecked.
  EXPECT_TRUE(sawWrap) << "no seed drew the last record as the start";
}

TEST_F(QuestionFile, AFailedReadMovesOnToTheNextRecord) {
  writeQuestions({numberedQuestion(0), numberedQuestion(1), numberedQuestion(2)});
  std::string first;
  int16_t position = -1;
  ASSERT_EQ(runWithQuestions([&first, &position] {
              // The file shrinks under the open handle: records 1 and 2 read short.
              std::filesystem::resize_file("ZXQUANDR.DAT", questionRecordSize);
              questionPosition = 0;
              nextQuestion();
              first = questionLineText(currentQuestion.questionLines[0]).str();
              position = questionPosition;
            }),
            0);
  // From position 0 the steps try 1 and 2, which read short, then wrap to 0, the one record still
  // whole.
  EXPECT_EQ(first, "Question number 0");
  EXPECT_EQ(position, 0);
}

// A file that stays without a whole record (emptied for good) is fatal, after the
// moment a copy over it would take.
TEST_F(QuestionFile, ReadsThatFindNoRecordForThreeSecondsAreFatal) {
  writeQuestions({numberedQuestion(0), numberedQuestion(1)});
  bool returned = false;
  const int exitCode = runWithQuestions([&returned] {
    // The file is emptied only after the open has counted two records, so the failure falls to
    // nextQuestion and not to the check at start-up.
    std::filesystem::resize_file("ZXQUANDR.DAT", 0);
    nextQuestion();
    returned = true;
  });
  EXPECT_FALSE(returned);
  EXPECT_EQ(exitCode, 100);  // disk read error: no record came back whole
  EXPECT_GE(platform::test::nowMs(), 3000u);
}

// The sysop copies a new file over the old one while a caller plays: the copy empties
// the file, then writes it. The read finds no record for that moment and tries again.
TEST_F(QuestionFile, AFileCopiedOverIsReadAgainOnceItIsBack) {
  writeQuestions({numberedQuestion(0), numberedQuestion(1)});
  std::string read;
  const int exitCode = runWithQuestions([&read] {
    std::filesystem::resize_file("ZXQUANDR.DAT", 0);
    const uint64_t now = platform::test::nowMs();
    // The new file arrives after 400 ms of virtual time, well within the three seconds after which
    // failed reads are fatal. Record 1 is next after position 0, and in the new file that is
    // number 6, so the text proves that the new bytes were read.
    platform::test::at(now + 400, [] { writeQuestions({numberedQuestion(5), numberedQuestion(6)}); });
    questionPosition = 0;
    nextQuestion();
    read = questionLineText(currentQuestion.questionLines[0]).str();
  });
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(read, "Question number 6");
}

// A caller who starts while a copy has the file empty is not turned away either.
TEST_F(QuestionFile, AnEmptyFileAtTheOpenIsLookedAtAgainForAMoment) {
  writeFile("ZXQUANDR.DAT", "");
  // Scheduled before the run, so the records appear while openQuestionFile is still waiting. The
  // last index of 1 comes from the new file's two records.
  platform::test::at(500, [] { writeQuestions({numberedQuestion(0), numberedQuestion(1)}); });
  ASSERT_EQ(runWithQuestions([] {}), 0);
  EXPECT_EQ(runState.lastQuestionIndex, 1);
}

}  // namespace
