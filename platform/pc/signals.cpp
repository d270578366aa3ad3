// Signals and the end requests: SIGHUP drops every carrier, SIGTERM, SIGINT
// and SIGQUIT ask for the end, and each of them ends a wait of the clock's
// at once. The handlers only set flags; servicing takes them up.
#include <signal.h>

#include "platform/clock.h"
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
// A signal that comes between the look at the flags and the wait still
// ends the wait at once: the clock sees to that.
void on_hangup(int) {
  g_hangup_signal = 1;
  clock_wake_from_signal();
}
void on_end(int) {
  g_end_signal = 1;
  clock_wake_from_signal();
}

}  // namespace

[[gnu::hot]] bool machine_internal::signals_installed() { return g_signals_installed; }

[[gnu::hot]] void machine_internal::take_end_signal() {
  if (g_end_signal) {
    g_end_signal = 0;
    g_end_requested = true;
  }
}

[[gnu::hot]] bool machine_internal::take_hangup_signal() {
  if (!g_hangup_signal) return false;
  g_hangup_signal = 0;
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
  action.sa_handler = on_end;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  // Ctrl-\ from the sysop: an end like the others, never a core dump with
  // the terminal left raw.
  sigaction(SIGQUIT, &action, nullptr);
  ignore_sigpipe();
}

[[gnu::hot]] bool machine_end_requested() { return g_end_requested; }

bool machine_hangup_signalled() { return g.hung_up; }
