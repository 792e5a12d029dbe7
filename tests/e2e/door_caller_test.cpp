// The real door serving a caller: a telnet caller over loopback TCP (it listens on
// the port of QUANDREL_COM1 and says so on stderr), and a caller on its standard
// input and output. Each plays one question and quits.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "support/door_run.h"
#include "support/loopback.h"
#include "support/temp_dir.h"

namespace {

using test_support::readUntil;

constexpr auto runDeadline = std::chrono::seconds(30);

std::filesystem::path binaryDirectory() {
  if (const char* directory = std::getenv("QUANDREL_BINARY_DIR")) return directory;
  return QUANDREL_BINARY_DIR_DEFAULT;
}

// A port on 127.0.0.1 that nothing listens on right now.
uint16_t freePort() {
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);
  return ntohs(address.sin_port);
}

int connectTo(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The door as a child process, its stderr on a pipe.
struct DoorProcess {
  pid_t pid = -1;
  int errors = -1;

  // `input` and `output` become the door's standard input and output (-1: /dev/null).
  DoorProcess(const std::filesystem::path& directory, const std::string& comSetting, int input = -1,
              int output = -1) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return;
    const std::string program = (binaryDirectory() / "quandrel").string();
    pid = fork();
    if (pid == 0) {
      dup2(pipeEnds[1], STDERR_FILENO);
      const int nothing = open("/dev/null", O_RDWR);
      dup2(input >= 0 ? input : nothing, STDIN_FILENO);
      dup2(output >= 0 ? output : nothing, STDOUT_FILENO);
      if (chdir(directory.c_str()) != 0) _exit(126);
      for (const char* name : {"QUANDREL_COM2", "QUANDREL_COM3", "QUANDREL_COM4", "QUANDREL_DISPLAY",
                               "QUANDREL_ANSI_SYS"}) {
        unsetenv(name);
      }
      if (output < 0) setenv("QUANDREL_SCREEN", "none", 1);
      else unsetenv("QUANDREL_SCREEN");  // the screen must keep off stdout by itself
      setenv("QUANDREL_COM1", comSetting.c_str(), 1);
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipeEnds[1]);
    errors = pipeEnds[0];
  }
  ~DoorProcess() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (errors >= 0) close(errors);
  }

  // The exit status, or -1 if it did not end in time (it is killed then).
  int waitForExit() {
    const auto end = std::chrono::steady_clock::now() + runDeadline;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
};

bool endsWithAnswerPrompts(const std::string& got, size_t count) {
  return door_test::countOf(got, "Enter Answer: [1,2,3,4,<Q>uit to ZENTARIO]? ") >= count;
}

// A directory with the question file and a drop file for a caller at 2400 on COM1.
void prepareRun(const TempDir& directory) {
  const std::filesystem::path questions = binaryDirectory() / "data" / "ZXQUANDR.DAT";
  ASSERT_TRUE(std::filesystem::exists(questions)) << questions;
  std::filesystem::copy_file(questions, directory.file("ZXQUANDR.DAT"));
  std::ofstream drop(directory.file("ZXDOORS.DAT"), std::ios::binary);
  for (const std::string& line : door_test::dropFileLines({})) drop << line << "\r\n";
}

// The caller's side of a run: no colour, answer 1, then quit; everything that
// arrived, to the end of the call.
std::string playOneQuestion(int input, int output) {
  std::string got = readUntil(input, [](const std::string& g) { return g.find("[y/n]") != std::string::npos; });
  EXPECT_NE(got.find("Do you want ANSI/GRAPHICS? [y/n] "), std::string::npos) << got;
  EXPECT_EQ(write(output, "n", 1), 1);
  got += readUntil(input, [&](const std::string& more) { return endsWithAnswerPrompts(got + more, 1); });
  EXPECT_TRUE(endsWithAnswerPrompts(got, 1)) << got;
  EXPECT_EQ(write(output, "1", 1), 1);
  // Each wait of the door drops keys typed ahead: the next key waits for its prompt.
  got += readUntil(input, [&](const std::string& more) { return endsWithAnswerPrompts(got + more, 2); });
  EXPECT_TRUE(endsWithAnswerPrompts(got, 2)) << got;
  EXPECT_EQ(write(output, "q", 1), 1);
  bool closed = false;
  got += readUntil(input, [](const std::string&) { return false; }, &closed);
  EXPECT_TRUE(closed) << "the door ends the call";
  EXPECT_NE(got.find("Thank you for playing Quandrel!"), std::string::npos) << got;
  EXPECT_EQ(got.find("\x1b["), std::string::npos) << "no colour was asked for, and no screen is drawn here";
  return got;
}

// Starts the door listening for a telnet caller on a free loopback port, checks that
// it says so, and connects; the caller's socket, or -1.
int connectTelnetCaller(const TempDir& directory, std::optional<DoorProcess>& door) {
  const uint16_t port = freePort();
  const std::string address = "127.0.0.1:" + std::to_string(port);
  door.emplace(directory.path(), "tcp-listen:" + address + ",telnet");
  if (door->pid <= 0) return -1;
  const std::string waiting = "quandrel: COM1 waiting for a caller on " + address + "\n";
  EXPECT_EQ(readUntil(door->errors, [&](const std::string& got) { return got.size() >= waiting.size(); }), waiting);
  return connectTo(port);
}

TEST(DoorCaller, ATelnetCallerOverLoopback) {
  TempDir directory;
  prepareRun(directory);
  std::optional<DoorProcess> door;
  const int caller = connectTelnetCaller(directory, door);
  ASSERT_GE(caller, 0);
  const std::string got = playOneQuestion(caller, caller);
  EXPECT_EQ(got.rfind("\xff\xfb\x01", 0), 0u) << "the door offers to echo first";
  close(caller);
  EXPECT_EQ(door->waitForExit(), 0);
}

TEST(DoorCaller, ACallerWhoDropsTheConnectionEndsTheRunNormally) {
  TempDir directory;
  prepareRun(directory);
  std::optional<DoorProcess> door;
  const int caller = connectTelnetCaller(directory, door);
  ASSERT_GE(caller, 0);
  std::string got = readUntil(caller, [](const std::string& g) { return g.find("[y/n]") != std::string::npos; });
  ASSERT_NE(got.find("[y/n]"), std::string::npos) << got;
  EXPECT_EQ(send(caller, "n", 1, MSG_NOSIGNAL), 1);
  got += readUntil(caller, [&](const std::string& more) { return endsWithAnswerPrompts(got + more, 1); });
  ASSERT_TRUE(endsWithAnswerPrompts(got, 1)) << got;
  close(caller);  // carrier lost while the first question waits for its answer
  EXPECT_EQ(door->waitForExit(), 0);
}

TEST(DoorCaller, ACallerOnStandardInputAndOutput) {
  TempDir directory;
  prepareRun(directory);
  int toDoor[2];
  int fromDoor[2];
  ASSERT_EQ(pipe2(toDoor, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(fromDoor, O_CLOEXEC), 0);
  DoorProcess door(directory.path(), "stdio", toDoor[0], fromDoor[1]);
  ASSERT_GT(door.pid, 0);
  close(toDoor[0]);
  close(fromDoor[1]);
  const std::string got = playOneQuestion(fromDoor[0], toDoor[1]);
  EXPECT_EQ(got.find("\xff"), std::string::npos) << "no telnet without the option";
  close(toDoor[1]);
  close(fromDoor[0]);
  EXPECT_EQ(door.waitForExit(), 0);
}

}  // namespace
