/*
 * Serves the browser client's pages out of the program itself, so no file is opened at run time.
 * The assembler places each file's bytes in read-only data between two symbols, a table ties
 * request paths to those bytes and a content type, and a request becomes either the file's
 * response or a 404. A new page needs both an embed line and a table row, with the array's size
 * raised to match.
 */
#include "platform/line/web_page.h"

#include <array>

#include "platform/line/websocket_handshake.h"

// Each file of web/ as bytes of the program, with a symbol at its start and its end.
// QUANDREL_WEB_DIR is the web/ directory, given by the build.
#define QUANDREL_EMBED(symbol, file)                                                      \
  asm(".pushsection .rodata\n"                                                            \
      ".global " #symbol "_start\n.hidden " #symbol "_start\n" #symbol "_start:\n"      \
      ".incbin \"" QUANDREL_WEB_DIR "/" file "\"\n"                                      \
      ".global " #symbol "_end\n.hidden " #symbol "_end\n" #symbol "_end:\n"            \
      ".popsection\n");                                                                   \
  extern "C" const char symbol##_start[];                                                 \
  extern "C" const char symbol##_end[];

// The bytes are taken in when this source is assembled: an edited page shows only after it is
// built again.
QUANDREL_EMBED(quandrel_web_index_html, "index.html")
QUANDREL_EMBED(quandrel_web_quandrel_js, "quandrel.js")
QUANDREL_EMBED(quandrel_web_xterm_js, "vendor/xterm/xterm.js")
QUANDREL_EMBED(quandrel_web_xterm_css, "vendor/xterm/xterm.css")

namespace lines {
namespace {

// The length comes from the distance between the two symbols, since .incbin adds no closing NUL;
// the view must not be used as a C string.
std::string_view bytesBetween(const char* start, const char* end) {
  return std::string_view(start, static_cast<size_t>(end - start));
}

const std::array<WebFile, 5>& webFiles() {
  // Built on the first call and kept until the program ends, so pointers to its entries stay
  // valid.
  static const std::array<WebFile, 5> files = {{
      {"/", "text/html; charset=utf-8", bytesBetween(quandrel_web_index_html_start, quandrel_web_index_html_end)},
      {"/index.html", "text/html; charset=utf-8",
       bytesBetween(quandrel_web_index_html_start, quandrel_web_index_html_end)},
      {"/quandrel.js", "text/javascript; charset=utf-8",
       bytesBetween(quandrel_web_quandrel_js_start, quandrel_web_quandrel_js_end)},
      {"/xterm.js", "text/javascript; charset=utf-8",
       bytesBetween(quandrel_web_xterm_js_start, quandrel_web_xterm_js_end)},
      {"/xterm.css", "text/css; charset=utf-8", bytesBetween(quandrel_web_xterm_css_start, quandrel_web_xterm_css_end)},
  }};
  return files;
}

}  // namespace

const WebFile* findWebFile(std::string_view path) {
  for (const WebFile& file : webFiles()) {
    // The whole path must match, case included: "/index.html?x" finds nothing.
    if (file.path == path) return &file;
  }
  return nullptr;
}

std::string webFileResponse(std::string_view path) {
  const WebFile* file = findWebFile(path);
  if (file == nullptr) return refusal(404, "Not Found", "no such page: " + std::string(path)).response;
  return httpResponse(200, "OK", file->contentType, file->body);
}

}  // namespace lines
