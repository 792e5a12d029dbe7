// The host BBS's drop file, whatever bytes it holds: found, read into the caller
// record, and (when it names a remote caller) the port opened, as a run does.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "run/drop_file.h"
#include "door_state/run_state.h"
#include "share_file/shared_text_file.h"
#include "support/door_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  door_test::DoorRun door;
  door.writeFile("ZXDOORS.DAT", std::string_view(reinterpret_cast<const char*>(data), size));
  runState.localMode = false;
  // The run goes on (0), or ends as the door ends a run on a port it cannot open (1).
  door.runInProgram([] {
    findDropFile();
    assignShared(dropFile, runState.dropFileName);
    readDropFile();
  });
  return 0;
}
