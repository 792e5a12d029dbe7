// The ten best results, shown at start-up and entered at the end of a good game.
#pragma once

#include <array>
#include <cstdint>

#include "common/counted_string.h"
#include "share_file/shared_text_file.h"

struct TopTenEntry {
  CountedString line;
  uint8_t score = 0;
};

inline constexpr std::size_t topTenSize = 10;
inline constexpr const char* defaultTopTenLine = "  0% .................YOUR NAME COULD BE HERE";
// The second line of the review and of both bulletin files, after the banner.
inline constexpr const char* topTenTitleLine = "             - Top Ten Review -";

// The plain top-ten file, named at start-up (topTenBase and its extension).
extern SharedTextFile topTenFile;
// Positions 1 to 10 are indexes 0 to 9.
extern std::array<TopTenEntry, topTenSize> topTenList;

// false: the start-up form (defaults, the list from the plain file, the eligibility
// note and the colour question). true: the form after a winner was put in and both
// files were written (checkTopTenWinner writes them under the lock): the list read
// back from the plain file and a pause for Enter.
void showTopTenList(bool afterUpdate);
bool qualifiesForTopTen(int16_t percentage);
// The DOS date as MM-DD-YY.
CountedString formatDate();

// Every entry back to the default line with score 0.
void resetTopTenList();
// The score of a line read from the file: its first three characters as a number,
// low 8 bits; 0 when they are not a number.
uint8_t scoreFromLine(const CountedString& line);
// A new entry's line: percentage right-aligned in 3 columns, "% ", the name (first 25
// characters, upper-cased, control characters as ".") filled with dots to 30, "..",
// and the date.
CountedString buildEntryLine(int16_t percentage, const CountedString& name,
                             const CountedString& date);
// The caller's percentage of right answers, in 32-bit arithmetic, held to 0-100.
int16_t percentageRight(int16_t rightCount, int16_t wrongCount);
// Opens the plain top-ten file and reads its entries into topTenList (creating the
// file empty when it is missing). False when it can neither be opened nor created.
bool readTopTenFile();
