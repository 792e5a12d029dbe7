// The sysop's status line on row 25 of the local screen.
#pragma once

void drawStatusLine();
// True unless the adapter detection found no graphics adapter.
bool isColourDisplay();
