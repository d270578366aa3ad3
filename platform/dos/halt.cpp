// Every end of the program: the one end handler, the machine and the
// sysop's terminal given back, the exit.
#include <cstdlib>

#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/dos/halt.h"
#include "platform/pc/machine.h"

namespace {

struct HaltState {
  EndHandler handler = nullptr;
  bool handler_ran = false;
  bool throw_in_tests = false;
};
HaltState g_halt;

// Marked as run before it is called, so an end from inside the handler
// finishes the end instead of starting the handler again.
void run_end_handler() {
  if (g_halt.handler_ran) return;
  g_halt.handler_ran = true;
  if (g_halt.handler != nullptr) g_halt.handler();
}

[[noreturn]] void finish(int code, bool fatal_io) {
  if (g_halt.throw_in_tests) throw HaltException{code, fatal_io};
  machine_flush();
  machine_shutdown();
  con_shutdown();
  std::exit(code);
}

// The keyboard's own wait ends the program on a request as every other
// wait does; the console knows no DOS, so it is told here.
struct BreakCheckHookup {
  BreakCheckHookup() { con_set_wait_hook(end_if_requested); }
};
BreakCheckHookup g_break_check_hookup;

}  // namespace

void end_if_requested() {
  if (machine_end_requested()) Halt(0);
}

const char* dos_error_meaning(int number) {
  switch (number) {
    case kDosFileNotFound: return "file not found";
    case kDosPathNotFound: return "path not found";
    case kDosTooManyOpenFiles: return "too many open files";
    case kDosAccessDenied: return "access denied";
    case kDosLockViolation: return "lock violation: the file's update lock could not be taken";
    case kDosReadError: return "disk read error";
    case kDosWriteError: return "disk write error";
    case kDosFileNotOpen: return "file not open";
    case kDosNotOpenForInput: return "file not open for input";
    case kDosNotOpenForOutput: return "file not open for output";
    case kDosInvalidNumber: return "invalid numeric format";
    default: return nullptr;
  }
}

void exit_register(EndHandler handler) { g_halt.handler = handler; }

void Halt(int code) {
  run_end_handler();
  finish(code, false);
}

void fatal_io_end(int error_number) {
  run_end_handler();
  ShortString report("\r\nRuntime error: I/O error ");
  report.AppendDecimal(error_number);
  if (const char* meaning = dos_error_meaning(error_number)) {
    report.Append(" (").Append(meaning).Append(")");
  }
  report.Append("; the door has ended.\r\n");
  // The report has to outlive the sysop's screen: on a headless console the
  // copy is all the BBS's log ever sees of it.
  con_copy_messages(true);
  con_write(report);
  finish(error_number, true);
}

void io_check() {
  int number = dos_io_result();
  if (number != 0) fatal_io_end(number);
}

void halt_throw_in_tests(bool on) { g_halt.throw_in_tests = on; }

void halt_reset() {
  bool throw_in_tests = g_halt.throw_in_tests;
  g_halt = HaltState{};
  g_halt.throw_in_tests = throw_in_tests;
}
