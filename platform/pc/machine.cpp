// The machine as a whole: its one state, the power-on reset of tests and the
// end of the program. Each job of the machine has a file of its own in this
// folder (see machine_state.h).
#include "platform/pc/machine.h"

#include "platform/pc/machine_state.h"

namespace machine_internal {

MachineState g;

}  // namespace machine_internal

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
