// The plain and the colour top-ten bulletin files.
#pragma once

#include <cstdint>

#include "common/counted_string.h"
#include "share_file/busy_wait.h"

struct BulletinWrite {
  bool plainWritten = false;  // the plain file holds the new list (else the old one, whole)
  uint16_t failure = 0;       // why not: a DOS error, or 0
  uint16_t fatalError = 0;    // a failed write of one of the plain file's two header lines
};

// Sorts topTenList, highest score first (stable), and writes both files: both new
// texts are written whole first and then put in place one right after the other; a
// colour file that cannot be written keeps its old text and the plain one goes in
// alone. A file another program holds is waited for until the deadline. A fatal write
// error is returned, not acted on, so that a caller holding a lock can let it go first.
BulletinWrite writeTopTenFilesOrError(const BusyDeadline& deadline);

// Stable insertion sort by score, highest first: an entry rises only above strictly
// lower scores, so a new entry stays below the older ones of equal score.
void sortTopTenList();
// An ANSI foreground colour from 31 (red) to 36 (cyan), uniform; never white.
uint8_t drawColourNumber();

// The colour file's name: topTenBase with ".CLR" (the plain file is topTenFile).
CountedString colourTopTenName();
