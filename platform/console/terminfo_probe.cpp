// The terminal's terminfo entry read without taking the terminal over: kept
// apart because <term.h> defines a macro for every capability name.
#include <curses.h>
#include <term.h>
#include <unistd.h>

#include "platform/console/console_backend.h"

namespace {

bool has_string(const char* cap) {
  const char* s = tigetstr(cap);
  return s != nullptr && s != reinterpret_cast<char*>(-1);
}

}  // namespace

bool term_probe(TermProbe& probe) {
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
  // A terminal that cannot place the cursor cannot show a PC screen.
  probe.addressable = has_string("cup");
  // What has_colors() says once the terminal is taken.
  probe.colour =
      tigetnum("colors") >= 0 && tigetnum("pairs") >= 0 &&
      ((has_string("setf") && has_string("setb")) || (has_string("setaf") && has_string("setab")) || has_string("scp"));
  del_curterm(cur_term);
  return true;
}
