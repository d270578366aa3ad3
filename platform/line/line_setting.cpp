#include "platform/line/line_setting.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool option_is(const char* option, std::size_t n, const char* name) {
  return std::strlen(name) == n && std::strncmp(option, name, n) == 0;
}

bool parse_irq(const char* text, std::size_t n, int& irq) {
  if (n == 0 || n > 2) return false;
  int v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  if (v > 15) return false;
  irq = v;
  return true;
}

}  // namespace

bool line_setting_parse(const char* text, LineSetting& setting, char* why, std::size_t why_size) {
  setting = LineSetting{};
  if (why_size > 0) why[0] = '\0';
  const char* comma = std::strchr(text, ',');
  std::size_t n = comma != nullptr ? static_cast<std::size_t>(comma - text) : std::strlen(text);
  if (n >= sizeof setting.target) {
    // Cut, it would name some other device, host or socket.
    if (why_size > 0) {
      std::snprintf(why, why_size, "%.40s...: the line is longer than %zu characters", text, sizeof setting.target - 1);
    }
    return false;
  }
  std::memcpy(setting.target, text, n);
  setting.target[n] = '\0';
  bool ok = true;
  while (comma != nullptr) {
    const char* option = comma + 1;
    comma = std::strchr(option, ',');
    std::size_t len = comma != nullptr ? static_cast<std::size_t>(comma - option) : std::strlen(option);
    if (len == 0) continue;
    if (option_is(option, len, "telnet")) {
      setting.telnet = LineTelnet::On;
    } else if (option_is(option, len, "raw")) {
      setting.telnet = LineTelnet::Off;
    } else if (option_is(option, len, "utf8")) {
      setting.utf8 = LineUtf8::On;
    } else if (option_is(option, len, "utf8=auto")) {
      setting.utf8 = LineUtf8::Auto;
    } else if (option_is(option, len, "utf8=off")) {
      setting.utf8 = LineUtf8::Off;
    } else if (len > 4 && std::strncmp(option, "irq=", 4) == 0 && parse_irq(option + 4, len - 4, setting.irq)) {
      // taken
    } else {
      if (ok && why_size > 0) {
        std::snprintf(why, why_size, "option \"%.*s\" is not known (irq=0-15, telnet, raw, utf8, utf8=auto, utf8=off)",
                      static_cast<int>(len > 40 ? 40 : len), option);
      }
      ok = false;
    }
  }
  return ok;
}

bool line_setting_wants_telnet(const LineSetting& setting, bool is_socket) {
  switch (setting.telnet) {
    case LineTelnet::On: return true;
    case LineTelnet::Off: return false;
    case LineTelnet::Default: break;
  }
  return is_socket;
}

LineUtf8 line_setting_utf8(const LineSetting& setting, bool is_socket) {
  if (setting.utf8 != LineUtf8::Default) return setting.utf8;
  return is_socket ? LineUtf8::Auto : LineUtf8::Off;
}
