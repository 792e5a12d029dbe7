/*
 * Holds a single text for the whole process: each new note replaces the last, and readers either
 * copy it or take it away.
 */
#include "platform/dos/host_note.h"

#include <cstring>

namespace dos {
namespace {

std::string note;

}  // namespace

void noteHostReason(std::string_view name, std::string_view reason) {
  note.assign(name);
  note += ": ";
  note += reason;
}

void noteHostError(std::string_view name, std::string_view operation, int hostError) {
  std::string reason(operation);
  // With an empty operation the note is just "DATA.TXT: Permission denied", without a stray colon.
  if (!reason.empty()) reason += ": ";
  reason += std::strerror(hostError);
  noteHostReason(name, reason);
}

void clearHostNote() { note.clear(); }

std::string peekHostNote() { return note; }

std::string takeHostNote() {
  std::string taken;
  // A swap surely leaves the note empty; a moved-from string need not be.
  taken.swap(note);
  return taken;
}

}  // namespace dos
