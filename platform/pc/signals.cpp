// Signals and the end requests: SIGHUP drops every carrier, SIGTERM, SIGINT
// and SIGQUIT ask for the end, and each of them wakes a waiting poll through
// a pipe. The handlers only set flags; servicing takes them up.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/pc/machine.h"
#include "platform/pc/machine_state.h"

using namespace machine_internal;

namespace {

bool g_signals_installed = false;
bool g_sigpipe_ignored = false;
volatile sig_atomic_t g_hangup_signal = 0;
volatile sig_atomic_t g_end_signal = 0;
// The end stays asked for once a signal asked for it: a wait inside the end
// handler that would hold the end up ends the program instead.
bool g_end_requested = false;
// Written by the signal handlers, polled by every wait: a signal that comes
// between the look at the flags and the poll still ends the poll at once.
int g_signal_pipe[2] = {-1, -1};

// In a signal handler: errno is put back, so the interrupted code still
// sees its own (a read's ECONNRESET must not turn into the pipe's EAGAIN).
void wake_waits() {
  if (g_signal_pipe[1] < 0) return;
  const int saved_errno = errno;
  const char byte = 0;
  ssize_t ignored = write(g_signal_pipe[1], &byte, 1);
  (void)ignored;
  errno = saved_errno;
}

void on_hangup(int) {
  g_hangup_signal = 1;
  wake_waits();
}
void on_end(int) {
  g_end_signal = 1;
  wake_waits();
}

void drain_signal_pipe() {
  if (g_signal_pipe[0] < 0) return;
  char bytes[64];
  while (read(g_signal_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

int machine_internal::add_signal_fd(pollfd* fds, int n) {
  if (g_signal_pipe[0] >= 0) fds[n++] = pollfd{g_signal_pipe[0], POLLIN, 0};
  return n;
}

bool machine_internal::signals_installed() { return g_signals_installed; }

void machine_internal::take_end_signal() {
  if (g_end_signal) {
    g_end_signal = 0;
    g_end_requested = true;
    drain_signal_pipe();
  }
}

bool machine_internal::take_hangup_signal() {
  if (!g_hangup_signal) return false;
  g_hangup_signal = 0;
  drain_signal_pipe();
  return true;
}

void machine_internal::ignore_sigpipe() {
  if (!g_sigpipe_ignored) {
    signal(SIGPIPE, SIG_IGN);
    g_sigpipe_ignored = true;
  }
}

void machine_internal::forget_signals() {
  g_hangup_signal = 0;
  g_end_signal = 0;
  g_end_requested = false;
}

void machine_startup() {
  // Installing again is harmless and puts the handlers back after anyone
  // who changed them.
  g_signals_installed = true;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a signal ends the idle poll at once.
  action.sa_handler = on_hangup;
  sigaction(SIGHUP, &action, nullptr);
  if (g_signal_pipe[0] < 0 && pipe2(g_signal_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    g_signal_pipe[0] = g_signal_pipe[1] = -1;
  }
  action.sa_handler = on_end;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  // Ctrl-\ from the sysop: an end like the others, never a core dump with
  // the terminal left raw.
  sigaction(SIGQUIT, &action, nullptr);
  ignore_sigpipe();
}

bool machine_end_requested() { return g_end_requested; }

bool machine_hangup_signalled() { return g.hung_up; }
