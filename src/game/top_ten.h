// The ten best results, shown at start-up and entered at the end of a good game.
#pragma once

#include <array>
#include <cstdint>

#include "common/counted_string.h"

struct TopTenEntry {
  CountedString line;
  uint8_t score = 0;
};

// Positions 1 to 10 are indexes 0 to 9.
extern std::array<TopTenEntry, 10> topTenList;

void showTopTenList(bool afterUpdate);
void checkTopTenWinner();
bool qualifiesForTopTen(int16_t percentage);
// The DOS date as MM-DD-YY.
CountedString formatDate();
