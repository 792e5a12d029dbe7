// The caller and the line as the host BBS's drop file describes them.
#pragma once

#include <cstdint>

#include "common/counted_string.h"

struct CallerRecord {
  int16_t line1Value = 0;
  CountedString name;        // capacity 255
  CountedString line3Text;   // capacity 14
  CountedString line4Text;   // capacity 30
  int32_t callerSpeed = 2400;
  uint8_t comPort = 1;
  int16_t line7Value = 0;
  int32_t line8Value = 0;
  CountedString line9Text;   // capacity 255
  bool ansiColour = false;
  int16_t securityLevel = 0;
  int16_t line12Value = 0;
  int16_t line13Value = 0;
  int16_t timeLimitMinutes = 0;
  int32_t line15Value = 0;
  int32_t line16Value = 0;
  bool openAtCallerSpeed = false;
  int32_t portSpeed = 2400;
};

extern CallerRecord callerRecord;

// Sets runState.dropFileName to the first drop file found in the current directory.
void findDropFile();
// Fills callerRecord, settles localMode and remoteCaller and, for a remote caller,
// opens the serial port. Ends the program (1) without a drop file in a non-local run.
void readDropFile();
// The speed the port is opened at: the low 16 bits of callerSpeed or portSpeed.
uint16_t portSpeedToUse();
// The text without leading and trailing spaces (0x20 only).
CountedString trimSpaces(const CountedString& text);
// parseNumber's value, or 0 when it fails.
int32_t numberOrZero(const CountedString& text);
