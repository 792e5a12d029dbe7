#include "game/top_ten.h"

std::array<TopTenEntry, 10> topTenList{};

void showTopTenList(bool) {}
void checkTopTenWinner() {}
bool qualifiesForTopTen(int16_t) { return false; }
CountedString formatDate() { return {}; }
