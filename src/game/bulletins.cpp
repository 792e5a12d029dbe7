#include "game/bulletins.h"

#include <string_view>
#include <utility>

#include "door_state/run_state.h"
#include "game/top_ten.h"
#include "platform/platform.h"
#include "share_file/io_checks.h"
#include "share_file/shared_text_file.h"
#include "share_file/shared_text_io.h"
#include "share_file/shared_text_status.h"

namespace {

// Each line of the colour file: a random bright foreground on black, the text, and
// the reset to the normal colours.
constexpr std::string_view sequenceStart = "\x1b[";
constexpr std::string_view brightOnBlack = ";40;1m";
constexpr std::string_view resetSequence = "\x1b[0;40m";
// The ANSI foreground colours a line is drawn from: 31 red to 36 cyan.
constexpr uint32_t ansiRed = 31;
constexpr uint32_t ansiCyan = 36;

// The colour file is written once and closed again; only the plain file is read back.
SharedTextFile colourFile;

// True when the whole line went into the file's buffer or out to its replacement.
bool writeColourFileLine(const CountedString& text) {
  writeString(colourFile, sequenceStart);
  writeNumber(colourFile, drawColourNumber());
  writeString(colourFile, brightOnBlack);
  writeString(colourFile, text);
  writeString(colourFile, resetSequence);
  writeLineEnd(colourFile);
  return ioResult() == 0;
}

// Each file is written as a replacement: the old one stays whole, for every reader,
// until the new one is complete and takes its place. A failure anywhere drops the new
// text and leaves the old file as it was.

// Returns the error of a failed write of one of the two header lines, else 0;
// `written` tells whether the new list took the plain file's place.
uint16_t writePlainFile(bool& written) {
  written = false;
  openReplace(topTenFile);
  if (ioResult() != 0) return 0;
  for (const CountedString& header : {runState.bannerText, CountedString(topTenTitleLine)}) {
    writeString(topTenFile, header);
    writeLineEnd(topTenFile);
    if (const uint16_t error = ioResult(); error != 0) {
      abandonShared(topTenFile);
      return error;
    }
  }
  // NOTE: an entry line that fails is not fatal; the new file is dropped and the old
  // list stays, whole, as the file the caller then sees.
  for (const TopTenEntry& entry : topTenList) {
    writeString(topTenFile, entry.line);
    writeLineEnd(topTenFile);
    if (ioResult() != 0) {
      abandonShared(topTenFile);
      return 0;
    }
  }
  closeShared(topTenFile);
  written = ioResult() == 0;
  return 0;
}

// Errors here are not the caller's concern: the colour file keeps its old text.
void writeColourFile() {
  assignShared(colourFile, colourTopTenName());
  openReplace(colourFile);
  if (ioResult() != 0) return;
  bool whole = writeColourFileLine(runState.bannerText) && writeColourFileLine(topTenTitleLine);
  for (const TopTenEntry& entry : topTenList) whole = whole && writeColourFileLine(entry.line);
  if (!whole) {
    abandonShared(colourFile);
    return;
  }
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
    const uint32_t colour = platform::randomBelow(ansiCyan + 1);
    if (colour >= ansiRed) return static_cast<uint8_t>(colour);
  }
}

uint16_t writeTopTenFilesOrError(bool& plainWritten) {
  sortTopTenList();
  if (const uint16_t error = writePlainFile(plainWritten); error != 0) return error;
  // NOTE: a plain file that was not written leaves the colour file untouched too,
  // so that the host BBS never shows a colour list newer than the plain one.
  if (plainWritten) writeColourFile();
  return 0;
}

void writeTopTenFiles() {
  bool plainWritten = false;
  haltOnError(writeTopTenFilesOrError(plainWritten));
}
