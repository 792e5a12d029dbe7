// quandrel: the door's program entry on Linux.
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/posix_host.h"
#include "run/program.h"

namespace {

constexpr const char* helpText =
    "usage: quandrel [/L | LOCAL] [/Dn] [/P path]\n"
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
    "\n"
    "The PC it runs on is set by QUANDREL_COM1..QUANDREL_COM4, QUANDREL_DRIVE_C..,\n"
    "QUANDREL_NODE_DIR, QUANDREL_SCREEN, QUANDREL_DISPLAY and QUANDREL_ANSI_SYS\n"
    "(see quandrel(1)). Boards that write DOOR32.SYS, DOOR.SYS or DORINFOn.DEF\n"
    "start it through quandrel-run.\n";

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
  return runQuandrel(arguments);
}
