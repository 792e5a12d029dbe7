// The run-wide values set up by the program entry. One instance, reset at the start
// of every run.
#pragma once

#include <cstdint>

#include "common/counted_string.h"

// How a call ended, where only the code that ends it knows (the call log reads the
// rest from the run's counters and the exit code).
enum class CallEnd : uint8_t {
  none,
  carrierLost,
  sysopReturnedCaller,  // Shift-F1
  sysopHungUp,          // Shift-F9
};

struct RunState {
  bool localMode = false;       // no modem caller: output to the local screen only
  bool remoteCaller = false;    // a caller is on the serial port; settled by readDropFile
  int16_t answerTimeoutSeconds = 10;
  int32_t startSeconds = 0;     // secondsOfDay at start-up
  CountedString topTenBase;     // capacity 79
  CountedString topTenExtension;  // capacity 4: ".TOP" or ".BBS"
  bool topTenPathGiven = true;
  CountedString bannerText;
  CountedString usageText;
  CountedString dropFileName;
  int16_t lastQuestionIndex = -1;
  int16_t rightCount = 0;
  int16_t wrongCount = 0;
  uint8_t timeoutStreak = 0;
  bool quitRequested = false;
  CallEnd callEnd = CallEnd::none;
  bool callStartLogged = false;  // the call log has the call's start line
  uint8_t topTenPlace = 0;       // 1-10 when the caller entered the top ten
};

extern RunState runState;

inline constexpr std::size_t topTenBaseCapacity = 79;
inline constexpr std::size_t topTenExtensionCapacity = 4;
