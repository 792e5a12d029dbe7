// The minutes line the quiz shows above every question.
#pragma once

// "You have been playing U minute(s) with N remaining." in yellow.
void showTimeUsed();
