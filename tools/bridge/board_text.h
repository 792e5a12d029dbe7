// Reading a board's drop file leniently, as boards write them: LF or CR LF line ends,
// blanks around values, `COM1` or `com1:`, a missing last line, extra lines. What
// cannot be read is refused once, at the first line that fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/board_caller.h"

namespace board {

// The file's lines: LF, CR LF or a lone CR ends a line, a Ctrl-Z byte ends the file,
// and a last line without its end counts as a line.
std::vector<std::string> splitLines(std::string_view bytes);

// The text without spaces and tabs at either end.
std::string_view trimBlanks(std::string_view text);

// A decimal number, perhaps signed, blanks around it allowed; nothing when the text
// is anything else or does not fit 32 bits.
std::optional<int32_t> wholeNumber(std::string_view text);

// The port of "COM1", "com1:", "COM0" (local), blanks around allowed.
std::optional<int> comPortNumber(std::string_view text);

bool equalsIgnoringCase(std::string_view a, std::string_view b);

// The fields of one file, line by line. Each read that fails keeps its refusal
// unless an earlier one stands, and gives an empty value.
class FieldReader {
 public:
  explicit FieldReader(std::string_view bytes) : lines_(splitLines(bytes)) {}
  explicit FieldReader(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  int lineCount() const { return static_cast<int>(lines_.size()); }
  // Line `line` (1 based) with blanks trimmed; empty past the end.
  std::string_view text(int line) const;

  // The file has at least `count` lines (`form` names it in the refusal).
  void requireLines(int count, std::string_view form);
  // A number from `low` to `high` on `line`; `what` says what it stands for.
  int32_t number(int line, int32_t low, int32_t high, std::string_view what);
  // A port name, COM0 to COM255, on `line`.
  int comPort(int line);
  void refuse(int line, std::string expected);
  // A refusal that names what the line holds.
  void refuseFound(int line, std::string_view expected);

  bool ok() const { return !refused_; }
  const Refusal& refusal() const { return refusal_; }

 private:
  std::vector<std::string> lines_;
  bool refused_ = false;
  Refusal refusal_;
};

}  // namespace board
