// Ending the program. There is one end handler; every end runs it once,
// then the machine gives back the lines and the sysop's terminal, then the
// process exits. Tests replace that final exit with an exception carrying
// the code, so a test can drive a whole flow to its end and then look at
// the screens, the files and the line.
#pragma once

using EndHandler = void (*)();

// Registers the program's end handler (a second registration replaces the
// first: there is only ever one).
void exit_register(EndHandler handler);

// Ends the program with the exit code after running the end handler.
[[noreturn]] void Halt(int code);

// The break check: ends the program (Halt(0)) once an end was asked for
// from outside (a signal; machine_end_requested). Every wait of the program
// calls it once a pass, the keyboard's own wait among them.
void end_if_requested();

// The end of an unchecked file operation that failed: the end handler runs,
// then a short report with the error number is written on the local
// console, and the program exits with that number.
[[noreturn]] void fatal_io_end(int error_number);
// Ends through fatal_io_end when the pending DOS error number is not 0.
void io_check();
// The words for a DOS error number ("access denied"), as the report of a
// fatal end gives them; nullptr for a number without words.
const char* dos_error_meaning(int number);

// In tests Halt and fatal_io_end throw this instead of exiting.
struct HaltException {
  int code;
  bool fatal_io;
};
void halt_throw_in_tests(bool on);
// For tests: the handler registration and its once-only guard, forgotten.
void halt_reset();
