/*
 * Turns the text of the QUANDREL_COM1 to QUANDREL_COM4 environment variables into the settings the
 * machine gives its ports on reset. Each value is cut at its commas, and each piece either names
 * the port's line or sets one option. Rules that involve several settings are checked only after
 * the whole list is read, so the order of the pieces does not matter to them. Parsing fills local
 * copies that replace the caller's settings only on success; on failure a text travels up that
 * names the variable, quotes its value and says what was expected.
 */
#include "platform/pc/machine_config.h"

#include <cctype>
#include <cstdlib>

namespace pc {
namespace {

struct NamedUartType {
  std::string_view name;
  UartType type;
};
// Looked up with text that has been lower-cased, so a name containing a capital here would never
// match.
constexpr NamedUartType uartTypeNames[] = {
    {.name = "8250", .type = UartType::uart8250},
    {.name = "16450", .type = UartType::uart16450},
    {.name = "16550", .type = UartType::uart16550},
    {.name = "16550a", .type = UartType::uart16550A},
    {.name = "none", .type = UartType::none},
};

struct NamedCharset {
  std::string_view name;
  lines::CharsetChoice charset;
};
constexpr NamedCharset charsetNames[] = {
    {.name = "cp437", .charset = lines::CharsetChoice::cp437},
    {.name = "utf8", .charset = lines::CharsetChoice::utf8},
    {.name = "auto", .charset = lines::CharsetChoice::askClient},
};

// The general error text, for a word nothing recognises and for a trailing comma. A new setting
// has to be added here by hand.
constexpr std::string_view accepted =
    "expected a comma-separated list of one line (tcp-listen:HOST:PORT, fd:N, fd:IN:OUT, stdio, "
    "serial:DEVICE) and the options telnet, websocket, origin=URL, modem, nomodem, charset=cp437|utf8|auto, "
    "pace, uart=8250|16450|16550|16550a|none";

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes above 127 have where char is signed.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// A decimal number from `low` to `high`, digits only.
bool readNumber(std::string_view text, long low, long high, long& number) {
  // Nine digits stay below 2^31, so the sum cannot overflow even a 32-bit long.
  if (text.empty() || text.size() > 9) return false;
  number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  return number >= low && number <= high;
}

// `problem` is filled before the checks and stays filled on success, so it means something only
// when the result is false.
bool readTcpListen(std::string_view target, lines::LineConfig& line, std::string& problem) {
  problem = "expected tcp-listen:HOST:PORT";
  // The last colon splits off the port, so the host may contain colons itself: "::1:2323" gives
  // host "::1" and port 2323. A colon at position 0 would mean an empty host.
  const size_t colon = target.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const std::string_view digits = target.substr(colon + 1);
  long port = 0;
  // The range is wider than that of ports on purpose: 70000 passes here and gets the more exact
  // message below, while "23x" keeps the general one.
  if (!readNumber(digits, 0, 999'999'999, port)) return false;
  if (port < 1 || port > 65535) {
    problem = "expected a port number from 1 to 65535, not " + std::string(digits);
    return false;
  }
  line.kind = lines::LineKind::tcpListen;
  line.host = std::string(target.substr(0, colon));
  line.port = static_cast<uint16_t>(port);
  return true;
}

bool readFd(std::string_view target, lines::LineConfig& line, std::string& problem) {
  problem = "expected fd:N or fd:IN:OUT with descriptor numbers";
  const size_t colon = target.find(':');
  long input = 0;
  long output = 0;
  // Without a colon substr takes the whole target, so "fd:5" uses descriptor 5 both ways and
  // "fd:3:4" reads from 3 and writes to 4. In "fd:3:4:5" the second part is "4:5", which fails as
  // a number.
  if (!readNumber(target.substr(0, colon), 0, 65535, input)) return false;
  output = input;
  if (colon != std::string_view::npos && !readNumber(target.substr(colon + 1), 0, 65535, output)) return false;
  line.kind = lines::LineKind::fd;
  line.inputFd = static_cast<int>(input);
  line.outputFd = static_cast<int>(output);
  return true;
}

// A line kind, if `setting` names one; true when it was one (`problem` set if bad).
bool readLine(std::string_view setting, lines::LineConfig& line, std::string& problem, bool& bad) {
  const std::string lower = lowerCase(setting);
  // Lower-casing goes byte by byte, so this position fits both texts. The kind is compared in
  // lower case, but the target comes from the original because device paths are case-sensitive.
  const size_t colon = setting.find(':');
  const std::string kind = lower.substr(0, colon);
  const std::string_view target = colon == std::string_view::npos ? std::string_view() : setting.substr(colon + 1);
  bad = false;
  if (kind == "tcp-listen") {
    bad = !readTcpListen(target, line, problem);
  } else if (kind == "fd") {
    bad = !readFd(target, line, problem);
  } else if (kind == "stdio") {
    line.kind = lines::LineKind::stdio;
    // Any colon is refused, even in "stdio:" with nothing after it.
    bad = colon != std::string_view::npos;
    problem = "expected stdio alone";
  } else if (kind == "serial") {
    line.kind = lines::LineKind::serial;
    line.device = std::string(target);
    bad = line.device.empty();
    problem = "expected serial:DEVICE, e.g. serial:/dev/ttyS0";
  } else {
    return false;
  }
  return true;
}

// Applies one piece of the list to `config`. A repeated option overrides the earlier one, so
// "uart=8250,uart=16450" ends as a 16450, but origins add up and a second line is an error.
bool applySetting(std::string_view setting, PortConfig& config, std::string& problem) {
  lines::LineConfig line;
  bool bad = false;
  if (readLine(setting, line, problem, bad)) {
    if (bad) return false;
    if (config.line.kind != lines::LineKind::none) {
      problem = "expected one line only";
      return false;
    }
    // Options given before the line are already in config.line, which the assignment below
    // overwrites. Copying them makes "telnet,stdio" equal to "stdio,telnet"; a new option kept in
    // LineConfig must be copied here too.
    line.telnet = config.line.telnet;
    line.websocket = config.line.websocket;
    line.origins = config.line.origins;
    line.modem = config.line.modem;
    line.charset = config.line.charset;
    config.line = line;
    return true;
  }
  problem = std::string(accepted);
  const std::string lower = lowerCase(setting);
  if (lower == "pace") {
    config.options.pace = true;
    return true;
  }
  if (lower == "telnet") {
    config.line.telnet = true;
    return true;
  }
  if (lower == "websocket" || lower == "websocket=open") {
    config.line.websocket = lower == "websocket" ? lines::WebSocketChoice::handshake : lines::WebSocketChoice::open;
    return true;
  }
  if (lower.starts_with("origin=")) {
    const std::string origin = lower.substr(7);
    problem = "expected origin=SCHEME://HOST[:PORT] (a page's origin) or origin=*";
    if (origin != "*" && (origin.find("://") == std::string::npos || origin.ends_with("://"))) return false;
    config.line.origins.push_back(origin);
    return true;
  }
  if (lower == "modem" || lower == "nomodem") {
    config.line.modem = lower == "modem" ? lines::ModemChoice::on : lines::ModemChoice::off;
    return true;
  }
  constexpr std::string_view charsetPrefix = "charset=";
  if (lower.starts_with(charsetPrefix)) {
    const std::string_view name = std::string_view(lower).substr(charsetPrefix.size());
    for (const NamedCharset& entry : charsetNames) {
      if (entry.name == name) {
        config.line.charset = entry.charset;
        return true;
      }
    }
    problem = "expected charset=cp437, charset=utf8 or charset=auto";
    return false;
  }
  constexpr std::string_view uartPrefix = "uart=";
  if (!lower.starts_with(uartPrefix)) return false;
  const std::string_view name = std::string_view(lower).substr(uartPrefix.size());
  for (const NamedUartType& entry : uartTypeNames) {
    if (entry.name == name) {
      config.type = entry.type;
      return true;
    }
  }
  // Quotes the type from `setting`, not `lower`, so the user sees it as typed.
  problem = std::string(setting.substr(uartPrefix.size())) + " is no UART type; expected uart=8250, uart=16450, " +
            "uart=16550, uart=16550a or uart=none";
  return false;
}

// Settings that make sense only together.
bool consistent(const PortConfig& config, std::string& problem) {
  const lines::LineConfig& line = config.line;
  const bool lineOptions =
      line.telnet || line.websocket != lines::WebSocketChoice::off || line.modem != lines::ModemChoice::byLine || line.charset != lines::CharsetChoice::byLine;
  // The UART type and pace are not counted here, since they make sense on a port without a line.
  if (lineOptions && line.kind == lines::LineKind::none) {
    problem = "expected a line (tcp-listen:HOST:PORT, fd:N, stdio, serial:DEVICE) for telnet, modem and charset";
    return false;
  }
  if (line.telnet && line.kind == lines::LineKind::serial) {
    problem = "expected telnet only on tcp-listen, fd and stdio lines";
    return false;
  }
  const bool websocket = line.websocket != lines::WebSocketChoice::off;
  if (websocket && line.kind != lines::LineKind::tcpListen && line.kind != lines::LineKind::fd &&
      line.kind != lines::LineKind::stdio) {
    problem = "expected websocket only on tcp-listen, fd and stdio lines";
    return false;
  }
  if (!line.origins.empty() && line.websocket != lines::WebSocketChoice::handshake) {
    problem = "expected origin= only with websocket, whose handshake it checks";
    return false;
  }
  // Since telnet is refused on serial lines above, this rules out charset=auto there as well.
  if (line.charset == lines::CharsetChoice::askClient && !line.telnet) {
    problem = "expected charset=auto only with telnet, which asks the client's terminal type";
    return false;
  }
  return true;
}

}  // namespace

// An empty value is valid and yields a default PortConfig. On success `config` is replaced, not
// merged; on failure it is untouched, and `problem` may be null if the caller wants no text.
bool parsePortConfig(std::string_view value, PortConfig& config, std::string* problem) {
  PortConfig parsed;
  std::string why;
  bool good = true;
  while (!value.empty()) {
    const size_t comma = value.find(',');
    const std::string_view setting = value.substr(0, comma);
    if (!applySetting(setting, parsed, why)) {
      // The word that is wrong, quoted as it stands: a space before it shows.
      why = "\"" + std::string(setting) + "\": " + why;
      good = false;
      break;
    }
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
    // Without this check "stdio," would pass, as the loop ends on an empty rest. An empty piece
    // elsewhere, as in ",stdio", already fails in applySetting.
    if (value.empty()) {  // a trailing comma names nothing
      why = std::string(accepted);
      good = false;
    }
  }
  if (good) good = consistent(parsed, why);
  if (!good) {
    if (problem != nullptr) *problem = why;
    return false;
  }
  config = parsed;
  return true;
}

std::string readMachineConfig(MachineConfig& config) {
  MachineConfig parsed;
  int stdioPorts = 0;
  for (int i = 0; i < comPortCount; ++i) {
    const std::string name = "QUANDREL_COM" + std::to_string(i + 1);
    const char* value = std::getenv(name.c_str());
    // An unset variable leaves the port at its MachineConfig default.
    if (value == nullptr) continue;
    std::string problem;
    if (!parsePortConfig(value, parsed.ports[i], &problem)) return name + "=" + value + ": " + problem;
    // The process has a single standard input and output. With stdio on COM1 and COM3, the error
    // names COM3, where the count reaches 2.
    if (parsed.ports[i].line.kind == lines::LineKind::stdio && ++stdioPorts > 1) {
      return name + "=" + value + ": expected stdio on one port only";
    }
  }
  config = parsed;
  return {};
}

}  // namespace pc
