// Placeholder definitions until the DOS unit lands; delete this file then.
#include <cstdlib>

#include "platform/dos.h"
#include "platform/halt.h"

// A constant 0, whatever the file calls around it were given.
int dos_io_result() { return 0; }
void dos_text_open_read(DosTextFile&, const ShortString&) {}
void dos_text_create(DosTextFile&, const ShortString&) {}
void dos_text_append(DosTextFile&, const ShortString&) {}
// Empties the caller's text, so a line left from an earlier read cannot pass for a new one.
void dos_text_read_line(DosTextFile&, ShortString& l, std::size_t) { l.clear(); }
void dos_text_read_number(DosTextFile&, std::int32_t& v) { v = 0; }
void dos_text_skip_line(DosTextFile&) {}
void dos_text_write(DosTextFile&, const ShortString&) {}
void dos_text_write_line(DosTextFile&, const ShortString&) {}
void dos_text_close(DosTextFile&) {}
// Sets v as well as returning false, so a caller that ignores the result still reads a defined 0.
bool dos_parse_number(const std::uint8_t*, std::size_t, std::int32_t& v) { v = 0; return false; }
void dos_record_open(DosRecordFile&, const ShortString&, std::size_t) {}
void dos_record_seek(DosRecordFile&, std::int32_t) {}
// The buffer is not written: the caller finds in it whatever bytes it held before the call.
void dos_record_read(DosRecordFile&, std::uint8_t*) {}
void dos_record_close(DosRecordFile&) {}
ShortString dos_map_path(const ShortString& p) { return p; }
void dos_set_command_line(int, char**) {}
int dos_param_count() { return 0; }
ShortString dos_param_str(int) { return {}; }
TimeOfDay dos_get_time() { return {}; }
ShortString dos_get_env(const char*) { return {}; }
ShortString dos_command_interpreter() { return {}; }
std::uint8_t dos_get_drive() { return 0; }
void dos_set_drive(std::uint8_t) {}
ShortString dos_get_dir() { return {}; }
void dos_change_dir(const ShortString&) {}
void dos_exec(const ShortString&, const ShortString&) {}
void dos_swap_vectors() {}
DosVersion dos_get_version() { return {}; }
std::uint8_t dos_set_date_probe(std::uint16_t, std::uint16_t) { return 0xFF; }
std::uint8_t int2f_1600() { return 0; }
void int2f_1680() {}
void int15_call(std::uint16_t) {}
void os2_idle_call() {}
void dos_script_host(const DosHostScript&) {}
// The count is 0 and the array stays unwritten, so no entry of it may be read.
int dos_host_calls(const char**, int) { return 0; }
// The handler is dropped, so Halt below does not run it.
void exit_register(EndHandler) {}
// std::exit runs atexit functions and static destructors but does not unwind the stack, so locals
// of the callers are not destroyed.
void Halt(int code) { std::exit(code); }
void fatal_io_end(int n) { std::exit(n); }
void io_check() {}
void halt_throw_in_tests(bool) {}
void halt_reset() {}
