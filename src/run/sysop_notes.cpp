/*
 * Turns set-up problems into lines for the sysop before play. The bulletin names are put together
 * from runState on each call, so its top ten fields must be filled first; each name is then probed
 * for writing, and a failure becomes one warning. A local run without an attended console is
 * logged and ended instead.
 */
#include "run/sysop_notes.h"

#include "common/cp437.h"
#include "platform/platform.h"
#include "door_state/run_state.h"

namespace {

// The exit code of a local run that nobody can play, as of a set-up the door refuses.
constexpr int nobodyCanPlay = 2;

}  // namespace

std::string shownToTheSysop(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    // Where char is signed, a byte such as 0xE1 would compare as -31, below 0x20, and wrongly
    // become a "?".
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) {
      shown.push_back('?');
    } else {
      cp437::appendUtf8(shown, cp437::cp437ToUnicode(byte));
    }
  }
  return shown;
}

std::string hostPathOf(std::string_view dosName) {
  std::string path = platform::dosTrueName(dosName);
  return path.empty() ? std::string(dosName) : path;
}

CountedString plainBulletinName() { return joined(runState.topTenBase, runState.topTenExtension.view()); }

CountedString colourBulletinName() { return joined(runState.topTenBase, ".CLR"); }

std::string bulletinProblem(std::string_view dosName) {
  bool replaceable = false;
  const uint16_t error = platform::dosCheckCreate(dosName, replaceable);
  if (error == 0) return {};
  std::string reason = platform::dosExtendedError();
  const std::string named = std::string(dosName) + ": ";
  // The message built below opens with the host path, so a leading DOS name would name the file
  // twice.
  if (reason.starts_with(named)) reason.erase(0, named.size());
  // Tested after the cut, so a text that held only the name also falls back to the number, as in
  // "DOS error 5".
  if (reason.empty()) reason = "DOS error " + std::to_string(error);
  const std::string where = error == platform::dosPathNotFound
                                ? "the directory does not exist (check /P's path and QUANDREL_DRIVE_C)"
                                : "give the door's user write access to it and its directory";
  return hostPathOf(dosName) + ": cannot be written (" + reason + "): the top ten cannot be kept; " + where;
}

void warnOfBulletinProblems() {
  // A problem with the first bulletin does not stop the check of the second, so two warnings can
  // appear.
  for (const CountedString& name : {plainBulletinName(), colourBulletinName()}) {
    if (const std::string problem = bulletinProblem(name.view()); !problem.empty()) platform::logWarning(problem);
  }
}

void refuseUnplayableLocalRun() {
  if (!runState.localMode || platform::localConsoleAttended()) return;
  platform::logFailure(
      "a local game that nobody can play: no local screen is shown (QUANDREL_SCREEN=none, or no terminal) "
      "and no keys can be typed; start the door on a terminal for a local game, or give it a drop file "
      "with the caller's speed for a remote one");
  platform::endProgram(nobodyCanPlay);
}
