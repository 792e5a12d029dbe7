#include "game/bulletins.h"

#include <utility>

#include "game/top_ten.h"
#include "platform/platform.h"
#include "run/run_state.h"
#include "share_file/io_checks.h"
#include "share_file/shared_text_file.h"
#include "share_file/shared_text_io.h"
#include "share_file/shared_text_status.h"

namespace {

constexpr const char* titleLine = "             - Top Ten Review -";
constexpr uint8_t escape = 27;

// The colour file is written once and closed again; only the plain file is read back.
SharedTextFile colourFile;

void writeColourFileLine(const CountedString& text) {
  const char lead[] = {static_cast<char>(escape), '['};
  writeString(colourFile, CountedString(std::string_view(lead, sizeof lead)));
  writeNumber(colourFile, drawColourNumber());
  writeString(colourFile, ";40;1m");
  writeString(colourFile, text);
  const char reset[] = {static_cast<char>(escape), '[', '0', ';', '4', '0', 'm'};
  writeString(colourFile, CountedString(std::string_view(reset, sizeof reset)));
  writeLineEnd(colourFile);
  ioResult();  // errors in the colour file are not the caller's concern
}

// Returns the error of a failed write of one of the two header lines, else 0;
// `created` tells whether the file could be created at all.
uint16_t writePlainFile(bool& created) {
  openCreate(topTenFile);
  created = ioResult() == 0;
  if (!created) return 0;
  for (const CountedString& header : {runState.bannerText, CountedString(titleLine)}) {
    writeString(topTenFile, header);
    writeLineEnd(topTenFile);
    const uint16_t error = ioResult();
    if (error != 0) return error;
  }
  for (const TopTenEntry& entry : topTenList) {
    writeString(topTenFile, entry.line);
    writeLineEnd(topTenFile);
    ioResult();  // an entry line that fails is dropped; the header made the file valid
  }
  closeIgnoringError(topTenFile);
  return 0;
}

void writeColourFile() {
  assignShared(colourFile, colourTopTenName());
  openCreate(colourFile);
  if (ioResult() != 0) return;
  writeColourFileLine(runState.bannerText);
  writeColourFileLine(titleLine);
  for (const TopTenEntry& entry : topTenList) writeColourFileLine(entry.line);
  closeIgnoringError(colourFile);
}

}  // namespace

CountedString colourTopTenName() { return joined(runState.topTenBase, ".CLR"); }

void sortTopTenList() {
  for (std::size_t start = 1; start < topTenList.size(); ++start) {
    for (std::size_t i = start; i > 0 && topTenList[i].score > topTenList[i - 1].score; --i)
      std::swap(topTenList[i], topTenList[i - 1]);
  }
}

uint8_t drawColourNumber() {
  // Drawn from 0..36 until it lands in 31..36, which keeps the six colours equally likely.
  for (;;) {
    const uint32_t colour = platform::randomBelow(37);
    if (colour >= 31) return static_cast<uint8_t>(colour);
  }
}

uint16_t writeTopTenFilesOrError() {
  sortTopTenList();
  bool created = false;
  if (const uint16_t error = writePlainFile(created); error != 0) return error;
  // NOTE: a plain file that cannot be created leaves the colour file untouched too,
  // so that the host BBS never shows a colour list newer than the plain one.
  if (created) writeColourFile();
  return 0;
}

void writeTopTenFiles() { haltOnError(writeTopTenFilesOrError()); }
