// The plain and the colour top-ten bulletin files.
#pragma once

#include <cstdint>

#include "common/counted_string.h"

// Sorts topTenList, highest score first (stable), and writes both files, each put in
// place of the old one only when written whole. A failed write of the plain file's
// first two lines is a fatal input/output error.
void writeTopTenFiles();
// The same, but a fatal write error is returned (0 when none) instead of ending the
// program, so that a caller holding a lock can let it go first; `plainWritten` tells
// whether the plain file now holds the new list (else the old one stays, whole).
uint16_t writeTopTenFilesOrError(bool& plainWritten);

// Stable insertion sort by score, highest first: an entry rises only above strictly
// lower scores, so a new entry stays below the older ones of equal score.
void sortTopTenList();
// An ANSI foreground colour from 31 (red) to 36 (cyan), uniform; never white.
uint8_t drawColourNumber();

// The colour file's name: topTenBase with ".CLR" (the plain file is topTenFile).
CountedString colourTopTenName();
