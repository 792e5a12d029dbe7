// The plain and the colour top-ten bulletin files.
#pragma once

// Sorts topTenList, highest score first (stable), and writes both files.
void writeTopTenFiles();
