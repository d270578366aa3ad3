// The lines: what each COM port is wired to (its TAVREL_COMn variable, the
// default the program gave, else its serial port), the stack of layers over
// each line, and their descriptors for the waits.
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console/console.h"
#include "platform/line/line_fd.h"
#include "platform/line/line_setting.h"
#include "platform/line/line_telnet.h"
#include "platform/line/line_utf8.h"
#include "platform/pc/machine.h"
#include "platform/pc/machine_state.h"
#include "platform/pc/uart.h"

using namespace machine_internal;

namespace {

FdLine g_lines[kComCount];
TelnetLine g_telnet[kComCount];
Utf8Line g_utf8[kComCount];
// The top of each line's stack of layers, the one the UART talks to.
LineBackend* g_line_top[kComCount] = {};
DeadLine g_dead_line;

}  // namespace

namespace {

// What the sysop set TAVREL_COMn of COM index+1 to, or nullptr.
const char* com_variable(int index) {
  char name[] = "TAVREL_COM1";
  name[sizeof name - 2] = static_cast<char>('1' + index);
  const char* setting = std::getenv(name);
  return setting != nullptr && *setting != '\0' ? setting : nullptr;
}

}  // namespace

// The setting COM index+1 is wired to: its variable, else the default the
// program gave, else nullptr (the serial port of that number).
const char* machine_internal::com_setting(int index) {
  if (const char* setting = com_variable(index)) return setting;
  return g.default_line[index][0] != '\0' ? g.default_line[index] : nullptr;
}

[[gnu::cold, gnu::noinline]] void machine_internal::wire(int index) {
  Uart& u = g.uart[index];
  const char* setting = com_setting(index);
  LineSetting line;
  char why[kReportSize];
  if (setting == nullptr) {
    std::snprintf(line.target, sizeof line.target, "/dev/ttyS%d", index);
  } else if (!line_setting_parse(setting, line, why, sizeof why)) {
    char report[kReportSize + 32];
    std::snprintf(report, sizeof report, "tavrel: COM%d: %s", index + 1, why);
    machine_report(report);
  }
  ignore_sigpipe();
  LineBackend* backend = &g_dead_line;
  if (line.target[0] == '\0') {
    // The parse refused a target too long and said so; none at all is
    // said here.
    if (setting != nullptr && setting[0] == ',') {
      char report[kReportSize + 32];
      std::snprintf(report, sizeof report, "tavrel: COM%d: %s names no line before its options", index + 1, setting);
      machine_report(report);
    }
  } else if (g_lines[index].Open(line.target, why, sizeof why)) {
    backend = &g_lines[index];
    // Telnet sits right on the wire, UTF-8 over it: the characters are
    // recoded before telnet escapes what goes out.
    if (line_setting_wants_telnet(line, backend->TelnetByDefault())) {
      g_telnet[index].Wrap(backend, line.telnet == LineTelnet::On);
      backend = &g_telnet[index];
    }
    LineUtf8 utf8 = line_setting_utf8(line, g_lines[index].Socket());
    // The question is ANSI: a terminal said to take none is not asked.
    if (utf8 == LineUtf8::Auto && line.utf8 == LineUtf8::Default && !g.caller_ansi) utf8 = LineUtf8::Off;
    // On every line: what the caller types in UTF-8 is read as UTF-8,
    // whatever goes out.
    g_utf8[index].Wrap(backend, utf8 != LineUtf8::Off);
    backend = &g_utf8[index];
    if (utf8 == LineUtf8::Auto) g_utf8[index].Probe();
  } else {
    char report[kReportSize + 32];
    std::snprintf(report, sizeof report, "tavrel: COM%d: %s", index + 1, why);
    machine_report(report);
  }
  g_line_top[index] = backend;
  u.owned = true;
  u.irq = line.irq >= 0 ? line.irq : kComStandardIrq[index];
  u.hung_up = g.hung_up;
  uart_attach(u, backend, machine_now());
}

void machine_internal::release_owned(int index) {
  Uart& u = g.uart[index];
  if (u.wired && u.owned && g_line_top[index] != nullptr) g_line_top[index]->Release();
  g_line_top[index] = nullptr;
}

void machine_internal::unwire_all() {
  for (int i = 0; i < kComCount; ++i) {
    Uart& u = g.uart[i];
    if (!u.wired || u.backend == nullptr) continue;
    if (u.owned) {
      release_owned(i);
    } else {
      u.backend->Release();
    }
    u.backend = &g_dead_line;
    u.owned = false;
  }
}

int machine_internal::add_line_fds(pollfd* fds, int n) {
  for (Uart& u : g.uart) {
    if (!u.wired || u.backend == nullptr) continue;
    int rfd = u.backend->ReadFd();
    if (rfd >= 0 && uart_queue_has_room(u)) fds[n++] = pollfd{rfd, POLLIN, 0};
    int wfd = u.backend->WriteFd();
    // An output of its own (standard output apart from input) is watched
    // for its reader going away even with nothing to send.
    if (wfd >= 0 && u.tx_len > 0) {
      fds[n++] = pollfd{wfd, POLLOUT, 0};
    } else if (wfd >= 0 && wfd != rfd) {
      fds[n++] = pollfd{wfd, 0, 0};
    }
  }
  return n;
}

// ---- The line backends -----------------------------------------------------

namespace {

// The target COM index+1 is wired to, its options left out; empty for the
// serial port of that number.
LineSetting com_line(int index) {
  LineSetting line;
  const char* setting = com_setting(index);
  char why[kReportSize];
  if (setting != nullptr) line_setting_parse(setting, line, why, sizeof why);
  return line;
}

}  // namespace

bool machine_line_is_stdio() {
  for (int i = 0; i < kComCount; ++i) {
    if (std::strcmp(com_line(i).target, "stdio") == 0) return true;
  }
  return false;
}

void machine_set_default_line(int com, const char* setting) {
  if (com < 1 || com > kComCount) return;
  std::snprintf(g.default_line[com - 1], kSettingSize, "%s", setting != nullptr ? setting : "");
  // The console has not taken the terminal over yet; told now, it never will.
  if (machine_line_is_stdio()) con_give_terminal_to_line();
}

void machine_set_caller_ansi(bool ansi) { g.caller_ansi = ansi; }

bool machine_line_connects_out(int com) {
  if (com < 1 || com > kComCount) return false;
  const LineSetting line = com_line(com - 1);
  return std::strncmp(line.target, "tcp:", 4) == 0 || std::strncmp(line.target, "unix:", 5) == 0;
}

void machine_line_name(int com, char* out, std::size_t out_size) {
  if (out_size == 0) return;
  out[0] = '\0';
  if (com < 1 || com > kComCount) return;
  const char* setting = com_setting(com - 1);
  if (setting != nullptr) {
    std::snprintf(out, out_size, "%s", setting);
  } else {
    std::snprintf(out, out_size, "/dev/ttyS%d", com - 1);
  }
}

bool machine_line_named(int com) { return com >= 1 && com <= kComCount && com_variable(com - 1) != nullptr; }

int machine_line_columns(int com) {
  if (com < 1 || com > kComCount) return 0;
  const TelnetLine& telnet = g_telnet[com - 1];
  return telnet.IsWrapped() ? telnet.Columns() : 0;
}

void machine_attach_line(int com, LineBackend* line, int irq) {
  if (com < 1 || com > kComCount) return;
  int index = com - 1;
  release_owned(index);
  Uart& u = g.uart[index];
  u.owned = false;
  if (line == nullptr) {
    u.wired = false;
    u.backend = nullptr;
    return;
  }
  u.irq = irq != 0 ? irq : kComStandardIrq[index];
  u.hung_up = g.hung_up;
  uart_attach(u, line, machine_now());
}
