// The door's fixed screen texts, as the caller and the sysop read them. Tests and
// benchmarks spell what they expect from here, never from the program's own
// constants, so that a wrong text in the program shows.
#pragma once

#include <string>

namespace door_texts {

// Start and end.
inline const std::string doorTitle = "Quandrel Door For ZENTARIO!";
inline const std::string dropFileNotFound = "ZXDOORS.DAT not found!";
inline const std::string halting = "Halting!!!";
inline const std::string dataFileNotFound = "Quandrel data file not found!";
inline const std::string returning = "Returning to ZENTARIO!";
inline const std::string thanks = "Thank you for playing Quandrel!";
inline const std::string standBy = "Returning to ZENTARIO.  Please stand by...";
inline const std::string outOfTime = "You have used all your allotted time!";
inline const std::string tryAgain = "Try again when you have time to play the game!";
inline const std::string sysopReturns = "Your Sysop is returning you to ZENTARIO!";
// The report of a failed file or console operation, with its DOS error number.
inline std::string fatalError(int error) {
  return "Fatal input/output error " + std::to_string(error) + " - Quandrel is halting.";
}

// The quiz.
inline const std::string rightCount = "RIGHT: ";
inline const std::string wrongCount = "WRONG: ";
inline const std::string question = "QUESTION:";
inline const std::string answerPrompt = "Enter Answer: [1,2,3,4,<Q>uit to ZENTARIO]? ";
inline const std::string right = "You are right!";
inline const std::string wrong = "Sorry, you are wrong!";
inline const std::string timedOut = "Timed Out!";

// The top ten. The two prompts stand after promptIndent.
inline const std::string promptIndent = "     ";
inline const std::string colourQuestion = "Do you want ANSI/GRAPHICS? [y/n] ";
inline const std::string enterPause = "Press your ENTER key to continue ";
inline const std::string tooFewAnswers = "  You must answer at least 20 questions to";
inline const std::string tooFewAnswersEnd = "   be eligible to be a top ten winner!";
inline const std::string congratulations = "CONGRATULATIONS... You have entered the TOP TEN WINNERS!";
// The bulletins' title line when no other is given.
inline const std::string banner = ">>>>>>> QUANDREL FOR ZENTARIO BBS <<<<<<";

// A prompt without the space it ends with, as a screen capture shows it (trailing
// spaces dropped) or a read that stops at its last character.
inline std::string withoutEndSpace(const std::string& prompt) {
  return prompt.ends_with(' ') ? prompt.substr(0, prompt.size() - 1) : prompt;
}

}  // namespace door_texts
