// The plain top-ten file, whatever bytes it holds: read and shown as at start-up, a
// winner put in and both bulletins written, and the list read back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "game/bulletins.h"
#include "game/top_ten.h"
#include "game/top_ten_winner.h"
#include "door_state/run_state.h"
#include "share_file/shared_text_file.h"
#include "support/door_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  door_test::DoorRun door;
  door.writeFile("ZXQUANDR.TOP", std::string_view(reinterpret_cast<const char*>(data), size));
  runState.localMode = true;
  runState.bannerText = CountedString(">>>>>>> QUANDREL FOR ZENTARIO BBS <<<<<<");
  runState.topTenBase = CountedString("ZXQUANDR");
  runState.topTenExtension = CountedString(".TOP");
  assignShared(topTenFile, CountedString("ZXQUANDR.TOP"));
  const int exitCode = door.runInProgram([] {
    resetTopTenList();
    readTopTenFile();
    putInTopTen(TopTenEntry{CountedString(" 50% FUZZ"), 50});
    writeTopTenFiles();
    resetTopTenList();
    readTopTenFile();
    for (const TopTenEntry& entry : topTenList) {
      if (entry.score != scoreFromLine(entry.line)) __builtin_trap();
    }
  });
  if (exitCode != 0) __builtin_trap();  // a file of this program's own making reads back
  return 0;
}
