// The end-of-game check that puts a good enough caller into the top ten, under a lock
// that the door's copies on other lines wait for.
#pragma once

#include "game/top_ten.h"

void checkTopTenWinner();
// Puts the entry in place of the lowest one when its score is higher than that one;
// the list is sorted first, so for any list the lowest score is the one replaced.
bool putInTopTen(const TopTenEntry& entry);
// Forgets the update lock of an earlier run (its handle closed when that run ended).
void resetTopTenLock();
