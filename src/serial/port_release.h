// Giving the port back as the first open found it.
#pragma once

void releasePort(bool quick, bool keepRts, bool dtrOn, bool restoreLine);
// The release at the end of the program; drops DTR first when hangUpOnRelease is set.
void closePort(bool restoreLine);
