// quandrel-run: the one command a board's door menu calls. It reads the board's drop
// file, writes the door's own for the caller, wires the caller's line to the door's
// COM1, runs quandrel in its directory and returns its exit code.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

#include "bridge/board_drop_file.h"
#include "bridge/door_drop_file.h"
#include "bridge/door_environment.h"
#include "bridge/door_process.h"
#include "bridge/name_prompt.h"
#include "bridge/node_directory.h"
#include "bridge/run_options.h"
#include "bridge/system_log.h"
#include "bridge/web_name_prompt.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The door was not started: a drop file, an option or the set-up was refused.
constexpr int exitRefused = 2;
// A drop file is a few hundred bytes; anything far larger is something else.
constexpr std::size_t largestDropFile = 64 * 1024;

int refuse(const std::string& problem) {
  std::cerr << "quandrel-run: " << problem << "\n";
  return exitRefused;
}

// The whole file, or nothing with `problem` set.
std::optional<std::string> readDropFileBytes(const std::string& path, std::string& problem) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    problem = path + ": cannot be read: " + std::strerror(errno);
    return std::nullopt;
  }
  std::string bytes;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) != 0 && bytes.size() <= largestDropFile) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  const int readError = got < 0 ? errno : 0;
  ::close(fd);
  if (readError != 0) problem = path + ": cannot be read: " + std::strerror(readError);
  else if (bytes.size() > largestDropFile) problem = path + ": expected a drop file, found more than 64 KiB";
  if (!problem.empty()) return std::nullopt;
  return bytes;
}

bool isSocket(int fd) {
  struct stat facts {};
  return fstat(fd, &facts) == 0 && S_ISSOCK(facts.st_mode);
}

// What a handle that is no socket is instead: "not open", or what is open there.
std::string whatTheHandleIs(int fd) {
  struct stat facts {};
  if (fstat(fd, &facts) != 0) return "which is not open";
  std::string kind = "something other";
  if (S_ISREG(facts.st_mode)) kind = "a file";
  else if (S_ISCHR(facts.st_mode)) kind = "a character device";
  else if (S_ISFIFO(facts.st_mode)) kind = "a pipe";
  else if (S_ISDIR(facts.st_mode)) kind = "a directory";
  std::error_code error;
  const fs::path target = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
  if (!error) kind += " (" + target.string() + ")";
  return "which is open but is " + kind + ", not a socket";
}

// The caller of the board's drop file; nothing with `problem` set when it is refused.
std::optional<board::BoardCaller> boardCaller(const launch::RunOptions& options, std::string& problem) {
  const std::optional<std::string> bytes = readDropFileBytes(options.dropFile, problem);
  if (!bytes) return std::nullopt;
  const board::BoardRead read = board::readBoardDropFile(options.dropFile, *bytes, options.read);
  if (!read.ok) {
    problem = board::refusalText(options.dropFile, read.refusal);
    return std::nullopt;
  }
  const board::BoardCaller& caller = read.caller;
  if (caller.portKind == board::PortKind::socket && !isSocket(caller.socketHandle)) {
    problem = board::refusalText(
        options.dropFile, {.line = 2,
                           .expected = "expected the handle of the caller's open socket, found " +
                                       std::to_string(caller.socketHandle) + ", " +
                                       whatTheHandleIs(caller.socketHandle)});
    return std::nullopt;
  }
  if (caller.portKind == board::PortKind::serial && !options.serialDevices.contains(caller.comPort)) {
    const std::string port = "COM" + std::to_string(caller.comPort);
    problem = board::refusalText(options.dropFile,
                                 {.line = board::portLine(caller.kind),
                                  .expected = "the caller is on " + port + "; expected --serial " + port +
                                              "=DEVICE naming its device"});
    return std::nullopt;
  }
  return caller;
}

// The name of a guest on the socket on standard input, telnet or a browser's.
std::optional<std::string> guestName(const launch::RunOptions& options) {
  if (!options.websocket) return guest::askName(STDIN_FILENO);
  const guest::WebCall call = guest::answerBrowser(STDIN_FILENO, options.origins);
  if (!call.notice.empty()) std::cerr << "quandrel-run: " << call.notice << "\n";
  return call.name;
}

// A guest on the socket on standard input; nothing when they left unnamed.
std::optional<board::BoardCaller> guestCaller(const launch::RunOptions& options) {
  const std::optional<std::string> name = guestName(options);
  if (!name) return std::nullopt;
  board::BoardCaller caller;
  caller.name = *name;
  caller.portKind = board::PortKind::socket;
  caller.socketHandle = STDIN_FILENO;
  caller.securityLevel = options.guestLevel;
  caller.minutesLeft = options.guestMinutes;
  return caller;
}

// The door program: as given, or quandrel beside this program.
std::string doorProgram(const launch::RunOptions& options, std::string& problem) {
  std::error_code error;
  fs::path program = options.doorProgram;
  if (program.empty()) program = fs::read_symlink("/proc/self/exe", error).parent_path() / "quandrel";
  program = fs::absolute(program, error);
  if (error || !fs::is_regular_file(program, error) || access(program.c_str(), X_OK) != 0) {
    problem = program.string() + ": expected the door program there (or give --door PROGRAM)";
    return {};
  }
  return program.string();
}

std::string doorDirectory(const launch::RunOptions& options, std::string& problem) {
  std::error_code error;
  const fs::path directory = fs::absolute(options.doorDirectory.empty() ? "." : options.doorDirectory, error);
  if (error || !fs::is_directory(directory, error)) {
    problem = options.doorDirectory + ": expected the door's directory for --door-dir";
    return {};
  }
  return directory.lexically_normal().string();
}

// The exit code of a check that found the caller cannot play.
constexpr int checkFailed = 1;

// What the board's drop file says, as the check tells it.
std::string callerSummary(const launch::RunOptions& options, const board::BoardCaller& caller) {
  std::string where = "on the sysop's keyboard (local)";
  if (caller.portKind == board::PortKind::socket) where = "on the socket handed over as " + std::to_string(caller.socketHandle);
  if (caller.portKind == board::PortKind::stdio) where = "on standard input and output";
  if (caller.portKind == board::PortKind::serial) {
    where = "on COM" + std::to_string(caller.comPort) + " (" + options.serialDevices.at(caller.comPort) + ")";
  }
  return options.dropFile + ": a " + std::string(board::kindName(caller.kind)) + ": \"" + caller.name +
         "\", node " + std::to_string(caller.node) + ", level " + std::to_string(caller.securityLevel) + ", " +
         std::to_string(caller.minutesLeft) + " minutes left, " + (caller.colour ? "ANSI" : "no ANSI") + ", " +
         where + " at " + std::to_string(caller.speed) + " bit/s";
}

int run(const launch::RunOptions& options) {
  std::string problem;
  launch::DoorLaunch door;
  door.program = doorProgram(options, problem);
  if (problem.empty()) door.directory = doorDirectory(options, problem);
  if (!problem.empty()) return refuse(problem);
  if (options.askName && !isSocket(STDIN_FILENO)) {
    return refuse(
        "--ask-name: expected a socket on standard input (inetd, or systemd socket activation with Accept=yes)");
  }

  std::optional<board::BoardCaller> caller;
  if (options.askName) {
    caller = guestCaller(options);
    if (!caller) return 0;  // the guest left before the game
  } else {
    caller = boardCaller(options, problem);
    if (!caller) return refuse(problem);
    if (options.check) std::cerr << "quandrel-run: " << callerSummary(options, *caller) << "\n";
  }

  launch::NodeDirectory node;
  problem = node.open(options.nodeDirectory, caller->node);
  if (problem.empty()) problem = node.writeDropFile(board::doorDropFileText(*caller));
  if (!problem.empty()) return refuse(problem);

  launch::Settings settings;
  const auto serial = options.serialDevices.find(caller->comPort);
  const std::string line =
      options.websocket ? launch::webSocketLineSetting(caller->socketHandle)
                        : launch::callerLineSetting(*caller, serial == options.serialDevices.end() ? "" : serial->second);
  if (!line.empty()) settings.emplace_back("QUANDREL_COM" + std::to_string(board::doorComPort), line);
  settings.emplace_back("QUANDREL_NODE_DIR", node.path().string());
  // The call log names the board's node.
  if (caller->node > 0) settings.emplace_back("QUANDREL_NODE", std::to_string(caller->node));
  // The guest's socket is standard output as well: no local screen may draw there.
  if (options.askName) settings.emplace_back("QUANDREL_SCREEN", "none");

  std::vector<std::string> inherited;
  for (char** entry = environ; *entry != nullptr; ++entry) inherited.emplace_back(*entry);
  door.environment = launch::doorEnvironment(inherited, settings);
  door.arguments = options.doorArguments;
  // The door's own check, on the drop file written for it: it starts no game.
  if (options.check) door.arguments.insert(door.arguments.begin(), "--check");
  const int exitCode = launch::runDoor(door, problem);
  if (exitCode < 0) return refuse(problem);
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  if (launch::standardErrorIsTheCallersSocket()) launch::sendStandardErrorToTheSystemLog();
  launch::RunOptions options;
  const std::string problem = launch::parseRunOptions(std::vector<std::string>(argv + 1, argv + argc), options);
  if (!problem.empty()) return refuse(problem + " (see quandrel-run --help)");
  if (options.help) {
    std::cout << launch::helpText;
    return 0;
  }
  if (options.version) {
    std::cout << "quandrel-run " QUANDREL_VERSION "\n";
    return 0;
  }
  const int exitCode = run(options);
  // A check tells only whether the caller can play.
  return options.check && exitCode != 0 ? checkFailed : exitCode;
}
