// The real door serving a browser-like caller on its own listener
// (QUANDREL_COM1=tcp-listen:...,websocket): the page first on a connection of its
// own, then a whole game on a WebSocket played by a scripted client, to the door's
// close frame at the end of the call.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "e2e/door_process.h"
#include "support/door_run.h"
#include "support/door_texts.h"
#include "support/loopback.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/timed_reads.h"
#include "support/websocket_client.h"

namespace {

using door_e2e::DoorOptions;
using door_e2e::DoorProcess;
using test_support::clientFrame;
using test_support::WebSocketReader;

using door_texts::answerPrompt;

// Plays a browser's part against a door that listens on a free loopback port. The fixture starts
// the door and waits for its waiting line before a test may connect. Plain GETs use up one
// connection apiece, while a game runs over a single upgraded connection whose frames are gathered
// in a WebSocketReader. One test plays to the closing lines, the other closes in the middle, and
// both end with the close status and the door's exit code.
std::string sourceFile(const std::string& relative) {
  std::ifstream file(test_support::sourceDirectory() / relative, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

class WebSocketDoor : public ::testing::Test {
 protected:
  void SetUp() override {
    door_e2e::prepareDirectory(directory.path());
    port = test_support::freePort();
    address = "127.0.0.1:" + std::to_string(port);
    DoorOptions options;
    options.directory = directory.path();
    options.settings["QUANDREL_COM1"] = "tcp-listen:" + address + ",websocket";
    options.settings["QUANDREL_SCREEN"] = "none";
    door.emplace(options);
    ASSERT_TRUE(door->started());
    const std::string waiting = "quandrel: COM1 waiting for a caller on " + address + "\n";
    // Waits for as many bytes as the line has and then wants exactly that line, so a warning ahead
    // of it fails the test. Connecting earlier could find no listener yet.
    ASSERT_EQ(door->errorsUntil([&](const std::string& got) { return got.size() >= waiting.size(); }), waiting);
  }

  // One plain GET on a connection of its own: the whole answer, to the door's close.
  std::string get(const std::string& path) const {
    const int fd = test_support::connectTo(port);
    EXPECT_GE(fd, 0);
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + address + "\r\n\r\n";
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; a SIGPIPE would end
    // the whole test program.
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    bool closed = false;
    const std::string answer = test_support::readToEnd(fd, &closed);
    EXPECT_TRUE(closed) << "one answer per connection";
    close(fd);
    return answer;
  }

  TempDir directory;
  uint16_t port = 0;
  std::string address;
  // Optional because the door can start only when the port and the directory are known. Declared
  // last, it is destroyed first, while the directory object still exists.
  std::optional<DoorProcess> door;
};

TEST_F(WebSocketDoor, ServesThePageThenPlaysAWholeGameOnTheWebSocket) {
  const std::string page = get("/");
  // rfind from position 0 can match only at the very start, so this tests the prefix.
  EXPECT_EQ(page.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << page.substr(0, 200);
  EXPECT_NE(page.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
  EXPECT_NE(page.find("<script src=\"xterm.js\"></script>"), std::string::npos);
  const std::string script = get("/xterm.js");
  // The script is the body behind the response head, hence a comparison of the end alone.
  EXPECT_TRUE(script.ends_with(sourceFile("web/vendor/xterm/xterm.js"))) << "the pinned terminal, whole";
  EXPECT_EQ(get("/favicon.ico").rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u);

  const int caller = test_support::connectTo(port);
  ASSERT_GE(caller, 0);
  const std::string request = test_support::upgradeRequest(address, "Origin: http://" + address + "\r\n");
  send(caller, request.data(), request.size(), MSG_NOSIGNAL);
  WebSocketReader client;
  client.fd = caller;
  // The reader's buffer is handed over so that frame bytes arriving together with the head are not
  // lost to the game.
  const std::string head = test_support::readResponseHead(caller, client.unparsed);
  ASSERT_EQ(head.rfind("HTTP/1.1 101 Switching Protocols\r\n", 0), 0u) << head;

  std::string got = client.payloadUntil(door_texts::colourQuestion);
  EXPECT_NE(got.find("\xe2\x95\x94\xe2\x95\x90"), std::string::npos) << "the boxes in UTF-8, for the page";
  const std::string no = clientFrame(test_support::wsBinary, "n");
  send(caller, no.data(), no.size(), MSG_NOSIGNAL);
  for (size_t question = 1; question <= 3; ++question) {
    got = client.payloadUntil(answerPrompt);
    ASSERT_TRUE(test_support::payloadOf(client.frames).find(answerPrompt) != std::string::npos) << got;
    // The frames of the whole call are kept, so on round 2 the prompt of round 1 is still among
    // them. Counting tells the new one from the old: round 2 goes on only at two prompts. A closed
    // connection ends the loop, and the assertion after it fails.
    while (door_test::countOf(test_support::payloadOf(client.frames), answerPrompt) < question && !client.closed) {
      client.readSome();
    }
    ASSERT_EQ(door_test::countOf(test_support::payloadOf(client.frames), answerPrompt), question);
    // Answers in text frames and binary frames alike.
    const std::string answer = clientFrame(question % 2 == 0 ? test_support::wsText : test_support::wsBinary, "2");
    send(caller, answer.data(), answer.size(), MSG_NOSIGNAL);
  }
  // Three answers lead to a fourth prompt. Waiting for it makes sure that the q is the reply to
  // that prompt.
  while (door_test::countOf(test_support::payloadOf(client.frames), answerPrompt) < 4 && !client.closed) {
    client.readSome();
  }
  const std::string quit = clientFrame(test_support::wsBinary, "q");
  send(caller, quit.data(), quit.size(), MSG_NOSIGNAL);
  EXPECT_TRUE(client.untilClosed()) << "the door ends the connection";
  got = test_support::payloadOf(client.frames);
  // Whether "2" is right depends on the question, so both verdicts are added up: three answers,
  // three verdicts, and none for the q.
  const size_t verdicts = door_test::countOf(got, door_texts::right) + door_test::countOf(got, door_texts::wrong);
  EXPECT_EQ(verdicts, 3u) << got;
  EXPECT_NE(got.find(door_texts::thanks), std::string::npos) << got;
  // 1000 is the WebSocket status for a normal closure.
  EXPECT_EQ(test_support::closeStatusOf(client.frames), 1000) << "a close frame ends the call";
  close(caller);
  EXPECT_EQ(door->waitForExit(), 0);
  const std::string log = door->allErrors();
  EXPECT_NE(log.find("COM1 (WebSocket): sent the page / to a browser"), std::string::npos) << log;
}

TEST_F(WebSocketDoor, ABrowserThatClosesItsTabIsALostCarrier) {
  const int caller = test_support::connectTo(port);
  ASSERT_GE(caller, 0);
  const std::string request = test_support::upgradeRequest(address);
  send(caller, request.data(), request.size(), MSG_NOSIGNAL);
  WebSocketReader client;
  client.fd = caller;
  ASSERT_EQ(test_support::readResponseHead(caller, client.unparsed).rfind("HTTP/1.1 101", 0), 0u);
  // With the first question on the screen the door is in the middle of a run, so the close that
  // follows breaks off a call and not a handshake.
  client.payloadUntil(door_texts::colourQuestion);
  const std::string closing = test_support::clientClose(1001);  // going away
  send(caller, closing.data(), closing.size(), MSG_NOSIGNAL);
  EXPECT_TRUE(client.untilClosed());
  EXPECT_EQ(test_support::closeStatusOf(client.frames), 1001) << "the close is answered, echoing its status";
  close(caller);
  // Losing the caller is no error for the door: the code is the same as after a finished game.
  EXPECT_EQ(door->waitForExit(), 0) << "a carrier loss";
}

}  // namespace
