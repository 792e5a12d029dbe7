// The two top-ten bulletins as the end-to-end tests check them: whole (twelve lines of
// the right forms) or not, and built from entry lines.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "support/door_texts.h"

namespace bulletin_files {

namespace fs = std::filesystem;

using door_texts::banner;
inline const std::string title = "             - Top Ten Review -";
// The dots and the words after "% " fill exactly 40 characters, so a place nobody has taken still
// passes isEntryLine.
inline const std::string defaultLine = "  0% .................YOUR NAME COULD BE HERE";

// A file that cannot be opened reads as an empty string, which whole() turns down because it gives
// no lines.
inline std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      // The mark keeps a missing CR LF visible: "ab\r\ncd" gives "ab" and "cd<no line end>", and a
      // full-length entry without its line end becomes too long for isEntryLine.
      lines.push_back(bytes.substr(at) + "<no line end>");
      break;
    }
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Checks the form only: a percentage right-aligned in three columns, "% ", then exactly 40
// characters, 45 in all.
inline bool isEntryLine(const std::string& line) {
  static const std::regex entry("[ 0-9]{2}[0-9]% .{40}");
  return std::regex_match(line, entry);
}

// The twelve texts of a whole plain bulletin, or none.
inline bool wholePlainTexts(const std::string& bytes, std::vector<std::string>& texts) {
  texts = linesOf(bytes);
  if (texts.size() != 12 || texts[0] != banner || texts[1] != title) return false;
  for (std::size_t i = 2; i < texts.size(); ++i) {
    if (!isEntryLine(texts[i])) return false;
  }
  return true;
}

// Takes the colour codes off each line and hands the bare texts, joined again with CR LF, to
// wholePlainTexts, so both bulletins meet one rule. A last line without CR LF fails here, since
// linesOf puts its mark after the closing code.
inline bool wholeColourTexts(const std::string& bytes, std::vector<std::string>& texts) {
  static const std::regex form("\x1b\\[3[1-6];40;1m([^\x1b]*)\x1b\\[0;40m");
  std::vector<std::string> lines = linesOf(bytes);
  texts.clear();
  for (const std::string& line : lines) {
    std::smatch match;
    if (!std::regex_match(line, match, form)) return false;
    texts.push_back(match[1]);
  }
  std::string plain;
  for (const std::string& text : texts) plain += text + "\r\n";
  return wholePlainTexts(plain, texts);
}

inline bool whole(const std::string& bytes, bool colour) {
  std::vector<std::string> texts;
  return colour ? wholeColourTexts(bytes, texts) : wholePlainTexts(bytes, texts);
}

inline std::string plainBulletin(const std::vector<std::string>& entries) {
  std::string bytes = banner + "\r\n" + title + "\r\n";
  for (const std::string& entry : entries) bytes += entry + "\r\n";
  return bytes;
}

// Gives every line colour 32, one of the six (31 to 36) that wholeColourTexts takes.
inline std::string colourBulletin(const std::vector<std::string>& entries) {
  std::string bytes;
  for (const std::string& text : linesOf(plainBulletin(entries))) bytes += "\x1b[32;40;1m" + text + "\x1b[0;40m\r\n";
  return bytes;
}

}  // namespace bulletin_files
