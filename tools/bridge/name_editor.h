// The guest's name as the caller types it: printable characters echoed, backspace
// rubbing out, Enter ending a name of 1 to 30 characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace guest {

inline constexpr std::size_t maxNameLength = 30;

class NameEditor {
 public:
  enum class State : uint8_t { typing, done, cancelled };

  // Takes one key the caller typed; appends what the caller's screen must show to
  // `echo`. A key past the end (done or cancelled) is ignored.
  State feed(uint8_t key, std::string& echo);

  State state() const { return state_; }
  // The name as typed so far, trailing spaces removed once done.
  const std::string& name() const { return name_; }

 private:
  State state_ = State::typing;
  std::string name_;
};

}  // namespace guest
