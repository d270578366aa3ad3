// The machine as a whole: its one state, the power-on reset of tests and the
// end of the program. Each job of the machine has a file of its own in this
// folder (see machine_state.h).
#include "platform/pc/machine.h"

#include "platform/console/console.h"
#include "platform/pc/machine_state.h"

namespace machine_internal {

MachineState g;

}  // namespace machine_internal

namespace {

// The console knows no machine: it is told here, before anything runs, what
// to tell the machine (output and keys taken are work, the key test is a
// poll) and how to find out
// whether the caller's line is on the standard streams. Output written before
// the first port access then counts as work too.
struct ConsoleHookup {
  ConsoleHookup() {
    ConsoleHooks hooks;
    hooks.activity = machine_activity;
    hooks.poll = machine_poll;
    hooks.line_on_stdio = machine_line_is_stdio;
    con_set_hooks(hooks);
  }
};
ConsoleHookup g_console_hookup;

}  // namespace

using namespace machine_internal;

void machine_shutdown() {
  machine_flush();
  unwire_all();
  write_kept_reports();
}

void machine_reset() {
  for (int i = 0; i < kComCount; ++i) release_owned(i);
  g = MachineState{};
  g.under_test = true;
  forget_signals();
}
