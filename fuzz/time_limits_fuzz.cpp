// The sysop's time-limit table, whatever bytes it holds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "door_state/caller_record.h"
#include "door_state/run_state.h"
#include "run/time_limits.h"
#include "share_file/shared_text_file.h"
#include "support/door_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  door_test::DoorRun door;
  door.writeFile("ZXQUANDR.LMT", std::string_view(reinterpret_cast<const char*>(data), size));
  // The level from the first byte, so that every rule of the table can be the one taken.
  callerRecord.securityLevel = size > 0 ? data[0] : 10;
  callerRecord.timeLimitMinutes = 20;
  const int exitCode = door.runInProgram([] {
    assignShared(timeLimitFile, "ZXQUANDR.LMT");
    loadTimeLimits();
  });
  if (exitCode != 0) __builtin_trap();  // a file that reads has no fatal error
  return 0;
}
