// The question text form and the record form of the sysop's tool.
#include <gtest/gtest.h>

#include <cstring>

#include "questions/question_set.h"
#include "support/named_cases.h"

namespace {

using test_support::PrintTo;

// Sample for most tests below, and their numbers depend on its exact text. The first question has
// one line and the second has two, and answer 2 of the second ends in a space that has to survive.
// Changing a word here shifts the lengths, offsets and expected dumps further down.
constexpr std::string_view twoQuestions =
    "Q: Which planet is known as the red planet?\n"
    "1: Venus\n"
    "2: Mars\n"
    "3: Jupiter\n"
    "4: Saturn\n"
    "Key: 2\n"
    "\n"
    "Q: How many bits make one byte\n"
    "Q: on a PC?\n"
    "1: Four\n"
    "2: Six \n"
    "3: Eight\n"
    "4: Sixteen\n"
    "Key: 3\n";

// Gives every message on a line of its own, in the order the reader stored them, so one comparison
// checks number, order and wording. Warnings are included, unlike in faultCount. An empty result
// means that nothing at all was reported.
std::string allFaults(const QuestionSet& set) {
  std::string text;
  for (const Fault& fault : set.faults) text += faultText("q.txt", fault) + "\n";
  return text;
}

// Repeats whole characters, which may take several bytes: "é" 30 times is 60 bytes of UTF-8 but 30
// characters, and the limits count characters.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string whole;
  for (std::size_t i = 0; i < times; ++i) whole += piece;
  return whole;
}

// The array has the full width of the field, so the stored length decides how much of it is text.
// Taking the array as a C string would depend on a zero that a full field does not have.
std::string text(const QuestionRecord::Line& line) {
  return std::string(line.text.data(), line.length);
}
std::string text(const QuestionRecord::Answer& answer) {
  return std::string(answer.text.data(), answer.length);
}

TEST(QuestionText, BuildThenDumpGivesTheTextBack) {
  const QuestionSet read = readQuestionText(twoQuestions);
  ASSERT_EQ(allFaults(read), "");
  const std::string bytes = questionRecordBytes(read.questions);
  // Records follow each other without header or separator: two questions are 2 * 247 = 494 bytes.
  ASSERT_EQ(bytes.size(), 2 * questionRecordSize);

  const QuestionSet back = readQuestionRecords(bytes);
  EXPECT_EQ(allFaults(back), "");
  // Equality with the source, not just the lack of faults, shows that labels, blank line and
  // trailing space all come back as they were.
  EXPECT_EQ(questionText(back.questions), twoQuestions);
}

TEST(QuestionText, OneLineQuestionStoresAHiddenSecondLine) {
  const QuestionSet read = readQuestionText(twoQuestions);
  ASSERT_EQ(read.questions.size(), 2u);
  const QuestionRecord one = questionRecord(read.questions[0]);
  // A record always has room for two question lines. A single "\" in the second marks it as not
  // shown, and the dump then leaves the line out.
  EXPECT_EQ(text(one.questionLines[1]), "\\");
  const QuestionRecord two = questionRecord(read.questions[1]);
  EXPECT_EQ(text(two.questionLines[0]), "How many bits make one byte");
  EXPECT_EQ(text(two.questionLines[1]), "on a PC?");
  EXPECT_EQ(text(two.answers[1]), "Six ") << "text after the label is kept byte for byte";
  // The key is stored as the character '3', not as the number 3; the KeyBinaryTwo row below shows
  // that a plain number is a fault.
  EXPECT_EQ(two.answerKey, '3');
}

// The text is UTF-8; the record holds each character's code page 437 byte (╔ is 0xC9).
TEST(QuestionText, BlankSecondLineAndHighBytesRoundTrip) {
  // The box corner takes three bytes in this text and one in the record. The second line ";" is
  // kept as written; it is the door's way of showing an empty line, unlike "\", which hides it.
  const std::string source =
      "Q: Which box corner is ╔?\n"
      "Q: ;\n"
      "1: Top left\n"
      "2: Top right\n"
      "3: Bottom left\n"
      "4: Bottom right\n"
      "Key: 1\n";
  const QuestionSet read = readQuestionText(source);
  ASSERT_EQ(allFaults(read), "");
  const QuestionRecord record = questionRecord(read.questions[0]);
  EXPECT_EQ(text(record.questionLines[0]), "Which box corner is \xC9?");
  EXPECT_EQ(text(record.questionLines[1]), ";");
  EXPECT_EQ(questionText(readQuestionRecords(questionRecordBytes(read.questions)).questions),
            source);
}

// A character typed in an editor is stored as its code page 437 byte, the byte the
// door shows as that character, and the dump writes the character back.
struct CharacterCase {
  const char* name;
  std::string typed;  // UTF-8
  std::string stored;
};
class TextCharacters : public testing::TestWithParam<CharacterCase> {};

TEST_P(TextCharacters, AreStoredAsTheirPcByteAndDumpedBack) {
  const std::string source =
      "Q: Which one?\n1: " + GetParam().typed + "\n2: B\n3: C\n4: D\nKey: 1\n";
  const QuestionSet read = readQuestionText(source);
  ASSERT_EQ(allFaults(read), "");
  const std::string bytes = questionRecordBytes(read.questions);
  EXPECT_EQ(text(questionRecord(read.questions[0]).answers[0]), GetParam().stored);
  // Comparing with the typed source proves the way back as well: a character stored as the wrong
  // byte would be dumped as a different character.
  EXPECT_EQ(questionText(readQuestionRecords(bytes).questions), source);
}

// The string for NoBreakSpace is split after \xFF because a hex escape takes every hex digit that
// follows, and the "b" would become part of it. The last row fills an answer exactly: 60 bytes as
// typed, 30 as stored, and no fault.
INSTANTIATE_TEST_SUITE_P(Typed, TextCharacters,
                         testing::Values(CharacterCase{"Ascii", "Mars", "Mars"},
                                         CharacterCase{"AccentedLetter", "Café", "Caf\x82"},
                                         CharacterCase{"Degree", "100°", "100\xF8"},
                                         CharacterCase{"BoxDrawing", "╔═╗", "\xC9\xCD\xBB"},
                                         CharacterCase{"Greek", "π r²", "\xE3 r\xFD"},
                                         CharacterCase{"NoBreakSpace", "a\u00A0b",
                                                       "a\xFF"
                                                       "b"},
                                         CharacterCase{"ThirtyAccentedLettersFill",
                                                       repeated("é", 30), std::string(30, '\x82')}),
                         test_support::caseName);

// Every byte 0x80-0xFF dumps to a character that builds back to that byte: dump and
// build stay each other's inverse for any text the door can show.
TEST(QuestionText, EveryHighByteSurvivesDumpAndBuild) {
  std::vector<Question> questions;
  // An answer holds 30 characters, so the 128 high bytes are spread over five questions that start
  // at 0x80, 0x9E, 0xBC, 0xDA and 0xF8. The last carries only the 8 bytes up to 0xFF.
  for (int first = 0x80; first <= 0xFF; first += 30) {
    // The other fields are filled with valid values, because an empty answer or a bad key would be
    // reported as a fault when the dump is read back. nullopt makes it a one-line question.
    Question question{"Bytes", std::nullopt, {"", "B", "C", "D"}, "1"};
    // The counter is an int so that it can pass 0xFF and end the loop; a one-byte counter would
    // wrap to 0 and go on.
    for (int byte = first; byte < first + 30 && byte <= 0xFF; ++byte) {
      question.answers[0] += static_cast<char>(byte);
    }
    questions.push_back(question);
  }
  const std::string bytes = questionRecordBytes(questions);
  const std::string dumped = questionText(readQuestionRecords(bytes).questions);
  const QuestionSet built = readQuestionText(dumped);
  ASSERT_EQ(allFaults(built), "");
  // The record bytes are compared, not the questions, so a byte that dumped to a lookalike
  // character and built back to another value would be caught.
  EXPECT_TRUE(questionRecordBytes(built.questions) == bytes);
  EXPECT_NE(dumped.find("1: \u00C7\u00FC\u00E9"), std::string::npos) << "0x80-0x82 as Çüé";
}

TEST(QuestionRecordLayout, FieldsSitAtTheirOffsetsWithZeroFill) {
  const QuestionSet read = readQuestionText(twoQuestions);
  ASSERT_EQ(allFaults(read), "");
  const std::string bytes = questionRecordBytes(read.questions);
  const std::string_view first(bytes.data(), questionRecordSize);

  struct Field {
    // Position of the field's length byte; the text begins one byte later, and capacity counts the
    // text bytes alone.
    std::size_t offset;
    std::size_t capacity;
    std::string_view text;
  };
  // Each field is one length byte plus its capacity, so the question lines are 61 bytes apart and
  // the answers 31: 0, 61, 122, 153, 184, 215. The last answer ends at 245, which puts the key at
  // 246 and makes the record 247 bytes long.
  const Field fields[] = {{0, 60, "Which planet is known as the red planet?"},
                          {61, 60, "\\"},
                          {122, 30, "Venus"},
                          {153, 30, "Mars"},
                          {184, 30, "Jupiter"},
                          {215, 30, "Saturn"}};
  for (const Field& field : fields) {
    SCOPED_TRACE(field.offset);
    EXPECT_EQ(static_cast<unsigned char>(first[field.offset]), field.text.size());
    EXPECT_EQ(first.substr(field.offset + 1, field.text.size()), field.text);
    // What is left of the field after its text. For "Mars" at 153 the length byte is 4, the text
    // is at 154 to 157, and the 26 bytes from 158 to 183 must be zero.
    const std::string_view rest =
        first.substr(field.offset + 1 + field.text.size(), field.capacity - field.text.size());
    EXPECT_EQ(rest, std::string(rest.size(), '\0')) << "unused bytes are zeros";
  }
  EXPECT_EQ(first[246], '2');
  // The second record starts at 247 with its length byte, so its text starts at 248; the first
  // question line is 27 characters long.
  EXPECT_EQ(bytes.substr(questionRecordSize + 1, 27), "How many bits make one byte");
}

// One fault of each kind, and the message it must give with its line number.
struct TextFaultCase {
  const char* name;
  std::string text;
  // All the messages the text must give, each ending in a line feed, or empty when the text is
  // sound. One fault too many fails the row just as one too few does.
  std::string faults;
};
std::string block(std::string_view q, std::string_view a1 = "Mars", std::string_view key = "2") {
  return "Q: " + std::string(q) + "\n1: " + std::string(a1) +
         "\n2: B\n3: C\n4: D\nKey: " + std::string(key) + "\n";
}

class TextFaults : public testing::TestWithParam<TextFaultCase> {};

// A message names the line, and for a single character also its column, counted from 1 in
// characters with the label included. In "Q: Price in €" the label takes 3 columns and "Price in "
// takes 9, so the sign is at 1:13. Something left out is reported at the line found in its place,
// or at the block's last line when nothing follows.
TEST_P(TextFaults, NameTheLineAndTheFault) {
  const QuestionSet read = readQuestionText(GetParam().text);
  EXPECT_EQ(allFaults(read), GetParam().faults);
}

// Each is one character over its limit, 60 for a question line and 30 for an answer. The rows with
// exactly 60 and 30 expect no fault, so both sides of each limit are tested.
const std::string line61(61, 'x');
const std::string answer31(31, 'y');

// Bytes that are not UTF-8 are reported one by one until a valid sequence begins. In C9 CD CD BB
// the first two each lack a proper second byte, while CD BB together form U+037B, a real character
// without a code page 437 form. C0 AF and a cut E2 82 each count as one fault. CR line ends are
// reported once, at the first such line with the number of lines, and the rest of the text is
// still checked, so the bad key is named too.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TextFaults,
    testing::Values(
        TextFaultCase{"QuestionLineTooLong", block(line61),
                      "q.txt:1: question line 1 is 61 characters; at most 60\n"},
        TextFaultCase{"SecondLineTooLong",
                      "Q: a\nQ: " + line61 + "\n1: A\n2: B\n3: C\n4: D\nKey: 1\n",
                      "q.txt:2: question line 2 is 61 characters; at most 60\n"},
        TextFaultCase{"LongestLineIsSound", block(std::string(60, 'x')), ""},
        TextFaultCase{"AnswerTooLong", "Q: a\n1: A\n2: B\n3: " + answer31 + "\n4: D\nKey: 1\n",
                      "q.txt:4: answer 3 is 31 characters; at most 30\n"},
        TextFaultCase{"LongestAnswerIsSound", block("a", std::string(30, 'y')), ""},
        TextFaultCase{"MissingAnswer", "Q: a\n1: A\n2: B\n4: D\nKey: 1\n",
                      "q.txt:4: answer 3 is missing\n"},
        TextFaultCase{"MissingLastAnswerAtBlockEnd", "Q: a\n1: A\n2: B\n3: C\n",
                      "q.txt:4: answer 4 is missing\n"},
        TextFaultCase{"EmptyAnswer", "Q: a\n1: A\n2: \n3: C\n4: D\nKey: 1\n",
                      "q.txt:3: answer 2 is empty\n"},
        TextFaultCase{"KeyFive", block("a", "A", "5"),
                      "q.txt:6: the key is \"5\"; it must be 1 to 4\n"},
        TextFaultCase{"KeyZero", block("a", "A", "0"),
                      "q.txt:6: the key is \"0\"; it must be 1 to 4\n"},
        TextFaultCase{"KeyTwoDigits", block("a", "A", "12"),
                      "q.txt:6: the key is \"12\"; it must be 1 to 4\n"},
        TextFaultCase{"KeyEmpty", block("a", "A", ""),
                      "q.txt:6: the key is empty; it must be 1 to 4\n"},
        TextFaultCase{"KeyMissing", "Q: a\n1: A\n2: B\n3: C\n4: D\n",
                      "q.txt:5: the key is missing\n"},
        TextFaultCase{"ThirdQuestionLine", "Q: a\nQ: b\nQ: c\n1: A\n2: B\n3: C\n4: D\nKey: 1\n",
                      "q.txt:3: a question has at most two lines\n"},
        TextFaultCase{"EmptySecondLineWithoutSpace", "Q: a\nQ:\n1: A\n2: B\n3: C\n4: D\nKey: 1\n",
                      "q.txt:2: write an empty question line as \"Q: \" (with the space)\n"},
        TextFaultCase{"WrittenOutHiddenLine", "Q: a\nQ: \\\n1: A\n2: B\n3: C\n4: D\nKey: 1\n",
                      "q.txt:2: a one-line question leaves out its second \"Q: \" line\n"},
        TextFaultCase{"NoSpaceAfterLabel", "Q: a\n1:A\n2: B\n3: C\n4: D\nKey: 1\n",
                      "q.txt:2: expected \"1: \" and the text of answer 1\n"},
        TextFaultCase{"NotAQuestion", "Question: a\n1: A\n2: B\n3: C\n4: D\nKey: 1\n",
                      "q.txt:1: a question starts with \"Q: \" and its first line\n"},
        TextFaultCase{"LineAfterKey", block("a") + "Q: b\n",
                      "q.txt:7: expected a blank line after the key\n"},
        TextFaultCase{"TwoBlankLines", block("a") + "\n\n" + block("b"),
                      "q.txt:8: only one blank line goes between two questions\n"},
        TextFaultCase{"BlankLineFirst", "\n" + block("a"),
                      "q.txt:1: blank line before the first question\n"},
        TextFaultCase{"BlankLineLast", block("a") + "\n",
                      "q.txt:7: blank line after the last question\n"},
        TextFaultCase{"NoFinalLineEnd", "Q: a\n1: A\n2: B\n3: C\n4: D\nKey: 1",
                      "q.txt:6: the last line has no line end\n"},
        TextFaultCase{"CarriageReturnLineEnds", "Q: a\r\n1: A\r\n2: B\n3: C\n4: D\nKey: 5\r\n",
                      "q.txt:1: the line ends with CR LF; end every line with LF alone (3 "
                      "lines end with CR)\n"
                      "q.txt:6: the key is \"5\"; it must be 1 to 4\n"},
        TextFaultCase{"CarriageReturnInsideText", block("a\rb"),
                      "q.txt:1: question line 1 holds the control byte 0x0D\n"},
        TextFaultCase{"TabInAnswer", block("a", "M\tars"),
                      "q.txt:2: answer 1 holds the control byte 0x09\n"},
        TextFaultCase{"EmptyFile", "", "q.txt: holds no questions\n"},
        TextFaultCase{"CharacterWithoutPcForm", block("Price in €"),
                      "q.txt:1:13: \"€\" (U+20AC) has no form in code page 437, the door's "
                      "character set\n"},
        TextFaultCase{"ColumnCountsCharactersNotBytes", block("éé😀"),
                      "q.txt:1:6: \"😀\" (U+1F600) has no form in code page 437, the door's "
                      "character set\n"},
        TextFaultCase{"EveryCharacterWithoutFormIsNamed", block("a", "€ and ‰"),
                      "q.txt:2:4: \"€\" (U+20AC) has no form in code page 437, the door's "
                      "character set\n"
                      "q.txt:2:10: \"‰\" (U+2030) has no form in code page 437, the door's "
                      "character set\n"},
        TextFaultCase{"PictureOfAControlByte", block("a☺"),
                      "q.txt:1:5: \"☺\" (U+263A) is the PC's picture of the control byte "
                      "0x01, which texts cannot hold\n"},
        TextFaultCase{"HouseIsThePictureOfDelete", block("a⌂"),
                      "q.txt:1:5: \"⌂\" (U+2302) is the PC's picture of the control byte "
                      "0x7F, which texts cannot hold\n"},
        TextFaultCase{"Latin1Byte", block("Caf\xE9"),
                      "q.txt:1:7: byte 0xE9 is not UTF-8; save the text as UTF-8\n"},
        TextFaultCase{"RawPcByte", block("a", "\xC9\xCD\xCD\xBB"),
                      "q.txt:2:4: byte 0xC9 is not UTF-8; save the text as UTF-8\n"
                      "q.txt:2:5: byte 0xCD is not UTF-8; save the text as UTF-8\n"
                      "q.txt:2:6: \"\xCD\xBB\" (U+037B) has no form in code page 437, the "
                      "door's character set\n"},
        TextFaultCase{"OverlongSequenceIsOneFault",
                      block("a\xC0\xAF"
                            "b"),
                      "q.txt:1:5: byte 0xC0 is not UTF-8; save the text as UTF-8\n"},
        TextFaultCase{"SequenceCutByTheLineEnd", block("a\xE2\x82"),
                      "q.txt:1:5: byte 0xE2 is not UTF-8; save the text as UTF-8\n"},
        TextFaultCase{"ByteOrderMark", "\xEF\xBB\xBF" + block("a"),
                      "q.txt:1:1: the text starts with a byte order mark (U+FEFF); save it as "
                      "UTF-8 without one\n"},
        TextFaultCase{"AnswerOf31AccentedLetters", block("a", repeated("é", 31)),
                      "q.txt:2: answer 1 is 31 characters; at most 30\n"},
        TextFaultCase{"KeyShownAsWritten", block("a", "A", "é"),
                      "q.txt:6: the key is \"é\"; it must be 1 to 4\n"},
        TextFaultCase{"FaultsInTwoQuestionsInLineOrder",
                      block("a", answer31) + "\n" + "Q: b\n1: A\n2: B\n3: C\nKey: 1\n",
                      "q.txt:2: answer 1 is 31 characters; at most 30\n"
                      "q.txt:12: answer 4 is missing\n"}),
    test_support::caseName);

// A record file that is wrong in one field, and how its fault is named.
struct RecordFaultCase {
  const char* name;
  // Counted from the start of the record, as in the layout test: 0 and 61 are the length bytes of
  // the question lines, 122, 153 and 215 those of answers 1, 2 and 4, and 246 is the key.
  std::size_t offset;  // byte changed in the second record
  uint8_t value;
  std::string fault;
};
class RecordFaults : public testing::TestWithParam<RecordFaultCase> {};

TEST_P(RecordFaults, NameTheRecordAndTheField) {
  std::string bytes = questionRecordBytes(readQuestionText(twoQuestions).questions);
  // Adding the record size leaves the first record sound, so the message must say "record 2".
  // Offset 61, for example, changes byte 308 of the file.
  bytes[questionRecordSize + GetParam().offset] = static_cast<char>(GetParam().value);
  const QuestionSet read = readQuestionRecords(bytes);
  EXPECT_EQ(allFaults(read), "q.txt: record 2: " + GetParam().fault + "\n");
  EXPECT_EQ(read.questions.size(), 2u) << "a faulty record is still read for the dump";
}

// Length bytes of 200 and 255 would be negative as signed char, so these rows also check that they
// are read as 0 to 255. A length past the capacity gives that one fault only; the zero fill it
// then covers is not reported as control bytes. A key that can be printed is shown in quotes,
// while a space, a zero or the number 2 is shown as its byte value.
INSTANTIATE_TEST_SUITE_P(
    Fields, RecordFaults,
    testing::Values(
        RecordFaultCase{"LineOneLength", 0, 61, "question line 1 has length byte 61; at most 60"},
        RecordFaultCase{"LineTwoLength", 61, 200,
                        "question line 2 has length byte 200; at most 60"},
        RecordFaultCase{"AnswerOneLength", 122, 31, "answer 1 has length byte 31; at most 30"},
        RecordFaultCase{"AnswerFourLength", 215, 255, "answer 4 has length byte 255; at most 30"},
        RecordFaultCase{"AnswerTwoEmpty", 153, 0, "answer 2 is empty"},
        RecordFaultCase{"KeySpace", 246, ' ',
                        "the key is byte 0x20, so no answer counts as right; it must be 1 to 4"},
        RecordFaultCase{"KeyFive", 246, '5',
                        "the key is \"5\", so no answer counts as right; it must be 1 to 4"},
        RecordFaultCase{"KeyZero", 246, 0,
                        "the key is byte 0x00, so no answer counts as right; it must be 1 to 4"},
        RecordFaultCase{"KeyQuit", 246, 'Q',
                        "the key is \"Q\", so no answer counts as right; it must be 1 to 4"},
        RecordFaultCase{"KeyBinaryTwo", 246, 2,
                        "the key is byte 0x02, so no answer counts as right; it must be 1 to 4"},
        RecordFaultCase{"ControlByteInLine", 62, '\n',
                        "question line 2 holds the control byte 0x0A"}),
    test_support::caseName);

TEST(QuestionRecords, LengthAboveCapacityIsCutAtTheField) {
  std::string bytes = questionRecordBytes(readQuestionText(twoQuestions).questions);
  bytes[122] = 40;  // answer 1 of record 1 claims 40 bytes: its zero fill is dropped
  // Answer 1 has its text at 123 to 152, so 123 + 26 = 149 is the first of its last four bytes.
  std::memset(bytes.data() + 123 + 26, 'z', 4);  // and the last 4 of its 30 bytes are text
  bytes[153] = 40;  // answer 2 claims 40: the 10 bytes after its field are not read
  const QuestionSet read = readQuestionRecords(bytes);
  ASSERT_EQ(read.questions.size(), 2u);
  // The claimed 40 is cut to the field's 30 bytes: 5 for "Venus", 21 zeros and 4 for "zzzz". Zeros
  // are dropped only from the end, so the ones inside stay.
  EXPECT_EQ(read.questions[0].answers[0], std::string("Venus") + std::string(21, '\0') + "zzzz");
  // Cut to 30 bytes, this answer is "Mars" and 26 zeros. They stand at the end and are dropped,
  // and nothing of answer 3 comes in.
  EXPECT_EQ(read.questions[0].answers[1], "Mars");
}

// The door plays every whole record and never reads the rest: a warning, not a fault.
TEST(QuestionRecords, TrailingPartialRecordIsAWarning) {
  std::string bytes = questionRecordBytes(readQuestionText(twoQuestions).questions);
  // 494 + 10 = 504 bytes, so two records are whole and ten bytes are left over.
  bytes += std::string(10, '\0');
  const QuestionSet read = readQuestionRecords(bytes);
  EXPECT_EQ(read.questions.size(), 2u);
  EXPECT_EQ(allFaults(read),
            "q.txt: warning: size 504 is not a whole number of 247-byte records; the door never "
            "reads the last 10 bytes\n");
  // faultCount leaves warnings out, although allFaults lists them, so a caller that goes by the
  // count accepts this file.
  EXPECT_EQ(faultCount(read.faults), 0u);
}

TEST(QuestionRecords, LessThanOneRecordHoldsNoQuestions) {
  const std::string bytes = questionRecordBytes(readQuestionText(twoQuestions).questions);
  // A single byte is both things at once: no whole record, which is a fault, and a leftover, which
  // is a warning. The fault is listed first, and the message says "1 byte" in the singular.
  const QuestionSet read = readQuestionRecords(bytes.substr(0, 1));
  EXPECT_EQ(allFaults(read),
            "q.txt: holds no questions\n"
            "q.txt: warning: size 1 is not a whole number of 247-byte records; the door never "
            "reads the last 1 byte\n");
  EXPECT_EQ(faultCount(read.faults), 1u);
}

TEST(QuestionRecords, EmptyFileHoldsNoQuestions) {
  // Size 0 is a whole number of records, so there is no size warning beside the fault.
  EXPECT_EQ(allFaults(readQuestionRecords("")), "q.txt: holds no questions\n");
}

// The door shows a question line by its first stored byte even when the length is 0;
// the dump must show such a line the way the door does.
TEST(QuestionRecords, EmptyLineKeepsItsShowingRuleInTheDump) {
  std::string bytes = questionRecordBytes(readQuestionText(twoQuestions).questions);
  // Points into bytes and stays valid because the string is changed only in place from here on;
  // anything that makes it grow could move it.
  char* second = bytes.data() + questionRecordSize;
  // Only the length byte changes, so the old text stays in the field behind it. All three steps
  // below keep length 0 and differ only in the byte at 62.
  second[61] = 0;  // line 2 "on a PC?" becomes empty with first stored byte 'o'
  std::string shown = questionText(readQuestionRecords(bytes).questions);
  EXPECT_NE(shown.find("Q: How many bits make one byte\nQ: \n1: Four"), std::string::npos);

  second[62] = '\\';  // an empty line 2 starting with "\" is not shown: one-line question
  shown = questionText(readQuestionRecords(bytes).questions);
  EXPECT_NE(shown.find("Q: How many bits make one byte\n1: Four"), std::string::npos);

  second[62] = ';';  // ... and one starting with ";" shows an empty line
  shown = questionText(readQuestionRecords(bytes).questions);
  EXPECT_NE(shown.find("Q: How many bits make one byte\nQ: ;\n1: Four"), std::string::npos);
}

struct FormCase {
  const char* name;
  const char* fileName;
  QuestionForm form;
};
class FormOfFile : public testing::TestWithParam<FormCase> {};

// Only the name is passed and no such file is created, so the answer cannot depend on content or
// on whether the file exists.
TEST_P(FormOfFile, IsToldByTheNameAlone) {
  EXPECT_EQ(formByName(GetParam().fileName), GetParam().form);
}

// Records are told by ".dat" at the very end of the name, in upper or lower case; the same letters
// in a directory name, before another extension or without the dot do not count. "AT" is shorter
// than the extension, so comparing the last four characters has to allow for names that have
// fewer.
INSTANTIATE_TEST_SUITE_P(
    Names, FormOfFile,
    testing::Values(FormCase{"DoorsFile", "ZXQUANDR.DAT", QuestionForm::records},
                    FormCase{"LowerCase", "zxquandr.dat", QuestionForm::records},
                    FormCase{"MixedCaseInADirectory", "/bbs/doors/Quiz.Dat", QuestionForm::records},
                    FormCase{"Text", "questions.txt", QuestionForm::text},
                    FormCase{"NoExtension", "ZXQUANDR", QuestionForm::text},
                    FormCase{"DatInTheDirectoryOnly", "/bbs/q.dat/questions.txt",
                             QuestionForm::text},
                    FormCase{"DatNotAtTheEnd", "ZXQUANDR.DAT.txt", QuestionForm::text},
                    FormCase{"DatWithoutDot", "UPDAT", QuestionForm::text},
                    FormCase{"ShorterThanTheExtension", "AT", QuestionForm::text}),
    test_support::caseName);

// The first of the two records, cut at its end, which gives a sound record file with a single
// question.
const std::string oneRecord =
    questionRecordBytes(readQuestionText(twoQuestions).questions).substr(0, 247);
// Question text of exactly one record's size: no size warning tells it from records.
const std::string text247 = block(std::string(247 - block("").size(), 'x'));

// The empty block is 34 bytes long, so 213 times "x" brings it to 247. If block() ever changes so
// that this no longer holds, this test tells it, where the next one would fail for a less obvious
// reason.
TEST(FileFormFixture, TextOfRecordSizeReallyHasThatSize) {
  EXPECT_EQ(text247.size(), questionRecordSize);
}

TEST(FileForm, TextReadAsRecordsIsNamedFirstAndItsFieldsFollow) {
  const QuestionSet read = readQuestionRecords(text247);
  // ASSERT, because the checks below index the first two faults.
  ASSERT_GE(read.faults.size(), 2u);
  EXPECT_EQ(faultText("q.txt", read.faults[0]),
            "q.txt: starts with \"Q: \" as question text does; the door reads only records "
            "(quandrel-questions build makes them)");
  EXPECT_EQ(faultText("q.txt", read.faults[1]),
            "q.txt: record 1: question line 1 has length byte 81; at most 60");
  EXPECT_EQ(faultCount(read.faults), read.faults.size()) << "no warning: the size is whole";
}

TEST(FileForm, RecordsReadAsTextAreNamedFirst) {
  const QuestionSet read = readQuestionText(oneRecord);
  // The sample record has zero fill in each of its text fields, which is what the hint goes by.
  ASSERT_GE(read.faults.size(), 2u) << "the hint and the faults of the bytes as text";
  EXPECT_EQ(faultText("q.txt", read.faults[0]),
            "q.txt: holds zero bytes as a record file does, never question text (check a record "
            "file with --records)");
}

// The counterpart of the two tests above: read in their right form, the same kinds of content must
// give no hint and no fault. The record file also has its zero bytes here, which are a sign of
// trouble only in text.
TEST(FileForm, SoundFilesGetNoHint) {
  EXPECT_EQ(allFaults(readQuestionText(twoQuestions)), "");
  EXPECT_EQ(allFaults(readQuestionRecords(oneRecord)), "");
}

}  // namespace
