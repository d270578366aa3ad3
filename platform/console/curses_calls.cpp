#include "platform/console/curses_calls.h"

#include <term.h>

// <term.h> names every capability as a macro; these three would rename
// the table's members.
#undef lines
#undef columns

#ifdef TAVREL_LOAD_CURSES
#include "platform/loaded_library.h"
#endif

namespace {

#ifndef TAVREL_LOAD_CURSES

const CursesCalls kBuiltIn = {
    &::stdscr,       &::curscr,
    &::COLORS,       &::COLOR_PAIRS,
    &::LINES,        &::COLS,
    &::cur_term,     ::newterm,
    ::set_term,      ::raw,
    ::noecho,        ::nonl,
    ::intrflush,     ::keypad,
    ::nodelay,       ::set_escdelay,
    ::typeahead,     ::key_defined,
    ::define_key,    ::has_colors,
    ::start_color,   ::assume_default_colors,
    ::init_pair,     ::setcchar,
    ::wmove,         ::wadd_wchnstr,
    ::werase,        ::clearok,
    ::wrefresh,      ::curs_set,
    ::def_prog_mode, ::reset_prog_mode,
    ::endwin,        ::beep,
    ::wget_wch,      ::setupterm,
    ::tigetstr,      ::tigetnum,
    ::del_curterm,
};

#else

#define TAVREL_STRINGIFY2(x) #x
#define TAVREL_STRINGIFY(x) TAVREL_STRINGIFY2(x)
// The library of the ABI the door was built against (libtinfo comes with it).
constexpr const char* kLibrary = "libncursesw.so." TAVREL_STRINGIFY(NCURSES_VERSION_MAJOR);

template <class T>
bool find(void* library, const char* name, T& out) {
  return library_find(library, name, out);
}

bool load(CursesCalls& c) {
  void* library = library_load(kLibrary);
  if (library == nullptr) return false;
  bool ok = find(library, "stdscr", c.stdscr) && find(library, "curscr", c.curscr) &&
            find(library, "COLORS", c.colors) && find(library, "COLOR_PAIRS", c.color_pairs) &&
            find(library, "LINES", c.lines) && find(library, "COLS", c.cols) && find(library, "cur_term", c.cur_term);
  ok = ok && find(library, "newterm", c.newterm) && find(library, "set_term", c.set_term) &&
       find(library, "raw", c.raw) && find(library, "noecho", c.noecho) && find(library, "nonl", c.nonl) &&
       find(library, "intrflush", c.intrflush) && find(library, "keypad", c.keypad) &&
       find(library, "nodelay", c.nodelay) && find(library, "set_escdelay", c.set_escdelay) &&
       find(library, "typeahead", c.typeahead) && find(library, "key_defined", c.key_defined) &&
       find(library, "define_key", c.define_key) && find(library, "has_colors", c.has_colors) &&
       find(library, "start_color", c.start_color) && find(library, "assume_default_colors", c.assume_default_colors) &&
       find(library, "init_pair", c.init_pair) && find(library, "setcchar", c.setcchar) &&
       find(library, "wmove", c.wmove) && find(library, "wadd_wchnstr", c.wadd_wchnstr) &&
       find(library, "werase", c.werase) && find(library, "clearok", c.clearok) &&
       find(library, "wrefresh", c.wrefresh) && find(library, "curs_set", c.curs_set) &&
       find(library, "def_prog_mode", c.def_prog_mode) && find(library, "reset_prog_mode", c.reset_prog_mode) &&
       find(library, "endwin", c.endwin) && find(library, "beep", c.beep) && find(library, "wget_wch", c.wget_wch);
  ok = ok && find(library, "setupterm", c.setupterm) && find(library, "tigetstr", c.tigetstr) &&
       find(library, "tigetnum", c.tigetnum) && find(library, "del_curterm", c.del_curterm);
  // A library without every call is not used at all (and stays loaded:
  // unloading a terminal library is not worth its risks).
  return ok;
}

#endif

}  // namespace

const CursesCalls* curses_calls() {
#ifndef TAVREL_LOAD_CURSES
  return &kBuiltIn;
#else
  return library_calls<CursesCalls, load>();
#endif
}
