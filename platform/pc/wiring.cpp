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
#include "platform/line/line_stack.h"
#include "platform/pc/machine.h"
#include "platform/pc/machine_state.h"
#include "platform/pc/uart.h"

using namespace machine_internal;

namespace {

constinit LineStack g_stacks[kComCount];
constinit DeadLine g_dead_line;

// What the sysop set TAVREL_COMn of COM index+1 to, or nullptr.
const char* com_variable(int index) {
  char name[] = "TAVREL_COM1";
  name[sizeof name - 2] = static_cast<char>('1' + index);
  const char* setting = std::getenv(name);
  return setting != nullptr && *setting != '\0' ? setting : nullptr;
}

}  // namespace

// What COM index+1 is wired to: its variable (parsed, reasons in why),
// else the default the program gave, else its serial port.
LineSetting machine_internal::com_line(int index, char* why, std::size_t why_size) {
  if (why_size > 0) why[0] = '\0';
  LineSetting line;
  if (const char* setting = com_variable(index)) {
    line_setting_parse(setting, line, why, why_size);
  } else if (g.default_line[index].kind != LineKind::None) {
    line = g.default_line[index];
  } else {
    line.kind = LineKind::Device;
    std::snprintf(line.path, sizeof line.path, "/dev/ttyS%d", index);
  }
  return line;
}

[[gnu::cold, gnu::noinline]] void machine_internal::wire(int index) {
  Uart& u = g.uart[index];
  char why[kReportSize];
  const LineSetting line = com_line(index, why, sizeof why);
  char report[kReportSize + 32];
  if (why[0] != '\0') {
    std::snprintf(report, sizeof report, "tavrel: COM%d: %s", index + 1, why);
    machine_report(report);
  }
  ignore_sigpipe();
  LineBackend* backend = &g_dead_line;
  if (line.kind != LineKind::None) {
    if (LineBackend* top = g_stacks[index].Open(line, g.caller_ansi, why, sizeof why)) {
      backend = top;
    } else {
      std::snprintf(report, sizeof report, "tavrel: COM%d: %s", index + 1, why);
      machine_report(report);
    }
  }
  u.owned = true;
  u.irq = line.irq >= 0 ? line.irq : kComStandardIrq[index];
  u.hung_up = g.hung_up;
  uart_attach(u, g.uart_buffers[index], backend, machine_now());
}

void machine_internal::release_owned(int index) {
  Uart& u = g.uart[index];
  if (u.wired && u.owned) g_stacks[index].Release();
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

[[gnu::hot]] int machine_internal::add_line_fds(pollfd* fds, int n) {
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

LineSetting com_line(int index) {
  char why[kReportSize];
  return machine_internal::com_line(index, why, sizeof why);
}

}  // namespace

bool machine_line_is_stdio() {
  for (int i = 0; i < kComCount; ++i) {
    if (com_line(i).kind == LineKind::Stdio) return true;
  }
  return false;
}

void machine_set_default_line(int com, LineKind kind, int handle) {
  if (com < 1 || com > kComCount) return;
  LineSetting& line = g.default_line[com - 1];
  line = LineSetting{};
  line.kind = kind;
  line.fd = handle;
  // The console has not taken the terminal over yet; told now, it never will.
  if (machine_line_is_stdio()) con_give_terminal_to_line();
}

void machine_set_caller_ansi(bool ansi) { g.caller_ansi = ansi; }

bool machine_line_connects_out(int com) {
  if (com < 1 || com > kComCount) return false;
  const LineKind kind = com_line(com - 1).kind;
  return kind == LineKind::Tcp || kind == LineKind::Unix;
}

void machine_line_name(int com, char* out, std::size_t out_size) {
  if (out_size == 0) return;
  out[0] = '\0';
  if (com < 1 || com > kComCount) return;
  if (const char* setting = com_variable(com - 1)) {
    std::snprintf(out, out_size, "%s", setting);
  } else {
    line_setting_target(com_line(com - 1), out, out_size);
  }
}

bool machine_line_named(int com) { return com >= 1 && com <= kComCount && com_variable(com - 1) != nullptr; }

int machine_line_columns(int com) { return com >= 1 && com <= kComCount ? g_stacks[com - 1].Columns() : 0; }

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
  uart_attach(u, g.uart_buffers[index], line, machine_now());
}
