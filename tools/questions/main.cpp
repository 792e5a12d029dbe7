// quandrel-questions: the sysop's tool for the door's question file ZXQUANDR.DAT.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "questions/question_set.h"

namespace {

// Also the status when a file cannot be read or written. The help text states both numbers, and
// scripts may rely on them.
constexpr int exitFaults = 1;
constexpr int exitUsage = 2;

constexpr const char* usageText =
    "usage: quandrel-questions build IN.txt OUT.DAT\n"
    "       quandrel-questions dump IN.DAT [OUT.txt]\n"
    "       quandrel-questions check [--text | --records] FILE\n"
    "       quandrel-questions --help | --version\n";

// This is also the sysop's description of the text format, so a change to the limits or labels
// that the reader accepts has to be made here too.
constexpr const char* helpText =
    "quandrel-questions: builds, dumps and checks the question file of Quandrel.\n"
    "\n"
    "  build IN.txt OUT.DAT    turn question text into the door's 247-byte records\n"
    "  dump IN.DAT [OUT.txt]   turn records back into question text (to standard\n"
    "                          output when no OUT.txt is given)\n"
    "  check [--text | --records] FILE\n"
    "                          check question text or a record file: a FILE whose\n"
    "                          name ends in .DAT (in any case) is checked as records,\n"
    "                          as the door reads ZXQUANDR.DAT, any other as text;\n"
    "                          --text or --records says which instead\n"
    "  --help                  this text\n"
    "  --version               the version of the tool\n"
    "\n"
    "The question text holds one block per question, blocks separated by exactly\n"
    "one blank line, no blank line before the first or after the last:\n"
    "\n"
    "  Q: Which planet is known as the red planet?\n"
    "  1: Venus\n"
    "  2: Mars\n"
    "  3: Jupiter\n"
    "  4: Saturn\n"
    "  Key: 2\n"
    "\n"
    "  Q: How many bits make one byte\n"
    "  Q: on a PC?\n"
    "  1: Four\n"
    "  2: Six\n"
    "  3: Eight\n"
    "  4: Sixteen\n"
    "  Key: 3\n"
    "\n"
    "Rules:\n"
    "  - One or two \"Q: \" lines of at most 60 characters, then the answers \"1: \" to\n"
    "    \"4: \" of 1 to 30 characters each, then \"Key: \" and the number (1 to 4)\n"
    "    of the right answer. Each label is followed by exactly one space; the\n"
    "    text after it is kept character for character, spaces included.\n"
    "  - A question line \"Q: ;\" shows an empty line; a line starting with \"\\\" is\n"
    "    not shown. A one-line question simply has one \"Q: \" line.\n"
    "  - Lines end with LF alone, the last one too. There are no comments: every\n"
    "    line is part of a question, so dump gives back exactly the text that\n"
    "    build read.\n"
    "  - The text is UTF-8. Each character is stored as the code page 437 byte\n"
    "    the door shows it with (é as 0x82, ° as 0xF8, ╔ as 0xC9) and dump writes\n"
    "    it back as that character; a character without such a byte (€, ™) and\n"
    "    bytes that are not UTF-8 are faults. Lengths count characters. Control\n"
    "    characters are not allowed in texts.\n"
    "  - In the records, unused bytes of a field are zeros.\n"
    "\n"
    "Faults are reported one a line, as FILE:LINE: (or FILE:LINE:COLUMN:, the\n"
    "column counted in characters) for text and as FILE: record N: (counted\n"
    "from 1) for records. build writes nothing when it finds a fault, and\n"
    "replaces OUT.DAT only once the new file is complete, by renaming it into\n"
    "place: a door reading the old file keeps it whole. Replace ZXQUANDR.DAT\n"
    "that way (or with mv), not by copying over it.\n"
    "A warning (\"FILE: warning: ...\") tells of what the door copes with: bytes\n"
    "after the last whole record, which it never reads.\n"
    "\n"
    "Exit status: 0 no faults (warnings may have been shown), 1 faults found or a\n"
    "file could not be read or written, 2 wrong usage.\n";

// Leaves `bytes` alone on failure. An empty file is no failure: it gives an empty text, and
// judging that is left to the question readers.
bool readWholeFile(const std::string& name, std::string& bytes) {
  // Binary, so that the bytes arrive unchanged: records are not text, and line ends in question
  // text matter.
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    std::cerr << name << ": cannot read: " << std::strerror(errno) << '\n';
    return false;
  }
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) {
    std::cerr << name << ": cannot read\n";
    return false;
  }
  bytes = content.str();
  return true;
}

// Writes to a new file beside the target and renames it over the target, so a
// failed write never leaves half a file under the target's name.
bool writeFileAtomically(const std::string& name, std::string_view bytes) {
  // The temporary file sits in the target's directory because rename cannot move a file across
  // file systems. The process number keeps two runs at the same time from sharing a name.
  const std::string temporary = name + ".tmp" + std::to_string(getpid());
  // O_EXCL makes open fail when the name exists, so a file left there is neither overwritten nor
  // followed as a link. The umask still narrows the 0666.
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) {
    std::cerr << name << ": cannot write: " << std::strerror(errno) << '\n';
    return false;
  }
  std::size_t written = 0;
  bool ok = true;
  // write may take only part of the bytes, so each round goes on from `written`. With 1000 bytes
  // and a first write of 600, the second offers the 400 from offset 600. An interrupted call is
  // simply repeated, and for empty `bytes` the loop does not run.
  while (ok && written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      written += static_cast<std::size_t>(n);
  }
  // The data is forced to disk before the rename, so that after a crash the target's name does not
  // stand for a file whose contents never arrived.
  ok = ok && fsync(fd) == 0;
  // Kept because close may change errno before the message about a failed write or fsync is
  // printed.
  const int savedErrno = errno;
  // close stands first so that it runs even after a failed write; the other way round, && would
  // skip it and leak the descriptor.
  ok = close(fd) == 0 && ok;
  if (ok && std::rename(temporary.c_str(), name.c_str()) == 0) return true;
  // If `ok` is still true here, the rename was what failed. The target has not been touched, and
  // only the temporary file is left to remove.
  std::cerr << name << ": cannot write: " << std::strerror(ok ? errno : savedErrno) << '\n';
  unlink(temporary.c_str());
  return false;
}

// Reports faults and warnings; true when there was no fault.
bool reportFaults(const std::string& name, const QuestionSet& set) {
  // set.faults holds warnings as well. All are printed, but faultCount decides the result, so a
  // file with nothing but warnings passes. Standard error keeps them out of a dump on standard
  // output.
  for (const Fault& fault : set.faults) std::cerr << faultText(name, fault) << '\n';
  return faultCount(set.faults) == 0;
}

// The text is read and judged in full before the output is opened, so a faulty text leaves an
// existing OUT.DAT as it was.
int build(const std::string& in, const std::string& out) {
  std::string text;
  if (!readWholeFile(in, text)) return exitFaults;
  const QuestionSet set = readQuestionText(text);
  if (!reportFaults(in, set)) return exitFaults;
  return writeFileAtomically(out, questionRecordBytes(set.questions)) ? 0 : exitFaults;
}

// A faulty record file is still dumped (texts cut at their field's capacity) so the
// sysop can repair it in the text; its faults are reported and the status is 1.
int dump(const std::string& in, const std::string* out) {
  // `out` is null when the text goes to standard output.
  std::string bytes;
  if (!readWholeFile(in, bytes)) return exitFaults;
  const QuestionSet set = readQuestionRecords(bytes);
  const bool sound = reportFaults(in, set);
  const std::string text = questionText(set.questions);
  if (out) {
    if (!writeFileAtomically(*out, text)) return exitFaults;
  } else {
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushed before the test, because a full disk or closed pipe may only show once the buffered
    // text is really written.
    std::cout.flush();
    if (!std::cout) return exitFaults;
  }
  // Status 1 here can go with a complete dump: the text was written, but the records had faults.
  return sound ? 0 : exitFaults;
}

int check(const std::string& name, QuestionForm form) {
  std::string bytes;
  if (!readWholeFile(name, bytes)) return exitFaults;
  const bool records = form == QuestionForm::records;
  const QuestionSet set = records ? readQuestionRecords(bytes) : readQuestionText(bytes);
  if (!reportFaults(name, set)) return exitFaults;
  const std::size_t count = set.questions.size();
  // reportFaults has returned true, so what is left in the list can only be warnings. Ten
  // questions with one warning in A.DAT print: A.DAT: 10 questions, record file, no faults, 1
  // warning.
  const std::size_t warnings = set.faults.size();
  std::cout << name << ": " << count << (count == 1 ? " question, " : " questions, ")
            << (records ? "record file" : "question text") << ", no faults";
  if (warnings > 0) std::cout << ", " << warnings << (warnings == 1 ? " warning" : " warnings");
  std::cout << '\n';
  return 0;
}

// check [--text | --records] FILE
int check(const std::vector<std::string>& args) {
  // args[0] is the word "check" itself. A single name starting with "--" is taken for a mistyped
  // option and gets the usage text; such a file can still be checked by putting --text or
  // --records before it.
  if (args.size() == 2 && !args[1].starts_with("--")) return check(args[1], formByName(args[1]));
  if (args.size() == 3 && args[1] == "--text") return check(args[2], QuestionForm::text);
  if (args.size() == 3 && args[1] == "--records") return check(args[2], QuestionForm::records);
  std::cerr << usageText;
  return exitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // The program's name is left out, so args[0] is the command.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << helpText;
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    // QUANDREL_VERSION has to be a string literal, since it is joined to its neighbours when
    // compiled.
    std::cout << "quandrel-questions " QUANDREL_VERSION "\n";
    return 0;
  }
  // The number of arguments must match exactly, so a missing or extra one falls through to the
  // usage text and status 2. Only check receives whatever was typed, as it tests the count itself.
  if (args.size() == 3 && args[0] == "build") return build(args[1], args[2]);
  if (args.size() == 2 && args[0] == "dump") return dump(args[1], nullptr);
  // The pointer stays valid because args outlives the call.
  if (args.size() == 3 && args[0] == "dump") return dump(args[1], &args[2]);
  if (!args.empty() && args[0] == "check") return check(args);
  std::cerr << usageText;
  return exitUsage;
}
