// A guest on a browser's connection, before the door starts (quandrel-run --ask-name
// --websocket): the connection's first request is answered as a WebSocket line of
// the door answers it (the terminal page to a plain GET, an HTTP error to a bad
// request, the upgrade to a good one), and on the WebSocket the guest is asked for a
// name, as on telnet. The door then takes the WebSocket over as it is.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace guest {

struct WebCall {
  std::optional<std::string> name;  // the guest's, when there is a game to play
  std::string notice;               // for the sysop's log: the page sent, the request refused, ...
};

// `origins`: the pages let in (empty: the page must come from the host the request
// names, as the door's own line has it).
WebCall answerBrowser(int socket, const std::vector<std::string>& origins);

}  // namespace guest
