#include "game/bulletins.h"

void writeTopTenFiles() {}
