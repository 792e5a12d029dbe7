#include "game/question_file.h"

int16_t questionPosition = 0;
QuestionRecord currentQuestion{};

void openQuestionFile() {}
void nextQuestion() {}
void closeQuestionFile() {}
