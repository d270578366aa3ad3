/*
 * Turns a line setting's text into a LineSetting and answers questions about the result. Parsing
 * cuts the text at its first comma: the part before it picks the kind of line and fills its
 * fields, and the options after it are then applied from left to right. A bad target does not stop
 * the options from being read, but only the first complaint reaches the message buffer. The later
 * queries work from the filled struct alone, two of them also needing to know whether the opened
 * descriptor is a socket.
 */
#include "platform/line/line_setting.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Room left in the setting's message for the piece of the setting it names.
constexpr int kQuoted = 40;

bool option_is(std::string_view option, const char* name) { return option == name; }

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A number of at most max, digits only.
bool parse_number(std::string_view text, long max, long& value) {
  // Seven digits at most keep the sum below 10,000,000, which fits even a 32-bit long, so the
  // range test afterwards can't be fooled by overflow.
  if (!all_digits(text) || text.size() > 7) return false;
  value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value <= max;
}

// Text that would leave no room for the terminator is refused whole, never cut, and out stays as
// it was: a 256-byte field takes 255 characters.
bool copy_into(char* out, std::size_t size, std::string_view text) {
  if (text.size() >= size) return false;
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return true;
}

// Returns false so that a parser can refuse and return in one statement. Resetting the kind is
// what marks the target unusable, as path may already be filled by then.
bool refuse(LineSetting& s, char* why, std::size_t why_size, std::string_view target, const char* what) {
  s.kind = LineKind::None;
  if (why_size > 0) {
    // The target is a view into the whole setting and ends at no terminator, so the precision must
    // bound what is printed.
    std::snprintf(why, why_size, "%.*s%s: %s", static_cast<int>(target.size() > kQuoted ? kQuoted : target.size()),
                  target.data(), target.size() > kQuoted ? "..." : "", what);
  }
  return false;
}

bool parse_fd(std::string_view rest, LineSetting& s, std::string_view target, char* why, std::size_t why_size) {
  long fd = 0;
  if (!parse_number(rest, 1'000'000, fd)) return refuse(s, why, why_size, target, "not a descriptor number");
  s.kind = LineKind::Fd;
  s.fd = static_cast<int>(fd);
  return true;
}

// "HOST:PORT", the host perhaps in brackets ("[::1]:2323").
bool parse_tcp(std::string_view rest, LineSetting& s, std::string_view target, char* why, std::size_t why_size) {
  // The last colon splits host from port, since an IPv6 host has colons of its own: "[::1]:2323"
  // gives "[::1]" and "2323", and the host is then stored as "::1".
  const std::size_t colon = rest.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == rest.size()) {
    return refuse(s, why, why_size, target, "not tcp:HOST:PORT");
  }
  std::string_view host = rest.substr(0, colon);
  const std::string_view port = rest.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  // A number is checked here: the resolver would take 99999 modulo 65536
  // and reach some other service. A name (telnet) is the resolver's.
  long number = 0;
  if (port.front() >= '0' && port.front() <= '9' && (!parse_number(port, 65535, number) || number == 0)) {
    return refuse(s, why, why_size, target, "the port must be a number from 1 to 65535");
  }
  if (!copy_into(s.path, sizeof s.path, host)) {
    return refuse(s, why, why_size, target, "the host name is longer than 255 characters");
  }
  if (!copy_into(s.service, sizeof s.service, port))
    return refuse(s, why, why_size, target, "no port name is that long");
  s.kind = LineKind::Tcp;
  return true;
}

bool parse_path(LineKind kind, std::string_view path, LineSetting& s, std::string_view target, char* why,
                std::size_t why_size) {
  if (path.empty()) return refuse(s, why, why_size, target, "names no path");
  if (!copy_into(s.path, sizeof s.path, path)) {
    return refuse(s, why, why_size, target, "the line is longer than 255 characters");
  }
  s.kind = kind;
  return true;
}

// Prefixes are tried first because the device case accepts any text that is not empty.
bool parse_target(std::string_view target, LineSetting& s, char* why, std::size_t why_size) {
  if (target == "stdio") {
    s.kind = LineKind::Stdio;
    return true;
  }
  if (target.starts_with("fd:")) return parse_fd(target.substr(3), s, target, why, why_size);
  if (target.starts_with("tcp:")) return parse_tcp(target.substr(4), s, target, why, why_size);
  if (target.starts_with("unix:")) return parse_path(LineKind::Unix, target.substr(5), s, target, why, why_size);
  return parse_path(LineKind::Device, target, s, target, why, why_size);
}

// On failure irq keeps its value, and the caller's chain falls through to the unknown option
// message. "7" and "07" both give 7; "16" and "007" fail.
bool parse_irq(std::string_view text, int& irq) {
  long v = 0;
  if (text.size() > 2 || !parse_number(text, 15, v)) return false;
  irq = static_cast<int>(v);
  return true;
}

}  // namespace

bool line_setting_parse(const char* text, LineSetting& setting, char* why, std::size_t why_size) {
  setting = LineSetting{};
  if (why_size > 0) why[0] = '\0';
  const std::string_view all(text);
  std::size_t comma = all.find(',');
  const std::string_view target = all.substr(0, comma);
  if (target.empty()) {
    if (why_size > 0) std::snprintf(why, why_size, "%.*s names no line before its options", kQuoted, text);
    return false;
  }
  bool ok = parse_target(target, setting, why, why_size);
  while (comma != std::string_view::npos) {
    const std::size_t start = comma + 1;
    comma = all.find(',', start);
    // For "/dev/ttyS0,irq=4,raw" the first option starts at 11 and the next comma is at 16, giving
    // "irq=4"; the last one runs to the end of the text.
    const std::string_view option = all.substr(start, comma == std::string_view::npos ? comma : comma - start);
    // Doubled or trailing commas are harmless.
    if (option.empty()) continue;
    if (option_is(option, "telnet")) {
      setting.telnet = LineTelnet::On;
    } else if (option_is(option, "raw")) {
      setting.telnet = LineTelnet::Off;
    } else if (option_is(option, "utf8")) {
      setting.utf8 = LineUtf8::On;
    } else if (option_is(option, "utf8=auto")) {
      setting.utf8 = LineUtf8::Auto;
    } else if (option_is(option, "utf8=off")) {
      setting.utf8 = LineUtf8::Off;
    } else if (option.starts_with("irq=") && parse_irq(option.substr(4), setting.irq)) {
      // taken
    } else {
      // An earlier complaint, about the target or another option, is not overwritten.
      if (ok && why_size > 0) {
        std::snprintf(why, why_size, "option \"%.*s\" is not known (irq=0-15, telnet, raw, utf8, utf8=auto, utf8=off)",
                      static_cast<int>(option.size() > kQuoted ? kQuoted : option.size()), option.data());
      }
      ok = false;
    }
  }
  return ok;
}

void line_setting_target(const LineSetting& s, char* out, std::size_t out_size) {
  if (out_size == 0) return;
  switch (s.kind) {
    case LineKind::None: out[0] = '\0'; return;
    case LineKind::Device: std::snprintf(out, out_size, "%s", s.path); return;
    case LineKind::Fd: std::snprintf(out, out_size, "fd:%d", s.fd); return;
    case LineKind::Stdio: std::snprintf(out, out_size, "stdio"); return;
    case LineKind::Tcp:
      // An IPv6 address gets its brackets back.
      std::snprintf(out, out_size, std::strchr(s.path, ':') != nullptr ? "tcp:[%s]:%s" : "tcp:%s:%s", s.path,
                    s.service);
      return;
    case LineKind::Unix: std::snprintf(out, out_size, "unix:%s", s.path); return;
  }
}

bool line_setting_wants_telnet(const LineSetting& setting, bool is_socket) {
  switch (setting.telnet) {
    case LineTelnet::On: return true;
    case LineTelnet::Off: return false;
    case LineTelnet::Default: break;
  }
  // A Unix socket is left out here although its descriptor is a socket too.
  return is_socket && setting.kind != LineKind::Unix;
}

LineUtf8 line_setting_utf8(const LineSetting& setting, bool is_socket) {
  // Never returns Default, so the caller always gets a decision. LineStack::Open may still turn an
  // Auto that was not asked for into Off.
  if (setting.utf8 != LineUtf8::Default) return setting.utf8;
  return is_socket ? LineUtf8::Auto : LineUtf8::Off;
}
