// The door's checks after an input/output operation.
#include "share_file/io_checks.h"

#include <string>

#include "common/parse_number.h"
#include "platform/platform.h"
#include "share_file/shared_text_io.h"
#include "share_file/shared_text_status.h"

void fatalIoError(uint16_t error) {
  // The console may be what failed: the report is tried once and its own error is
  // not reported again.
  std::string report = "Fatal input/output error " + decimalText(error) + " - Quandrel is halting.\r\n";
  platform::consoleWrite(report);
  platform::endProgram(error);
}

void haltOnError(uint16_t error) {
  if (error != 0) fatalIoError(error);
}

void haltOnFileError() { haltOnError(ioResult()); }

CountedString readLineOrHalt(SharedTextFile& file, std::size_t capacity) {
  CountedString line = readLine(file, capacity);
  haltOnFileError();
  return line;
}

void consoleWriteOrHalt(std::string_view text) { haltOnError(platform::consoleWrite(text)); }

void closeIgnoringError(SharedTextFile& file) {
  closeShared(file);
  ioResult();
}
