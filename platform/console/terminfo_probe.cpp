// The terminal's terminfo entry read without taking the terminal over.
#include <unistd.h>

#include "platform/console/console_backend.h"
#include "platform/console/curses_calls.h"

namespace {

bool has_string(const CursesCalls& cc, const char* cap) {
  const char* s = cc.tigetstr(cap);
  return s != nullptr && s != reinterpret_cast<char*>(-1);
}

}  // namespace

bool term_probe(const CursesCalls& cc, TermProbe& probe) {
  int error = 0;
  if (cc.setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
  // A terminal that cannot place the cursor cannot show a PC screen.
  probe.addressable = has_string(cc, "cup");
  // What has_colors() says once the terminal is taken.
  probe.colour = cc.tigetnum("colors") >= 0 && cc.tigetnum("pairs") >= 0 &&
                 ((has_string(cc, "setf") && has_string(cc, "setb")) ||
                  (has_string(cc, "setaf") && has_string(cc, "setab")) || has_string(cc, "scp"));
  cc.del_curterm(*cc.cur_term);
  return true;
}
