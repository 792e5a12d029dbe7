/*
 * Turns the program's arguments into settings in runState. commandLineWords cuts the arguments
 * into words, and scanCommandLine applies those in order, so a later /D or /P overrides an earlier
 * one. The word after /P passes through topTenBaseFromPath. Nothing is reset here: a setting that
 * no word names keeps the value it had before.
 */
#include "run/command_line.h"

#include <string_view>

#include "common/low_bits.h"
#include "common/parse_number.h"
#include "door_state/run_state.h"
#include "platform/platform.h"

namespace {

constexpr std::size_t directoryCapacity = 67;
constexpr std::size_t baseNameCapacity = 8;
constexpr int16_t defaultAnswerTimeout = 10;

std::string upperCasedWord(std::string word) {
  for (char& c : word) c = upperCaseLetter(c);
  return word;
}

// The cast keeps bytes from 0x80 up out of the separators where char is signed and they would be
// negative.
bool isSeparator(char c) { return static_cast<unsigned char>(c) <= 0x20; }

}  // namespace

std::vector<std::string> commandLineWords() {
  std::vector<std::string> words;
  for (int i = 1; i <= platform::argumentCount(); ++i) {
    const std::string argument = platform::argument(i);
    std::string word;
    for (const char c : argument) {
      if (!isSeparator(c)) {
        word += c;
      } else if (!word.empty()) {
        words.push_back(word);
        word.clear();
      }
    }
    // The end of an argument also ends a word, so no word spans two arguments.
    if (!word.empty()) words.push_back(word);
  }
  return words;
}

CountedString topTenBaseFromPath(const std::string& path) {
  const std::string text = upperCasedWord(path.substr(0, topTenBaseCapacity));
  const std::size_t lastSeparator = text.find_last_of("\\:");
  const std::size_t nameStart = lastSeparator == std::string::npos ? 0 : lastSeparator + 1;
  const std::string_view directory = std::string_view(text).substr(0, nameStart);
  std::string_view name = std::string_view(text).substr(nameStart);
  // Only the name is cut at a dot, so dots in the directory stay. "C:\ZX\DISPLAY\DORBUL1.BBS" has
  // its name from index 14 and gives "C:\ZX\DISPLAY\DORBUL1".
  name = name.substr(0, name.find('.'));
  CountedString base(directory.substr(0, directoryCapacity), topTenBaseCapacity);
  base.append(name.substr(0, baseNameCapacity), topTenBaseCapacity);
  return base;
}

void scanCommandLine(const std::vector<std::string>& words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string word = upperCasedWord(words[i]);
    if (word.find("/L") != std::string::npos || word.find("LOCAL") != std::string::npos) {
      runState.localMode = true;
    }
    if (word.find("/D") != std::string::npos) {
      // NOTE: the number starts at the argument's third character, wherever "/D" is.
      const ParsedNumber seconds = parseNumber(word.size() > 2 ? std::string_view(word).substr(2) : "");
      // "/D45" gives 45 seconds; a rest that does not parse, as in "/DX", gives 10.
      runState.answerTimeoutSeconds = seconds.ok ? lowSigned16(seconds.value) : defaultAnswerTimeout;
    }
    // The path after /P is not skipped: it is scanned in its own turn as well.
    if (word == "/P" && i + 1 < words.size() && !words[i + 1].empty()) {
      runState.topTenBase = topTenBaseFromPath(words[i + 1]);
    }
  }
}
