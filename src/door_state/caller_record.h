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

