#include "bridge/name_editor.h"

namespace guest {
namespace {

constexpr uint8_t ctrlC = 0x03;
constexpr uint8_t ctrlD = 0x04;
constexpr uint8_t backspace = 0x08;
constexpr uint8_t del = 0x7f;
constexpr char bell = '\a';

}  // namespace

NameEditor::State NameEditor::feed(uint8_t key, std::string& echo) {
  if (state_ != State::typing) return state_;
  if (key == '\r' || key == '\n') {
    const std::size_t end = name_.find_last_not_of(' ');
    if (end == std::string::npos) {  // nothing typed yet: Enter asks again
      echo += bell;
      return state_;
    }
    name_.erase(end + 1);
    echo += "\r\n";
    state_ = State::done;
  } else if (key == ctrlC || key == ctrlD) {
    echo += "\r\n";
    state_ = State::cancelled;
  } else if (key == backspace || key == del) {
    if (name_.empty()) return state_;
    name_.pop_back();
    echo += "\b \b";
  } else if (key >= 0x20 && key < 0x7f) {
    // A name starts with a character one can see.
    if (name_.size() >= maxNameLength || (key == ' ' && name_.empty())) {
      echo += bell;
      return state_;
    }
    name_ += static_cast<char>(key);
    echo += static_cast<char>(key);
  }
  // Other control keys, and bytes beyond ASCII, are not part of a name.
  return state_;
}

}  // namespace guest
