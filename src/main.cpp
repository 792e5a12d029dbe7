// quandrel: the door's program entry on Linux.
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/posix_host.h"
#include "questions/question_set.h"
#include "run/program.h"
#include "run/setup_check.h"

namespace {

constexpr const char* helpText =
    "usage: quandrel [/L | LOCAL] [/Dn] [/P path]\n"
    "       quandrel --check [/L | LOCAL] [/Dn] [/P path]\n"
    "       quandrel --help | --version\n"
    "\n"
    "Quandrel, a timed multiple-choice trivia door for one bulletin board caller.\n"
    "It reads its files from the current directory: the questions ZXQUANDR.DAT,\n"
    "the caller's drop file ZXDOORS.DAT (or ZXMAIN.DAT, ZXMESS.DAT, ZXFILE.DAT),\n"
    "the optional time-limit table ZXQUANDR.LMT, and the top ten ZXQUANDR.TOP and\n"
    "ZXQUANDR.CLR.\n"
    "\n"
    "  /L, LOCAL   play locally when there is no drop file\n"
    "  /Dn         n seconds for each answer (default 10)\n"
    "  /P path     write the bulletins as path.BBS and path.CLR (a DOS path such\n"
    "              as C:\\BBS\\BULL1)\n"
    "  --check     tell what the door would make of each of its files and settings,\n"
    "              changing nothing: exit 0 when a caller can play and the top ten\n"
    "              can be kept, 1 otherwise\n"
    "\n"
    "The PC it runs on is set by QUANDREL_COM1..QUANDREL_COM4, QUANDREL_DRIVE_C..,\n"
    "QUANDREL_NODE_DIR, QUANDREL_SCREEN, QUANDREL_DISPLAY and QUANDREL_ANSI_SYS;\n"
    "each call is logged to ZXQUANDR.LOG (QUANDREL_LOG, QUANDREL_NODE; see\n"
    "quandrel(1)). Boards that write DOOR32.SYS, DOOR.SYS or DORINFOn.DEF start it\n"
    "through quandrel-run.\n";

// The most fault lines the check shows of one file: a file of random bytes has one
// for nearly every record.
constexpr std::size_t shownFaults = 20;

// The question tool's own checks of the records, for the setup check.
QuestionFindings questionFindings(std::string_view bytes) {
  const QuestionSet set = readQuestionRecords(bytes);
  QuestionFindings findings;
  findings.records = set.questions.size();
  findings.unfit = faultCount(set.faults) > 0;
  for (const Fault& fault : set.faults) {
    if (findings.lines.size() == shownFaults) {
      findings.lines.push_back("... " + std::to_string(set.faults.size() - shownFaults) +
                               " more (quandrel-questions check lists them all)");
      break;
    }
    std::string text = faultText("", fault);
    if (text.starts_with(": ")) text.erase(0, 2);
    findings.lines.push_back(text);
  }
  return findings;
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before the platform starts, and only as the first argument: the door's
  // own arguments are scanned by position, and no DOS path or switch reads like these.
  if (argc > 1 && std::string_view(argv[1]) == "--help") {
    std::cout << helpText;
    return 0;
  }
  if (argc > 1 && std::string_view(argv[1]) == "--version") {
    std::cout << "quandrel " QUANDREL_VERSION "\n";
    return 0;
  }
  host::installHostServices(host::posixHostServices());
  std::vector<std::string> arguments(argv, argv + argc);
  if (argc > 1 && std::string_view(argv[1]) == "--check") {
    arguments.erase(arguments.begin() + 1);
    return runSetupCheck(arguments, questionFindings);
  }
  return runQuandrel(arguments);
}
