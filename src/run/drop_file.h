// The host BBS's drop file: which one is there, reading it into callerRecord, and the
// conversions its lines go through.
#pragma once

#include <cstdint>

#include "common/counted_string.h"
#include "run/drop_file_names.h"
#include "share_file/shared_text_file.h"

// The drop file, named at start-up from runState.dropFileName.
extern SharedTextFile dropFile;

// Sets runState.dropFileName to the first of dropFileNames found (each looked for in
// the node's directory first, when there is one, then in the current directory), or
// to the first name when none is.
void findDropFile();
// Reads the drop file, when it opens, into callerRecord and settles localMode by its
// speed; false when it does not open. Opens no port.
bool readCallerFromDropFile();
// The warnings the last read of the drop file gave the sysop (lines that are no
// numbers, a drop file used despite the local switch).
int dropFileWarnings();
// Fills callerRecord, settles localMode and remoteCaller and, for a remote caller,
// opens the serial port. Ends the program (1) without a drop file in a non-local run.
void readDropFile();
// The speed the port is opened at: the low 16 bits of callerSpeed or portSpeed.
uint16_t portSpeedToUse();
// The text without leading and trailing spaces (0x20 only).
CountedString trimSpaces(const CountedString& text);
// parseNumber's value, or 0 when it fails.
int32_t numberOrZero(const CountedString& text);
