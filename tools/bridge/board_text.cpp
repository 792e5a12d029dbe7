/*
 * Turns a drop file's raw bytes into numbered lines and those lines into checked values.
 * FieldReader holds the lines that splitLines cut; its number and comPort fetch one with text,
 * convert it with wholeNumber or comPortNumber, and turn an empty result into a refusal plus the
 * value 0. A reader can therefore run through all its fields without checking each one, and ok()
 * tells afterwards whether the values count.
 */
#include "bridge/board_text.h"

#include <charconv>

namespace board {
namespace {

constexpr char ctrlZ = 0x1a;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The line's text for a message: at most 32 characters, anything unprintable as '?'.
std::string quoted(std::string_view text) {
  constexpr std::size_t shown = 32;
  if (text.empty()) return "an empty line";
  std::string out = "\"";
  for (char c : text.substr(0, shown)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
  if (text.size() > shown) out += "...";
  return out + "\"";
}

}  // namespace

std::vector<std::string> splitLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;  // bytes seen since the last line end
  for (std::size_t i = 0; i < bytes.size() && bytes[i] != ctrlZ; ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      // CR LF has to count as one end: otherwise an empty line would follow each real one and
      // shift the line numbers that the readers rely on.
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      lines.push_back(std::move(line));
      line.clear();
      open = false;
      continue;
    }
    line += c;
    open = true;
  }
  // Only an unfinished last line is added here: "a\r\nb" gives two lines, "a\r\n" just one, and
  // "a\n\n" two, the second empty.
  if (open) lines.push_back(std::move(line));
  return lines;
}

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<int32_t> wholeNumber(std::string_view text) {
  text = trimBlanks(text);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // from_chars takes a minus but no plus, so the plus is dropped by hand; without this check
    // "+-5" would read as -5.
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up: "12x" stops at the x and is refused, as are an empty text and
  // 2147483648, which is out of range.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<int> comPortNumber(std::string_view text) {
  text = trimBlanks(text);
  if (text.size() < 4 || !equalsIgnoringCase(text.substr(0, 3), "com")) return std::nullopt;
  text.remove_prefix(3);
  if (text.back() == ':') text.remove_suffix(1);
  // wholeNumber would let a sign or a blank through, so the first character must be a digit:
  // "COM-1" and "COM 1" are refused, and so is "COM:", which is empty by now.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  const std::optional<int32_t> number = wholeNumber(text);
  if (!number || *number > 255) return std::nullopt;
  return static_cast<int>(*number);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerCase(a[i]) != lowerCase(b[i])) return false;
  }
  return true;
}

std::string_view FieldReader::text(int line) const {
  if (line < 1 || line > lineCount()) return {};
  return trimBlanks(lines_[static_cast<std::size_t>(line - 1)]);
}

void FieldReader::requireLines(int count, std::string_view form) {
  if (lineCount() >= count) return;
  refuse(lineCount() + 1, "expected " + std::to_string(count) + " lines or more of " + std::string(form) +
                              ", found the end of the file");
}

int32_t FieldReader::number(int line, int32_t low, int32_t high, std::string_view what) {
  const std::optional<int32_t> value = wholeNumber(text(line));
  if (value && *value >= low && *value <= high) return *value;
  refuseFound(line, what);
  // The 0 is given even where it lies outside low to high, so it means nothing unless ok() holds.
  return 0;
}

int FieldReader::comPort(int line) {
  const std::optional<int> port = comPortNumber(text(line));
  if (port) return *port;
  refuseFound(line, "the port as COM0 (local), COM1, COM2, ...");
  return 0;
}

void FieldReader::refuse(int line, std::string expected) {
  // Later refusals are dropped, so the order in which a reader asks for its fields decides which
  // one is reported.
  if (refused_) return;
  refused_ = true;
  refusal_ = Refusal{.line = line, .expected = std::move(expected)};
}

void FieldReader::refuseFound(int line, std::string_view expected) {
  refuse(line, "expected " + std::string(expected) + ", found " + quoted(text(line)));
}

}  // namespace board
