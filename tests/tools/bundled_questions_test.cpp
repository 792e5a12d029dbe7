// The question set that ships with the door, data/questions.txt, and the record
// file the build makes of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

#include "questions/question_set.h"
#include "tool_paths.h"

namespace {

using tool_test::sourceDir;

// Loads the shipped question text and checks it as data: the parser finds no fault, the answer
// keys are spread out, the bytes are plain, and a trip through the binary records loses nothing.
// SetUp fills text through readFile, and each test parses it afresh. readFile opens in binary mode
// so the bytes arrive unchanged, and gives an empty string for a missing file, which SetUp turns
// into a failure that keeps the test body from running.
std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

class BundledQuestions : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(sourceDir().empty()) << "QTEST_SOURCE_DIR is not set";
    text = readFile(sourceDir() + "/data/questions.txt");
    ASSERT_FALSE(text.empty()) << "data/questions.txt is missing or empty";
  }
  std::string text;
};

TEST_F(BundledQuestions, PassesCheck) {
  const QuestionSet set = readQuestionText(text);
  std::string faults;
  for (const Fault& fault : set.faults) faults += faultText("questions.txt", fault) + "\n";
  EXPECT_EQ(faults, "");
}

TEST_F(BundledQuestions, HoldsAtLeast200QuestionsWithKeysSpreadOverAllFour) {
  const QuestionSet set = readQuestionText(text);
  ASSERT_GE(set.questions.size(), 200u);
  std::array<std::size_t, 4> perKey{};
  for (const Question& question : set.questions) {
    const QuestionRecord record = questionRecord(question);
    // The range is asserted before the subtraction below, because a key outside '1' to '4' would
    // index past perKey. Key '3' is counted in perKey[2].
    ASSERT_GE(record.answerKey, '1') << question.line1;
    ASSERT_LE(record.answerKey, '4') << question.line1;
    ++perKey[static_cast<std::size_t>(record.answerKey - '1')];
  }
  // A caller who always presses the same key must not do well.
  for (std::size_t key = 0; key < perKey.size(); ++key) {
    // Multiplying avoids the rounding of a division: with 203 questions a key needs 41, since 40 *
    // 5 is only 200.
    EXPECT_GE(perKey[key] * 5, set.questions.size()) << "key " << key + 1 << " is rare";
  }
}

TEST_F(BundledQuestions, IsPlainAsciiWithoutRepeatedQuestions) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Tabs and carriage returns fail here too, so the file must have bare \n line ends.
    ASSERT_TRUE(byte == '\n' || (byte >= 0x20 && byte < 0x7F)) << "byte " << i;
  }
  const QuestionSet set = readQuestionText(text);
  std::vector<std::string> seen;
  for (const Question& question : set.questions) {
    const std::string whole = question.line1 + " " + question.line2.value_or("");
    // Counted before the push_back, or each question would match itself.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), whole), 0) << whole;
    seen.push_back(whole);
  }
}

TEST_F(BundledQuestions, DumpOfBuildGivesTheTextBackByteForByte) {
  const QuestionSet set = readQuestionText(text);
  const std::string bytes = questionRecordBytes(set.questions);
  EXPECT_EQ(bytes.size(), set.questions.size() * questionRecordSize);
  const QuestionSet back = readQuestionRecords(bytes);
  EXPECT_TRUE(back.faults.empty());
  EXPECT_TRUE(questionText(back.questions) == text);
}

}  // namespace
