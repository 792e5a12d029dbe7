// The terminal page a browser calls the door with (web/ in the source tree): the
// page, its script and the terminal it runs on, built into the program, so that a
// WebSocket line answers a plain GET with them and needs no files at run time.
// Internal to the platform, and to quandrel-run (a browser's guest).
#pragma once

#include <string>
#include <string_view>

namespace lines {

struct WebFile {
  std::string_view path;  // as a browser asks for it ("/" is the page)
  std::string_view contentType;
  std::string_view body;
};

// The page's file at `path` (a request's path, without its query), if it has one.
const WebFile* findWebFile(std::string_view path);

// The HTTP answer to a plain GET of `path`: the file, or 404 Not Found.
std::string webFileResponse(std::string_view path);

}  // namespace lines
